// Operands in AT&T syntax: %register, $immediate, and memory as
// segment:displacement(base,index,scale), with `*` for indirect jumps and `@` suffixes
// that ask for a relocation (foo@PLT, foo@GOTOFF ...).
#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kwel/config/i386_insn.h"
#include "kwel/config/i386_intel_tokens.h"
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
  zel_reloc_code code;
};
// Longer names first where one begins another. The suffixes of 64-bit code only have no
// code here.
const suffix_entry kSuffixes[] = {
    {"PLTOFF", ZEL_RELOC_NONE}, {"GOTPLT", ZEL_RELOC_NONE}, {"GOTPCREL", ZEL_RELOC_NONE}, {"TLSLD", ZEL_RELOC_NONE},
    {"PLT", ZEL_RELOC_386_PLT32},        {"GOTOFF", ZEL_RELOC_386_GOTOFF},     {"GOTPC", ZEL_RELOC_386_GOTPC},
    {"GOTNTPOFF", ZEL_RELOC_386_TLS_GOTIE}, {"GOTTPOFF", ZEL_RELOC_386_TLS_IE_32}, {"GOT", ZEL_RELOC_386_GOT32},
    {"TLSGD", ZEL_RELOC_386_TLS_GD},     {"TLSLDM", ZEL_RELOC_386_TLS_LDM},    {"DTPOFF", ZEL_RELOC_386_TLS_LDO_32},
    {"NTPOFF", ZEL_RELOC_386_TLS_LE},    {"INDNTPOFF", ZEL_RELOC_386_TLS_IE},  {"TPOFF", ZEL_RELOC_386_TLS_LE_32},
    {"TLSDESC", ZEL_RELOC_386_TLS_GOTDESC}, {"TLSCALL", ZEL_RELOC_386_TLS_DESC_CALL},
};

// Parses an expression out of text (a NUL-terminated copy), reporting junk after it.
bool parse_expression_text(char* text, expr_rec* e, const char* what) {
  char* save_ptr = input_pointer;
  char* save_limit = input_limit;
  input_pointer = text;
  input_limit = text + strlen(text);
  expression(e);
  bool ok = true;
  if (*input_pointer) {
    report_error("junk `%s' after expression", input_pointer);
    ok = false;
  } else if (e->op == op_absent || e->op == op_illegal) {
    report_error("missing or invalid %s expression `%s'", what, text);
    ok = false;
  } else if (e->op == op_big) {
    report_error("bignum invalid");
    ok = false;
  }
  input_pointer = save_ptr;
  input_limit = save_limit;
  return ok;
}

const register_entry* parse_register(char** pp) {
  char* p = *pp;
  if (*p == '%') ++p;
  else if (!naked_registers) return nullptr;
  char name[16];
  size_t n = 0;
  while (n < sizeof name - 1 && ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9')))
    name[n++] = static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p), ++p;
  name[n] = 0;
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

}  // namespace

const register_entry* i386_register_named(const char* name) {
  const register_entry* r = register_lookup(name);
  if (!r || i386_code_mode == CODE_64BIT) return r;
  // The registers of 64-bit code, except the control registers a 64-bit capable
  // processor has in every mode.
  if ((r->kind & OT_CONTROL) && (i386_enabled_features & CPU_LONG_MODE)) return r;
  if (r->flags || (r->kind & OT_REG64)) return nullptr;
  return r;
}

namespace {

expr_rec* new_expr() { return notes_new<expr_rec>(); }

// The index's scale as its power of two; TEXT is the scale as the operand wrote it.
bool set_scale_factor(int scale, const std::string& text) {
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

// The registers must form an address of the current address size, or of the other one
// with an address-size prefix, which is then added.
bool check_base_index(const char* text) {
  bool prefixed = insn.prefix[kAddressPrefixSlot] != 0;
  if (address_fits(address_width(prefixed))) return true;
  if (!prefixed) {
    if (address_fits(address_width(true))) {
      i386_add_prefix(0x67);
      return true;
    }
    report_error("`%s' is not a valid base/index expression", text);
    return false;
  }
  report_error("`%s' is not a valid %s bit base/index expression", text,
               i386_code_mode == CODE_16BIT ? "16" : i386_code_mode == CODE_64BIT ? "64" : "32");
  return false;
}

// A memory operand; `written` is the whole operand, for messages.
bool parse_memory(char* text, unsigned n, const char* written) {
  // base_index part: the last parenthesised group, when it holds registers.
  char* open = nullptr;
  size_t len = strlen(text);
  if (len && text[len - 1] == ')') {
    int depth = 0;
    for (char* q = text + len - 1; q >= text; --q) {
      if (*q == ')') ++depth;
      else if (*q == '(' && --depth == 0) {
        open = q;
        break;
      }
    }
    if (open && !(open[1] == '%' || open[1] == ',')) open = nullptr;
  }
  if (open == text && strcmp(open, "(%dx)") == 0 && !insn.seg[insn.mem_operands]) {
    // The port of in, out, ins and outs, written as memory.
    insn.types[n] |= OT_PORT_DX;
    return true;
  }
  if (open) {
    char* p = open + 1;
    *open = 0;
    // Which registers may be base and index is the address check's to say.
    if (*p == '%') {
      insn.base_reg = parse_register(&p);
      if (!insn.base_reg) {
        report_error("bad register name `%s'", open + 1);
        return false;
      }
    }
    if (*p == ',') {
      ++p;
      if (*p == '%') {
        char* name = p;
        insn.index_reg = parse_register(&p);
        if (!insn.index_reg) {
          report_error("bad register name `%s'", name);
          return false;
        }
      }
      if (*p == ',') {
        ++p;
        int scale = 0;
        while (*p >= '0' && *p <= '9') scale = scale * 10 + (*p++ - '0');
        if (!set_scale_factor(scale, std::to_string(scale))) return false;
      }
    }
    if (*p != ')') {
      report_error("bad memory operand `%s'", text);
      return false;
    }
    insn.types[n] |= OT_BASE_INDEX;
  }
  if (!check_base_index(written)) return false;
  if (*text) {
    zel_reloc_code code = i386_cut_reloc_suffix(text);
    insn.reloc[n] = code;
    expr_rec* e = new_expr();
    if (!parse_expression_text(text, e, "displacement")) return false;
    if (code == ZEL_RELOC_386_TLS_DESC_CALL && e->op != op_constant) {
      insn.tls_call = e;
      insn.reloc[n] = ZEL_RELOC_NONE;
      ++insn.mem_operands;
      return true;
    }
    insn.disps[n] = e;
    // The displacement's width is the address size.
    insn.types[n] |= i386_addressing16() ? OT_DISP16 : OT_DISP32;
    if (e->op == op_constant) {
      int32_t v = e->add_number;
      if (v == 0 && open) {
        insn.types[n] &= ~(OT_DISP32 | OT_DISP16);
        insn.disps[n] = nullptr;
      } else if (v >= -128 && v <= 127) {
        insn.types[n] |= OT_DISP8;
      }
    }
    if (insn.disps[n]) ++insn.disp_operands;
  } else if (!open) {
    report_error("bad memory operand");
    return false;
  }
  ++insn.mem_operands;
  return true;
}

// An AT&T operand; `shown` is the operand as the source wrote it when that was in
// another syntax.
bool parse_operand(char* text, unsigned n, const char* shown = nullptr) {
  if (*text == '*') {
    insn.types[n] |= OT_JUMP_ABSOLUTE;
    ++text;
  }
  const std::string written = shown ? shown : text;
  if (*text == '%') {
    char* p = text;
    const register_entry* r = parse_register(&p);
    if (!r) {
      report_error("bad register name `%s'", text);
      return false;
    }
    if (*p == ':') {
      if (!(r->kind & (OT_SREG2 | OT_SREG3))) {
        report_error("`%s' is not a valid segment register", text);
        return false;
      }
      insn.seg[insn.mem_operands] = r;
      return parse_memory(p + 1, n, written.c_str());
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
  if (*text == '$') {
    ++text;
    zel_reloc_code code = i386_cut_reloc_suffix(text);
    insn.reloc[n] = code;
    expr_rec* e = new_expr();
    if (!parse_expression_text(text, e, "immediate")) return false;
    insn.imms[n] = e;
    ++insn.imm_operands;
    if (e->op == op_constant) {
      int32_t v = e->add_number;
      uint32_t k = OT_IMM32 | OT_IMM32S;
      if (v >= -32768 && v <= 65535) k |= OT_IMM16;
      if (v >= -128 && v <= 255) k |= OT_IMM8;
      if (v >= -128 && v <= 127) k |= OT_IMM8S;
      if (v == 1 && i386_imm1_form()) k |= OT_IMM1;
      insn.types[n] |= k;
    } else {
      insn.types[n] |= OT_IMM8 | OT_IMM8S | OT_IMM16 | OT_IMM32 | OT_IMM32S;
    }
    return true;
  }
  return parse_memory(text, n, written.c_str());
}

}  // namespace

zel_reloc_code i386_cut_reloc_suffix(char* text) {
  char* at = strchr(text, '@');
  if (!at) return ZEL_RELOC_NONE;
  for (const suffix_entry& s : kSuffixes) {
    size_t n = strlen(s.name);
    if (strncasecmp(at + 1, s.name, n) == 0 && !is_part_of_name(at[1 + n])) {
      if (s.code == ZEL_RELOC_NONE) report_error("@%s reloc is not supported with %d-bit output format", s.name, 32);
      memmove(at, at + 1 + n, strlen(at + 1 + n) + 1);
      return s.code;
    }
  }
  return ZEL_RELOC_NONE;
}

asm_symbol* got_symbol() {
  // Only looked up: a source that never names it does not get it.
  static asm_symbol* got = nullptr;
  if (!got) got = symbol_lookup("_GLOBAL_OFFSET_TABLE_");
  return got;
}

int float_class(const char* m) {
  if (m[0] != 'f') return 0;
  if (m[1] == 'i') return 2;
  for (const char* p : {"fldc", "flde", "frs", "fsa", "fstc", "fstd", "fste", "fsts"})
    if (strncmp(m, p, strlen(p)) == 0) return 3;
  if (strncmp(m, "fn", 2) == 0 && strncmp(m, "fno", 3) != 0) return 3;
  if (strncmp(m, "fxr", 3) == 0 || strncmp(m, "fxs", 3) == 0) return 0;
  return 1;
}

// The suffix an Intel size keyword gives the mnemonic; 0 for none.
char intel_size_suffix(const char* word, const char* mnemonic) {
  int fc = float_class(mnemonic);
  bool segment_load = mnemonic[0] == 'l' && strlen(mnemonic) == 3 && mnemonic[2] == 's' && strchr("defgs", mnemonic[1]);
  if (strcasecmp(word, "byte") == 0) return 'b';
  if (strcasecmp(word, "word") == 0) return fc == 2 ? 's' : segment_load ? 'b' : 'w';
  if (strcasecmp(word, "dword") == 0) return fc == 1 ? 's' : segment_load ? 'w' : 'l';
  if (strcasecmp(word, "fword") == 0) return fc ? 'b' : segment_load ? 'l' : 'x';
  if (strcasecmp(word, "qword") == 0) return fc == 1 ? 'l' : 'q';
  if (strcasecmp(word, "tbyte") == 0 || strcasecmp(word, "xword") == 0) return fc == 1 ? 'x' : 'b';
  return 0;
}

// One Intel-syntax operand: [SIZE PTR] [OFFSET [FLAT:]] register, immediate, or memory
// as [seg:][base + index*scale + displacement] (a bare symbol is memory).
bool parse_intel_operand(const std::string& operand, unsigned n, bool is_jump, const char* mnemonic, bool far = false) {
  intel_operand_text rewritten;
  if (!intel_rewrite_operand(operand, far, rewritten)) return false;
  std::string text = rewritten.text;
  if (rewritten.far_colon != std::string::npos) {
    // segment:offset, two immediates, the segment first.
    if (!parse_intel_operand("OFFSET " + text.substr(0, rewritten.far_colon), n, false, mnemonic)) return false;
    ++insn.operands;
    return parse_intel_operand("OFFSET " + text.substr(rewritten.far_colon + 1), n + 1, false, mnemonic);
  }
  auto strip = [](std::string& t) {
    while (!t.empty() && t.front() == ' ') t.erase(0, 1);
    while (!t.empty() && t.back() == ' ') t.pop_back();
  };
  auto starts_word = [&](const char* w) {
    size_t l = strlen(w);
    return text.size() >= l && strncasecmp(text.c_str(), w, l) == 0 && (text.size() == l || !is_part_of_name(text[l]));
  };
  strip(text);
  // Adjacent bracket groups add up: [ebx+4][ecx*2] is [ebx+4+ecx*2].
  for (size_t close = text.find(']'); close != std::string::npos; close = text.find(']', close + 1)) {
    size_t open = close + 1;
    if (open < text.size() && text[open] == ' ') ++open;
    if (open < text.size() && text[open] == '[') text.replace(close, open - close + 1, "+");
  }
  // SIZE PTR, once or repeated (the token pass has checked that the sizes agree).
  for (bool more = true; more;) {
    more = false;
    for (const char* word : {"byte", "word", "dword", "qword", "tbyte", "xword", "xmmword", "oword", "fword"}) {
      if (!starts_word(word)) continue;
      std::string rest = text.substr(strlen(word));
      strip(rest);
      if (strncasecmp(rest.c_str(), "ptr", 3) == 0 && (rest.size() == 3 || !is_part_of_name(rest[3]))) {
        char suffix = intel_size_suffix(word, mnemonic);
        if (suffix && !insn.suffix) {
          insn.suffix = suffix;
          // A 48-bit far pointer in 16-bit code needs the 32-bit operand size.
          if (suffix == 'x' && !float_class(mnemonic) && i386_code_mode == CODE_16BIT && !i386_add_prefix(0x66))
            return false;
        }
        text = rest.substr(3);
        strip(text);
        more = true;
      }
      break;
    }
  }
  bool offset = rewritten.flat;
  if (starts_word("offset")) {
    offset = true;
    text = text.substr(6);
    strip(text);
  }
  // The token pass took the segment override out of the text.
  if (rewritten.segment) insn.seg[insn.mem_operands] = rewritten.segment;
  if (!offset && !rewritten.segment && text.find('[') == std::string::npos) {
    char* q = text.data();
    const register_entry* r = parse_register(&q);
    if (r && !*q) {
      insn.types[n] |= r->kind & ~OT_BASE_INDEX;
      insn.regs[n] = r;
      ++insn.reg_operands;
      return true;
    }
  }
  std::string disp, inside;
  size_t open = text.find('[');
  bool memory = open != std::string::npos;
  if (memory) {
    size_t close = text.rfind(']');
    if (close == std::string::npos || close < open) {
      report_error("unbalanced brackets in operand %d.", n + 1);
      return false;
    }
    disp = text.substr(0, open) + text.substr(close + 1);
    inside = text.substr(open + 1, close - open - 1);
    // Terms joined by + and -: registers (with *scale) go to base and index.
    std::string rest;
    size_t i = 0;
    while (i < inside.size()) {
      size_t j = i + 1;
      while (j < inside.size() && inside[j] != '+' && inside[j] != '-') ++j;
      std::string term = inside.substr(i, j - i);
      char sign = '+';
      if (!term.empty() && (term[0] == '+' || term[0] == '-')) sign = term[0], term.erase(0, 1);
      strip(term);
      std::string reg_part = term, scale_part;
      size_t star = term.find('*');
      if (star != std::string::npos) reg_part = term.substr(0, star), scale_part = term.substr(star + 1);
      strip(reg_part);
      strip(scale_part);
      // The scale may come first: 4*ecx.
      if (!scale_part.empty() && isdigit(static_cast<unsigned char>(reg_part[0]))) std::swap(reg_part, scale_part);
      char* q = reg_part.data();
      const register_entry* r = sign == '+' ? parse_register(&q) : nullptr;
      if (r && !*q && ((r->kind & (OT_REG16 | OT_REG32 | OT_REG64)) || r->kind == OT_BASE_INDEX)) {
        if (!scale_part.empty() || insn.base_reg) {
          insn.index_reg = r;
          int scale = scale_part.empty() ? 1 : atoi(scale_part.c_str());
          if (!set_scale_factor(scale, scale_part)) return false;
        } else {
          insn.base_reg = r;
        }
      } else {
        rest += std::string(1, sign) + term;
      }
      i = j;
    }
    if (!rest.empty()) disp += rest;
    if (insn.base_reg || insn.index_reg) insn.types[n] |= OT_BASE_INDEX;
  } else {
    disp = text;
  }
  strip(disp);
  if (!disp.empty() && disp[0] == '+') disp.erase(0, 1);
  if (memory && rewritten.constant_in_brackets) {
    if (offset) {
      strip(inside);
      report_warning("`[%.*s]' taken to mean just `%.*s'", static_cast<int>(inside.size()), inside.c_str(),
                     static_cast<int>(inside.size()), inside.c_str());
      memory = false;
    } else if (!quiet_warnings && !rewritten.segment) {
      std::string written = operand;
      strip(written);
      report_warning("Treating `%s' as memory reference", written.c_str());
    }
  }
  if (!memory && (offset || (!rewritten.names_memory && !rewritten.segment && !is_jump))) {
    std::string imm = "$" + disp;
    return parse_operand(imm.data(), n);
  }
  if (disp.empty() && !(insn.types[n] & OT_BASE_INDEX)) {
    ++insn.mem_operands;
    return true;
  }
  // Rebuild the AT&T form for the memory parser, which also checks base and index.
  std::string att = disp;
  if (insn.types[n] & OT_BASE_INDEX) {
    const register_entry* b = insn.base_reg;
    const register_entry* x = insn.index_reg;
    unsigned scale = insn.log2_scale_factor;
    // [si+bx] is [bx+si].
    if (b && x && (b->kind & x->kind & OT_REG16) && b->number >= 6 && x->number < 6 && scale == 0) std::swap(b, x);
    if (x && !(x->kind & OT_BASE_INDEX)) {
      std::string written = operand;
      strip(written);
      report_error("`%s' is not a valid base/index expression", written.c_str());
      return false;
    }
    insn.types[n] &= ~OT_BASE_INDEX;
    insn.base_reg = insn.index_reg = nullptr;
    att += "(";
    if (b) att += std::string("%") + b->name;
    if (x) att += std::string(",%") + x->name + "," + std::to_string(1u << scale);
    att += ")";
  }
  std::string written = operand;
  strip(written);
  return parse_operand(att.data(), n, written.c_str());
}

bool i386_parse_operands_intel(char* p, bool is_jump, const char* mnemonic) {
  std::vector<std::string> ops;
  std::string cur;
  int depth = 0;
  for (; *p; ++p) {
    if (*p == '[') ++depth;
    else if (*p == ']') --depth;
    if (*p == ',' && depth == 0) {
      ops.push_back(cur);
      cur.clear();
    } else {
      cur += *p;
    }
  }
  if (!cur.empty()) ops.push_back(cur);
  // Intel order is destination first: parse from the last operand.
  bool ok = true;
  bool far = ops.size() == 1 && (is_jump || strcmp(mnemonic, "ljmp") == 0 || strcmp(mnemonic, "lcall") == 0);
  for (size_t k = ops.size(); k-- > 0 && ok;) {
    ok = parse_intel_operand(ops[k], insn.operands, is_jump, mnemonic, far);
    ++insn.operands;
  }
  return ok;
}

bool i386_parse_operands(char* p, const char* mnemonic) {
  if (intel_syntax)
    return i386_parse_operands_intel(p, mnemonic[0] == 'j' || strcmp(mnemonic, "call") == 0, mnemonic);
  while (*p) {
    if (insn.operands == 4) {
      report_error("spurious operands; (%d operands/instruction max)", 4);
      return false;
    }
    // An operand ends at a comma outside parentheses and quotes.
    char* start = p;
    int depth = 0;
    while (*p && !(*p == ',' && depth == 0)) {
      if (*p == '(') ++depth;
      else if (*p == ')') --depth;
      ++p;
    }
    std::string text(start, p);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    size_t lead = 0;
    while (lead < text.size() && text[lead] == ' ') ++lead;
    text.erase(0, lead);
    if (text.empty()) {
      report_error(*p == ',' ? "expecting operand after ','; got nothing" : "expecting operand before ','; got nothing");
      return false;
    }
    if (!parse_operand(text.data(), insn.operands)) return false;
    ++insn.operands;
    if (*p == ',') {
      ++p;
      if (!*p) {
        report_error("expecting operand after ','; got nothing");
        return false;
      }
    }
  }
  (void)mnemonic;
  return true;
}
