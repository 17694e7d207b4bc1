// Set-up shared by the language unit tests: a language made current on the little-endian
// i386 architecture for a scope, and expressions parsed, evaluated and printed back as
// the commands show them.
#pragma once

#include <string>

#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/lang/language.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/valprint.h"
#include "dorv/tests/test_env.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/tests/value_env.h"
#include "dorv/value/value.h"
#include "zel/zel.h"

namespace ixo::dorv::test {

// The language current for the scope, on the little-endian i386 vector; C again after.
class InLanguage {
 public:
  explicit InLanguage(enum language lang) : order_(ZEL_ENDIAN_LITTLE) { set_language(lang); }
  ~InLanguage() { set_language(language_c); }
  InLanguage(const InLanguage&) = delete;
  InLanguage& operator=(const InLanguage&) = delete;

 private:
  ByteOrder order_;
};

// The value of an expression as "print" shows it.
inline std::string printed_value(const char* text) {
  expression* exp = parse_expression(text);
  value* v = evaluate_expression(exp);
  xfree(exp);
  return printed([&](ui_file* stream) { value_print(v, stream, 0, Val_pretty_default); });
}

// The value of an expression as "print" shows it, then its type's name; or the error.
inline std::string value_and_type(const char* text) {
  std::string result;
  std::string message = error_text([&] {
    expression* exp = parse_expression(text);
    value* v = evaluate_expression(exp);
    xfree(exp);
    std::string shown = printed([&](ui_file* stream) { value_print(v, stream, 0, Val_pretty_default); });
    type* ty = value_type(v);
    result = shown + " " + (TYPE_NAME(ty) != nullptr ? TYPE_NAME(ty) : "?");
  });
  return message == "(no error)" ? result : message;
}

// The error that parsing the text raises, or "(no error)".
inline std::string parse_error_of(const char* text) {
  return error_text([&] { xfree(parse_expression(text)); });
}

// The expression parsed and printed back through the language's operator table.
inline std::string printed_back(const char* text) {
  expression* exp = parse_expression(text);
  std::string shown = printed([&](ui_file* stream) { print_expression(exp, stream); });
  xfree(exp);
  return shown;
}

}  // namespace ixo::dorv::test
