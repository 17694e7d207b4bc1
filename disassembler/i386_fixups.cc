// Operand printers of special rows that change the mnemonic or the decoding: the nop
// forms of xchg, rep on string instructions, the 3DNow! suffix byte, compare predicates,
// cmpxchg16b, crc32, monitor/mwait and the SSE5 DREX forms.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "disassembler/i386_state.h"

namespace ixo::i386 {
namespace {

bool intel() { return S.intel_syntax != 0; }

// 0x90 is nop unless a 0x66 prefix or (in 64-bit mode) a REX other than REX.W makes it
// a real exchange.
bool nop_is_xchg() {
  return (S.prefixes & PFX_DATA) || (is64() && S.rex != 0 && S.rex != 0x48);
}

// Replaces the mnemonic.
void set_mnemonic(const char* text) {
  std::snprintf(S.obuf, sizeof S.obuf, "%s", text);
}


}  // namespace

void NOP_Fixup1(int mode, int sizeflag) {
  if (nop_is_xchg())
    OP_REG(mode, sizeflag);
  else
    set_mnemonic("nop");
}

void NOP_Fixup2(int mode, int sizeflag) {
  if (nop_is_xchg())
    OP_IMREG(mode, sizeflag);
  else
    set_mnemonic("nop");
}

void REP_Fixup(int mode, int sizeflag) {
  // Only these string instructions repeat unconditionally: rep, not repz.
  if (S.prefixes & PFX_REPZ) S.repz_prefix = "rep ";
  switch (mode) {
    case m_eAX:
    case m_al:
    case m_indir_dx:
      OP_IMREG(mode, sizeflag);
      break;
    case m_eSI:
      OP_DSreg(mode, sizeflag);
      break;
    case m_eDI:
      OP_ESreg(mode, sizeflag);
      break;
    default:
      std::abort();  // a table error
  }
}

void OP_3DNowSuffix(int, int) {
  // The mnemonic comes after the operands, chosen by one more byte.
  int suffix = byte_at(S.codep);
  S.codep++;
  select_output(S.obuf);
  const char* name = Suffix3DNow[suffix];
  if (name) {
    oappend(name);
  } else {
    S.op_out[0][0] = '\0';
    S.op_out[1][0] = '\0';
    BadOp();
  }
}

void CMP_Fixup(int, int) {
  int predicate = byte_at(S.codep);
  S.codep++;
  if (predicate < 8) {
    // cmpps + eq = cmpeqps: the predicate goes before the last two letters.
    char name[kTextSize];
    size_t len = std::strlen(S.obuf);
    if (len < 2) return;
    std::snprintf(name, sizeof name, "%.*s%s%s", static_cast<int>(len - 2), S.obuf,
                  simd_cmp_op[predicate], S.obuf + len - 2);
    set_mnemonic(name);
    return;
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s0x%x", intel() ? "" : "$", predicate);
  oappend(buf);
}

void CMPXCHG8B_Fixup(int mode, int sizeflag) {
  used_rex(REX_W);
  if (rex_w()) {
    char* p = std::strstr(S.obuf, "8b");
    if (p) {
      char name[kTextSize];
      std::snprintf(name, sizeof name, "%.*s16b%s", static_cast<int>(p - S.obuf), S.obuf, p + 2);
      set_mnemonic(name);
    }
    mode = m_o;
  }
  OP_M(mode, sizeflag);
}

void CRC32_Fixup(int mode, int sizeflag) {
  if (!intel()) {
    char* save = S.obufp;
    char* save_end = S.obuf_end;
    select_output(S.obuf);
    if (mode == m_b) {
      oappend_char('b');
    } else if (mode == m_v) {
      used_rex(REX_W);
      if (rex_w())
        oappend_char('q');
      else
        oappend_char((sizeflag & SIZE_OPERAND32) ? 'l' : 'w');
      used_data();
    } else {
      oappend(internal_error_text());
    }
    S.obufp = save;
    S.obuf_end = save_end;
  }
  if (S.modrm.mod != 3) {
    OP_E(mode, sizeflag);
    return;
  }
  S.codep++;
  used_rex(REX_B);
  int n = S.modrm.rm + ((S.rex & REX_B) ? 8 : 0);
  if (mode == m_b) {
    used_rex(0);
    oappend(S.rex ? S.names8rex[n] : S.names8[n]);
    return;
  }
  used_rex(REX_W);
  if (rex_w()) {
    oappend(S.names64[n]);
  } else if (S.prefixes & PFX_DATA) {
    oappend(S.names16[n]);
  } else {
    oappend(S.names32[n]);
  }
  used_data();
}

void OP_Mwait(int, int) {
  S.codep++;  // the ModRM byte is part of the opcode
  if (intel()) return;
  const char* const* regs = is64() ? S.names64 : S.names32;
  std::snprintf(S.op_out[0], kTextSize, "%s", regs[0]);
  std::snprintf(S.op_out[1], kTextSize, "%s", regs[1]);
  S.two_source_ops = true;
}

void OP_Monitor(int, int sizeflag) {
  S.codep++;  // the ModRM byte is part of the opcode
  if (intel()) return;
  const char* address;
  if (!(S.prefixes & PFX_ADDR)) {
    address = S.address_mode == MODE_16BIT  ? S.names16[0]
              : S.address_mode == MODE_32BIT ? S.names32[0]
                                             : S.names64[0];
  } else {
    address = S.address_mode == MODE_32BIT ? S.names16[0] : S.names32[0];
    S.used_prefixes |= PFX_ADDR;
    S.addr_prefix = nullptr;
  }
  const char* const* regs = is64() ? S.names64 : S.names32;
  std::snprintf(S.op_out[0], kTextSize, "%s", address);
  std::snprintf(S.op_out[1], kTextSize, "%s", regs[1]);
  std::snprintf(S.op_out[2], kTextSize, "%s", regs[2]);
  S.two_source_ops = true;
}

// SSE5 instructions carry a DREX byte after the ModRM byte (and SIB byte): bits 7-4 the
// destination register, 3 OC0, 2 R, 1 X, 0 B. OC0 and the row's OC1 choose the order of
// the register and r/m arguments.
namespace {

struct drex_args {
  char rm[kTextSize];
  char reg[16];
  char dest[16];
  int oc0;
  bool bad;
};

void xmm_text(char* buf, int n) {
  std::snprintf(buf, 16, "%sxmm%d", intel() ? "" : "%", n);
}

// Reads the DREX byte and prints the three kinds of argument, consuming the ModRM,
// SIB, DREX and displacement bytes.
void read_drex(int mode, int sizeflag, drex_args* out) {
  int bytemode = mode & ~DREX_MASK;
  bool has_sib = S.modrm.mod != 3 && S.modrm.rm == 4 &&
                 ((sizeflag & SIZE_ADDRESS32) || is64());
  int drex = byte_at(S.codep + (has_sib ? 2 : 1));
  out->oc0 = (drex >> 3) & 1;
  out->bad = false;
  if ((mode & DREX_NO_OC0) && out->oc0) {
    out->bad = true;
    out->oc0 = 1;
  }
  int saved_rex = S.rex, saved_rex_used = S.rex_used;
  char* saved_p = S.obufp;
  char* saved_end = S.obuf_end;
  if (S.modrm.mod == 3) {
    xmm_text(out->rm, S.modrm.rm + 8 * (drex & 1));
    S.codep += 2;
  } else {
    S.rex = (drex & 7) ? (REX_OPCODE | (drex & 7)) : 0;
    S.rex_used = S.rex;
    select_output(out->rm);
    S.drex_in_memory = true;
    S.codep++;  // the ModRM byte
    OP_E_memory(bytemode, sizeflag);
    S.drex_in_memory = false;
  }
  S.rex = saved_rex;
  S.rex_used = saved_rex_used;
  S.obufp = saved_p;
  S.obuf_end = saved_end;
  xmm_text(out->reg, S.modrm.reg + 8 * ((drex >> 2) & 1));
  xmm_text(out->dest, (drex >> 4) & 15);
}

// The arguments in AT&T order, printed as one operand text (reversed for Intel).
void print_drex(const char* const* args, int n, bool bad) {
  if (bad) oappend("(bad)");
  for (int i = 0; i < n; ++i) {
    if (i) oappend_char(',');
    oappend(args[intel() ? n - 1 - i : i]);
  }
}

}  // namespace

void OP_DREX4(int mode, int sizeflag) {
  drex_args a = {};
  read_drex(mode, sizeflag, &a);
  bool oc1 = (mode & DREX_OC1) != 0;
  const char* args[4];
  if (!oc1 && !a.oc0) {
    args[0] = a.rm; args[1] = a.reg; args[2] = a.dest; args[3] = a.dest;
  } else if (!oc1) {
    args[0] = a.reg; args[1] = a.rm; args[2] = a.dest; args[3] = a.dest;
  } else if (!a.oc0) {
    args[0] = a.dest; args[1] = a.rm; args[2] = a.reg; args[3] = a.dest;
  } else {
    args[0] = a.dest; args[1] = a.reg; args[2] = a.rm; args[3] = a.dest;
  }
  print_drex(args, 4, a.bad);
  if (a.bad) S.codep = S.insn_codep + 1;
}

void OP_DREX3(int mode, int sizeflag) {
  drex_args a = {};
  read_drex(mode, sizeflag, &a);
  const char* args[3];
  if (a.oc0) {
    args[0] = a.reg; args[1] = a.rm; args[2] = a.dest;
  } else {
    args[0] = a.rm; args[1] = a.reg; args[2] = a.dest;
  }
  print_drex(args, 3, a.bad);
  if (a.bad) S.codep = S.insn_codep + 1;
}

namespace {

// A predicate byte after a compare: folded into the mnemonic after its prefix, or shown
// as an immediate.
void drex_compare(int mode, int sizeflag, const char* prefix, const char* const* predicates,
                  int count) {
  int value = byte_at(S.codep);
  size_t plen = std::strlen(prefix);
  if (value < count && std::strncmp(S.obuf, prefix, plen) == 0) {
    S.codep++;
    char name[kTextSize];
    std::snprintf(name, sizeof name, "%s%s%s", prefix, predicates[value], S.obuf + plen);
    set_mnemonic(name);
    return;
  }
  OP_I(mode, sizeflag);
}

}  // namespace

void OP_DREX_FCMP(int mode, int sizeflag) {
  static const char* const predicates[16] = {
      "eq",  "lt",  "le",  "unord", "ne",  "nlt",  "nle",  "ord",
      "ueq", "ult", "ule", "false", "une", "unlt", "unle", "true",
  };
  drex_compare(mode, sizeflag, "com", predicates, 16);
}

void OP_DREX_ICMP(int mode, int sizeflag) {
  static const char* const predicates[8] = {"lt", "le", "gt", "ge", "eq", "ne", "false", "true"};
  drex_compare(mode, sizeflag, "pcom", predicates, 8);
}

}  // namespace ixo::i386
