// Operands in Intel syntax: the token pass has rewritten registers, sizes and
// modifiers; what is left is turned into the AT&T form and read by the same parser.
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
#include "kwel/read.h"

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

namespace {

// One Intel-syntax operand: [SIZE PTR] [OFFSET [FLAT:]] register, immediate, or memory
// as [seg:][base + index*scale + displacement] (a bare symbol is memory).
bool parse_intel_operand(const std::string& operand, unsigned n, bool is_jump, const char* mnemonic, bool far = false) {
  intel_operand_text rewritten;
  if (!intel_rewrite_operand(operand, far, mnemonic, rewritten)) return false;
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
  // The operand as written, for messages.
  std::string written = operand;
  strip(written);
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
        // lea takes an address of any size.
        if (suffix && !insn.suffix && strcmp(mnemonic, "lea") != 0) {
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
    const register_entry* r = i386_parse_register(&q);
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
      const register_entry* r = sign == '+' ? i386_parse_register(&q) : nullptr;
      if (r && !*q && ((r->kind & (OT_REG16 | OT_REG32 | OT_REG64)) || r->kind == OT_BASE_INDEX)) {
        if (!scale_part.empty() || insn.base_reg) {
          if (insn.index_reg) {
            // A second scaled register: an address has one index.
            report_error("`%s' is not a valid base/index expression", written.c_str());
            return false;
          }
          insn.index_reg = r;
          int scale = scale_part.empty() ? 1 : atoi(scale_part.c_str());
          if (!i386_set_scale_factor(scale, scale_part)) return false;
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
      report_warning("Treating `%s' as memory reference", written.c_str());
    }
  }
  if (!memory && (offset || (!rewritten.names_memory && !rewritten.segment && !is_jump))) {
    std::string imm = "$" + disp;
    return i386_parse_att_operand(imm.data(), n);
  }
  if (disp.empty() && !(insn.types[n] & OT_BASE_INDEX)) {
    if (!i386_memory_operand_allowed()) return false;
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
  return i386_parse_att_operand(att.data(), n, written.c_str());
}

}  // namespace

bool i386_parse_operands_intel(const std::vector<std::string>& ops, bool is_jump, const char* mnemonic) {
  // Intel order is destination first: parse from the last operand.
  bool ok = true;
  bool far = ops.size() == 1 && (is_jump || strcmp(mnemonic, "ljmp") == 0 || strcmp(mnemonic, "lcall") == 0);
  for (size_t k = ops.size(); k-- > 0 && ok;) {
    ok = parse_intel_operand(ops[k], insn.operands, is_jump, mnemonic, far);
    ++insn.operands;
  }
  return ok;
}
