// md_assemble: one i386 instruction statement into bytes, fix-ups and jump frags.
#include <bit>
#include <cstring>
#include <string>

#include "kwel/config/i386_insn.h"
#include "kwel/config/i386_modes.h"
#include "kwel/config/i386_relax.h"
#include "kwel/config/obj_elf.h"
#include "kwel/notes.h"
#include "kwel/config/tc_i386.h"
#include "kwel/fixup.h"
#include "kwel/frags.h"
#include "kwel/messages.h"
#include "kwel/read.h"
#include "kwel/symbols.h"
#include "zel/zel.h"

// Encodes a statement by filling the shared insn state step by step and writing it out at the end.
// md_assemble resets insn, then collects prefixes and mnemonic, has the operands parsed, sizes the
// immediates, picks the first fitting template row, settles the operand size and narrows the
// operand kinds to that row. build_modrm and add_rex_prefix then turn the operands into encoding
// fields, and output_insn writes the bytes. The helpers pass results through insn, so the order of
// the steps matters: each one reads what the earlier ones left there. Prefixes are merely recorded
// until output_insn runs.
bool quiet_warnings = false;

namespace {

// The flag that rules a row out in the current mode: CPU_NOT_64 in 64-bit code, CPU_ONLY_64
// elsewhere.
uint32_t forbidden_mode_bit() { return i386_code_mode == CODE_64BIT ? CPU_NOT_64 : CPU_ONLY_64; }
// A mnemonic or prefix whose rows all need the other code mode.
void report_mode_error(const char* name) {
  report_error(i386_code_mode == CODE_64BIT ? "`%s' is not supported in 64-bit mode" : "`%s' is only supported in 64-bit mode",
               name);
}
bool features_enabled(const opcode_template* t) {
  // A row passes when it asks for no feature outside the enabled set. The two mode flags are
  // masked out because they are not features; callers test them through forbidden_mode_bit.
  return !(t->cpu_flags & ~(CPU_ONLY_64 | CPU_NOT_64) & ~i386_enabled_features);
}

// The order is the order in the output, since output_insn walks insn.prefix from the first slot to
// the last. REX has to stay last: the processor honours it only directly before the opcode.
enum prefix_slot { WAIT_PREFIX, SEG_PREFIX, ADDR_PREFIX, DATA_PREFIX, LOCKREP_PREFIX, REX_PREFIX };
static_assert(ADDR_PREFIX == kAddressPrefixSlot);

// 0 when a prefix of the class is present already, 2 for a rep prefix, else 1.
int add_prefix(uint8_t byte) {
  int slot;
  int ret = 1;
  switch (byte) {
    case 0x9b: slot = WAIT_PREFIX; break;
    case 0x26: case 0x2e: case 0x36: case 0x3e: case 0x64: case 0x65: slot = SEG_PREFIX; break;
    case 0x67: slot = ADDR_PREFIX; break;
    case 0x66: slot = DATA_PREFIX; break;
    // The value 2 lets md_assemble remember the rep name and insist on a string instruction. lock
    // shares this slot, so lock and rep together are refused as a repeated prefix.
    case 0xf2: case 0xf3: ret = 2; slot = LOCKREP_PREFIX; break;
    case 0xf0: slot = LOCKREP_PREFIX; break;
    default:
      // A byte outside the classes above must be a REX prefix, 0x40 to 0x4f, in 64-bit code;
      // anything else is a caller's mistake. For example 0x48 followed by 0x41 combines to 0x49,
      // while a second 0x48 is an error.
      if (i386_code_mode != CODE_64BIT || byte < 0x40 || byte > 0x4f) kwel_abort();
      // REX bits combine, unless both name W, or both any of R, X, B.
      if (insn.prefix[REX_PREFIX] &&
          (((insn.prefix[REX_PREFIX] & byte) & REX_W) ||
           ((insn.prefix[REX_PREFIX] & (REX_R | REX_X | REX_B)) && (byte & (REX_R | REX_X | REX_B))))) {
        report_error("same type of prefix used twice");
        return 0;
      }
      // Counted once however many REX bytes are merged, because one byte is written. output_insn
      // compares this count with the prefixes it has emitted.
      if (!insn.prefix[REX_PREFIX]) ++insn.prefixes;
      insn.prefix[REX_PREFIX] |= byte;
      return 1;
  }
  // Zero marks a free slot, which works because no prefix byte is zero.
  if (insn.prefix[slot]) {
    report_error("same type of prefix used twice");
    return 0;
  }
  ++insn.prefixes;
  insn.prefix[slot] = byte;
  return ret;
}

// Indexed by segment register number, the same numbering as default_seg in md_assemble, where 3 is
// ds and 2 is ss.
const uint8_t kSegPrefix[] = {0x26, 0x2e, 0x36, 0x3e, 0x64, 0x65};

bool operand_matches(uint32_t given, uint32_t row) {
  // The kinds must share something besides the `*' mark. Beyond that, a base or index or a `*'
  // that was written must be accepted by the row. A missing `*' is let through here, and
  // md_assemble warns about it later.
  uint32_t overlap = given & row;
  if (!(overlap & ~OT_JUMP_ABSOLUTE)) return false;
  return (given & (OT_BASE_INDEX | OT_JUMP_ABSOLUTE)) == (overlap & (OT_BASE_INDEX | OT_JUMP_ABSOLUTE));
}

// Decides whether two registers of different sizes may stand together. They clash when the row
// would take one common size in both places, with an accumulator kind counting as all sizes. %al
// with %ecx fails on a row that takes any size on both sides, but passes where the row wants a
// byte register in one place and a 32-bit one in the other, as the two sets then share nothing.
bool consistent(uint32_t g0, uint32_t r0, uint32_t g1, uint32_t r1) {
  uint32_t reg0 = g0 & OT_REG, reg1 = g1 & OT_REG;
  if (!reg0 || !reg1 || reg0 == reg1) return true;
  uint32_t t0 = r0 & OT_REG, t1 = r1 & OT_REG;
  if ((g0 & r0) & OT_ACC) t0 |= OT_REG;
  if ((g1 & r1) & OT_ACC) t1 |= OT_REG;
  return !(t0 & t1);
}

char size_suffix_of(uint32_t kind) {
  if (kind & OT_REG8) return 'b';
  if (kind & OT_REG16) return 'w';
  if (kind & OT_REG64) return 'q';
  return 'l';
}

const char* reg_name_of(uint32_t kind, unsigned number) {
  // Gives the name of the register part that a warning says is used instead. Kinds other than 8
  // and 16 bits get the 32-bit names, and number must be below 8.
  static const char* const names[3][8] = {{"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"},
                                          {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"},
                                          {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"}};
  return names[kind & OT_REG8 ? 0 : kind & OT_REG16 ? 1 : 2][number];
}

// Checks the register operands against the suffix.
bool check_register_sizes() {
  for (int k = static_cast<int>(insn.operands) - 1; k >= 0; --k) {
    uint32_t kind = insn.types[k];
    const register_entry* r = insn.regs[k];
    if (!r || !(kind & OT_REG)) continue;
    // The port register is %dx whatever the size of the data, so it says nothing about the suffix.
    if (insn.tm.operand_types[k] & OT_PORT_DX) continue;
    uint32_t op = insn.tm.base_opcode;
    // These opcodes extend a smaller source into a larger destination, so their registers differ
    // in size by design.
    if (op == 0x0fb6 || op == 0x0fb7 || op == 0x0fbe || op == 0x0fbf || op == 0x63) continue;
    char want = insn.suffix;
    uint32_t row = insn.tm.operand_types[k];
    bool mode64 = i386_code_mode == CODE_64BIT;
    // A register of another size where the row has the suffix's size: in 64-bit code no
    // register is taken for its other half.
    bool other_size = (want == 'q' && (kind & (OT_REG16 | OT_REG32)) && (row & (OT_REG64 | OT_ACC))) ||
                      ((want == 'l' || want == 'w') && (kind & OT_REG64)) ||
                      (mode64 && want == 'l' && (kind & OT_REG16) && (row & (OT_REG32 | OT_ACC))) ||
                      (mode64 && want == 'w' && (kind & OT_REG32) && (row & (OT_REG16 | OT_ACC))) ||
                      (mode64 && want == 'b' && (kind & (OT_REG16 | OT_REG32 | OT_REG64)) && r->number < 4);
    if (other_size) {
      report_error("Incorrect register `%s%s' used with `%c' suffix", "%", r->name, want);
      return false;
    }
    if (want == 'q' && (kind & OT_REG8) && (row & (OT_WORD_REG | OT_ACC))) {
      report_error("`%s%s' not allowed with `%s%c'", "%", r->name, insn.tm.name, want);
      return false;
    }
    if (want == 'b' && op == 0xf20f38f0) continue;
    // The row has no register of the suffix's size in this place, so the size here is fixed by the
    // instruction and does not conflict.
    if ((want == 'w' && (kind & OT_REG32) && !(row & (OT_REG16 | OT_ACC))) ||
        (want == 'l' && (kind & OT_REG16) && !(row & (OT_REG32 | OT_ACC))))
      continue;
    if (want == 'b' && !(kind & OT_REG8)) {
      // Registers 0 to 3 have a low byte with a name of its own in 32-bit code. There movb with
      // %eax warns and goes on as %al, while movb with %esi is an error.
      if (r->number < 4 && !(kind & OT_REG8)) {
        if (!quiet_warnings)
          report_warning("using `%s%s' instead of `%s%s' due to `%c' suffix", "%", reg_name_of(OT_REG8, r->number), "%",
                         r->name, 'b');
        continue;
      }
      report_error("`%s%s' not allowed with `%s%c'", "%", r->name, insn.tm.name, 'b');
      return false;
    }
    // Reached outside 64-bit code, since the other_size test has already refused these pairs
    // there. The encoding depends on the register number and the suffix, so %ax under an l suffix
    // is simply encoded as %eax after the warning.
    if ((want == 'w' && (kind & OT_REG32)) || (want == 'l' && (kind & OT_REG16))) {
      if (!quiet_warnings) {
        uint32_t wanted = want == 'w' ? OT_REG16 : OT_REG32;
        report_warning("using `%s%s' instead of `%s%s' due to `%c' suffix", "%", reg_name_of(wanted, r->number), "%",
                       r->name, want);
      }
      continue;
    }
    // A byte register beside a w or l suffix is accepted only where the row takes no wider
    // register in that place.
    if ((want == 'w' || want == 'l') && (kind & OT_REG8) && (insn.tm.operand_types[k] & OT_WORD_REG) == 0) continue;
    if ((want == 'w' || want == 'l') && (kind & OT_REG8)) {
      report_error("`%s%s' not allowed with `%s%c'", "%", r->name, insn.tm.name, want);
      return false;
    }
  }
  return true;
}

// How many field sizes the immediate kinds leave open (8S and 8 are one size, 32S and 32 one).
int imm_sizes(uint32_t kinds) {
  // OT_IMM8, OT_IMM8S and OT_IMM32 together count as 2, which tells md_assemble that a size still
  // has to be chosen.
  return ((kinds & (OT_IMM8 | OT_IMM8S)) != 0) + ((kinds & OT_IMM16) != 0) + ((kinds & (OT_IMM32 | OT_IMM32S)) != 0) +
         ((kinds & OT_IMM64) != 0);
}

// The statement without its operands (an instruction whose registers are implied).
insn_state drop_operands(insn_state s) {
  // Works on a copy and keeps the template, prefixes, suffix and given_regs. With operands back at
  // 0, the trailing opcode byte that md_assemble appends next becomes operand 0.
  for (unsigned k = 0; k < 4; ++k) {
    s.types[k] = 0;
    s.regs[k] = nullptr;
    s.imms[k] = s.disps[k] = nullptr;
  }
  s.operands = s.reg_operands = s.imm_operands = s.disp_operands = s.mem_operands = 0;
  return s;
}

unsigned immediate_size(uint32_t kinds) {
  // The first kind that fits wins, so a mixture of kinds would come out as its smallest size.
  // md_assemble therefore narrows the kinds to one size before anything is written.
  return (kinds & (OT_IMM8 | OT_IMM8S)) ? 1 : (kinds & OT_IMM16) ? 2 : (kinds & OT_IMM64) ? 8 : 4;
}

void emit_field(uint8_t* p, uint32_t v, unsigned size) {
  // Low byte first: 0x1234 in two bytes is 34 12. The size may not exceed 4, because the value has
  // 32 bits; eight-byte constants go through emit_wide.
  for (unsigned i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 64-bit constant field, low half first.
void emit_wide(uint32_t low, uint32_t high) {
  uint8_t* p = frag_reserve(8);
  emit_field(p, low, 4);
  emit_field(p + 4, high, 4);
}

uint32_t range_checked(int32_t value, unsigned size) {
  uint32_t v = static_cast<uint32_t>(value);
  if (size == 4) return v;
  // Takes sizes 1, 2 and 4; any other size would be treated as 2. The value fits when the bits
  // above the field are all zero or all one. For one byte, 200 and -128 pass silently, giving 0xc8
  // and 0x80, while 0x1ff warns and becomes 0xff.
  uint32_t mask = size == 1 ? 0xff : 0xffff;
  uint32_t high = v & ~mask;
  if (high != 0 && high != ~mask) {
    char a[32], b[32];
    snprintf(a, sizeof a, "0x%lx", static_cast<unsigned long>(v));
    snprintf(b, sizeof b, "0x%lx", static_cast<unsigned long>(v & mask));
    report_warning("%s shortened to %s", a, b);
  }
  return v & mask;
}

// A field for an expression: written now when constant, else a fix-up. `pcrel` fields
// are relative to their own end. The GOT symbol in a plain field reads as GOTPC, with the
// addend moved by the field's distance from the instruction start.
void output_expression(expr_rec* e, unsigned size, bool pcrel, zel_reloc_code requested, uint32_t insn_start) {
  uint8_t* p = frag_reserve(size);
  // This shortcut writes the number itself, even into a pc-relative field. output_insn therefore
  // turns a constant branch target into a symbol plus offset before it calls here.
  if (e->op == op_constant && requested == ZEL_RELOC_NONE) {
    emit_field(p, range_checked(e->add_number, size), size);
    return;
  }
  zel_reloc_code code = i386_reloc(size, pcrel, -1, requested);
  int32_t where = static_cast<int32_t>(p - frag_now->literal());
  // The addend may be changed below, and the parsed expression must not change with it.
  expr_rec copy = *e;
  if ((code == ZEL_RELOC_32 || code == ZEL_RELOC_32_PCREL) && copy.add_symbol && copy.add_symbol == got_symbol() &&
      (copy.op == op_symbol || copy.op == op_add || copy.op == op_subtract)) {
    code = ZEL_RELOC_386_GOTPC;
    // For a field that starts 2 bytes into the instruction, after an opcode and a ModRM byte, the
    // addend grows by 2.
    copy.add_number += static_cast<int32_t>(static_cast<uint32_t>(where) - insn_start);
  }
  memset(p, 0, size);
  fixup* f = fix_new_exp(frag_now, where, static_cast<int>(size), &copy, pcrel, code);
  // A one-byte branch distance is signed and reaches from -128 to 127, so larger unsigned values
  // must not be accepted when the fix-up is applied.
  if (size == 1 && pcrel) f->fx_signed_range = true;
}

void build_modrm() {
  // Operand indices run from 0 to 3, so 4 stands for "no memory operand".
  unsigned mem = 4;
  for (unsigned k = 0; k < insn.operands; ++k)
    if (insn.types[k] & OT_ANY_MEM) mem = k;
  if (insn.reg_operands == 2 && mem == 4) {
    // Two registers: source then destination, in AT&T order.
    unsigned src = 0, dst = 1;
    // An immediate or a %cl count in front moves the two registers up by one place.
    if (insn.types[0] & (OT_IMM | OT_SHIFT_CL)) src = 1, dst = 2;
    if (insn.operands == 4 && (insn.types[1] & OT_IMM)) src = 2, dst = 3;
    const register_entry* reg = insn.regs[dst];
    const register_entry* regmem = insn.regs[src];
    // The destination goes into the reg field unless the row lets it be memory, in which case it
    // belongs in r/m. For mov %eax,%ebx with such a row, reg is 0, r/m is 3 and mode is 3, which
    // gives the ModRM byte 0xc3.
    if (insn.tm.operand_types[dst] & (OT_ANY_MEM | OT_INV_MEM)) std::swap(reg, regmem);
    insn.rm.reg = reg->number;
    insn.rm.regmem = regmem->number;
    if (reg->flags & 1) insn.rex |= REX_R;
    if (regmem->flags & 1) insn.rex |= REX_B;
    insn.rm.mode = 3;
    if (i386_code_mode != CODE_64BIT && (insn.rex & (REX_R | REX_B))) {
      // %cr8 and up outside 64-bit code: a lock prefix stands for the extension bit.
      insn.rex &= ~(REX_R | REX_B);
      add_prefix(0xf0);
    }
    return;
  }
  if (mem != 4) {
    bool fake_zero = false;
    bool addr16 = i386_addressing16();
    if (!insn.base_reg) {
      insn.rm.mode = 0;
      if (!insn.disps[mem]) fake_zero = true;
      if (addr16) {
        // In 16-bit addressing, r/m 6 with mode 0 means a plain 16-bit address without registers.
        insn.rm.regmem = 6;
      } else if (insn.index_reg) {
        // SIB base 5 under mode 0 means that no base is added and a 32-bit displacement follows,
        // which is why the displacement kind is forced below.
        insn.sib.base = 5;
        insn.sib.index = insn.index_reg->number;
        insn.sib.scale = insn.log2_scale_factor;
        insn.rm.regmem = 4;
        if (insn.index_reg->flags & 1) insn.rex |= REX_X;
      } else if (i386_code_mode == CODE_64BIT) {
        // r/m 5 alone is relative to %rip there: an absolute address takes a SIB byte.
        insn.sib.base = 5;
        // Index 4 means "no index", so this SIB byte stands for the displacement alone.
        insn.sib.index = 4;
        insn.sib.scale = 0;
        insn.rm.regmem = 4;
      } else {
        insn.rm.regmem = 5;
      }
      insn.types[mem] = (insn.types[mem] & ~OT_DISP) | (addr16 ? OT_DISP16 : OT_DISP32);
    } else if (insn.base_reg->kind == OT_BASE_INDEX) {
      // %rip: a 32-bit displacement from the next instruction.
      insn.rm.regmem = 5;
      insn.rm.mode = 0;
      insn.pc_relative = true;
      if (!insn.disps[mem]) fake_zero = true;
      insn.types[mem] = (insn.types[mem] & ~OT_DISP) | OT_DISP32;
    } else if (insn.base_reg->kind & OT_REG16) {
      // 16-bit addressing.
      unsigned b = insn.base_reg->number;
      // 16-bit code has fixed register pairs. %bx with %si (6) gives r/m 0, with %di (7) gives 1,
      // and alone gives 7. %bp gives 2, 3 and 6 in the same way, and %si or %di alone gives 4 or
      // 5.
      if (b == 3) insn.rm.regmem = insn.index_reg ? insn.index_reg->number - 6 : 7;
      else if (b == 5) {
        insn.rm.regmem = insn.index_reg ? insn.index_reg->number - 4 : 6;
        // (%bp) under mode 0 would read as a plain 16-bit address, so it is written as 0(%bp) with
        // a one-byte displacement.
        if (!insn.disps[mem] && !insn.index_reg) fake_zero = true, insn.types[mem] |= OT_DISP8;
      } else insn.rm.regmem = b - 2;
      if (insn.disps[mem] && !(insn.types[mem] & OT_DISP8)) insn.types[mem] = (insn.types[mem] & ~OT_DISP) | OT_DISP16;
    } else {
      unsigned b = insn.base_reg->number;
      insn.rm.regmem = b;
      insn.sib.base = b;
      insn.sib.scale = insn.log2_scale_factor;
      if (insn.base_reg->flags & 1) insn.rex |= REX_B;
      if (insn.index_reg && (insn.index_reg->flags & 1)) insn.rex |= REX_X;
      // Base number 5 under mode 0 would mean "no base", so (%ebp) is encoded as 0(%ebp).
      if (b == 5 && !insn.disps[mem]) {
        fake_zero = true;
        insn.types[mem] |= OT_DISP8;
      }
      if (insn.index_reg) {
        insn.sib.index = insn.index_reg->number;
        // r/m 4 announces a SIB byte, which an index needs.
        insn.rm.regmem = 4;
      } else {
        // Matters when the base itself is number 4, since r/m 4 then calls for a SIB byte in any
        // case. (%esp) comes out with r/m 4 and the SIB byte 4 | 4 << 3, which is 0x24.
        insn.sib.index = 4;
      }
    }
    // The encoding chosen above has a displacement field although none was written. A constant
    // expression is supplied so that output_insn emits that field; the mode test below also needs
    // it in place.
    if (fake_zero) {
      expr_rec* z = notes_new<expr_rec>();
      z->op = op_constant;
      insn.disps[mem] = z;
      ++insn.disp_operands;
    }
    uint32_t t = insn.types[mem];
    // The mode tells the processor how long the displacement is: 1 for one byte, 2 for a full one,
    // 0 for none. The kinds are then cut down to match, because output_insn takes the field's size
    // from them and the two must agree. Addresses without a base and those on %rip keep the mode 0
    // set above.
    if (insn.base_reg && !insn.pc_relative) insn.rm.mode = (t & OT_DISP8) ? 1 : (t & (OT_DISP16 | OT_DISP32)) && insn.disps[mem] ? 2 : 0;
    if (insn.base_reg && (insn.rm.mode == 1)) insn.types[mem] = (t & ~OT_DISP) | OT_DISP8;
    else if (insn.base_reg && insn.rm.mode == 2 && !(insn.base_reg->kind & OT_REG16))
      insn.types[mem] = (t & ~OT_DISP) | OT_DISP32;
  }
  // A register operand of a ModRM row.
  for (unsigned k = 0; k < insn.operands; ++k) {
    if (!insn.regs[k] || !(insn.types[k] & OT_MODRM_REG)) continue;
    bool extended = insn.regs[k]->flags & 1;
    // An extension opcode takes up the reg field, so the register has to go into r/m. Otherwise
    // r/m is free for a memory operand and the register goes into reg.
    if (insn.tm.extension_opcode != kNoExtension) {
      insn.rm.regmem = insn.regs[k]->number;
      if (extended) insn.rex |= REX_B;
    } else {
      insn.rm.reg = insn.regs[k]->number;
      if (extended) insn.rex |= REX_R;
    }
    if (mem == 4) insn.rm.mode = 3;
    break;
  }
  // Done after the register loop so that the reg field ends up holding the row's fixed value.
  if (insn.tm.extension_opcode != kNoExtension) insn.rm.reg = insn.tm.extension_opcode;
}

// The REX prefix the registers need: spl, bpl, sil and dil (and axl ... bxl) an empty
// one, which also any byte register of an instruction with REX bits takes; ah, ch, dh and
// bh have no encoding then.
void add_rex_prefix() {
  bool needs_rex = false, has_byte_register = false;
  for (unsigned k = 0; k < insn.operands && k < 2; ++k) {
    const register_entry* r = insn.regs[k];
    if (!r || !(r->kind & OT_REG8)) continue;
    has_byte_register = true;
    if (r->flags & 2) needs_rex = true;
  }
  if (needs_rex || (has_byte_register && insn.rex)) {
    // Sets a bit even when W, R, X and B are all clear, so the test at the end still adds a
    // prefix. %sil on its own thus gets the plain 0x40.
    insn.rex |= REX_OPCODE;
    for (unsigned k = 0; k < insn.operands && k < 2; ++k) {
      const register_entry* r = insn.regs[k];
      // Registers 4 to 7 without flags are ah, ch, dh and bh; under a REX prefix the same numbers
      // select spl, bpl, sil and dil.
      if (r && (r->kind & OT_REG8) && !r->flags && r->number > 3)
        report_error("can't encode register '%s%s' in an instruction requiring REX prefix.", "%", r->name);
    }
  }
  // Goes through add_prefix so that bits from a REX prefix written in the source are merged or
  // refused. Outside 64-bit code the collected bits are not used.
  if (insn.rex && i386_code_mode == CODE_64BIT) add_prefix(static_cast<uint8_t>(REX_OPCODE | (insn.rex & 0xf)));
}

// Whether some row of the group can be used in this mode; warns when none of its rows'
// features are all enabled.
bool check_group_support(const opcode_template* group, const opcode_template* end) {
  // Rows of one mnemonic can differ in features and modes, so the whole group is asked. A wrong
  // mode is an error, a missing feature just a warning here; the row search in md_assemble still
  // passes over rows whose features are off.
  bool supported = false, valid = false;
  for (const opcode_template* t = group; t < end; ++t) {
    if (features_enabled(t)) supported = true;
    if (!(t->cpu_flags & forbidden_mode_bit())) valid = true;
  }
  if (!valid) {
    report_mode_error(group->name);
    return false;
  }
  if (!supported)
    report_warning("`%s' is not supported on `%s%s'", group->name, i386_arch_name(), i386_sub_arch_name());
  else if (!(i386_enabled_features & CPU_I386) && i386_code_mode != CODE_16BIT)
    report_warning("use .code16 to ensure correct addressing mode");
  return true;
}

// How many of the suffixes b, w, l, s, q and x a row's modifiers allow.
int allowed_suffixes(uint32_t mod) {
  const uint32_t refused = mod & (OM_NO_B_SUFFIX | OM_NO_W_SUFFIX | OM_NO_L_SUFFIX | OM_NO_S_SUFFIX | OM_NO_Q_SUFFIX |
                                  OM_NO_X_SUFFIX);
  return 6 - std::popcount(refused);
}

// The operand size of the code mode, as the suffix a row allows: q (or else l) in 64-bit
// code, w in 16-bit code, l otherwise; 0 when the row allows none of them.
char intel_code_size_suffix(uint32_t mod) {
  if (i386_code_mode == CODE_16BIT) return (mod & OM_NO_W_SUFFIX) ? 0 : 'w';
  if (i386_code_mode == CODE_64BIT && !(mod & OM_NO_Q_SUFFIX)) return 'q';
  return (mod & OM_NO_L_SUFFIX) ? 0 : 'l';
}

// The segment prefixes that stand for branch hints: 0x2e not taken, 0x3e taken.
bool is_branch_hint(uint8_t prefix) { return prefix == 0x2e || prefix == 0x3e; }

// A far jump or call: the opcode, the offset, then the segment.
void output_far_jump(uint32_t insn_start) {
  // The 0x66 prefix switches to the size that is not the mode's own: two bytes in 32-bit code,
  // four in 16-bit code. Without it, a far jump in 32-bit code takes 1 + 4 + 2 = 7 bytes.
  bool code16 = (i386_code_mode == CODE_16BIT) != (insn.prefix[DATA_PREFIX] != 0);
  unsigned size = code16 ? 2 : 4;
  // The segment is operand 0 and the offset operand 1, but the offset is written first.
  expr_rec* offset = insn.imms[1];
  if (size == 2 && offset->op == op_constant && (offset->add_number < -32768 || offset->add_number > 65535)) {
    report_error("16-bit jump out of range");
    return;
  }
  if (insn.prefix[DATA_PREFIX]) *frag_reserve(1) = 0x66;
  if (insn.prefixes > (insn.prefix[DATA_PREFIX] ? 1u : 0u) && !intel_syntax)
    report_warning("skipping prefixes on this instruction");
  *frag_reserve(1) = static_cast<uint8_t>(insn.tm.base_opcode);
  if (offset->op == op_constant) emit_field(frag_reserve(size), static_cast<uint32_t>(offset->add_number), size);
  else output_expression(offset, size, false, insn.reloc[1], insn_start);
  expr_rec* segment = insn.imms[0];
  if (segment->op != op_constant) report_error("can't handle non absolute segment in `%s'", insn.tm.name);
  emit_field(frag_reserve(2), static_cast<uint32_t>(segment->add_number), 2);
}

void output_insn(const char* mnemonic_text) {
  uint32_t op = insn.tm.base_opcode;
  uint32_t mod = insn.tm.opcode_modifier;
  frag* start_frag = frag_now;
  // Taken before anything is emitted; fields that refer to the GOT symbol measure their distance
  // from here.
  uint32_t start = frag_now->fixed_size;
  (void)start_frag;
  // The fix-up covers no bytes. It marks the start of the call instruction for the relocation and
  // changes nothing in it.
  if (insn.tls_call)
    fix_new_exp(frag_now, static_cast<int32_t>(start), 0, insn.tls_call, false, ZEL_RELOC_386_TLS_DESC_CALL);
  obj_line_debug_for_insn();
  if (mod & OM_JUMP_FAR) {
    output_far_jump(start);
    return;
  }
  if (mod & OM_JUMP) {
    unsigned n = 0;
    // Room for the three prefixes that are kept on such a jump: 0x66, a branch hint and REX. Other
    // prefixes are dropped, and n falling short of insn.prefixes shows that this happened.
    uint8_t pre[3];
    if (insn.prefix[DATA_PREFIX]) pre[n++] = 0x66;
    if (is_branch_hint(insn.prefix[SEG_PREFIX])) pre[n++] = insn.prefix[SEG_PREFIX];
    if (insn.prefix[REX_PREFIX]) pre[n++] = insn.prefix[REX_PREFIX];
    if (insn.prefixes > n && !intel_syntax) report_warning("skipping prefixes on this instruction");
    // Prefixes and opcode are reserved in one piece, so that p + n is the opcode byte that
    // i386_jump_frag is given.
    uint8_t* p = frag_reserve(n + 1);
    memcpy(p, pre, n);
    p[n] = static_cast<uint8_t>(op);
    expr_rec* e = insn.disps[0];
    asm_symbol* sym;
    int32_t offset;
    // A jump frag takes a symbol and an offset. A constant becomes an offset from the absolute
    // section's symbol, and an expression that is more than a symbol plus a number is wrapped in a
    // symbol of its own.
    if (e->op == op_constant) {
      sym = section_symbol(&zel_abs_section);
      offset = e->add_number;
    } else if (e->op == op_symbol) {
      sym = e->add_symbol;
      offset = e->add_number;
    } else {
      sym = expr_to_symbol(e);
      offset = 0;
    }
    bool code16 = (i386_code_mode == CODE_16BIT) != (insn.prefix[DATA_PREFIX] != 0);
    // The long form's field takes the suffix's relocation: it must suit a pc-relative field.
    zel_reloc_code code = insn.reloc[0];
    if (code != ZEL_RELOC_NONE) code = i386_reloc(code16 ? 2 : 4, true, 1, code);
    i386_jump_frag(op == 0xeb, p + n, sym, offset, code, code16);
    return;
  }
  if (mod & (OM_JUMP_BYTE | OM_JUMP_DWORD)) {
    bool code16 = (i386_code_mode == CODE_16BIT) != (insn.prefix[DATA_PREFIX] != 0);
    // A byte-displacement branch has this one form and is not relaxed: a target out of reach is
    // not turned into a longer jump.
    unsigned size = (mod & OM_JUMP_BYTE) ? 1 : code16 ? 2 : 4;
    // Only the prefixes that change such a branch are written; the others are dropped.
    unsigned written = 0;
    auto write_prefix = [&written](uint8_t b) {
      *frag_reserve(1) = b;
      ++written;
    };
    if (mod & OM_JUMP_BYTE) {
      // For the branches that count in cx, the address size selects the counter register, so 0x67
      // has a meaning here.
      if (insn.prefix[ADDR_PREFIX]) write_prefix(0x67);
      if (is_branch_hint(insn.prefix[SEG_PREFIX])) write_prefix(insn.prefix[SEG_PREFIX]);
    } else if (insn.prefix[DATA_PREFIX]) {
      write_prefix(0x66);
    }
    if (insn.prefix[REX_PREFIX]) write_prefix(insn.prefix[REX_PREFIX]);
    if (insn.prefixes > written) report_warning("skipping prefixes on this instruction");
    *frag_reserve(1) = static_cast<uint8_t>(op);
    expr_rec* e = insn.disps[0];
    expr_rec target = *e;
    // As a symbol the target gets a fix-up that works out the distance; as a constant its address
    // would be written where the distance belongs.
    if (target.op == op_constant) {
      target.op = op_symbol;
      target.add_symbol = section_symbol(&zel_abs_section);
    }
    output_expression(&target, size, true, insn.reloc[0], start);
    return;
  }
  // Mandatory prefix in the third opcode byte (the fourth for three-byte opcodes).
  bool three_byte = (insn.tm.cpu_flags & (CPU_SSSE3 | CPU_SSE4_1 | CPU_SSE4_2)) && !(insn.tm.cpu_flags & CPU_ABM);
  // A mandatory prefix must come before REX, so it goes into its prefix slot rather than out with
  // the opcode. For crc32, 0xf20f38f1 puts 0xf2 into the slot and leaves 0x0f38f1, written as 0f
  // 38 f1. A 0xf3 already given in the source is not added twice.
  if (three_byte && (op >> 24)) {
    if (!(insn.prefix[LOCKREP_PREFIX] == 0xf3 && (op >> 24) == 0xf3)) add_prefix(static_cast<uint8_t>(op >> 24));
    op &= 0xffffff;
  } else if (!three_byte && (op >> 16)) {
    // PadLock opcodes carry their rep prefix; "rep xsha1" names it once more.
    if (!((insn.tm.cpu_flags & CPU_PADLOCK) && insn.prefix[LOCKREP_PREFIX] == 0xf3 && (op >> 16) == 0xf3))
      add_prefix(static_cast<uint8_t>(op >> 16));
    op &= 0xffff;
  }
  for (uint8_t b : insn.prefix)
    if (b) *frag_reserve(1) = b;
  if (three_byte) {
    uint8_t* p = frag_reserve(3);
    p[0] = static_cast<uint8_t>(op >> 16);
    p[1] = static_cast<uint8_t>(op >> 8);
    p[2] = static_cast<uint8_t>(op);
  } else if (op > 0xff) {
    uint8_t* p = frag_reserve(2);
    p[0] = static_cast<uint8_t>(op >> 8);
    p[1] = static_cast<uint8_t>(op);
  } else {
    *frag_reserve(1) = static_cast<uint8_t>(op);
  }
  if (mod & OM_MODRM) {
    *frag_reserve(1) = static_cast<uint8_t>(insn.rm.regmem | insn.rm.reg << 3 | insn.rm.mode << 6);
    // r/m 4 calls for a SIB byte in 32-bit and 64-bit addressing. With mode 3 it is a register,
    // and with a 16-bit base it stands for (%si), so neither has one.
    bool sib = insn.rm.regmem == 4 && insn.rm.mode != 3 && !(insn.base_reg && (insn.base_reg->kind & OT_REG16));
    if (sib) *frag_reserve(1) = static_cast<uint8_t>(insn.sib.base | insn.sib.index << 3 | insn.sib.scale << 6);
  }
  for (unsigned k = 0; k < insn.operands; ++k) {
    // Base and index bits alone do not make a displacement field, so they are masked out of the
    // test.
    if (!insn.disps[k] || !(insn.types[k] & ((OT_ANY_MEM & ~OT_BASE_INDEX) | OT_DISP64))) continue;
    unsigned size = (insn.types[k] & OT_DISP8)                                  ? 1
                    : (insn.types[k] & OT_DISP16) && !(insn.types[k] & OT_DISP32) ? 2
                    : insn.types[k] == OT_DISP64                                  ? 8
                                                                                  : 4;
    if (size == 8 && insn.disps[k]->op == op_constant) {
      emit_wide(static_cast<uint32_t>(insn.disps[k]->add_number), insn.high[k]);
      continue;
    }
    // With %rip, a constant is the displacement itself and is written as it stands. For a symbol
    // with a one-byte immediate after the field, the addend is lowered by 1, because
    // output_expression measures from the field's end.
    if (insn.pc_relative && insn.disps[k]->op != op_constant) {
      // Relative to the instruction's end, past the immediate that follows the field.
      expr_rec target = *insn.disps[k];
      for (unsigned i = 0; i < insn.operands; ++i)
        if (insn.imms[i]) target.add_number -= static_cast<int32_t>(immediate_size(insn.types[i]));
      output_expression(&target, size, true, insn.reloc[k], start);
      continue;
    }
    output_expression(insn.disps[k], size, false, insn.reloc[k], start);
  }
  // A loop of its own, because the encoding puts immediates after all displacements. Operands
  // whose immediate was cleared, such as the 3 of int $3, write nothing.
  for (unsigned k = 0; k < insn.operands; ++k) {
    if (!insn.imms[k]) continue;
    if (immediate_size(insn.types[k]) == 8 && insn.imms[k]->op == op_constant) {
      emit_wide(static_cast<uint32_t>(insn.imms[k]->add_number), insn.high[k]);
      continue;
    }
    output_expression(insn.imms[k], immediate_size(insn.types[k]), false, insn.reloc[k], start);
  }
  (void)mnemonic_text;
}

}  // namespace

void i386_set_quiet(bool q) { quiet_warnings = q; }
int i386_add_prefix(uint8_t byte) { return add_prefix(byte); }
// Compares the whole feature set for equality: a single feature more or less makes this true. When
// it is false, md_assemble does not offer a word-sized constant 1 as OT_IMM1.
bool i386_imm1_form() { return i386_enabled_features != (CPU_I486 | CPU_I386 | CPU_I286 | CPU_I186 | CPU_NOT_64); }
bool i386_addressing16() { return (i386_code_mode == CODE_16BIT) != (insn.prefix[ADDR_PREFIX] != 0); }

void md_assemble(char* line) {
  insn = insn_state{};
  // Set by name, so that nothing depends on ZEL_RELOC_NONE being zero.
  for (auto& r : insn.reloc) r = ZEL_RELOC_NONE;
  char* p = line;
  const opcode_template* group = nullptr;
  const opcode_template* group_end = nullptr;
  // Holds 15 characters and the terminator; a longer token is reported as an unknown instruction.
  char mnemonic[16];
  const char* rep_name = nullptr;
  for (;;) {
    size_t n = 0;
    char* token = p;
    while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '_' ||
           *p == '.' || *p == '-') {
      if (n == sizeof mnemonic - 1) {
        report_error("no such instruction: `%s'", token);
        return;
      }
      mnemonic[n++] = static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
      ++p;
    }
    mnemonic[n] = 0;
    // A slash may separate a prefix from what follows, and a comma may introduce a branch hint as
    // in jne,pt. Neither is accepted in Intel syntax.
    if (*p && *p != ' ' && (intel_syntax || (*p != '/' && *p != ','))) {
      report_error("invalid character %s in mnemonic", i386_shown_char(*p).c_str());
      return;
    }
    if (n == 0) {
      report_error(*p == '/' ? "expecting prefix; got nothing" : "expecting mnemonic; got nothing");
      return;
    }
    group = template_group(mnemonic, &group_end);
    // False when at most a single blank follows. A prefix with nothing behind it is not recorded
    // but assembled as an instruction of its own.
    bool more = *p && !(*p == ' ' && p[1] == 0);
    if (group && more && (group->opcode_modifier & OM_PREFIX)) {
      if (group->cpu_flags & forbidden_mode_bit()) {
        report_mode_error(group->name);
        return;
      }
      // An OM_SIZE32 prefix changes something only in 16-bit code, an OM_SIZE16 prefix only
      // outside it. In 32-bit code the first gives true != false and is refused, while the second
      // gives false != false and is kept.
      if ((group->opcode_modifier & (OM_SIZE16 | OM_SIZE32)) && i386_code_mode != CODE_64BIT &&
          ((group->opcode_modifier & OM_SIZE32) != 0) != (i386_code_mode == CODE_16BIT)) {
        report_error("redundant %s prefix", group->name);
        return;
      }
      int r = add_prefix(static_cast<uint8_t>(group->base_opcode));
      if (r == 0) return;
      if (r == 2) rep_name = group->name;
      ++p;
      continue;
    }
    break;
  }
  if (!group) {
    // The full name was looked up first, so a mnemonic that merely ends in a suffix letter is not
    // cut. If addl has no rows of its own, add is tried with suffix l. The name has at least one
    // character, since an empty one was refused above.
    size_t n = strlen(mnemonic);
    char last = mnemonic[n - 1];
    // Intel syntax has no `s' and `l' suffixes; its `d' is a doubleword, or a single
    // real for x87, and its `w' a word integer for x87.
    int fc = float_class(mnemonic);
    char suffix = 0;
    switch (last) {
      case 'w': suffix = intel_syntax && (fc == 2 || fc == 3) ? 's' : 'w'; break;
      case 'b': case 'q': suffix = last; break;
      case 's': case 'l': suffix = intel_syntax ? 0 : last; break;
      case 'd': suffix = !intel_syntax ? 0 : fc == 1 ? 's' : 'l'; break;
      default: break;
    }
    if (suffix) {
      insn.suffix = suffix;
      mnemonic[n - 1] = 0;
      group = template_group(mnemonic, &group_end);
    }
    if (!group) {
      // Puts the cut letter back so that the message shows the mnemonic as written.
      mnemonic[n - 1] = last;
      report_error("no such instruction: `%s'", mnemonic);
      return;
    }
  }
  if ((group->opcode_modifier & (OM_JUMP | OM_JUMP_BYTE)) && *p == ',') {
    if (p[1] == 'p' && (p[2] == 't' || p[2] == 'n')) {
      add_prefix(p[2] == 't' ? 0x3e : 0x2e);
      p += 3;
    } else {
      report_error("invalid character %s in mnemonic", "','");
      return;
    }
  } else if (*p == ',') {
    report_error("invalid character %s in mnemonic", "','");
    return;
  }
  if (!check_group_support(group, group_end)) return;
  // Compilers write `rep bsf' for tzcnt (and `rep bsr' for lzcnt), which processors
  // without those instructions run as bsf and bsr: the prefix is kept as it is.
  bool bit_scan = rep_name && (strcmp(group->name, "bsf") == 0 || strcmp(group->name, "bsr") == 0);
  if (rep_name && !bit_scan) {
    // Narrows the group to its first unbroken run of string rows, so that the row search cannot
    // pick a different instruction of the same name.
    const opcode_template* t = group;
    while (t < group_end && !(t->opcode_modifier & OM_STRING)) ++t;
    if (t == group_end) {
      report_error("expecting string instruction after `%s'", rep_name);
      return;
    }
    group = t;
    while (t < group_end && (t->opcode_modifier & OM_STRING)) ++t;
    group_end = t;
  }
  if (*p == ' ') ++p;
  if (!i386_parse_operands(p, group, mnemonic)) return;
  // Kept because later steps clear registers that the opcode implies, while the checks on fixed
  // registers and the translation warnings still need what was written.
  for (unsigned k = 0; k < 4; ++k) insn.given_regs[k] = insn.regs[k];
  if (insn.imm_operands == 2 && (strcmp(group->name, "extrq") == 0 || strcmp(group->name, "insertq") == 0)) {
    // Written length first, index second; encoded the other way round.
    std::swap(insn.types[0], insn.types[1]);
    std::swap(insn.imms[0], insn.imms[1]);
    std::swap(insn.reloc[0], insn.reloc[1]);
  }

  // Immediates sized by the suffix or the register operands.
  char guess = insn.suffix;
  if (!guess)
    for (int k = static_cast<int>(insn.operands) - 1; k >= 0; --k)
      if (insn.types[k] & OT_REG) {
        guess = size_suffix_of(insn.types[k]);
        break;
      }
  if (!guess && (i386_code_mode == CODE_16BIT) != (insn.prefix[DATA_PREFIX] != 0)) guess = 'w';
  for (unsigned k = 0; k < insn.operands; ++k) {
    if (!insn.imms[k]) continue;
    if (insn.imms[k]->op == op_constant) {
      int32_t v = insn.imms[k]->add_number;
      // A word constant is taken as signed 16 bits, which can open a shorter form: 0xffff becomes
      // -1, so OT_IMM8S is set and a row with a sign-extended byte can match.
      if (guess == 'w' && (static_cast<uint32_t>(v) >> 16) == 0) {
        v = static_cast<int16_t>(v);
        insn.imms[k]->add_number = v;
        uint32_t kk = OT_IMM16 | OT_IMM32 | OT_IMM32S;
        if (v >= -128 && v <= 255) kk |= OT_IMM8;
        if (v >= -128 && v <= 127) kk |= OT_IMM8S;
        if (v == 1 && i386_imm1_form()) kk |= OT_IMM1;
        insn.types[k] = (insn.types[k] & ~OT_IMM) | kk;
      } else if (guess == 'b') {
        // Offers the byte kinds even to a value that does not fit; range_checked then warns and
        // cuts it when the field is written.
        insn.types[k] |= OT_IMM8 | OT_IMM8S | OT_IMM16;
      } else if (guess == 'w') {
        insn.types[k] |= OT_IMM16;
      }
    } else {
      // The value is not known yet, so a short field cannot be chosen by looking at it. The
      // guessed size is kept if a row of the group takes it in this place; otherwise the one-byte
      // kinds are dropped, except under a b guess.
      uint32_t mask = guess == 'l' ? OT_IMM32 : guess == 'w' ? OT_IMM16 : guess == 'b' ? OT_IMM8 : 0;
      uint32_t allowed = 0;
      for (const opcode_template* t = group; t < group_end; ++t) allowed |= t->operand_types[k];
      if (mask & allowed) insn.types[k] &= mask | ~OT_IMM;
      else insn.types[k] &= ~(OT_IMM8 | OT_IMM8S) | (guess == 'b' ? OT_IMM8 : 0);
    }
  }

  uint32_t suffix_bit = insn.suffix == 'b'   ? OM_NO_B_SUFFIX
                        : insn.suffix == 'w' ? OM_NO_W_SUFFIX
                        : insn.suffix == 's' ? OM_NO_S_SUFFIX
                        : insn.suffix == 'l' ? OM_NO_L_SUFFIX
                        : insn.suffix == 'q' ? OM_NO_Q_SUFFIX
                        : insn.suffix == 'x' ? OM_NO_X_SUFFIX
                                             : 0;
  const opcode_template* match = nullptr;
  uint32_t direction = 0;
  // The first row that fits wins, so the order of rows inside a group sets their priority.
  for (const opcode_template* t = group; t < group_end; ++t) {
    if (t->operands != insn.operands) continue;
    if ((t->opcode_modifier & suffix_bit) && !(intel_syntax && (t->opcode_modifier & OM_IGNORE_SIZE))) continue;
    if (!features_enabled(t) || (t->cpu_flags & forbidden_mode_bit())) continue;
    const uint32_t* r = t->operand_types;
    const uint32_t* g = insn.types;
    if (insn.suffix == 'q' && i386_code_mode != CODE_64BIT &&
        (intel_syntax ? !(t->opcode_modifier & OM_IGNORE_SIZE) && float_class(t->name) == 0 : float_class(t->name) != 2) &&
        !((r[0] & (OT_MMX | OT_XMM)) && (r[insn.operands > 1 ? 1 : 0] & (OT_MMX | OT_XMM))) &&
        !(t->base_opcode == 0x0fc7 && t->extension_opcode == 1))
      continue;  // 64-bit operands only in 64-bit code
    if (i386_code_mode == CODE_64BIT && insn.operands == 2 && t->base_opcode == 0x90 &&
        g[0] == (OT_ACC | OT_REG32) && g[1] == (OT_ACC | OT_REG32))
      continue;  // xchg %eax,%eax is no nop there
    bool ok = true;
    switch (insn.operands) {
      case 0: break;
      case 1: ok = operand_matches(g[0], r[0]); break;
      default:
        // monitor and crc32 mix register sizes on purpose.
        bool mixed_sizes = (t->base_opcode == 0x0f01 && t->extension_opcode == 0xc8) || t->base_opcode == 0xf20f38f1;
        if (!(operand_matches(g[0], r[0]) && operand_matches(g[1], r[1]) &&
              (mixed_sizes || consistent(g[0], r[0], g[1], r[1])))) {
          // One row can serve both directions. When the operands fit the other way round,
          // direction holds the opcode bit that reverses the instruction.
          if ((t->opcode_modifier & (OM_D | OM_FLOAT_D)) && operand_matches(g[0], r[1]) &&
              operand_matches(g[1], r[0]) && consistent(g[0], r[1], g[1], r[0])) {
            direction = (t->opcode_modifier & OM_D) ? 0x2 : 0x400;
            break;
          }
          ok = false;
          break;
        }
        if (insn.operands >= 3) ok = operand_matches(g[2], r[2]) && consistent(g[1], r[1], g[2], r[2]);
        if (insn.operands == 4) ok = ok && operand_matches(g[3], r[3]) && consistent(g[2], r[2], g[3], r[3]);
        break;
    }
    if (ok) {
      match = t;
      break;
    }
    direction = 0;
  }
  if (!match) {
    report_error("suffix or operands invalid for `%s'", group->name);
    return;
  }
  // A copy, so the changes made to the opcode and operand kinds below leave the template table as
  // it is.
  insn.tm = *match;
  uint32_t mod = insn.tm.opcode_modifier;
  if (!quiet_warnings && !intel_syntax && insn.operands && (mod & OM_MODRM) && (insn.tm.operand_types[0] & OT_JUMP_ABSOLUTE) &&
      !(insn.types[0] & OT_JUMP_ABSOLUTE))
    report_warning("indirect %s without `*'", insn.tm.name);
  if (!quiet_warnings && (mod & OM_PREFIX) && (mod & OM_IGNORE_SIZE))
    report_warning("stand-alone `%s' prefix", insn.tm.name);
  if (direction) {
    // For example 0x89, a store, becomes 0x8b, a load. The row's kinds are swapped along with it,
    // because build_modrm and the narrowing below compare them with the operands by position.
    insn.tm.base_opcode ^= direction;
    std::swap(insn.tm.operand_types[0], insn.tm.operand_types[1]);
  }
  if (intel_syntax) {
    // fsub/fsubr and fdiv/fdivr with %st(i) as destination are named the other way
    // round in AT&T syntax, whose rows these are.
    if ((insn.tm.base_opcode & 0xfffffde0) == 0xdce0) insn.tm.base_opcode ^= 0x8;
    uint32_t op = insn.tm.base_opcode;
    if (op == 0x0fb6 || op == 0x0fb7 || op == 0x0fbe || op == 0x0fbf) {
      // movzx and movsx: the size keyword chose the row; the operand size is the
      // destination register's.
      if (insn.reg_operands < 2 && !insn.suffix && (~mod & (OM_NO_B_SUFFIX | OM_NO_W_SUFFIX))) {
        report_error("ambiguous operand size for `%s'", insn.tm.name);
        return;
      }
      // Cleared so that the code below derives the size from the destination register and not from
      // the source's keyword.
      insn.suffix = 0;
    }
  }
  // The wait byte occupies the first prefix slot and so comes before any other prefix.
  if (mod & OM_FWAIT) add_prefix(0x9b);
  if ((mod & OM_STRING) && insn.mem_operands) {
    // The destination of a string instruction is always in %es; naming it is allowed.
    unsigned m = (insn.types[0] & OT_ANY_MEM) ? 0 : 1;
    // seg[0] belongs to the first memory operand and seg[1] to the second. The %es operand is the
    // first one or the one after it.
    unsigned es_operand = (insn.tm.operand_types[m] & OT_ES_SEG) ? m : m + 1;
    if (es_operand < insn.operands && (insn.tm.operand_types[es_operand] & OT_ES_SEG)) {
      unsigned slot = es_operand == m ? 0 : 1;
      if (insn.seg[slot] && insn.seg[slot]->number != 0) {
        report_error("`%s' operand %d must use `%%es' segment", insn.tm.name, es_operand + 1);
        return;
      }
      // Later code reads seg[0] alone, so an override on the other operand is moved there. The %es
      // override is dropped because it needs no prefix.
      if (slot == 0) insn.seg[0] = insn.seg[1];
      insn.seg[1] = nullptr;
    }
  }

  // The operand size.
  uint32_t op = insn.tm.base_opcode;
  bool mode16 = i386_code_mode == CODE_16BIT;
  if (mod & OM_SIZE16) insn.suffix = 'w';
  else if (mod & OM_SIZE64) insn.suffix = 'q';
  else if (mod & OM_SIZE32) insn.suffix = 'l';
  else if (insn.reg_operands && !insn.suffix) {
    if (op == 0xf20f38f1 || op == 0xf20f38f0) {
      // crc32 takes its size from the source operand.
      if (!insn.regs[0]) {
        report_error("ambiguous memory operand size for `%s`", insn.tm.name);
        return;
      }
      insn.suffix = size_suffix_of(insn.types[0]);
    } else {
      // Goes from the last operand back, so in AT&T order the destination decides. The port
      // register is passed over: with %dx and %al the size is b.
      for (int k = static_cast<int>(insn.operands) - 1; k >= 0; --k)
        if ((insn.types[k] & OT_REG) && !(insn.tm.operand_types[k] & OT_PORT_DX)) {
          insn.suffix = size_suffix_of(insn.types[k]);
          break;
        }
    }
  } else if (insn.reg_operands && insn.suffix && !check_register_sizes()) {
    return;
  }
  if (!insn.suffix && !insn.reg_operands) {
    if ((mod & OM_DEFAULT_SIZE) && (mod & OM_NO_S_SUFFIX)) insn.suffix = i386_stack_op_size;
    // Intel syntax names no size for indirect and byte-displacement branches, far
    // jumps and the descriptor-table loads and stores: they take the code's.
    if (intel_syntax && !insn.suffix &&
        ((insn.tm.operand_types[0] & OT_JUMP_ABSOLUTE) || (mod & (OM_JUMP_BYTE | OM_JUMP_FAR)) ||
         (op == 0x0f01 && insn.tm.extension_opcode <= 3)))
      insn.suffix = intel_code_size_suffix(mod);
  }
  // AT&T syntax insists on a size where the opcode has a width bit. Intel syntax also does so
  // where the row allows more than one suffix and has no default size.
  if (!insn.suffix) {
    if (!intel_syntax && (mod & OM_W)) {
      report_error("no instruction mnemonic suffix given and no register operands; can't size instruction");
      return;
    }
    if (intel_syntax && ((mod & OM_W) || (allowed_suffixes(mod) > 1 && !(mod & (OM_DEFAULT_SIZE | OM_IGNORE_SIZE))))) {
      report_error("ambiguous operand size for `%s'", insn.tm.name);
      return;
    }
  }
  if (insn.suffix && insn.suffix != 'b') {
    // Rows hold the byte form. The width bit is 0x1 in most opcodes, as in 0x88 and 0x89, but 0x8
    // in the short forms, as in 0xb0 and 0xb8, whose low bits hold the register.
    if (mod & OM_W) insn.tm.base_opcode |= (mod & OM_SHORT_FORM) ? 0x8 : 0x1;
    // The branches below add a prefix when suffix and mode disagree: l in 16-bit code, w in 32-bit
    // or 64-bit code. A q suffix needs REX.W instead, which is set further down.
    if (op == 0x0f01 && insn.tm.extension_opcode == 0xc8) {
      // monitor: the address register's size picks the address size.
      if (insn.regs[0] && (insn.types[0] & (mode16 ? OT_REG32 : OT_REG16))) add_prefix(0x67);
    } else if (insn.suffix != 'q' && insn.suffix != 'x' && !(mod & (OM_IGNORE_SIZE | OM_FLOAT_MF)) &&
               ((insn.suffix == 'l') == mode16 || (i386_code_mode == CODE_64BIT && (mod & OM_JUMP_BYTE)))) {
      // A byte-displacement branch counts in cx, ecx or rcx by its address size, which
      // in 64-bit code is 64 bits unless the prefix is added.
      add_prefix((mod & OM_JUMP_BYTE) ? 0x67 : 0x66);
    }
  }
  // xchg %rax,%rax is left without REX.W, since plain 0x90 already has no effect on the register.
  if (insn.suffix == 'q' && i386_code_mode == CODE_64BIT && !(mod & OM_NO_REX64) &&
      !(insn.operands == 2 && insn.tm.base_opcode == 0x90 && insn.types[0] == (OT_ACC | OT_REG64) &&
        insn.types[1] == (OT_ACC | OT_REG64)))
    insn.rex |= REX_W;
  // Selects the 64-bit memory operand of an x87 instruction: 0xd8 becomes 0xdc.
  if (insn.suffix == 'l' && (mod & OM_FLOAT_MF)) insn.tm.base_opcode ^= 0x4;

  // Narrow each operand to the row's kinds, and an immediate to one size.
  for (unsigned k = 0; k < insn.operands && k < 3; ++k) {
    insn.types[k] &= insn.tm.operand_types[k];
    uint32_t imm = insn.types[k] & OT_IMM;
    // Several sizes are still open, so the suffix picks one: 8, 16 and 32 bits under w leave
    // OT_IMM16, a two-byte field. Without a suffix, a choice between 16 and 32 bits goes by the
    // operand size in force. If the picked size is not among the kinds they stay as they are, and
    // the check below reports it.
    if (imm_sizes(imm) > 1) {
      uint32_t keep;
      if (insn.suffix)
        keep = insn.suffix == 'b'   ? (OT_IMM8 | OT_IMM8S)
               : insn.suffix == 'w' ? OT_IMM16
               : insn.suffix == 'q' ? (OT_IMM64 | OT_IMM32S)
                                    : OT_IMM32;
      else if ((imm & ~(OT_IMM32 | OT_IMM32S)) == OT_IMM16)
        keep = mode16 != (insn.prefix[DATA_PREFIX] != 0) ? OT_IMM16 : OT_IMM32S | OT_IMM32;
      else
        keep = imm;
      if (imm & keep) insn.types[k] = (insn.types[k] & ~OT_IMM) | (imm & keep);
      if (imm_sizes(insn.types[k] & OT_IMM) > 1) {
        if (k == 0) report_error("no instruction mnemonic suffix given; can't determine immediate size");
        else
          report_error("no instruction mnemonic suffix given; can't determine immediate size %x %c", insn.types[k],
                       insn.suffix);
        return;
      }
    }
    // The opcode itself stands for the constant 1, so the immediate is removed and no byte is
    // written for it.
    if (insn.types[k] & OT_IMM1) {
      insn.types[k] &= ~OT_IMM1;
      insn.imms[k] = nullptr;
      --insn.imm_operands;
    }
    // The opcode implies these registers. Clearing them keeps build_modrm from encoding them, and
    // the lower count keeps it from taking its two-register path by mistake.
    if (insn.types[k] & (OT_PORT_DX | OT_SHIFT_CL | OT_ACC | OT_FLOAT_ACC)) {
      if (insn.regs[k]) --insn.reg_operands;
      insn.regs[k] = nullptr;
    }
  }
  // The extension opcode of such a row is a byte at the very end of the instruction. It is added
  // as a last 8-bit immediate, so output_insn writes it after ModRM and displacement: monitor,
  // 0x0f01 with 0xc8, gives 0f 01 c8. Resetting the extension afterwards keeps build_modrm from
  // putting it into the reg field.
  if (mod & OM_IMM_EXT) {
    if (!(mod & OM_MODRM) && insn.operands) {
      // monitor and mwait may name their fixed registers, eax, ecx, edx in that order.
      if (insn.tm.cpu_flags & CPU_SSE3)
        for (unsigned k = 0; k < insn.operands; ++k)
          if (!insn.given_regs[k] || insn.given_regs[k]->number != k)
            report_error("can't use register '%s%s' as operand %d in '%s'.", "%",
                         insn.given_regs[k] ? insn.given_regs[k]->name : "", k + 1, insn.tm.name);
      insn = drop_operands(insn);
    }
    expr_rec* e = notes_new<expr_rec>();
    e->op = op_constant;
    e->add_number = static_cast<int32_t>(insn.tm.extension_opcode);
    unsigned n = insn.operands++;
    insn.imms[n] = e;
    insn.types[n] = OT_IMM8;
    insn.regs[n] = nullptr;
    insn.disps[n] = nullptr;
    ++insn.imm_operands;
    insn.tm.extension_opcode = kNoExtension;
  }
  if ((mod & OM_REG_KLUDGE) && (insn.tm.cpu_flags & CPU_SSE4_1)) {
    // The blends name %xmm0 as their implied first operand; it is not encoded.
    if (!insn.regs[0] || insn.regs[0]->number != 0 || !(insn.types[0] & OT_XMM)) {
      report_error(intel_syntax ? "the last operand of `%s' must be `%sxmm0'" : "the first operand of `%s' must be `%sxmm0'",
                   insn.tm.name, intel_syntax ? "" : "%");
      return;
    }
    // The row's kinds move down together with the operands, since build_modrm reads both by the
    // same index.
    for (unsigned k = 0; k + 1 < insn.operands; ++k) {
      insn.types[k] = insn.types[k + 1];
      insn.regs[k] = insn.regs[k + 1];
      insn.imms[k] = insn.imms[k + 1];
      insn.disps[k] = insn.disps[k + 1];
      insn.reloc[k] = insn.reloc[k + 1];
      insn.tm.operand_types[k] = insn.tm.operand_types[k + 1];
    }
    --insn.operands;
    --insn.reg_operands;
  } else if (mod & OM_REG_KLUDGE) {
    // imul $5,%eax means imul $5,%eax,%eax; clr %eax means xor %eax,%eax.
    insn.regs[insn.operands] = insn.regs[insn.operands - 1];
    insn.types[insn.operands] = insn.types[insn.operands - 1];
    insn.tm.operand_types[insn.operands] = insn.tm.operand_types[insn.operands - 1] & ~OT_ANY_MEM;
    insn.tm.operand_types[insn.operands - 1] |= OT_ANY_MEM;
    ++insn.operands;
    ++insn.reg_operands;
  }
  if (mod & OM_SEG2_FORM) {
    const register_entry* r = insn.regs[0];
    // 0x07 with register 1 would give 0x0f, the byte that introduces two-byte opcodes.
    if (insn.tm.base_opcode == 0x07 && r->number == 1) {
      report_error("you can't `pop %%cs'");
      return;
    }
    // The segment number sits in bits 3 to 5: 0x06 with ds, number 3, gives 0x1e.
    if (insn.tm.base_opcode & 0x0f00) insn.tm.base_opcode |= (r->number & 7) << 3;
    else insn.tm.base_opcode |= r->number << 3;
  } else if (mod & OM_SHORT_FORM) {
    // The first operand has no register here when it is an immediate or an implied accumulator;
    // the second one then supplies it.
    const register_entry* r = insn.regs[0] ? insn.regs[0] : insn.regs[1];
    // The number fills the low three bits, so 0x50 with %ebp, number 5, gives 0x55. Extended
    // registers pass their fourth bit through REX.B.
    if (r) insn.tm.base_opcode |= r->number;
    if (r && (r->flags & 1)) insn.rex |= REX_B;
    // A deprecated x87 form written with its operands the other way round.
    const char* prefix = intel_syntax ? "" : "%";
    if ((mod & OM_UGH) && !quiet_warnings && insn.operands == 2 && insn.given_regs[0] && insn.given_regs[1])
      report_warning("translating to `%s %s%s,%s%s'", insn.tm.name, prefix, insn.given_regs[1]->name, prefix,
                     insn.given_regs[0]->name);
    else if ((mod & OM_UGH) && !quiet_warnings && insn.operands == 1 && insn.given_regs[0])
      report_warning("translating to `%s %s%s'", insn.tm.name, prefix, insn.given_regs[0]->name);
  }
  if ((mod & OM_UGH) && !quiet_warnings && insn.operands == 0) report_warning("translating to `%sp'", insn.tm.name);
  // Without a ModRM byte only the moffs moves and the string instructions have a
  // default segment (ds); any override is kept on the others.
  unsigned default_seg = (mod & OM_STRING) || (insn.tm.base_opcode & ~3u) == 0xa0 ? 3 : 6;
  if (mod & OM_MODRM) {
    default_seg = 3;
    build_modrm();
    // Addresses based on %esp or %ebp use ss, number 2, by default. An explicit %ss there adds no
    // byte, while %ds adds 0x3e.
    if (insn.base_reg && (insn.base_reg->number == 4 || insn.base_reg->number == 5) && !(insn.base_reg->kind & OT_REG16))
      default_seg = 2;
    if (insn.base_reg && (insn.base_reg->kind & OT_REG16) && insn.base_reg->number == 5) default_seg = 2;
  }
  if (insn.seg[0]) {
    if (insn.tm.base_opcode == 0x8d && !quiet_warnings)
      report_warning("segment override on `%s' is ineffectual", insn.tm.name);
    if (insn.seg[0]->number != default_seg) add_prefix(kSegPrefix[insn.seg[0]->number]);
  }
  // int $3 has a one-byte form, 0xcc. The immediate is cleared so that no operand byte follows it.
  if (insn.tm.base_opcode == 0xcd && insn.imms[0] && insn.imms[0]->op == op_constant && insn.imms[0]->add_number == 3) {
    insn.tm.base_opcode = 0xcc;
    insn.imms[0] = nullptr;
  }
  if (mod & OM_REX64) insn.rex |= REX_W;
  // Has to come after build_modrm and the short-form step, which collect the R, X and B bits, and
  // before output_insn, which writes the prefix slots.
  add_rex_prefix();
  output_insn(line);
}
