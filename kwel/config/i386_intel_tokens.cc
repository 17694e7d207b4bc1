// Intel operands are read as tokens: names, constants, registers, the operator keywords,
// the operator characters and brackets. The keywords become the symbols the expression
// parser knows, so that "7 MOD 3" and "7 % 3" are one expression.
#include "kwel/config/i386_intel_tokens.h"

#include <strings.h>

#include <cctype>
#include <cstddef>
#include <cstring>
#include <vector>

#include "kwel/config/i386_tables.h"
#include "kwel/messages.h"
#include "kwel/read.h"
#include "kwel/symbols.h"
#include "zel/zel.h"

namespace {

enum class token_kind { name, constant, reg, op };

struct token {
  token_kind kind;
  std::string text;
  int depth;  // brackets open around it
};

struct keyword_op {
  const char* word;
  const char* symbol;
};
const keyword_op kOperatorKeywords[] = {
    {"mod", "%"}, {"and", "&"}, {"or", "|"}, {"xor", "^"}, {"not", "~"}, {"shl", "<<"}, {"shr", ">>"},
};

// The words the operand parser reads itself; they name no symbol.
const char* const kModifierWords[] = {"byte", "word",  "dword",   "fword", "qword", "tbyte",
                                      "xword", "xmmword", "oword", "ptr",   "offset"};

bool name_char(char c) { return is_part_of_name(c) || c == '$' || c == '@'; }

bool is_register_name(const std::string& name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return register_lookup(lower.c_str()) != nullptr;
}

bool names_absolute_symbol(const std::string& name) {
  const asm_symbol* s = symbol_lookup(name.c_str());
  return s && symbol_section_of(s) == &zel_abs_section;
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

bool is_op(const token* t, const char* text) { return t && t->kind == token_kind::op && t->text == text; }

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
    } else if (prev->text != "+" && prev->text != "[" && prev->text != "(") {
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

}  // namespace

bool intel_rewrite_operand(const std::string& operand, intel_operand_text& out) {
  out = intel_operand_text{};
  std::vector<token> tokens;
  int depth = 0;
  const char* p = operand.c_str();
  while (*p) {
    if (*p == ' ' || *p == '\t') {
      out.text += *p++;
      continue;
    }
    if (name_char(*p)) {
      const char* start = p;
      while (name_char(*p)) ++p;
      std::string word(start, p);
      if (isdigit(static_cast<unsigned char>(word[0]))) {
        // A local-label reference standing alone is a name, not a number.
        const char* rest = p;
        while (*rest == ' ') ++rest;
        bool label = word.size() == 2 && (word[1] == 'b' || word[1] == 'f') && !*rest;
        tokens.push_back({label ? token_kind::name : token_kind::constant, word, depth});
        if (label && depth == 0) out.names_memory = true;
        out.text += word;
        continue;
      }
      const keyword_op* k = nullptr;
      for (const keyword_op& o : kOperatorKeywords)
        if (strcasecmp(word.c_str(), o.word) == 0) k = &o;
      if (k) {
        tokens.push_back({token_kind::op, k->symbol, depth});
        out.text += k->symbol;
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
      bool modifier = false;
      for (const char* m : kModifierWords) modifier = modifier || strcasecmp(word.c_str(), m) == 0;
      bool reg = !modifier && is_register_name(word);
      if (reg) take_stack_register_number(word, p);
      tokens.push_back({reg ? token_kind::reg : token_kind::name, word, depth});
      if (!reg && !modifier && depth == 0 && !names_absolute_symbol(word)) out.names_memory = true;
      out.text += word;
      continue;
    }
    if (*p == '%' && name_char(p[1])) {
      // A register written with its prefix.
      const char* end = p + 1;
      while (name_char(*end)) ++end;
      std::string word(p, end);
      if (is_register_name(word.substr(1))) {
        p = end;
        take_stack_register_number(word, p);
        tokens.push_back({token_kind::reg, word, depth});
        out.text += word;
        continue;
      }
    }
    if (*p == '\'' && p[1]) {
      // A character constant, as the expression parser reads it.
      size_t n = p[1] == '\\' && p[2] ? 3 : 2;
      if (p[n] == '\'') ++n;
      tokens.push_back({token_kind::constant, std::string(p, n), depth});
      out.text.append(p, n);
      p += n;
      continue;
    }
    if ((p[0] == '<' && p[1] == '<') || (p[0] == '>' && p[1] == '>')) {
      tokens.push_back({token_kind::op, std::string(p, 2), depth});
      out.text.append(p, 2);
      p += 2;
      continue;
    }
    if (!strchr("+-/*%|&^:[]()~", *p)) {
      report_error("Unrecognized token `%s'", std::string(1, *p).c_str());
      return false;
    }
    if (*p == ']') --depth;
    tokens.push_back({token_kind::op, std::string(1, *p), depth});
    if (*p == '[') ++depth;
    out.text += *p++;
  }
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != token_kind::reg) continue;
    bool scaled = false;
    if (register_misused(tokens, i, scaled)) {
      report_error("`%s' is not a valid base/index expression", operand.c_str());
      return false;
    }
    if (scaled && tokens[i].depth == 0) {
      report_error("Register scaling only allowed in memory operands");
      return false;
    }
  }
  return true;
}
