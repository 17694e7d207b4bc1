// Java without a program: the lexer's literals and their types, the parse errors, name
// resolution without symbols, type signatures, the character emitter, and the primitive
// types by name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dorv/errors/exceptions.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/java/jv_lang.h"
#include "dorv/lang/language.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/valprint.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/tests/lang_env.h"
#include "dorv/value/tests/value_env.h"
#include "dorv/value/value.h"
#include "zel/zel.h"

namespace t = ixo::dorv::test;

namespace {

// Puts a test under Java rules through its base class. Each test here declares one before its
// first check, since parsing and printing depend on the language in force.
struct Java : t::InLanguage {
  Java() : InLanguage(language_java) {}
};

TEST(JavaLexer, LiteralsAndTheirTypes) {
  Java java;
  // The expected text is the printed value followed by its type. Some rows worked out: -7 / 2
  // truncates toward zero to -3; ~5 is -6, whose low eight bits are 250; (byte) 300 keeps 300 -
  // 256 = 44; character code 98 is 'b'.
  const std::pair<const char*, const char*> table[] = {
      {"2147483649", "2147483649 uint64_t"},
      {"2147483648", "-2147483648 int"},
      {"2147483649L", "2147483649 long"},
      {"077", "63 int"},
      {"0x1F", "31 int"},
      {"0d19", "19 int"},
      {"0", "0 int"},
      {"'a'", "'a' char"},
      {"'\\n'", "'\\n' char"},
      {"true", "true boolean"},
      {"false", "false boolean"},
      {"1.5", "1.5 double"},
      {"2e3", "2000 double"},
      {"-7 / 2", "-3 long"},
      // The arithmetic promotes to long, as the standard evaluator does for Java.
      {"1 + 2 * 3", "7 long"},
      {"(1 + 2) * 3", "9 long"},
      {"~5 & 0xff", "250 long"},
      {"+5", "5 int"},
      {"1 < 2 ? 10 : 20", "10 int"},
      // Comparisons and logical operators give Java's boolean.
      {"1 == 1", "true boolean"},
      {"2 < 1", "false boolean"},
      {"!1", "false boolean"},
      {"1 != 2 && 0 == 0", "true boolean"},
      {"(byte) 300", "44 byte"},
      {"(char) 98", "'b' char"},
  };
  // The trace names the failing input, and EXPECT_EQ lets the remaining rows run after a mismatch.
  for (const auto& [in, out] : table) {
    SCOPED_TRACE(in);
    EXPECT_EQ(t::value_and_type(in), out);
  }
}

TEST(JavaLexer, Errors) {
  Java java;
  // For a failing expression value_and_type yields the error message, so wording is compared
  // exactly. A syntax error quotes the input from the offending token on, which is empty for "1
  // +". The 8 in "08" is no octal digit, and the twenty nines exceed 64 bits.
  const std::pair<const char*, const char*> table[] = {
      {"1.5f", "Invalid number \"1.5f\""},
      {"1.5d", "Invalid number \"1.5d\""},
      {"08", "Invalid number \"08\""},
      {"99999999999999999999", "Numeric constant too large"},
      {"''", "Empty character constant"},
      {"'ab", "Unmatched single quote"},
      {"\"abc", "Unterminated string in expression"},
      {"1 # 2", "Invalid character '#' in expression"},
      {"1 +", "syntax error: near `'"},
      {"1 + ) 2", "syntax error: near `) 2'"},
      {"(1 + 2) 3", "Invalid cast expression"},
      {"x.y", "unknown type `x.y'"},
      {"m(1)", "No symbol table is loaded.  Use the \"file\" command"},
      {"super.m()", "Form of method invocation not implemented"},
      {"(1).m(2)", "Form of method invocation not implemented"},
      {"(Foo[]) 1", "No class named `Foo'"},
      {"\"abc\"", "not implemented - java_value_string"},
  };
  for (const auto& [in, out] : table) {
    SCOPED_TRACE(in);
    EXPECT_EQ(t::value_and_type(in), out);
  }
}

TEST(JavaTypes, SignaturesAndPrimitives) {
  Java java;
  // Leading brackets move to the end, one pair per dimension, and slashes become dots. "LFoo"
  // shows that a class name is accepted without its closing semicolon.
  const std::pair<const char*, const char*> signatures[] = {
      {"[[I", "int[][]"},
      {"[Ljava/lang/String;", "java.lang.String[]"},
      {"[Z", "boolean[]"},
      {"J", "long"},
      {"LFoo", "Foo"},
  };
  for (const auto& [in, out] : signatures) {
    SCOPED_TRACE(in);
    char* name = java_demangle_type_signature(in);
    EXPECT_STREQ(name, out);
    // The length function has to agree with the string really built, terminator excluded: "[[I"
    // gives the 7 characters of "int[][]".
    EXPECT_EQ(static_cast<int>(strlen(name)), java_demangled_signature_length(in));
    // The name is allocated for the caller, who must free it.
    xfree(name);
  }
  EXPECT_EQ(t::error_text([] { xfree(java_demangle_type_signature("[Q")); }),
            "unknown signature 'Q' for primitive type");
  EXPECT_EQ(java_primitive_type_from_name("boolean", 7), java_boolean_type);
  EXPECT_EQ(java_primitive_type_from_name("bool", 4), nullptr);
  EXPECT_EQ(java_primitive_type('C'), java_char_type);
  // Two dimensions are an array of arrays, so two steps through the target type reach int.
  type* matrix = java_array_type(java_int_type, 2);
  EXPECT_EQ(TYPE_CODE(matrix), TYPE_CODE_ARRAY);
  EXPECT_EQ(TYPE_TARGET_TYPE(TYPE_TARGET_TYPE(matrix)), java_int_type);
  // The result points into the string at its last dot before the argument list; without a dot or
  // without an argument list it is null.
  EXPECT_STREQ(java_find_last_component("p.q.R.m(int)"), ".m(int)");
  EXPECT_EQ(java_find_last_component("m(int)"), nullptr);
  EXPECT_EQ(java_find_last_component("p.q"), nullptr);

  auto emitted = [](int c) { return t::printed([&](ui_file* s) { java_emit_char(c, s, '"'); }); };
  EXPECT_EQ(emitted(0x263a), "\\u263a");
  EXPECT_EQ(emitted('\n'), "\\n");
  EXPECT_EQ(emitted('a'), "a");
  EXPECT_EQ(emitted('\''), "\\'");
  EXPECT_EQ(emitted(200), "\\u00c8");
  // Types print in Java's words.
  EXPECT_EQ(t::printed([&](ui_file* s) { java_print_type(java_boolean_type, "flag", s, 1, 0); }), "boolean flag");
}

}  // namespace
