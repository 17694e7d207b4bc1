// The i386 instruction printer's engine: the three entry points, the decoding mode, the
// byte fetcher with its 16-byte limit, prefix collection, the walk through the chained
// opcode tables, the x87 escape and the assembly of the output line.
#include <cstdlib>
#include <cstring>

#include "disassembler/i386_state.h"
#include "disassembler/messages.h"

namespace ixo::i386 {

state S;

const char* internal_error_text() { return DIS_TEXT("<internal disassembler error>"); }

namespace {

// Machine number 0 (no variant recorded) decodes as plain i386.
constexpr unsigned long kMachDefault = 0;
constexpr unsigned long kMachI386 = zel_mach_i386_i386;
constexpr unsigned long kMachI8086 = zel_mach_i386_i8086;
constexpr unsigned long kMachI386Intel = zel_mach_i386_i386_intel_syntax;
constexpr unsigned long kMachX86_64 = zel_mach_x86_64;
constexpr unsigned long kMachX86_64Intel = zel_mach_x86_64_intel_syntax;

}  // namespace

bool fetch_to(int end) {
  fetch_state* f = S.fetch;
  if (f->failed) return false;
  if (end <= f->fetched) return true;
  int status = -1;
  if (end <= kMaxInsn) {
    status = S.info->read_memory(f->insn_address + static_cast<zel_vma>(f->fetched),
                                 f->bytes + f->fetched, static_cast<unsigned>(end - f->fetched),
                                 S.info);
  }
  if (status == 0) {
    f->fetched = end;
    return true;
  }
  // Only a failure on the very first byte is reported; later ones end the instruction
  // quietly (print_insn then shows what it had).
  if (f->fetched == 0 && end <= kMaxInsn)
    S.info->memory_error(status, f->insn_address, S.info);
  f->failed = true;
  f->failed_at = S.codep;
  return false;
}

uint64_t get8s() {
  uint64_t v = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(byte_at(S.codep))));
  S.codep++;
  return v;
}

uint64_t get16() {
  uint64_t v = byte_at(S.codep) | (static_cast<uint64_t>(byte_at(S.codep + 1)) << 8);
  S.codep += 2;
  return v;
}

uint64_t get16s() {
  return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(get16())));
}

namespace {

// The next `n` bytes as a little-endian number, fetched together first.
uint64_t get_little_endian(int n) {
  fetch_to(S.codep + n);
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | byte_at(S.codep + i);
  S.codep += n;
  return v;
}

}  // namespace

uint64_t get32() { return get_little_endian(4); }

uint64_t get32s() {
  uint64_t v = get32();
  return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v)));
}

uint64_t get64() { return get_little_endian(8); }

void select_output(char* buffer) {
  // Appends to what the buffer holds (the fix-ups fill operand texts ahead of their slot).
  S.obufp = buffer + std::strlen(buffer);
  S.obuf_end = buffer + kTextSize - 1;
}

void oappend(const char* text) {
  while (*text && S.obufp < S.obuf_end) *S.obufp++ = *text++;
  *S.obufp = '\0';
}

void oappend_char(char c) {
  if (S.obufp < S.obuf_end) *S.obufp++ = c;
  *S.obufp = '\0';
}

void set_op(uint64_t value, bool riprel) {
  S.op_index[S.op_ad] = S.op_ad;
  S.op_address[S.op_ad] = value;
  S.op_riprel[S.op_ad] = riprel;
}

namespace {

// Splits the ModRM byte at codep (not consumed) into its fields.
void read_modrm() {
  int m = byte_at(S.codep);
  S.modrm.mod = (m >> 6) & 3;
  S.modrm.reg = (m >> 3) & 7;
  S.modrm.rm = m & 7;
}

const char* const rexes[16] = {
    "rex",   "rex.B",  "rex.X",  "rex.XB",  "rex.R",  "rex.RB",  "rex.RX",  "rex.RXB",
    "rex.W", "rex.WB", "rex.WX", "rex.WXB", "rex.WR", "rex.WRB", "rex.WRX", "rex.WRXB",
};

const char* prefix_name(int byte, int sizeflag) {
  if (byte >= 0x40 && byte <= 0x4f) return rexes[byte - 0x40];
  switch (byte) {
    case 0xf3: return "repz";
    case 0xf2: return "repnz";
    case 0xf0: return "lock";
    case 0x2e: return "cs";
    case 0x36: return "ss";
    case 0x3e: return "ds";
    case 0x26: return "es";
    case 0x64: return "fs";
    case 0x65: return "gs";
    case 0x66: return (sizeflag & SIZE_OPERAND32) ? "data16" : "data32";
    case 0x67:
      if (is64()) return (sizeflag & SIZE_ADDRESS32) ? "addr32" : "addr64";
      return (sizeflag & SIZE_ADDRESS32) ? "addr16" : "addr32";
    case 0x9b: return "fwait";
    default: return nullptr;
  }
}

// Collects the prefixes. A REX byte counts only as the last prefix: when another prefix
// follows it, collection stops there and the REX is shown as a prefix of its own.
void ckprefix() {
  S.rex = 0;
  S.prefixes = 0;
  S.rex_used = 0;
  S.used_prefixes = 0;
  S.rex_then_prefix = false;
  for (;;) {
    int b = byte_at(S.codep);
    if (S.fetch->failed) return;
    int newrex = 0;
    switch (b) {
      case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x46: case 0x47:
      case 0x48: case 0x49: case 0x4a: case 0x4b: case 0x4c: case 0x4d: case 0x4e: case 0x4f:
        if (!is64()) return;
        newrex = b;
        break;
      case 0xf3: S.prefixes |= PFX_REPZ; break;
      case 0xf2: S.prefixes |= PFX_REPNZ; break;
      case 0xf0: S.prefixes |= PFX_LOCK; break;
      case 0x2e: S.prefixes |= PFX_CS; break;
      case 0x36: S.prefixes |= PFX_SS; break;
      case 0x3e: S.prefixes |= PFX_DS; break;
      case 0x26: S.prefixes |= PFX_ES; break;
      case 0x64: S.prefixes |= PFX_FS; break;
      case 0x65: S.prefixes |= PFX_GS; break;
      case 0x66: S.prefixes |= PFX_DATA; break;
      case 0x67: S.prefixes |= PFX_ADDR; break;
      case 0x9b:
        // fwait after other prefixes is an instruction of its own that they belong to;
        // a REX before it is a REX followed by another prefix, shown on its own.
        if (S.prefixes || S.rex) {
          S.prefixes |= PFX_FWAIT;
          S.codep++;
          if (S.rex) {
            S.rex_used = S.rex;
            S.rex_then_prefix = true;
          }
          return;
        }
        S.prefixes = PFX_FWAIT;
        break;
      default:
        return;
    }
    if (S.rex) {
      S.rex_used = S.rex;
      S.rex_then_prefix = true;
      return;
    }
    S.rex = newrex;
    S.codep++;
  }
}

const opcode_entry* get_valid_dis386(const opcode_entry* dp) {
  while (dp->name == nullptr) {
    int index = dp->op[1].mode;
    switch (dp->op[0].mode) {
      case KIND_REG:
        dp = &reg_table[index][S.modrm.reg];
        break;
      case KIND_MOD:
        dp = &mod_table[index][S.modrm.mod == 3 ? 1 : 0];
        break;
      case KIND_RM:
        dp = &rm_table[index][S.modrm.rm];
        break;
      case KIND_PREFIX: {
        int row = 0;
        if (S.prefixes & PFX_REPZ) {
          row = 1;
          S.used_prefixes |= PFX_REPZ;
          S.repz_prefix = nullptr;
        } else if (S.prefixes & PFX_REPNZ) {
          row = 3;
          S.used_prefixes |= PFX_REPNZ;
          S.repnz_prefix = nullptr;
        } else if (S.prefixes & PFX_DATA) {
          row = 2;
          S.used_prefixes |= PFX_DATA;
          S.data_prefix = nullptr;
        }
        dp = &prefix_table[index][row];
        break;
      }
      case KIND_X86_64:
        dp = &x86_64_table[index][is64() ? 1 : 0];
        break;
      case KIND_THREE_BYTE: {
        // The byte at codep is the third opcode byte; the ModRM byte follows it.
        fetch_to(S.codep + 2);
        int third = byte_at(S.codep);
        S.codep++;
        read_modrm();
        dp = &three_byte_table[index][third];
        break;
      }
      default:
        oappend(internal_error_text());
        return nullptr;
    }
  }
  return dp;
}

void dofloat(int sizeflag) {
  int opcode = byte_at(S.codep - 1);
  if (S.modrm.mod != 3) {
    int i = (opcode - 0xd8) * 8 + S.modrm.reg;
    putop(float_mem[i], sizeflag);
    select_output(S.op_out[0]);
    S.op_ad = 2;
    S.text_op_ad[0] = 2;
    OP_E(float_mem_mode[i], sizeflag);
    return;
  }
  int modrm_byte = byte_at(S.codep);
  S.codep++;  // the ModRM byte is part of the opcode
  const opcode_entry* dp = &float_reg[opcode - 0xd8][S.modrm.reg];
  if (dp->name == nullptr) {
    putop(fgrps[dp->op[0].mode][S.modrm.rm], sizeflag);
    if (opcode == 0xdf && modrm_byte == 0xe0) {
      select_output(S.op_out[0]);
      oappend(S.names16[0]);
    }
    return;
  }
  putop(dp->name, sizeflag);
  S.text_op_ad[0] = 2;
  S.text_op_ad[1] = 1;
  if (dp->op[0].printer) {
    select_output(S.op_out[0]);
    S.op_ad = 2;
    dp->op[0].printer(dp->op[0].mode, sizeflag);
  }
  if (dp->op[1].printer) {
    select_output(S.op_out[1]);
    S.op_ad = 1;
    dp->op[1].printer(dp->op[1].mode, sizeflag);
  }
}

void out(const char* text) { S.info->output_func(S.info->output_stream, "%s", text); }

// Shows the first byte as a prefix of its own (or a data byte) and consumes only it.
int print_first_byte(bool data_byte_if_no_name) {
  int first = S.fetch->bytes[0];
  const char* name = prefix_name(first, S.fetch->orig_size_flags);
  if (name) {
    out(name);
  } else if (data_byte_if_no_name) {
    S.info->output_func(S.info->output_stream, ".byte 0x%x", first);
  } else {
    out(internal_error_text());
  }
  return 1;
}

// What is shown when a byte could not be fetched: nothing at all when no byte had been
// consumed yet, else the first byte alone.
int bail_out() {
  if (S.fetch->failed_at == 0) return -1;
  return print_first_byte(true);
}

int print_insn(zel_vma pc, disassemble_info* info, int syntax) {
  fetch_state fetch;
  std::memset(&fetch, 0, sizeof fetch);
  S.info = info;
  S.fetch = &fetch;

  int sizeflag;
  switch (info->mach) {
    case kMachX86_64:
    case kMachX86_64Intel:
      S.address_mode = MODE_64BIT;
      sizeflag = SIZE_OPERAND32 | SIZE_ADDRESS32;
      break;
    case kMachI8086:
      S.address_mode = MODE_16BIT;
      sizeflag = 0;
      break;
    case kMachDefault:
    case kMachI386:
    case kMachI386Intel:
    default:  // an unknown machine decodes as plain i386 rather than ending the process
      S.address_mode = MODE_32BIT;
      sizeflag = SIZE_OPERAND32 | SIZE_ADDRESS32;
      break;
  }
  if (syntax < 0) syntax = (info->mach == kMachI386Intel || info->mach == kMachX86_64Intel);
  S.intel_syntax = syntax;
  if (info->options) parse_options(info->options, &sizeflag);
  select_syntax_tables();

  info->bytes_per_line = 7;
  info->printer_state = &fetch;
  fetch.insn_address = pc;
  fetch.orig_size_flags = sizeflag;
  S.obuf[0] = '\0';
  for (int i = 0; i < 4; ++i) {
    S.op_out[i][0] = '\0';
    S.op_index[i] = -1;
    S.op_address[i] = 0;
    S.op_riprel[i] = false;
    S.text_op_ad[i] = 3 - i;
  }
  S.codep = 0;
  S.start_pc = pc;
  S.lock_prefix = S.repz_prefix = S.repnz_prefix = S.addr_prefix = S.data_prefix = nullptr;
  S.drex_in_memory = false;
  S.need_modrm = false;
  S.modrm = {0, 0, 0};
  select_output(S.obuf);

  struct release {
    disassemble_info* info;
    ~release() { info->printer_state = nullptr; }
  } release_state{info};

  ckprefix();
  if (fetch.failed) return bail_out();
  S.insn_codep = S.codep;
  int opcode = byte_at(S.codep);
  if (fetch.failed) return bail_out();
  S.two_source_ops = opcode == 0x62 || opcode == 0xc8;

  if (((S.prefixes & PFX_FWAIT) && (opcode < 0xd8 || opcode > 0xdf)) || S.rex_then_prefix)
    return print_first_byte(false);

  const opcode_entry* dp;
  if (opcode == 0x0f) {
    int second = byte_at(S.codep + 1);
    if (fetch.failed) return bail_out();
    dp = &dis386_twobyte[second];
    S.need_modrm = twobyte_has_modrm[second];
    S.codep += 2;
  } else {
    dp = &dis386[opcode];
    S.need_modrm = onebyte_has_modrm[opcode];
    S.codep += 1;
  }

  if (S.prefixes & PFX_REPZ) {
    S.repz_prefix = "repz ";
    S.used_prefixes |= PFX_REPZ;
  }
  if (S.prefixes & PFX_REPNZ) {
    S.repnz_prefix = "repnz ";
    S.used_prefixes |= PFX_REPNZ;
  }
  if (S.prefixes & PFX_LOCK) {
    S.lock_prefix = "lock ";
    S.used_prefixes |= PFX_LOCK;
  }
  if (S.prefixes & PFX_ADDR) {
    sizeflag ^= SIZE_ADDRESS32;
    if (dp->op[2].mode != m_jcx || S.intel_syntax) {
      S.addr_prefix = ((sizeflag & SIZE_ADDRESS32) || is64()) ? "addr32 " : "addr16 ";
      S.used_prefixes |= PFX_ADDR;
    }
  }
  if (S.prefixes & PFX_DATA) {
    sizeflag ^= SIZE_OPERAND32;
    if (dp->op[2].mode == m_jcc && dp->op[0].mode == m_v && !S.intel_syntax) {
      S.data_prefix = (sizeflag & SIZE_OPERAND32) ? "data32 " : "data16 ";
      S.used_prefixes |= PFX_DATA;
    }
  }

  if (S.need_modrm) {
    read_modrm();
  }
  if (fetch.failed) return bail_out();

  if (dp->name == nullptr && dp->op[0].mode == KIND_FLOAT) {
    dofloat(sizeflag);
  } else {
    dp = get_valid_dis386(dp);
    if (dp) {
      putop(dp->name, sizeflag);
      for (int k = 0; k < 4; ++k) {
        select_output(S.op_out[k]);
        S.op_ad = 3 - k;
        if (dp->op[k].printer) dp->op[k].printer(dp->op[k].mode, sizeflag);
      }
    }
  }
  if (fetch.failed) return bail_out();

  if (S.prefixes & ~S.used_prefixes) return print_first_byte(false);

  if (S.rex & ~S.rex_used) {
    out(prefix_name(S.rex | REX_OPCODE, fetch.orig_size_flags));
    out(" ");
  }

  char prefix_text[64];
  prefix_text[0] = '\0';
  for (const char* p : {S.lock_prefix, S.repz_prefix, S.repnz_prefix, S.addr_prefix,
                        S.data_prefix})
    if (p) std::strcat(prefix_text, p);
  size_t plen = std::strlen(prefix_text);
  size_t mlen = std::strlen(S.obuf);
  char mnemonic[kTextSize + 16];
  std::memcpy(mnemonic, S.obuf, mlen);
  while (plen + mlen < 6) mnemonic[mlen++] = ' ';
  mnemonic[mlen++] = ' ';
  mnemonic[mlen] = '\0';
  if (plen) out(prefix_text);
  out(mnemonic);

  // Operands: Intel order is table order; AT&T reverses it unless the instruction keeps
  // its operands in table order (bound, enter, monitor, mwait).
  int order[4];
  bool table_order = S.intel_syntax || S.two_source_ops;
  for (int i = 0; i < 4; ++i) order[i] = table_order ? i : 3 - i;
  bool need_comma = false;
  for (int i = 0; i < 4; ++i) {
    int k = order[i];
    if (S.op_out[k][0] == '\0') continue;
    if (need_comma) out(",");
    int ad = S.text_op_ad[k];
    if (S.op_index[ad] != -1 && !S.op_riprel[ad])
      info->print_address(static_cast<zel_vma>(S.op_address[S.op_index[ad]]), info);
    else
      out(S.op_out[k]);
    need_comma = true;
  }
  for (int i = 0; i < 4; ++i) {
    int ad = S.text_op_ad[order[i]];
    if (S.op_index[ad] != -1 && S.op_riprel[ad]) {
      out("        # ");
      info->print_address(
          static_cast<zel_vma>(S.start_pc + S.codep + S.op_address[S.op_index[ad]]), info);
      break;
    }
  }
  return S.codep;
}

}  // namespace
}  // namespace ixo::i386

int print_insn_i386(zel_vma pc, disassemble_info* info) {
  return ixo::i386::print_insn(pc, info, -1);
}

int print_insn_i386_att(zel_vma pc, disassemble_info* info) {
  return ixo::i386::print_insn(pc, info, 0);
}

int print_insn_i386_intel(zel_vma pc, disassemble_info* info) {
  return ixo::i386::print_insn(pc, info, 1);
}
