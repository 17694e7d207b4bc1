// Intel operands are read as tokens: names, constants, registers, the operator keywords,
// the operator characters and brackets. The keywords become the symbols the expression
// parser knows, so that "7 MOD 3" and "7 % 3" are one expression.
#include "kwel/config/i386_intel_tokens.h"

#include <strings.h>

#include <cctype>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <vector>

#include "kwel/config/i386_insn.h"
#include "kwel/config/i386_tables.h"
#include "kwel/messages.h"
#include "kwel/read.h"
#include "kwel/symbols.h"
#include "zel/zel.h"

namespace {

enum class token_kind { name, constant, reg, keyword, op };

struct token {
  token_kind kind;
  std::string text;
  int depth;                    // brackets open around it
  size_t pos;                   // where it starts in the rewritten text
  const register_entry* reg;    // for registers
};

struct keyword_op {
  const char* word;
  const char* symbol;
};
const keyword_op kOperatorKeywords[] = {
    {"mod", "%"}, {"and", "&"}, {"or", "|"}, {"xor", "^"}, {"not", "~"}, {"shl", "<<"}, {"shr", ">>"},
};

// The size keywords, synonyms on one row; PTR and OFFSET are the other words the operand
// parser reads itself.
const char* const kSizeWords[][2] = {{"byte", nullptr},  {"word", nullptr},   {"dword", nullptr},
                                     {"fword", nullptr}, {"qword", nullptr},  {"tbyte", "xword"},
                                     {"xmmword", "oword"}};

// The row of a size keyword, or -1.
int size_word(const std::string& word) {
  for (size_t i = 0; i < std::size(kSizeWords); ++i)
    for (const char* w : kSizeWords[i])
      if (w && strcasecmp(word.c_str(), w) == 0) return static_cast<int>(i);
  return -1;
}

bool is_keyword(const std::string& word) {
  return size_word(word) >= 0 || strcasecmp(word.c_str(), "ptr") == 0 || strcasecmp(word.c_str(), "offset") == 0;
}

bool name_char(char c) { return is_part_of_name(c) || c == '$' || c == '@'; }

const register_entry* find_register(const std::string& name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return i386_register_named(lower.c_str());
}

bool names_absolute_symbol(const std::string& name) {
  const asm_symbol* s = symbol_lookup(name.c_str());
  return s && symbol_section_of(s) == &zel_abs_section;
}

bool is_op(const token* t, const char* text) { return t && t->kind == token_kind::op && t->text == text; }
bool is_word(const token* t, const char* word) {
  return t && t->kind == token_kind::keyword && strcasecmp(t->text.c_str(), word) == 0;
}

// Whether p starts a register written with its prefix, %eax.
bool prefixed_register(const char* p) {
  if (*p != '%') return false;
  const char* end = p + 1;
  while (name_char(*end)) ++end;
  return end > p + 1 && find_register(std::string(p + 1, end));
}

// st(N) is one register, with a blank allowed around each of its parts: appends "(N)"
// to the name st.
void take_stack_register_number(std::string& name, const char*& p) {
  const char* st = name.c_str() + (name[0] == '%');
  if (strcasecmp(st, "st") != 0) return;
  const char* q = p;
  auto blank = [&] {
    if (*q == ' ') ++q;
  };
  blank();
  if (*q != '(') return;
  ++q;
  blank();
  char digit = *q;
  if (digit < '0' || digit > '7') return;
  ++q;
  blank();
  if (*q != ')') return;
  name += std::string("(") + digit + ")";
  p = q + 1;
}

// Reads the tokens of the operand into tokens and the rewritten text into out.
bool tokenise(const std::string& operand, bool far, intel_operand_text& out, std::vector<token>& tokens) {
  int depth = 0;
  const char* p = operand.c_str();
  auto push = [&](token_kind kind, const std::string& text, const register_entry* reg = nullptr) {
    tokens.push_back({kind, text, depth, out.text.size(), reg});
    out.text += text;
  };
  while (*p) {
    if (*p == ' ' || *p == '\t') {
      out.text += *p++;
      continue;
    }
    if (name_char(*p) || prefixed_register(p)) {
      // A name, a constant or a register (with or without its prefix).
      const char* start = p++;
      while (name_char(*p)) ++p;
      std::string word(start, p);
      if (isdigit(static_cast<unsigned char>(word[0]))) {
        // A local-label reference standing alone is a name, not a number.
        const char* rest = p;
        while (*rest == ' ') ++rest;
        bool label = word.size() == 2 && (word[1] == 'b' || word[1] == 'f') && !*rest;
        push(label ? token_kind::name : token_kind::constant, word);
        continue;
      }
      const keyword_op* k = nullptr;
      for (const keyword_op& o : kOperatorKeywords)
        if (strcasecmp(word.c_str(), o.word) == 0) k = &o;
      if (k) {
        push(token_kind::op, k->symbol);
        continue;
      }
      if (strcasecmp(word.c_str(), "flat") == 0) {
        while (*p == ' ') ++p;
        if (*p != ':') {
          report_error("`:' expected");
          return false;
        }
        ++p;
        out.flat = true;
        continue;
      }
      if (strcasecmp(word.c_str(), "short") == 0) continue;
      if (is_keyword(word)) {
        push(token_kind::keyword, word);
        continue;
      }
      const register_entry* r =
          word[0] == '%' ? find_register(word.substr(1)) : naked_registers ? find_register(word) : nullptr;
      if (r) take_stack_register_number(word, p);
      push(r ? token_kind::reg : token_kind::name, word, r);
      continue;
    }
    if (*p == '\'' && p[1]) {
      // A character constant, as the expression parser reads it.
      size_t n = p[1] == '\\' && p[2] ? 3 : 2;
      if (p[n] == '\'') ++n;
      push(token_kind::constant, std::string(p, n));
      p += n;
      continue;
    }
    if ((p[0] == '<' && p[1] == '<') || (p[0] == '>' && p[1] == '>')) {
      push(token_kind::op, std::string(p, 2));
      p += 2;
      continue;
    }
    if (!strchr("+-/*%|&^:[]()~", *p)) {
      report_error("Unrecognized token `%s'", std::string(1, *p).c_str());
      return false;
    }
    if (*p == ':' && !tokens.empty() && tokens.back().kind == token_kind::reg) {
      const token& seg = tokens.back();
      if (!(seg.reg->kind & (OT_SREG2 | OT_SREG3))) {
        report_error("`%s' is not a valid segment register", seg.text.c_str());
        return false;
      }
      if (out.segment) report_warning("Extra segment override ignored");
      else out.segment = seg.reg;
      out.text.erase(seg.pos);
      tokens.push_back({token_kind::op, ":", depth, out.text.size(), nullptr});
      ++p;
      continue;
    }
    if (*p == ':') {
      bool offset = out.flat;
      for (const token& t : tokens) offset = offset || is_word(&t, "offset");
      if (!far || depth || offset || out.far_colon != std::string::npos) {
        report_error("Unexpected token `%s'", ":");
        return false;
      }
      out.far_colon = out.text.size();
    }
    if (*p == ']') --depth;
    push(token_kind::op, std::string(1, *p));
    if (*p == '[') ++depth;
    ++p;
  }
  return true;
}

// Whether the register at tokens[i] is used in a way an address cannot express: subtracted,
// or an operand of anything but + and the scale form (N*reg or reg*N). Sets scaled when
// it is scaled.
bool register_misused(const std::vector<token>& tokens, size_t i, bool& scaled) {
  auto at = [&](std::ptrdiff_t k) -> const token* {
    return k >= 0 && static_cast<size_t>(k) < tokens.size() ? &tokens[static_cast<size_t>(k)] : nullptr;
  };
  std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i);
  const token* prev = at(j - 1);
  const token* next = at(j + 1);
  // A term boundary: the operand's ends, + and - and the brackets.
  auto boundary = [&](const token* t, bool before) {
    return !t || is_op(t, "+") || is_op(t, before ? "[" : "]") || (!before && is_op(t, "-"));
  };
  auto is_constant = [](const token* t) { return t && t->kind == token_kind::constant; };
  scaled = false;
  if (prev && prev->kind == token_kind::op) {
    if (prev->text == "*") {
      if (!is_constant(at(j - 2)) || !boundary(at(j - 3), true)) return true;
      scaled = true;
    } else if (prev->text != "+" && prev->text != "[" && prev->text != "(" && prev->text != ":") {
      return true;
    }
  }
  if (next && next->kind == token_kind::op) {
    if (next->text == "*") {
      if (scaled || !is_constant(at(j + 2)) || !boundary(at(j + 3), false)) return true;
      scaled = true;
    } else if (next->text != "+" && next->text != "-" && next->text != "]" && next->text != ")" &&
               next->text != ":") {
      return true;
    }
  }
  return false;
}

// The checks on the operand's registers: each must be a segment override, a base or an
// index inside brackets (at most two), or the operand itself.
bool check_registers(const std::vector<token>& tokens, const std::string& operand, bool offset) {
  unsigned in_brackets = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const token& t = tokens[i];
    if (t.kind != token_kind::reg) continue;
    const token* prev = i ? &tokens[i - 1] : nullptr;
    if (i + 1 < tokens.size() && is_op(&tokens[i + 1], ":")) continue;  // a segment override
    if (offset) {
      report_error("Invalid operand to `OFFSET'");
      return false;
    }
    bool scaled = false;
    if (register_misused(tokens, i, scaled)) {
      report_error("`%s' is not a valid base/index expression", operand.c_str());
      return false;
    }
    if (t.depth == 0) {
      if (scaled) {
        report_error("Register scaling only allowed in memory operands");
        return false;
      }
      if (is_word(prev, "ptr") || is_op(prev, ":")) {
        report_error("Invalid use of register");
        return false;
      }
    } else if (!(t.reg->kind & (OT_REG16 | OT_REG32 | OT_REG64)) && t.reg->kind != OT_BASE_INDEX) {
      report_error("`%s' is not a valid base/index expression", operand.c_str());
      return false;
    } else if (++in_brackets > 2) {
      report_error("Too many register references in memory operand");
      return false;
    }
  }
  return true;
}

// Each PTR must follow a size keyword, and the sizes must agree.
bool check_modifiers(const std::vector<token>& tokens) {
  int size = -1;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!is_word(&tokens[i], "ptr")) continue;
    int s = i ? size_word(tokens[i - 1].text) : -1;
    if (s < 0) {
      report_error("Unknown operand modifier `%s'", i ? tokens[i - 1].text.c_str() : "");
      return false;
    }
    if (size >= 0 && s != size) {
      report_error("Conflicting operand modifiers");
      return false;
    }
    size = s;
  }
  return true;
}

// The operand's grammar: an expression of terms (names, constants, registers, bracketed
// or parenthesised expressions, each optionally indexed by brackets) joined by binary
// operators, with unary - + ~ and the SIZE PTR and OFFSET modifiers in front of a term.
class grammar_check {
 public:
  grammar_check(const std::vector<token>& tokens, const char* insn_name) : tokens_(tokens), insn_name_(insn_name) {}

  bool run() {
    if (!expression()) return false;
    if (at_ < tokens_.size()) {
      report_error("invalid operand for '%s' ('%s' unexpected)", insn_name_, tokens_[at_].text.c_str());
      return false;
    }
    return true;
  }

 private:
  const token* peek() const { return at_ < tokens_.size() ? &tokens_[at_] : nullptr; }

  bool unexpected() {
    report_error("Unexpected token `%s'", peek() ? peek()->text.c_str() : "");
    return false;
  }

  static bool binary(const token* t) {
    static const char* const kOps[] = {"+", "-", "*", "/", "%", "|", "&", "^", "<<", ">>", ":"};
    if (!t || t->kind != token_kind::op) return false;
    for (const char* o : kOps)
      if (t->text == o) return true;
    return false;
  }

  bool expression() {
    if (!unary()) return false;
    while (binary(peek())) {
      ++at_;
      if (!unary()) return false;
    }
    return true;
  }

  bool unary() {
    const token* t = peek();
    if (is_op(t, "-") || is_op(t, "+") || is_op(t, "~")) {
      ++at_;
      return unary();
    }
    if (is_word(t, "offset")) {
      ++at_;
      return expression();
    }
    if (t && t->kind == token_kind::keyword && size_word(t->text) >= 0 && at_ + 1 < tokens_.size() &&
        is_word(&tokens_[at_ + 1], "ptr")) {
      at_ += 2;
      return expression();
    }
    return term();
  }

  bool closed(const char* close) {
    if (!expression()) return false;
    if (!is_op(peek(), close)) return unexpected();
    ++at_;
    return true;
  }

  bool term() {
    const token* t = peek();
    if (!t) return unexpected();
    if (is_op(t, "(")) {
      ++at_;
      if (!closed(")")) return false;
    } else if (is_op(t, "[")) {
      ++at_;
      if (!closed("]")) return false;
    } else if (t->kind == token_kind::op || is_word(t, "ptr")) {
      return unexpected();
    } else {
      ++at_;
    }
    // An index after a term: sym[ebx], [ebx][esi].
    while (is_op(peek(), "[")) {
      ++at_;
      if (!closed("]")) return false;
    }
    return true;
  }

  const std::vector<token>& tokens_;
  const char* insn_name_;
  size_t at_ = 0;
};

}  // namespace

bool intel_rewrite_operand(const std::string& operand, bool far, const char* insn_name, intel_operand_text& out) {
  out = intel_operand_text{};
  std::vector<token> tokens;
  if (!tokenise(operand, far, out, tokens)) return false;
  bool offset = out.flat;
  bool bracket_constants = false, bracket_names = false;
  for (const token& t : tokens) {
    offset = offset || is_word(&t, "offset");
    if (t.kind == token_kind::constant) bracket_constants = bracket_constants || t.depth > 0;
    if (t.kind == token_kind::reg || t.kind == token_kind::name) bracket_names = bracket_names || t.depth > 0;
    if (t.kind == token_kind::name && t.depth == 0 && !names_absolute_symbol(t.text)) out.names_memory = true;
  }
  out.constant_in_brackets = bracket_constants && !bracket_names;
  return check_modifiers(tokens) && check_registers(tokens, operand, offset) && grammar_check(tokens, insn_name).run();
}
