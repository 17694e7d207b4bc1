// Operands in AT&T syntax: %register, $immediate, and memory as
// segment:displacement(base,index,scale), with `*` for indirect jumps and `@` suffixes
// that ask for a relocation (foo@PLT, foo@GOTOFF ...).
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kwel/config/i386_insn.h"
#include "kwel/config/i386_modes.h"
#include "kwel/messages.h"
#include "kwel/notes.h"
#include "kwel/read.h"
#include "kwel/symbols.h"
#include "zel/zel.h"

insn_state insn;
bool intel_syntax = false;
bool naked_registers = false;

namespace {

struct suffix_entry {
  const char* name;
  zel_reloc_code code;  // for this 32-bit output; none when only 64-bit output has it
  uint32_t kinds64;     // the operand kinds it allows in 64-bit code
};
// Searched in order by prefix, without case: PLTOFF before PLT, TLSLDM before TLSLD.
constexpr uint32_t kKinds32 = OT_IMM32 | OT_IMM32S | OT_DISP32;
const suffix_entry kSuffixes[] = {
    {"PLTOFF", ZEL_RELOC_NONE, OT_IMM64},
    {"PLT", ZEL_RELOC_386_PLT32, kKinds32},
    {"GOTPLT", ZEL_RELOC_NONE, OT_IMM64 | OT_DISP64},
    {"GOTOFF", ZEL_RELOC_386_GOTOFF, OT_IMM64 | OT_DISP64},
    {"GOTPCREL", ZEL_RELOC_NONE, kKinds32},
    {"TLSGD", ZEL_RELOC_386_TLS_GD, kKinds32},
    {"TLSLDM", ZEL_RELOC_386_TLS_LDM, 0},
    {"TLSLD", ZEL_RELOC_NONE, kKinds32},
    {"GOTTPOFF", ZEL_RELOC_386_TLS_IE_32, kKinds32},
    {"TPOFF", ZEL_RELOC_386_TLS_LE_32, kKinds32 | OT_IMM64 | OT_DISP64},
    {"NTPOFF", ZEL_RELOC_386_TLS_LE, 0},
    {"DTPOFF", ZEL_RELOC_386_TLS_LDO_32, kKinds32 | OT_IMM64 | OT_DISP64},
    {"GOTNTPOFF", ZEL_RELOC_386_TLS_GOTIE, 0},
    {"INDNTPOFF", ZEL_RELOC_386_TLS_IE, 0},
    {"GOT", ZEL_RELOC_386_GOT32, kKinds32 | OT_IMM64},
    {"TLSDESC", ZEL_RELOC_386_TLS_GOTDESC, kKinds32},
    {"TLSCALL", ZEL_RELOC_386_TLS_DESC_CALL, kKinds32},
};

// The operand kinds of the suffix last cut out of an operand.
uint32_t suffix_kinds = 0;

// Parses an expression out of text (a NUL-terminated copy), reporting junk after it.
// `written` is the operand as the source gives it, for the messages; an operand with a
// relocation suffix must be an address.
bool parse_expression_text(char* text, expr_rec* e, const char* what, const char* written, bool suffixed,
                           uint32_t* high = nullptr) {
  ixo::input_redirect operand(text);
  expression(e);
  bool ok = true;
  if (high) {
    // A 64-bit operand: a number of up to four 16-bit digits is its constant.
    *high = e->op == op_constant && e->add_number < 0 && !e->is_unsigned ? 0xffffffffu : 0;
    if (e->op == op_big && e->add_number <= 4) {
      e->op = op_constant;
      e->add_number = static_cast<int32_t>(bignum_low_word32());
      *high = static_cast<uint32_t>(generic_bignum[2]) | static_cast<uint32_t>(generic_bignum[3]) << 16;
    }
  }
  // Junk is reported and the operand goes on as far as it was read.
  if (*input_pointer) report_error("junk `%s' after expression", input_pointer);
  if (e->op == op_absent || e->op == op_illegal || e->op == op_big ||
      (suffixed && (e->op == op_constant || e->op == op_register))) {
    report_error("missing or invalid %s expression `%s'", what, written);
    ok = false;
  }
  return ok;
}

expr_rec* new_expr() { return notes_new<expr_rec>(); }

// The group of the statement being parsed: whether it may take two memory operands, and
// its name for messages.
const opcode_template* operand_group = nullptr;

// Whether the statement is movabs in 64-bit code, whose operands may be 64-bit.
bool wide_operands() {
  return i386_code_mode == CODE_64BIT && operand_group && strcmp(operand_group->name, "movabs") == 0;
}

}  // namespace

const register_entry* i386_parse_real_register(char** pp) {
  char* p = *pp;
  if (*p == '%') ++p;
  else if (!naked_registers) return nullptr;
  if (*p == ' ') ++p;
  // Register names are at most 7 characters: a longer word is no register.
  char name[8];
  size_t n = 0;
  while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9')) {
    if (n == sizeof name - 1) return nullptr;
    name[n++] = static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
    ++p;
  }
  name[n] = 0;
  // Without a prefix the word may go on as an identifier (eax_save is no register).
  if (naked_registers && **pp != '%' && is_part_of_name(*p)) return nullptr;
  if (strcmp(name, "st") == 0) {
    // st(N), with a blank allowed before and inside the parentheses.
    char* q = p;
    if (*q == ' ') ++q;
    if (*q == '(') {
      ++q;
      if (*q == ' ') ++q;
      char digit = *q++;
      if (*q == ' ') ++q;
      if (digit < '0' || digit > '7' || *q != ')') return nullptr;
      name[2] = '(';
      name[3] = digit;
      name[4] = ')';
      name[5] = 0;
      p = q + 1;
    }
  }
  const register_entry* r = i386_register_named(name);
  if (!r) return nullptr;
  *pp = p;
  return r;
}

const register_entry* i386_parse_register(char** pp) {
  if (**pp == '%' || naked_registers) {
    if (const register_entry* r = i386_parse_real_register(pp)) return r;
  }
  // A symbol given a register (foo = %eax) stands for that register.
  char* p = *pp;
  if (!is_name_beginner(*p)) return nullptr;
  while (is_part_of_name(*p)) ++p;
  std::string name(*pp, p);
  asm_symbol* s = symbol_lookup(name.c_str());
  if (!s || symbol_section_of(s) != reg_section) return nullptr;
  uint32_t row = static_cast<uint32_t>(symbol_value_of(s));
  if (row >= register_count) return nullptr;
  *pp = p;
  return &register_table[row];
}

uint32_t i386_register_row(const register_entry* r) { return static_cast<uint32_t>(r - register_table); }

const register_entry* i386_register_named(const char* name) {
  const register_entry* r = register_lookup(name);
  if (!r || i386_code_mode == CODE_64BIT) return r;
  // The registers of 64-bit code, except the control registers a 64-bit capable
  // processor has in every mode.
  if ((r->kind & OT_CONTROL) && (i386_enabled_features & CPU_LONG_MODE)) return r;
  if (r->flags || (r->kind & OT_REG64)) return nullptr;
  return r;
}

bool i386_set_scale_factor(int scale, const std::string& text) {
  switch (scale) {
    case 1: insn.log2_scale_factor = 0; return true;
    case 2: insn.log2_scale_factor = 1; return true;
    case 4: insn.log2_scale_factor = 2; return true;
    case 8: insn.log2_scale_factor = 3; return true;
    default:
      report_error("expecting scale factor of 1, 2, 4, or 8: got `%s'", text.c_str());
      return false;
  }
}

bool i386_memory_operand_allowed() {
  unsigned limit = operand_group && (operand_group->opcode_modifier & OM_STRING) ? 2 : 1;
  if (insn.mem_operands < limit) return true;
  report_error(intel_syntax ? "too many memory references for '%s'" : "too many memory references for `%s'",
               operand_group ? operand_group->name : "");
  return false;
}

namespace {

// The address width of memory operands with or without an address-size prefix.
unsigned address_width(bool prefixed) {
  if (i386_code_mode == CODE_64BIT) return prefixed ? 32 : 64;
  return (i386_code_mode == CODE_16BIT) != prefixed ? 16 : 32;
}

// Whether the base and index registers form an address of the given width.
bool address_fits(unsigned width) {
  const register_entry* b = insn.base_reg;
  const register_entry* x = insn.index_reg;
  if (width == 16) {
    if (b && !((b->kind & OT_REG16) && (b->kind & OT_BASE_INDEX))) return false;
    return !x || (b && b->number < 6 && (x->kind & OT_REG16) && (x->number == 6 || x->number == 7) &&
                  insn.log2_scale_factor == 0);
  }
  if (b && b->kind == OT_BASE_INDEX) return width == 64 && !x;  // %rip, alone
  uint32_t kind = width == 64 ? OT_REG64 : OT_REG32;
  if (b && !(b->kind & kind)) return false;
  return !x || ((x->kind & kind) && (x->kind & OT_BASE_INDEX));
}

// The registers of operand n must form an address of the current address size, or of
// the other one with an address-size prefix, which is then added; outside 64-bit code
// the displacement, sized for the address size, then takes the other width.
bool check_base_index(const char* text, unsigned n) {
  bool prefixed = insn.prefix[kAddressPrefixSlot] != 0;
  if (address_fits(address_width(prefixed))) return true;
  if (!prefixed) {
    if (address_fits(address_width(true))) {
      i386_add_prefix(0x67);
      uint32_t widths = insn.types[n] & (OT_DISP16 | OT_DISP32);
      if (i386_code_mode != CODE_64BIT && (widths == OT_DISP16 || widths == OT_DISP32))
        insn.types[n] ^= OT_DISP16 | OT_DISP32;
      return true;
    }
    report_error("`%s' is not a valid base/index expression", text);
    return false;
  }
  report_error("`%s' is not a valid %s bit base/index expression", text,
               i386_code_mode == CODE_16BIT ? "16" : i386_code_mode == CODE_64BIT ? "64" : "32");
  return false;
}

// The scale after the index's comma: an absolute expression of 1, 2, 4 or 8. The input
// pointer moves past it.
bool scale_factor(char** pp) {
  int32_t value;
  std::string written;
  {
    ixo::input_redirect scale(*pp);
    value = absolute_expression();
    written.assign(*pp, input_pointer);
    *pp = input_pointer;
  }
  if (!i386_set_scale_factor(value, written)) return false;
  if (insn.log2_scale_factor != 0 && !insn.index_reg) {
    report_warning("scale factor of %d without an index register", 1 << insn.log2_scale_factor);
    insn.log2_scale_factor = 0;
  }
  return true;
}

// The registers of "(base,index,scale)" from after its "(": false with the error;
// `*registers` false when the parentheses hold no register and so belong to the
// displacement.
bool parse_base_index(char* p, const char* written, bool* registers) {
  *registers = true;
  if (*p == ' ') ++p;
  if (*p != ',') {
    char* start = p;
    insn.base_reg = i386_parse_register(&p);
    if (!insn.base_reg) {
      if (*start == '%') {
        report_error("bad register name `%s'", start);
        return false;
      }
      *registers = false;
      return true;
    }
    if (*p == ' ') ++p;
  }
  if (*p == ',') {
    ++p;
    if (*p == ' ') ++p;
    char* start = p;
    insn.index_reg = i386_parse_register(&p);
    if (insn.index_reg) {
      if (*p == ' ') ++p;
      if (*p == ',') {
        ++p;
        if (*p == ' ') ++p;
      } else if (*p != ')') {
        report_error("expecting `,' or `)' after index register in `%s'", written);
        return false;
      }
    } else if (*start == '%') {
      report_error("bad register name `%s'", start);
      return false;
    }
    if (*p != ')') {
      if (!scale_factor(&p)) return false;
      if (*p == ' ') ++p;
      if (*p != ')') {
        report_error("expecting `)' after scale factor in `%s'", written);
        return false;
      }
    } else if (!insn.index_reg) {
      report_error("expecting index register or scale factor after `,'; got '%c'", *p);
      return false;
    }
  } else if (*p != ')') {
    report_error("expecting `,' or `)' after base register in `%s'", written);
    return false;
  }
  return true;
}

// A displacement of a memory operand (the text before its registers).
bool parse_displacement(char* text, unsigned n, bool has_registers) {
  if (insn.disp_operands == 2) {
    report_error("at most %d displacement operands are allowed", 2);
    return false;
  }
  std::string written = text;
  zel_reloc_code code = i386_cut_reloc_suffix(text);
  insn.reloc[n] = code;
  expr_rec* e = new_expr();
  bool wide = wide_operands();
  if (!parse_expression_text(text, e, "displacement", written.c_str(), code != ZEL_RELOC_NONE,
                             wide ? &insn.high[n] : nullptr))
    return false;
  if (code == ZEL_RELOC_386_GOTOFF && e->op != op_symbol) {
    report_error("missing or invalid displacement expression `%s'", written.c_str());
    return false;
  }
  if (code == ZEL_RELOC_386_TLS_DESC_CALL) {
    insn.tls_call = e;
    insn.reloc[n] = ZEL_RELOC_NONE;
    return true;
  }
  insn.disps[n] = e;
  // The displacement's width is the address size.
  insn.types[n] |= i386_addressing16() ? OT_DISP16 : OT_DISP32;
  if (wide) insn.types[n] |= OT_DISP64;
  if (code != ZEL_RELOC_NONE && !(insn.types[n] & ~OT_DISP)) insn.types[n] &= suffix_kinds;
  if (e->op == op_constant) {
    int32_t v = e->add_number;
    if (v == 0 && has_registers) {
      insn.types[n] &= ~(OT_DISP32 | OT_DISP16);
      insn.disps[n] = nullptr;
    } else if (v >= -128 && v <= 127) {
      insn.types[n] |= OT_DISP8;
    }
  }
  if (insn.disps[n]) ++insn.disp_operands;
  return true;
}

// A memory operand; `written` is the whole operand, for messages.
bool parse_memory(char* text, unsigned n, const char* written) {
  if (!i386_memory_operand_allowed()) return false;
  // The registers are the last parenthesised group, when it holds registers.
  char* open = nullptr;
  size_t len = strlen(text);
  if (len && text[len - 1] == ' ') text[--len] = 0;
  if (len && text[len - 1] == ')') {
    int depth = 0;
    for (char* q = text + len - 1; q >= text; --q) {
      if (*q == ')') ++depth;
      else if (*q == '(' && --depth == 0) {
        open = q;
        break;
      }
    }
  }
  if (open) {
    bool registers;
    if (!parse_base_index(open + 1, written, &registers)) return false;
    if (registers) {
      *open = 0;
      insn.types[n] |= OT_BASE_INDEX;
    } else {
      open = nullptr;
    }
  }
  if (open && open == text && insn.base_reg && strcmp(insn.base_reg->name, "dx") == 0 && !insn.index_reg &&
      !strchr(open + 1, ',') && !insn.seg[insn.mem_operands]) {
    // The port of in, out, ins and outs, written as memory.
    insn.types[n] = OT_PORT_DX;
    insn.base_reg = nullptr;
    return true;
  }
  // The displacement's messages come before those of the registers.
  if (*text) {
    if (!parse_displacement(text, n, open != nullptr)) return false;
  } else if (!open) {
    report_error("bad memory operand `%s'", written);
    return false;
  }
  if (!check_base_index(written, n)) return false;
  ++insn.mem_operands;
  return true;
}

// An immediate operand, the text after its "$".
bool parse_immediate(char* text, unsigned n) {
  if (insn.imm_operands == 2) {
    report_error("at most %d immediate operands are allowed", 2);
    return false;
  }
  if (*text == ' ') ++text;
  std::string written = text;
  zel_reloc_code code = i386_cut_reloc_suffix(text);
  insn.reloc[n] = code;
  expr_rec* e = new_expr();
  bool wide = wide_operands();
  if (!parse_expression_text(text, e, "immediate", written.c_str(), code != ZEL_RELOC_NONE,
                             wide ? &insn.high[n] : nullptr))
    return false;
  if (e->op == op_register) {
    report_error("illegal immediate register operand %s", text);
    return false;
  }
  insn.imms[n] = e;
  ++insn.imm_operands;
  if (e->op == op_constant && wide) {
    insn.types[n] |= OT_IMM64;
  } else if (e->op == op_constant) {
    int32_t v = e->add_number;
    uint32_t k = OT_IMM32 | OT_IMM32S;
    if (v >= -32768 && v <= 65535) k |= OT_IMM16;
    if (v >= -128 && v <= 255) k |= OT_IMM8;
    if (v >= -128 && v <= 127) k |= OT_IMM8S;
    if (v == 1 && i386_imm1_form()) k |= OT_IMM1;
    insn.types[n] |= k;
  } else {
    uint32_t kinds = OT_IMM8 | OT_IMM8S | OT_IMM16 | OT_IMM32 | OT_IMM32S | (wide ? OT_IMM64 : 0);
    if (code != ZEL_RELOC_NONE) kinds &= suffix_kinds;
    insn.types[n] |= kinds;
  }
  return true;
}

// A memory operand begins with a digit (the minus sign counts as one), an identifier
// character or "(".
bool starts_memory_operand(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  bool identifier = isalnum(u) || c == '_' || c == '.' || u >= 0x80 || (intel_syntax && (c == '%' || c == '$'));
  return identifier || c == '-' || c == '(';
}

}  // namespace

bool i386_parse_att_operand(char* text, unsigned n, const char* shown) {
  if (*text == ' ') ++text;
  if (*text == '*') {
    insn.types[n] |= OT_JUMP_ABSOLUTE;
    ++text;
    if (*text == ' ') ++text;
  }
  const std::string written = shown ? shown : text;
  char* p = text;
  if (const register_entry* r = i386_parse_register(&p)) {
    if (*p == ':') {
      if (!(r->kind & (OT_SREG2 | OT_SREG3))) {
        report_error("`%s' is not a valid segment register", text);
        return false;
      }
      ++p;
      if (*p == ' ') ++p;
      if (*p == '*') {
        insn.types[n] |= OT_JUMP_ABSOLUTE;
        ++p;
      }
      if (!starts_memory_operand(*p)) {
        report_error("bad memory operand `%s'", p);
        return false;
      }
      insn.seg[insn.mem_operands] = r;
      return parse_memory(p, n, written.c_str());
    }
    if (*p) {
      report_error("junk `%s' after register", p);
      return false;
    }
    insn.types[n] |= r->kind & ~OT_BASE_INDEX;
    insn.regs[n] = r;
    ++insn.reg_operands;
    return true;
  }
  if (*text == '%') {
    report_error("bad register name `%s'", text);
    return false;
  }
  if (*text == '$') {
    if (insn.types[n] & OT_JUMP_ABSOLUTE) {
      report_error("immediate operand illegal with absolute jump");
      return false;
    }
    return parse_immediate(text + 1, n);
  }
  if (starts_memory_operand(*text)) return parse_memory(text, n, written.c_str());
  report_error("invalid char %s beginning operand %d `%s'", i386_shown_char(*text).c_str(), n + 1, text);
  return false;
}

zel_reloc_code i386_cut_reloc_suffix(char* text) {
  char* at = strchr(text, '@');
  if (!at) return ZEL_RELOC_NONE;
  for (const suffix_entry& s : kSuffixes) {
    size_t n = strlen(s.name);
    if (strncasecmp(at + 1, s.name, n) != 0) continue;
    if (s.code == ZEL_RELOC_NONE) {
      // Left in the text, where it is then junk.
      report_error("@%s reloc is not supported with %d-bit output format", s.name, 32);
      return ZEL_RELOC_NONE;
    }
    suffix_kinds = i386_code_mode == CODE_64BIT ? s.kinds64 : OT_IMM32 | OT_DISP32;
    // A blank keeps what follows the suffix apart, so that "foo@GOTOFF1" is junk.
    char* rest = at + 1 + n;
    if (*rest && *rest != ' ') *at++ = ' ';
    memmove(at, rest, strlen(rest) + 1);
    return s.code;
  }
  return ZEL_RELOC_NONE;
}

asm_symbol* got_symbol() {
  // Only looked up: a source that never names it does not get it.
  static asm_symbol* got = nullptr;
  if (!got) got = symbol_lookup("_GLOBAL_OFFSET_TABLE_");
  return got;
}

std::string i386_shown_char(char c) {
  char shown[16];
  if (c >= 0x20 && c < 0x7f) snprintf(shown, sizeof shown, "'%c'", c);
  else snprintf(shown, sizeof shown, "(0x%x)", static_cast<unsigned char>(c));
  return shown;
}

namespace {

// The characters an operand may hold besides blanks.
bool is_operand_char(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return isalnum(u) || u >= 0x80 || (c && strchr("%$-+(,)*._~/<>|&^!:[@]", c));
}

}  // namespace

namespace {

// Splits the operand list at the commas outside parentheses (brackets in Intel syntax),
// checking each operand's characters and nesting; the operands are numbered as written.
bool split_operands(char* p, std::vector<std::string>& ops) {
  char open = intel_syntax ? '[' : '(', close = intel_syntax ? ']' : ')';
  bool after_comma = false;
  while (*p) {
    if (*p == ' ') ++p;
    unsigned number = static_cast<unsigned>(ops.size()) + 1;
    if (*p && !is_operand_char(*p)) {
      report_error("invalid character %s before operand %d", i386_shown_char(*p).c_str(), number);
      return false;
    }
    char* start = p;
    int depth = 0;
    for (; *p && !(*p == ',' && depth == 0); ++p) {
      if (!is_operand_char(*p) && *p != ' ') {
        report_error("invalid character %s in operand %d", i386_shown_char(*p).c_str(), number);
        return false;
      }
      if (*p == open) ++depth;
      else if (*p == close && depth) --depth;
    }
    if (depth) {
      report_error(intel_syntax ? "unbalanced brackets in operand %d." : "unbalanced parenthesis in operand %d.", number);
      return false;
    }
    std::string text(start, p);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.empty()) {
      report_error(after_comma ? "expecting operand after ','; got nothing" : "expecting operand before ','; got nothing");
      return false;
    }
    if (ops.size() == 4) {
      report_error("spurious operands; (%d operands/instruction max)", 4);
      return false;
    }
    ops.push_back(text);
    if (*p == ',') {
      ++p;
      after_comma = true;
      if (!*p) {
        report_error("expecting operand after ','; got nothing");
        return false;
      }
    }
  }
  return true;
}

}  // namespace

bool i386_parse_operands(char* p, const opcode_template* group, const char* mnemonic) {
  operand_group = group;
  std::vector<std::string> ops;
  if (!split_operands(p, ops)) return false;
  if (intel_syntax) return i386_parse_operands_intel(ops, mnemonic[0] == 'j' || strcmp(mnemonic, "call") == 0, mnemonic);
  for (std::string& text : ops) {
    if (!i386_parse_att_operand(text.data(), insn.operands)) return false;
    ++insn.operands;
  }
  return true;
}
