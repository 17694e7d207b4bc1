// Integer expressions: an optionally signed or parenthesised integer literal in C syntax.
#include "dorv/parse.h"

#include <cctype>
#include <cstring>
#include <string>

#include "dorv/errors.h"
#include "dorv/utils.h"

namespace {

// Evaluates a single integer operand by recursive descent over a NUL-terminated string, moving the
// cursor p forward as it reads. unary() consumes signs and parentheses by calling itself and hands
// a leading digit to number(), which turns the whole token into a value. parse_and_eval_long()
// starts the parser at the beginning of the text and then insists that just blanks remain, so "1
// 2" is a syntax error while " -(5) " gives -5.
struct Parser {
  const char* start;
  const char* p;

  void skip_blanks() {
    while (*p == ' ' || *p == '\t') p++;
  }

  [[noreturn]] void syntax_error() { error(_("A syntax error in expression, near `%s'."), p); }

  // A number token: "0x" hex, "0t"/"0d" decimal, a leading 0 octal, else decimal; a
  // trailing u/l suffix is accepted.
  LONGEST number() {
    const char* tok = p;
    while (isalnum(static_cast<unsigned char>(*p)) || *p == '.') p++;
    std::string text(tok, p - tok);
    const char* digits = text.c_str();
    int base = 10;
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
      base = 16;
      digits += 2;
    } else if (text.size() > 1 && text[0] == '0' && strchr("tTdD", text[1]) != nullptr) {
      digits += 2;
    } else if (text.size() > 1 && text[0] == '0') {
      // The leading 0 stays in the digits, as it adds nothing: "017" becomes 1 * 8 + 7 = 15, while
      // "08" is refused because 8 is not octal.
      base = 8;
    }
    std::string body(digits);
    while (!body.empty() && strchr("uUlL", body.back()) != nullptr) body.pop_back();
    // A bare prefix such as "0x" ends up here, with no digits behind it.
    if (body.empty()) error(_("Invalid number \"%s\"."), text.c_str());
    ULONGEST value = 0;
    for (char ch : body) {
      unsigned char c = ch;
      if (!is_digit_in_base(c, base)) error(_("Invalid number \"%s\"."), text.c_str());
      value = value * base + digit_to_int(c);
    }
    return static_cast<LONGEST>(value);
  }

  LONGEST unary() {
    skip_blanks();
    if (*p == '-') {
      p++;
      return -unary();
    }
    if (*p == '+') {
      p++;
      return unary();
    }
    if (*p == '(') {
      p++;
      LONGEST v = unary();
      skip_blanks();
      if (*p != ')') syntax_error();
      p++;
      return v;
    }
    if (isdigit(static_cast<unsigned char>(*p))) return number();
    if (isalpha(static_cast<unsigned char>(*p)) || *p == '_' || *p == '$')
      error(_("No symbol table is loaded.  Use the \"file\" command."));
    if (*p == '\0') syntax_error();
    error(_("Invalid character '%c' in expression."), *p);
  }
};

}  // namespace

LONGEST parse_and_eval_long(const char* exp) {
  Parser parser{exp, exp};
  LONGEST value = parser.unary();
  parser.skip_blanks();
  if (*parser.p != '\0') parser.syntax_error();
  return value;
}

CORE_ADDR parse_and_eval_address(const char* exp) { return static_cast<CORE_ADDR>(parse_and_eval_long(exp)); }
