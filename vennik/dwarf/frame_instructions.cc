// The call-frame instructions: the first pass that sizes the register columns, and the
// second that shows each instruction (raw) or applies it to the rules (interpreted).
#include <algorithm>
#include <cstdio>

#include "vennik/dwarf/frame_chunk.h"

using ixo::ByteReader;
using namespace ixo::dwarf;

namespace ixo::dwarf::frames {

// Takes the width from `fs.encoded_ptr_size` and uses `encoding` only for its signed bit, so the
// caller must have set the size that goes with the encoding first. When the bytes run out it
// answers false and leaves `v` as it was.
bool get_encoded(ByteReader& r, const FrameSection& fs, int encoding, unsigned long& v) {
  uint64_t x;
  unsigned size = static_cast<unsigned>(fs.encoded_ptr_size);
  if (!r.get_uint(size, x)) return false;
  // Flipping the sign bit and subtracting it again extends the sign without a branch. With size 4,
  // 0xfffffff0 becomes 0x7ffffff0 and then -0x10, while 0x10 comes back as 0x10. An 8-byte value
  // already fills `x` and is left alone.
  if ((encoding & 0x08) && size < 8) {
    uint64_t sign = uint64_t{1} << (size * 8 - 1);
    x = (x ^ sign) - sign;
  }
  v = static_cast<unsigned long>(x);
  return true;
}

unsigned long adjust_pcrel(unsigned long v, int encoding, uint64_t field,
                           const FrameSection& fs) {
  // `field` is where the value itself starts, so row address plus `field` is the address the value
  // is relative to. With address 0x400, field 0x20 and v = -0x10 the result is 0x410. In a
  // relocatable file the stored value is shown unchanged.
  if ((encoding & 0x70) == 0x10 && !fs.relocatable)
    v += static_cast<unsigned long>(fs.row->address + field);
  return v;
}

namespace {

// Whether an opcode sets the rule of a register (its first operand).
bool sets_register_rule(uint8_t op) {
  // The opcodes with their register in the low six bits (0x80 and 0xc0) are tested by
  // `size_columns` itself. 0x0c, 0x0d and 0x12 also name a register, but it is the base of the CFA
  // and needs no column.
  switch (op) {
    case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: case 0x10: case 0x11:
    case 0x14: case 0x15: case 0x16: case 0x2f:
      return true;
    default:
      return false;
  }
}

// Steps over the operands of one instruction (after its opcode byte). The register
// operand, when the instruction sets a register's rule, goes to `reg`.
bool skip_operands(ByteReader& r, uint8_t op, const FrameSection& fs, unsigned long& reg,
                   bool& known) {
  // A false answer means the operands ran out. An unknown opcode answers true with `known`
  // cleared, because the length of its operands can't be told. The operand sizes here must match
  // what `run_instructions` reads, or the two passes would disagree about where instructions
  // begin.
  known = true;
  unsigned long u, len;
  long s;
  if (op & 0xc0) {
    // For 0x40 these bits are an advance and not a register; the caller looks at `reg` only for
    // 0x80, 0xc0 and the opcodes accepted by `sets_register_rule`.
    reg = op & 0x3f;
    if ((op & 0xc0) == 0x80) return get_uleb32(r, u);
    return true;
  }
  switch (op) {
    case 0x00: case 0x0a: case 0x0b: case 0x2d: return true;
    // The operand is an encoded address, so its width follows the CIE's pointer encoding and not
    // always the target's address size.
    case 0x01: return r.skip(static_cast<unsigned>(fs.encoded_ptr_size));
    case 0x02: return r.skip(1);
    case 0x03: return r.skip(2);
    case 0x04: return r.skip(4);
    case 0x1d: return r.skip(8);
    case 0x06: case 0x07: case 0x08: return get_uleb32(r, reg);
    case 0x05: case 0x09: case 0x14: case 0x2f: return get_uleb32(r, reg) && get_uleb32(r, u);
    case 0x11: case 0x15: return get_uleb32(r, reg) && get_sleb32(r, s);
    case 0x0c: return get_uleb32(r, u) && get_uleb32(r, u);
    case 0x0d: case 0x0e: case 0x2e: return get_uleb32(r, u);
    case 0x12: return get_uleb32(r, u) && get_sleb32(r, s);
    case 0x13: return get_sleb32(r, s);
    case 0x0f: return get_uleb32(r, len) && r.skip(len);
    case 0x10: case 0x16: return get_uleb32(r, reg) && get_uleb32(r, len) && r.skip(len);
    default:
      known = false;
      return true;
  }
}

// The rule the CIE gives a register. A register the CIE never mentions was shown by the
// first pass as undefined; restoring it keeps it shown, so that every row of the table
// has a rule in each column of its heading.
void restore_from_cie(Chunk& fc, const Chunk& cie, unsigned long reg) {
  // The caller must have grown `fc` to hold `reg`, as only the CIE's side is bounds-checked here.
  // While a CIE runs its own instructions, `fc` and `cie` are the same chunk and the copy changes
  // nothing.
  if (reg < cie.ncols() && cie.col_type[reg] != kUnreferenced) {
    fc.col_type[reg] = cie.col_type[reg];
    fc.col_offset[reg] = cie.col_offset[reg];
  } else {
    fc.col_type[reg] = DW_CFA_undefined;
    fc.col_offset[reg] = 0;
  }
}

// Closes the parenthesis that the caller opened in its own printf. The caller must already have
// read the whole block through the reader, since only a bare pointer and a length arrive here.
void print_expression(const uint8_t* block, unsigned long len) {
  dwarf_print_location_ops(block, static_cast<unsigned>(dwarf_eh_addr_size), len, 0);
  printf(")\n");
}

}  // namespace

// The reader is taken by value, so the caller's copy still stands at the first instruction for the
// second pass.
size_t size_columns(ByteReader r, uint64_t base, Chunk& fc, const FrameSection& fs) {
  while (!r.at_end()) {
    size_t at = r.offset();
    uint8_t op;
    r.get_u8(op);
    unsigned long reg = 0;
    bool known;
    // Stopping here still answers the full size, so the second pass reaches the same instruction
    // and reports it there, after showing those before it.
    if (!skip_operands(r, op, fs, reg, known) || !known) break;
    if ((op & 0xc0) == 0x80 || (op & 0xc0) == 0xc0 || sets_register_rule(op)) {
      if (!fc.grow(reg)) {
        warn("Register number %lu is too large in the frame instruction at offset 0x%lx\n",
             reg, static_cast<unsigned long>(base + at));
        // Ends the second pass just before this instruction, so the ones ahead of it are still
        // shown or applied.
        return at;
      }
      // `print_row` leaves out unreferenced columns. Marking the register now gives it a place in
      // the heading, which is printed with the first row, possibly before the instruction that
      // sets its rule.
      fc.col_type[reg] = DW_CFA_undefined;
    }
  }
  return r.size();
}

void run_instructions(ByteReader& r, size_t limit, uint64_t base, Chunk& fc,
                      const Chunk& cie, FrameSection& fs) {
  const bool raw = !fs.interp;
  // The meaning of `operand` depends on the rule: an offset from the CFA for the offset kinds, a
  // register number for DW_CFA_register, and 0 where the rule needs none.
  auto set_rule = [&](unsigned long reg, int16_t type, long operand) {
    if (!fc.grow(reg)) return;
    fc.col_type[reg] = type;
    fc.col_offset[reg] = static_cast<int32_t>(operand);
  };
  // Sets register and offset together and ends any expression that defined the CFA before, so that
  // `print_row` shows the pair again.
  auto define_cfa = [&](const char* name, unsigned long reg, long offset) {
    fc.cfa_reg = static_cast<long>(reg);
    fc.cfa_offset = offset;
    fc.cfa_exp = false;
    if (raw)
      printf("  %s: r%d ofs %d\n", name, static_cast<int>(fc.cfa_reg),
             static_cast<int>(fc.cfa_offset));
  };
  // A table row holds from its address up to the next one, so the row is printed with the old
  // `pc_begin` before the location moves. With pc_begin 0x1000, code factor 4 and delta 3, the row
  // for 0x1000 is printed and the next one starts at 0x100c.
  auto advance = [&](const char* name, unsigned long delta) {
    unsigned long to = fc.pc_begin + delta * fc.code_factor;
    if (raw)
      printf("  %s: %ld to %08lx\n", name, static_cast<long>(delta * fc.code_factor), to);
    else
      print_row(fc, fs);
    fc.pc_begin = to;
  };
  while (r.offset() < limit) {
    size_t at = r.offset();
    uint8_t op;
    r.get_u8(op);
    // The low bits must be saved before `op` is cut down to its top two. Byte 0x86 gives opa 6 and
    // op 0x80, that is DW_CFA_offset for r6; an opcode with both top bits clear stays whole.
    unsigned opa = op & 0x3f;
    if (op & 0xc0) op &= 0xc0;
    unsigned long reg, u, len;
    long s;
    const uint8_t* block;
    // A failed read clears this and leaves the switch before any rule changes; the check below the
    // switch then reports it and ends the chunk.
    bool ok = true;
    switch (op) {
      case 0x40:  // DW_CFA_advance_loc
        if (raw)
          printf("  DW_CFA_advance_loc: %d to %08lx\n", static_cast<int>(opa * fc.code_factor),
                 fc.pc_begin + opa * fc.code_factor);
        else
          print_row(fc, fs);
        fc.pc_begin += opa * fc.code_factor;
        break;
      case 0x80:  // DW_CFA_offset
        if (!(ok = get_uleb32(r, u))) break;
        if (raw)
          printf("  DW_CFA_offset: r%d at cfa%+ld\n", opa,
                 static_cast<long>(u * fc.data_factor));
        // The product is taken in unsigned arithmetic and wraps, and the cast brings the sign
        // back: operand 2 with data factor -8 gives -16, shown as `cfa-16`.
        set_rule(opa, DW_CFA_offset, static_cast<long>(u * fc.data_factor));
        break;
      case 0xc0:  // DW_CFA_restore
        if (raw) printf("  DW_CFA_restore: r%d\n", opa);
        // `restore_from_cie` indexes the columns directly, so the column has to exist first.
        if (fc.grow(opa)) restore_from_cie(fc, cie, opa);
        break;
      case 0x01: {  // DW_CFA_set_loc
        // Must be taken before the read moves the reader, because a pc-relative value counts from
        // its own first byte.
        uint64_t field = base + r.offset();
        unsigned long v;
        if (!(ok = get_encoded(r, fs, fc.fde_encoding, v))) break;
        v = adjust_pcrel(v, fc.fde_encoding, field, fs);
        if (raw)
          printf("  DW_CFA_set_loc: %08lx\n", v);
        else
          print_row(fc, fs);
        fc.pc_begin = v;
        break;
      }
      case 0x02: case 0x03: case 0x04: {  // DW_CFA_advance_loc1, 2, 4
        unsigned n = op == 0x02 ? 1 : op == 0x03 ? 2 : 4;
        if (!(ok = r.get_uint(n, u))) break;
        advance(op == 0x02 ? "DW_CFA_advance_loc1" : op == 0x03 ? "DW_CFA_advance_loc2"
                                                                 : "DW_CFA_advance_loc4",
                u);
        break;
      }
      case 0x05: case 0x14: case 0x2f:  // offset_extended, val_offset, negative_offset
        if (!(ok = get_uleb32(r, reg) && get_uleb32(r, u))) break;
        s = static_cast<long>(u * fc.data_factor);
        // The sign is turned after scaling, so operand 2 with data factor -8 ends as +16. From
        // there on the rule is an ordinary DW_CFA_offset.
        if (op == 0x2f) s = -s;
        if (raw)
          printf("  %s: r%ld at cfa%+ld\n",
                 op == 0x05   ? "DW_CFA_offset_extended"
                 : op == 0x14 ? "DW_CFA_val_offset"
                              : "DW_CFA_REZ_negative_offset_extended",
                 static_cast<long>(reg), s);
        set_rule(reg, op == 0x14 ? DW_CFA_val_offset : DW_CFA_offset, s);
        break;
      case 0x06:  // DW_CFA_restore_extended
        if (!(ok = get_uleb32(r, reg))) break;
        if (raw) printf("  DW_CFA_restore_extended: r%ld\n", static_cast<long>(reg));
        if (fc.grow(reg)) restore_from_cie(fc, cie, reg);
        break;
      case 0x07: case 0x08:  // DW_CFA_undefined, DW_CFA_same_value
        if (!(ok = get_uleb32(r, reg))) break;
        if (raw)
          printf("  %s: r%ld\n", op == 0x07 ? "DW_CFA_undefined" : "DW_CFA_same_value",
                 static_cast<long>(reg));
        // The opcode doubles as the rule kind: 0x07 and 0x08 are the values of DW_CFA_undefined
        // and DW_CFA_same_value.
        set_rule(reg, op, 0);
        break;
      case 0x09:  // DW_CFA_register
        if (!(ok = get_uleb32(r, reg) && get_uleb32(r, u))) break;
        if (raw)
          printf("  DW_CFA_register: r%ld in r%ld\n", static_cast<long>(reg),
                 static_cast<long>(u));
        set_rule(reg, DW_CFA_register, static_cast<long>(u));
        break;
      case 0x0a:  // DW_CFA_remember_state
        if (raw) printf("  DW_CFA_remember_state\n");
        // Pushes copies, so later changes leave the saved rules alone and remembered states can
        // nest.
        fs.remembered.push_back(Saved{fc.col_type, fc.col_offset});
        break;
      case 0x0b:  // DW_CFA_restore_state
        if (raw) printf("  DW_CFA_restore_state\n");
        if (!fs.remembered.empty()) {
          Saved& saved = fs.remembered.back();
          // The chunk must have at least as many columns as the saved state, or the copies would
          // write past its vectors. Columns beyond the saved count keep their present rules.
          fc.grow_to_count(static_cast<unsigned>(saved.col_type.size()));
          std::copy(saved.col_type.begin(), saved.col_type.end(), fc.col_type.begin());
          std::copy(saved.col_offset.begin(), saved.col_offset.end(), fc.col_offset.begin());
          // `saved` refers into the stack, so the entry may go only after both copies are done.
          fs.remembered.pop_back();
        } else if (!raw) {
          printf("Mismatched DW_CFA_restore_state\n");
        }
        break;
      case 0x0c:  // DW_CFA_def_cfa
        if (!(ok = get_uleb32(r, reg) && get_uleb32(r, u))) break;
        define_cfa("DW_CFA_def_cfa", reg, static_cast<long>(u));
        break;
      case 0x0d:  // DW_CFA_def_cfa_register
        if (!(ok = get_uleb32(r, reg))) break;
        // The CFA offset stays as it was; only the register it is added to changes.
        fc.cfa_reg = static_cast<long>(reg);
        fc.cfa_exp = false;
        if (raw) printf("  DW_CFA_def_cfa_reg: r%d\n", static_cast<int>(fc.cfa_reg));
        break;
      case 0x0e:  // DW_CFA_def_cfa_offset
        if (!(ok = get_uleb32(r, u))) break;
        // This operand is in bytes and is not multiplied by the data factor, unlike that of
        // DW_CFA_def_cfa_offset_sf.
        fc.cfa_offset = static_cast<long>(u);
        if (raw) printf("  DW_CFA_def_cfa_offset: %d\n", static_cast<int>(fc.cfa_offset));
        break;
      case 0x00:  // DW_CFA_nop
        if (raw) printf("  DW_CFA_nop\n");
        break;
      case 0x0f:  // DW_CFA_def_cfa_expression
        if (!(ok = get_uleb32(r, len) && r.get_bytes(len, block))) break;
        if (raw) {
          printf("  DW_CFA_def_cfa_expression (");
          print_expression(block, len);
        }
        // The expression is never evaluated or kept; an interpreted row just shows `exp` for the
        // CFA until an instruction names a register for it again.
        fc.cfa_exp = true;
        break;
      case 0x10: case 0x16:  // DW_CFA_expression, DW_CFA_val_expression
        if (!(ok = get_uleb32(r, reg) && get_uleb32(r, len) && r.get_bytes(len, block))) break;
        if (raw) {
          printf("  %s: r%ld (", op == 0x10 ? "DW_CFA_expression" : "DW_CFA_val_expression",
                 static_cast<long>(reg));
          print_expression(block, len);
        }
        set_rule(reg, op == 0x10 ? DW_CFA_expression : DW_CFA_val_expression, 0);
        break;
      case 0x11: case 0x15:  // DW_CFA_offset_extended_sf, DW_CFA_val_offset_sf
        if (!(ok = get_uleb32(r, reg) && get_sleb32(r, s))) break;
        // The operand is signed here, so offsets on either side of the CFA can be written: -2 with
        // data factor -8 gives +16.
        s *= fc.data_factor;
        if (raw)
          printf("  %s: r%ld at cfa%+ld\n",
                 op == 0x11 ? "DW_CFA_offset_extended_sf" : "DW_CFA_val_offset_sf",
                 static_cast<long>(reg), s);
        set_rule(reg, op == 0x11 ? DW_CFA_offset : DW_CFA_val_offset, s);
        break;
      case 0x12:  // DW_CFA_def_cfa_sf
        if (!(ok = get_uleb32(r, reg) && get_sleb32(r, s))) break;
        define_cfa("DW_CFA_def_cfa_sf", reg, s * fc.data_factor);
        break;
      case 0x13:  // DW_CFA_def_cfa_offset_sf
        if (!(ok = get_sleb32(r, s))) break;
        fc.cfa_offset = s * fc.data_factor;
        if (raw) printf("  DW_CFA_def_cfa_offset_sf: %d\n", static_cast<int>(fc.cfa_offset));
        break;
      case 0x1d: {  // DW_CFA_MIPS_advance_loc8
        uint64_t v;
        if (!(ok = r.get_u64(v))) break;
        advance("DW_CFA_MIPS_advance_loc8", static_cast<unsigned long>(v));
        break;
      }
      case 0x2d:  // DW_CFA_REZ_window_save
        if (raw) printf("  DW_CFA_REZ_window_save\n");
        break;
      case 0x2e:  // DW_CFA_REZ_args_size
        if (!(ok = get_uleb32(r, u))) break;
        if (raw) printf("  DW_CFA_REZ_args_size: %ld\n", static_cast<long>(u));
        break;
      default:
        if (op >= 0x1c && op <= 0x3f)
          printf("  DW_CFA_??? (User defined call frame op: %#x)\n", op);
        else
          warn("unsupported or unknown Dwarf Call Frame Instruction number: %#x\n", op);
        // Without knowing the operands' length the start of the next instruction can't be found,
        // so the rest of the chunk is given up.
        return;
    }
    if (!ok) {
      // Names the offset of the opcode, not the place where the bytes ran out.
      warn_truncated(*fs.row, base + at);
      return;
    }
  }
}

}  // namespace ixo::dwarf::frames
