// The operand printers: registers, memory operands (32/64-bit and 16-bit address forms),
// immediates, branch targets, offsets, string operands and the system, MMX, XMM and x87
// registers, with the number formats they share.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "disassembler/i386_state.h"

namespace ixo::i386 {
namespace {

// Turns the operands of a decoded instruction into text. A printer takes a mode and the size
// flags, picks a register name or reads bytes at S.codep, and appends the result to the current
// output. S carries the shared state: the ModRM fields, the prefixes and the record of which of
// them had an effect. Printers for the r/m field step over the ModRM byte while those for the reg
// field leave S.codep alone, so an r/m operand must be handled before an immediate that follows
// it. Invalid forms end in BadOp, which rewinds S.codep.
bool intel() { return S.intel_syntax != 0; }

// Values wider than the mode are cut to 32 bits outside 64-bit mode.
uint64_t mode_value(uint64_t v) { return is64() ? v : (v & 0xffffffffu); }

void check_modrm() {
  // A table row that reads a ModRM byte for an opcode that has none is a table error.
  if (!S.need_modrm) std::abort();
}

void append_reg_name(const char* const* names, int n) { oappend(names[n]); }

// Formats "%name%d" in AT&T syntax and "name%d" in Intel syntax.
void append_numbered(const char* name, int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%s%d", intel() ? "" : "%", name, n);
  oappend(buf);
}

// 64-bit with REX.W, 32-bit with 32-bit operands or for the y modes, else 16-bit.
void print_sized(int n, int bytemode, int sizeflag) {
  used_rex(REX_W);
  if (rex_w())
    append_reg_name(S.names64, n);
  else if ((sizeflag & SIZE_OPERAND32) || bytemode != m_v)
    append_reg_name(S.names32, n);
  else
    append_reg_name(S.names16, n);
  // With REX.W the size is already settled at 64 bits, so the data-size prefix is not counted as
  // used.
  if (!rex_w()) used_data();
}

// A general register of the size a mode gives, for OP_G and the register form of OP_E.
void print_register(int n, int bytemode, int sizeflag, bool rm_operand) {
  switch (bytemode) {
    case m_b:
      // The mere presence of a REX prefix changes the byte registers, so no single bit is named
      // here: number 4 is ah without REX and spl with one, even a REX that has no bits set.
      used_rex(0);
      append_reg_name(S.rex ? S.names8rex : S.names8, n);
      break;
    case m_w:
      append_reg_name(S.names16, n);
      break;
    case m_d:
      append_reg_name(S.names32, n);
      break;
    case m_q:
      append_reg_name(S.names64, n);
      break;
    case m_a:
      append_reg_name(is64() ? S.names64 : S.names32, n);
      break;
    // In 64-bit mode this mode is 64 bits wide without needing REX.W. When SIZE_OPERAND32 is clear
    // it goes through print_sized, which gives a 16-bit name unless REX.W is set.
    case m_vs:
      if (!rm_operand) {
        oappend(internal_error_text());
      } else if (is64() && (sizeflag & SIZE_OPERAND32)) {
        append_reg_name(S.names64, n);
        used_data();
      } else {
        print_sized(n, m_v, sizeflag);
      }
      break;
    case m_v:
    case m_y:
    case m_yw:
    case m_yb:
    case m_yd:
      print_sized(n, bytemode, sizeflag);
      break;
    case m_none:
      if (!rm_operand) oappend(internal_error_text());
      break;
    default:
      oappend(internal_error_text());
      break;
  }
}

// SIZE_ADDRESS32 means the full address size of the mode: 64-bit names in 64-bit mode and 32-bit
// names elsewhere. When it is clear, each drops one step, to 32 and 16 bits.
void append_address_register(int code, int sizeflag) {
  int n = code - m_eAX;
  oappend_char(S.open_char);
  if (is64())
    oappend((sizeflag & SIZE_ADDRESS32) ? S.names64[n] : S.names32[n]);
  else
    oappend((sizeflag & SIZE_ADDRESS32) ? S.names32[n] : S.names16[n]);
  S.used_prefixes |= S.prefixes & PFX_ADDR;
  oappend_char(S.close_char);
}

void append_immediate(uint64_t value) {
  char buf[40];
  if (!intel()) oappend_char('$');
  print_operand_value(buf, sizeof buf, value);
  oappend(buf);
}

// The signed displacement of an Intel memory operand inside its brackets.
void intel_displacement(uint64_t disp, bool havedisp, int mod) {
  char buf[40];
  // Without havedisp the caller is printing a rip-relative operand, and the value is shown
  // unsigned after the plus sign: a displacement of -16 becomes +0xfffffffffffffff0.
  if (!havedisp || static_cast<int64_t>(disp) >= 0) {
    oappend_char('+');
    if (havedisp)
      print_displacement(buf, sizeof buf, disp);
    else
      print_operand_value(buf, sizeof buf, disp);
  } else {
    // Both paths give the same text. For -8 with mod 2 the minus is written here and the value
    // negated to 8; with mod 1 print_displacement writes the minus itself. Doing both would cancel
    // the sign or double it.
    if (mod != 1) {
      oappend_char('-');
      disp = -disp;
    }
    print_displacement(buf, sizeof buf, disp);
  }
  oappend(buf);
}

// Expects S.codep just past the ModRM byte. It consumes the SIB byte, then a DREX byte if there is
// one, then the displacement, and must read them in that order before any text is built.
void memory_32_64(int sizeflag) {
  char buf[40];
  bool a32 = (sizeflag & SIZE_ADDRESS32) != 0;
  int add = 0;
  used_rex(REX_B);
  if (S.rex & REX_B) add = 8;

  bool havesib = false, havebase = true, haveindex = false, riprel = false;
  int base = S.modrm.rm, index = 0, scale = 0;
  // The test uses the three ModRM bits before REX.B is added, because the encoding does too: r12
  // needs a SIB byte just as esp does. For the same reason r13 shares the special case of base 5
  // below.
  if (base == 4) {
    havesib = true;
    int sib = byte_at(S.codep);
    S.codep++;
    index = (sib >> 3) & 7;
    scale = (sib >> 6) & 3;
    base = sib & 7;
    used_rex(REX_X);
    if (S.rex & REX_X) index += 8;
    // Index 4 means no index, but the test comes after REX.X is added, so 4 with REX.X is 12 and
    // names r12 as a real index.
    haveindex = index != 4;
  }
  if (S.drex_in_memory) S.codep++;  // the DREX byte sits before the displacement

  uint64_t disp = 0;
  switch (S.modrm.mod) {
    case 0:
      // With mod 0, base 5 stands for a 32-bit displacement with no base register. In 64-bit mode
      // it is relative to rip, unless a SIB byte was used, which makes it absolute.
      if (base == 5) {
        havebase = false;
        if (is64() && !havesib) riprel = true;
        disp = get32s();
      }
      break;
    case 1:
      disp = get8s();
      break;
    case 2:
      disp = get32s();
      break;
  }

  // In 32-bit mode a SIB byte with neither base nor index addresses the same place as the form
  // without SIB. Printing a placeholder index keeps the two encodings distinguishable in the
  // output.
  bool needindex = havesib && !havebase && !haveindex && S.address_mode == MODE_32BIT;
  // Tells whether a bracketed part follows, not whether there is a displacement. It also selects
  // the signed format: -8 beside a register prints as -0x8, but a lone address prints as an
  // unsigned number.
  bool havedisp = havebase || needindex || (havesib && (haveindex || scale != 0));
  const char* const* regs = (is64() && a32) ? S.names64 : S.names32;

  if (!intel() && (S.modrm.mod != 0 || base == 5)) {
    if (havedisp || riprel)
      print_displacement(buf, sizeof buf, disp);
    else
      print_operand_value(buf, sizeof buf, disp);
    oappend(buf);
    if (riprel) {
      // The raw displacement is handed over because rip counts from the end of the instruction,
      // and immediate bytes may still follow. OP_J, by contrast, passes a finished address with
      // false.
      set_op(disp, true);
      oappend(a32 ? "(%rip)" : "(%eip)");
    }
  }
  if (havebase || haveindex || riprel) S.used_prefixes |= S.prefixes & PFX_ADDR;

  if (havedisp || (intel() && riprel)) {
    oappend_char(S.open_char);
    if (intel() && riprel) {
      set_op(disp, true);
      oappend(a32 ? "rip" : "eip");
    }
    if (havebase) oappend(regs[base + add]);
    // Base 4 can only be encoded with a SIB byte, so SIB 0x24 prints just the base register. SIB
    // 0x23 has base 3 and no index, where the byte was not needed, so the placeholder index and
    // scale 1 are shown.
    if (havesib && (scale != 0 || needindex || haveindex || (havebase && base != 4))) {
      // AT&T syntax needs the separator even when the base is missing, to mark the empty first
      // place; Intel syntax puts it only between two parts.
      if (!intel() || havebase) oappend_char(S.separator_char);
      if (haveindex)
        oappend(regs[index]);
      else
        oappend((is64() && a32) ? S.index64 : S.index32);
      oappend_char(S.scale_char);
      std::snprintf(buf, sizeof buf, "%d", 1 << scale);
      oappend(buf);
    }
    if (intel() && (disp != 0 || S.modrm.mod != 0 || base == 5))
      intel_displacement(disp, havedisp, S.modrm.mod);
    oappend_char(S.close_char);
  } else if (intel()) {
    if (S.modrm.mod != 0 || base == 5) {
      // A bare number would look like an immediate in Intel syntax, so ds is named. If a segment
      // prefix is present, append_seg has already printed that segment.
      if (!(S.prefixes & PFX_SEGMENTS)) {
        oappend(S.names_seg[3]);
        oappend_char(':');
      }
      print_operand_value(buf, sizeof buf, disp);
      oappend(buf);
    }
  }
}

void memory_16(int sizeflag) {
  char buf[40];
  uint64_t disp = 0;
  bool absolute = false;
  switch (S.modrm.mod) {
    case 0:
      // With mod 0, rm 6 is a plain 16-bit address. It is read unsigned, so 0xfffe prints as
      // 0xfffe, while the same bytes under mod 2 are an offset and print as -0x2.
      if (S.modrm.rm == 6) {
        absolute = true;
        disp = get16();
      }
      break;
    case 1:
      disp = get8s();
      break;
    case 2:
      disp = get16s();
      break;
  }
  if (!intel()) {
    if (S.modrm.mod != 0 || S.modrm.rm == 6) {
      print_displacement(buf, sizeof buf, disp);
      oappend(buf);
    }
    if (!absolute) {
      oappend_char('(');
      oappend(S.index16[S.modrm.rm]);
      oappend_char(')');
    }
    return;
  }
  if (!absolute) {
    oappend_char(S.open_char);
    oappend(S.index16[S.modrm.rm]);
    if (disp != 0 || S.modrm.mod != 0) intel_displacement(disp, true, S.modrm.mod);
    oappend_char(S.close_char);
    return;
  }
  if (!(S.prefixes & PFX_SEGMENTS)) {
    oappend(S.names_seg[3]);
    oappend_char(':');
  }
  print_operand_value(buf, sizeof buf, disp & 0xffff);
  oappend(buf);
}

}  // namespace

// The value is cut to the mode first: a sign-extended -1 prints as 0xffffffff outside 64-bit mode
// and as 0xffffffffffffffff inside it.
void print_operand_value(char* buf, int size, uint64_t value) {
  std::snprintf(buf, static_cast<size_t>(size), "0x%" PRIx64, mode_value(value));
}

void print_displacement(char* buf, int size, uint64_t value) {
  // Displacements arrive sign-extended to 64 bits; the magnitude of the most negative
  // value is itself, read as unsigned.
  int64_t v = static_cast<int64_t>(value);
  if (v < 0)
    std::snprintf(buf, static_cast<size_t>(size), "-0x%" PRIx64, -value);
  else
    std::snprintf(buf, static_cast<size_t>(size), "0x%" PRIx64, value);
}

// The widths must agree with those print_register chooses for the same mode. A mode not listed
// prints nothing.
void intel_operand_size(int bytemode, int sizeflag) {
  bool d = (sizeflag & SIZE_OPERAND32) != 0;
  switch (bytemode) {
    case m_b:
    case m_yb:
      oappend("BYTE PTR ");
      break;
    case m_w:
    case m_yw:
      oappend("WORD PTR ");
      break;
    case m_d:
    case m_yd:
      oappend("DWORD PTR ");
      break;
    case m_q:
      oappend("QWORD PTR ");
      break;
    case m_t:
      oappend("TBYTE PTR ");
      break;
    case m_x:
      oappend("XMMWORD PTR ");
      break;
    case m_o:
      oappend("OWORD PTR ");
      break;
    case m_a:
      oappend(is64() ? "QWORD PTR " : "DWORD PTR ");
      break;
    case m_vv:
      oappend(d ? "QWORD PTR " : "DWORD PTR ");
      used_data();
      break;
    // A far pointer is an offset plus a 16-bit selector: 4 + 2 bytes make an FWORD, 2 + 2 a DWORD.
    case m_p:
      oappend(d ? "FWORD PTR " : "DWORD PTR ");
      used_data();
      break;
    case m_vs:
      if (is64() && d) {
        oappend("QWORD PTR ");
        used_data();
        break;
      }
      [[fallthrough]];
    case m_v:
    case m_y:
      used_rex(REX_W);
      if (rex_w())
        oappend("QWORD PTR ");
      else if (d || bytemode == m_y)
        oappend("DWORD PTR ");
      else
        oappend("WORD PTR ");
      used_data();
      break;
    // This mode stops at 32 bits, so REX.W still gives DWORD.
    case m_z:
      used_rex(REX_W);
      oappend(rex_w() || d ? "DWORD PTR " : "WORD PTR ");
      if (!rex_w()) used_data();
      break;
    default:
      break;
  }
}

// Prints each segment prefix that is present, in the table's order, and marks it used. The second
// number indexes names_seg, which follows the processor's numbering: es, cs, ss, ds, fs, gs.
void append_seg() {
  static const struct {
    int bit;
    int seg;
  } order[] = {{PFX_CS, 1}, {PFX_DS, 3}, {PFX_SS, 2}, {PFX_ES, 0}, {PFX_FS, 4}, {PFX_GS, 5}};
  for (const auto& o : order) {
    if (S.prefixes & o.bit) {
      S.used_prefixes |= o.bit;
      oappend(S.names_seg[o.seg]);
      oappend_char(':');
    }
  }
}

// Moves S.codep to one past the opcode byte, giving back any ModRM, SIB or displacement bytes
// already read.
void BadOp() {
  S.codep = S.insn_codep + 1;
  oappend("(bad)");
}

// Expects the ModRM byte to be consumed already, by OP_E or by read_drex. 64-bit mode has no
// 16-bit addressing, so it takes the first path whatever the flag says.
void OP_E_memory(int bytemode, int sizeflag) {
  if (intel()) intel_operand_size(bytemode, sizeflag);
  append_seg();
  if ((sizeflag & SIZE_ADDRESS32) || is64())
    memory_32_64(sizeflag);
  else
    memory_16(sizeflag);
}

void OP_E(int bytemode, int sizeflag) {
  check_modrm();
  S.codep++;  // the ModRM byte
  if (S.modrm.mod == 3) {
    used_rex(REX_B);
    int n = S.modrm.rm + ((S.rex & REX_B) ? 8 : 0);
    print_register(n, bytemode, sizeflag, true);
    return;
  }
  OP_E_memory(bytemode, sizeflag);
}

void OP_indirE(int bytemode, int sizeflag) {
  // A far pointer lives in memory only: lcall/ljmp with a register ModRM is an invalid
  // encoding, given up like the other memory-only operands (no register has mode p).
  if (bytemode == m_p && S.modrm.mod == 3) {
    BadOp();
    return;
  }
  if (!intel()) oappend_char('*');
  OP_E(bytemode, sizeflag);
}

void OP_G(int bytemode, int sizeflag) {
  check_modrm();
  used_rex(REX_R);
  int n = S.modrm.reg + ((S.rex & REX_R) ? 8 : 0);
  print_register(n, bytemode, sizeflag, false);
}

// Prints a register encoded in the opcode, which REX.B can extend. The subtractions rely on each
// group of codes being contiguous and in register-number order.
void OP_REG(int code, int sizeflag) {
  used_rex(REX_B);
  int add = (S.rex & REX_B) ? 8 : 0;
  if (code >= m_es && code <= m_gs) {
    oappend(S.names_seg[code - m_es]);
  } else if (code >= m_al && code <= m_bh) {
    used_rex(0);
    if (S.rex)
      oappend(S.names8rex[code - m_al + add]);
    else
      oappend(S.names8[code - m_al]);
  } else if (code >= m_ax && code <= m_di) {
    oappend(S.names16[code - m_ax + add]);
  } else if (code >= m_rAX && code <= m_rDI && is64() && (sizeflag & SIZE_OPERAND32)) {
    oappend(S.names64[code - m_rAX + add]);
  } else if ((code >= m_eAX && code <= m_eDI) || (code >= m_rAX && code <= m_rDI)) {
    int n = (code >= m_rAX ? code - m_rAX : code - m_eAX) + add;
    used_rex(REX_W);
    if (rex_w())
      oappend(S.names64[n]);
    else if (sizeflag & SIZE_OPERAND32)
      oappend(S.names32[n]);
    else
      oappend(S.names16[n]);
    if (!rex_w()) used_data();
  } else {
    oappend(internal_error_text());
  }
}

// Prints a register the opcode implies, so unlike OP_REG it ignores REX.B. The exchange form of
// 0x90 depends on this: with REX 0x49, the eAX code gives r8 through OP_REG and rax here.
void OP_IMREG(int code, int sizeflag) {
  if (code == m_indir_dx) {
    oappend(intel() ? "dx" : "(%dx)");
  } else if (code >= m_es && code <= m_gs) {
    oappend(S.names_seg[code - m_es]);
  } else if (code >= m_al && code <= m_bh) {
    used_rex(0);
    oappend(S.rex ? S.names8rex[code - m_al] : S.names8[code - m_al]);
  } else if (code >= m_ax && code <= m_di) {
    oappend(S.names16[code - m_ax]);
  } else if (code >= m_eAX && code <= m_eDI) {
    used_rex(REX_W);
    if (rex_w())
      oappend(S.names64[code - m_eAX]);
    else if (sizeflag & SIZE_OPERAND32)
      oappend(S.names32[code - m_eAX]);
    else
      oappend(S.names16[code - m_eAX]);
    if (!rex_w()) used_data();
  } else if (code == m_zAX) {
    used_rex(REX_W);
    oappend(rex_w() || (sizeflag & SIZE_OPERAND32) ? S.names32[0] : S.names16[0]);
    if (!rex_w()) used_data();
  } else {
    oappend(internal_error_text());
  }
}

void OP_I(int bytemode, int sizeflag) {
  uint64_t op;
  switch (bytemode) {
    case m_b:
      op = byte_at(S.codep);
      S.codep++;
      break;
    case m_q:
      if (is64()) {
        op = get32s();
        break;
      }
      [[fallthrough]];
    case m_v:
      used_rex(REX_W);
      if (rex_w()) {
        // Even with REX.W the instruction holds only four immediate bytes, which are
        // sign-extended; OP_I64 handles the eight-byte form.
        op = get32s();
      } else {
        op = (sizeflag & SIZE_OPERAND32) ? get32() : get16();
        used_data();
      }
      break;
    case m_w:
      op = get16();
      break;
    // The count is implied by the opcode, so no byte is read, and AT&T syntax leaves it out.
    case m_one:
      if (intel()) oappend("1");
      return;
    default:
      oappend(internal_error_text());
      return;
  }
  append_immediate(op);
}

void OP_I64(int bytemode, int sizeflag) {
  if (!(is64() && bytemode == m_v && rex_w())) {
    OP_I(bytemode, sizeflag);
    return;
  }
  used_rex(REX_W);
  append_immediate(get64());
}

// Differs from OP_I in extending the sign: the byte 0xff prints as 0xffffffff outside 64-bit mode,
// where OP_I prints 0xff.
void OP_sI(int bytemode, int sizeflag) {
  uint64_t op;
  switch (bytemode) {
    case m_b:
      op = get8s();
      break;
    case m_w:
      op = get16s();
      break;
    case m_v:
      used_rex(REX_W);
      if (rex_w() || (sizeflag & SIZE_OPERAND32)) {
        op = get32s();
      } else {
        op = get16s();
      }
      if (!rex_w()) used_data();
      break;
    default:
      oappend(internal_error_text());
      return;
  }
  append_immediate(op);
}

void OP_J(int bytemode, int sizeflag) {
  uint64_t disp;
  bool short16 = false;
  switch (bytemode) {
    case m_b:
      disp = get8s();
      break;
    case m_v:
      if ((sizeflag & SIZE_OPERAND32) || rex_w()) {
        disp = get32s();
      } else {
        disp = get16s();
        short16 = true;
      }
      used_data();
      break;
    default:
      oappend(internal_error_text());
      return;
  }
  // Must come after the displacement is read, since branches count from the next instruction. For
  // eb fe at 0x1000, S.codep is 2, next is 0x1002 and the target is 0x1000.
  uint64_t next = S.start_pc + static_cast<uint64_t>(S.codep);
  uint64_t target = next + disp;
  if (short16) {
    // 16-bit code wraps within its 64 KB segment.
    target &= 0xffff;
    // Without a data-size prefix the upper bits of the next address are kept: next 0x1fffe plus 4
    // gives 0x10002. With the prefix the target is just 0x2.
    if (!(S.prefixes & PFX_DATA)) target |= next & ~uint64_t{0xffff};
  }
  target = mode_value(target);
  set_op(target, false);
  char buf[40];
  print_operand_value(buf, sizeof buf, target);
  oappend(buf);
}

// Mode w prints the segment register in the reg field and consumes nothing. Other modes print the
// r/m operand, whose memory form is 16 bits wide whatever the register form's size.
void OP_SEG(int bytemode, int sizeflag) {
  if (bytemode == m_w) {
    oappend(S.names_seg[S.modrm.reg]);
    return;
  }
  OP_E(S.modrm.mod == 3 ? bytemode : m_w, sizeflag);
}

void OP_DIR(int, int sizeflag) {
  // The offset is stored before the selector but printed after it, so it has to be read first: 78
  // 56 34 12 08 00 prints as $0x8,$0x12345678.
  uint64_t offset = (sizeflag & SIZE_OPERAND32) ? get32() : get16();
  used_data();
  uint64_t seg = get16();
  char buf[64];
  if (intel())
    std::snprintf(buf, sizeof buf, "0x%x:0x%x", static_cast<unsigned>(seg),
                  static_cast<unsigned>(offset));
  else
    std::snprintf(buf, sizeof buf, "$0x%x,$0x%x", static_cast<unsigned>(seg),
                  static_cast<unsigned>(offset));
  oappend(buf);
}

namespace {
void offset_operand(int bytemode, int sizeflag, bool wide) {
  if (intel() && (sizeflag & SIZE_ALWAYS_SUFFIX)) intel_operand_size(bytemode, sizeflag);
  append_seg();
  uint64_t off;
  if (wide)
    off = get64();
  else
    off = ((sizeflag & SIZE_ADDRESS32) || is64()) ? get32() : get16();
  if (intel() && !(S.prefixes & PFX_SEGMENTS)) {
    oappend(S.names_seg[3]);
    oappend_char(':');
  }
  char buf[40];
  print_operand_value(buf, sizeof buf, off);
  oappend(buf);
}
}  // namespace

void OP_OFF(int bytemode, int sizeflag) { offset_operand(bytemode, sizeflag, false); }

void OP_OFF64(int bytemode, int sizeflag) {
  // The full eight-byte address is read only in 64-bit mode without an address-size prefix; with
  // the prefix four bytes are read.
  offset_operand(bytemode, sizeflag, is64() && !(S.prefixes & PFX_ADDR));
}

void OP_ESreg(int code, int sizeflag) {
  if (intel()) {
    // The argument names the register, not the width, so the width is taken from the opcode byte
    // itself.
    int op = byte_at(S.insn_codep);
    int mode = m_b;
    if (op == 0xa5 || op == 0xa7 || op == 0xab || op == 0xaf)
      mode = m_v;
    else if (op == 0x6d)
      mode = m_z;
    intel_operand_size(mode, sizeflag);
  }
  // The destination segment of a string instruction cannot be overridden, so es is written
  // directly and append_seg is not used.
  oappend(S.names_seg[0]);
  oappend_char(':');
  append_address_register(code, sizeflag);
}

void OP_DSreg(int code, int sizeflag) {
  if (intel()) {
    int op = byte_at(S.insn_codep);
    int mode = m_b;
    if (op == 0x6f)
      mode = m_z;
    else if (op == 0xa5 || op == 0xa7 || op == 0xad)
      mode = m_v;
    intel_operand_size(mode, sizeflag);
  }
  // Adding the default segment to S.prefixes lets append_seg print either it or the override. The
  // change stays in S, so later code sees a ds prefix.
  if (!(S.prefixes & PFX_SEGMENTS)) S.prefixes |= PFX_DS;
  append_seg();
  append_address_register(code, sizeflag);
}

void OP_C(int, int) {
  int add = 0;
  used_rex(REX_R);
  if (S.rex & REX_R) {
    add = 8;
  } else if (!is64() && (S.prefixes & PFX_LOCK)) {
    // Outside 64-bit mode a lock prefix reaches cr8.
    S.used_prefixes |= PFX_LOCK;
    // The prefix has been spent on the register number, so its own text is dropped.
    S.lock_prefix = nullptr;
    add = 8;
  }
  append_numbered("cr", S.modrm.reg + add);
}

void OP_D(int, int) {
  used_rex(REX_R);
  append_numbered("db", S.modrm.reg + ((S.rex & REX_R) ? 8 : 0));
}

void OP_T(int, int) { append_numbered("tr", S.modrm.reg); }

void OP_R(int bytemode, int sizeflag) {
  if (S.modrm.mod == 3)
    OP_E(bytemode, sizeflag);
  else
    BadOp();
}

void OP_MMX(int, int) {
  used_data();
  // A data-size prefix turns the operand into an xmm register. REX.R counts only there, as there
  // are just eight mm registers.
  if (S.prefixes & PFX_DATA) {
    used_rex(REX_R);
    append_numbered("xmm", S.modrm.reg + ((S.rex & REX_R) ? 8 : 0));
  } else {
    append_numbered("mm", S.modrm.reg);
  }
}

void OP_XMM(int, int) {
  used_rex(REX_R);
  append_numbered("xmm", S.modrm.reg + ((S.rex & REX_R) ? 8 : 0));
}

namespace {
void mmx_memory(int bytemode, int sizeflag) {
  // For these operands mode v means a whole vector register, 16 bytes with the data-size prefix
  // and 8 without, not the general operand size.
  if (intel() && bytemode == m_v) {
    bytemode = (S.prefixes & PFX_DATA) ? m_x : m_q;
    used_data();
  }
  OP_E(bytemode, sizeflag);
}
}  // namespace

void OP_EM(int bytemode, int sizeflag) {
  if (S.modrm.mod != 3) {
    mmx_memory(bytemode, sizeflag);
    return;
  }
  check_modrm();
  used_rex(REX_B);
  // The register form does not go through OP_E, so the ModRM byte is consumed here.
  S.codep++;
  used_data();
  if (S.prefixes & PFX_DATA)
    append_numbered("xmm", S.modrm.rm + ((S.rex & REX_B) ? 8 : 0));
  else
    append_numbered("mm", S.modrm.rm);
}

// Unlike OP_EM, the register form stays an mm register even with the data-size prefix.
void OP_EMC(int bytemode, int sizeflag) {
  if (S.modrm.mod != 3) {
    mmx_memory(bytemode, sizeflag);
    return;
  }
  check_modrm();
  S.codep++;
  used_data();
  append_numbered("mm", S.modrm.rm);
}

void OP_MXC(int, int) {
  used_data();
  append_numbered("mm", S.modrm.reg);
}

void OP_EX(int bytemode, int sizeflag) {
  if (S.modrm.mod != 3) {
    OP_E(bytemode, sizeflag);
    return;
  }
  check_modrm();
  used_rex(REX_B);
  S.codep++;
  append_numbered("xmm", S.modrm.rm + ((S.rex & REX_B) ? 8 : 0));
}

void OP_MS(int bytemode, int sizeflag) {
  if (S.modrm.mod == 3)
    OP_EM(bytemode, sizeflag);
  else
    BadOp();
}

void OP_XS(int bytemode, int sizeflag) {
  if (S.modrm.mod == 3)
    OP_EX(bytemode, sizeflag);
  else
    BadOp();
}

// For operands that must be in memory; a register form rewinds through BadOp. CMPXCHG8B_Fixup also
// ends here, after choosing the size.
void OP_M(int bytemode, int sizeflag) {
  if (S.modrm.mod == 3)
    BadOp();
  else
    OP_E(bytemode, sizeflag);
}

// Accepts only mod 3 with rm 0, so the ModRM byte must be 0xc0, 0xc8 and so on up to 0xf8.
void OP_0f07(int bytemode, int sizeflag) {
  if (S.modrm.mod != 3 || S.modrm.rm != 0)
    BadOp();
  else
    OP_E(bytemode, sizeflag);
}

void OP_ST(int, int) { oappend(intel() ? "st" : "%st"); }

void OP_STi(int, int) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%sst(%d)", intel() ? "" : "%", S.modrm.rm);
  oappend(buf);
}

// Consumes a ModRM byte that has no r/m operand to print; otherwise the next read would start on
// it.
void OP_Skip_MODRM(int, int) {
  check_modrm();
  S.codep++;
}

// The register number comes from the caller's argument rather than the instruction bytes, so 0
// prints %xmm0 in AT&T syntax.
void XMM_Fixup(int reg, int) { append_numbered("xmm", reg); }

}  // namespace ixo::i386
