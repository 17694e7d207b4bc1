// Fortran: the lexer's logical constants, dot operators, keyword prefixes, numbers and
// stops, read through whole expressions and their values; the parse errors; the builtin
// types; the character and string printers; type and array printing of made types.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/fortran/f_lang.h"
#include "dorv/lang/language.h"
#include "dorv/output/pager.h"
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

// Checks the Fortran support mostly by comparing printed text: expressions go in as strings, and
// their value, their printed form or the error message is compared. Each test first makes one of
// these objects, which passes language_fortran to its base. The later tests build types in memory
// and print values from local buffers, so they need no program to debug. Tests that change a
// global print setting put it back afterwards.
struct Fortran : t::InLanguage {
  Fortran() : InLanguage(language_fortran) {}
};

TEST(FortranLexer, ConstantsAndOperators) {
  Fortran f;
  // Some rows pin down grouping and lexing. "**" groups to the right, so 2 ** 3 ** 2 is 2 ** 9 =
  // 512 and not 64, while unary minus binds tighter, so -2 ** 2 is 4. "realpart" yields the size
  // of "real" because a keyword matches as a prefix. The prefix 0t means decimal, and a leading 0
  // octal, so 010 is 8.
  const std::pair<const char*, const char*> table[] = {
      {".TRUE.", ".TRUE."},
      {".false.", ".FALSE."},
      {"(1.5, -2)", "(1.5,-2)"},
      {"'it''s'", "'it's'"},
      {"2 ** 3 ** 2", "512"},
      {"-2 ** 2", "4"},
      {"sizeof(complex_32)", "24"},
      {"sizeof(real_16)", "12"},
      {"sizeof(integer_2)", "2"},
      {"sizeof(realpart)", "4"},
      {"1 .eq. 1", ".TRUE."},
      {"1 .NE. 1", ".FALSE."},
      {"2 .lt. 3 .and. 3 .gt. 2", ".TRUE."},
      {"0x10", "16"},
      {"0t10", "10"},
      {"010", "8"},
      {"1.5d3", "1500"},
      {"10l", "10"},
      {"10u", "10"},
      {"7 / 2", "3"},
  };
  for (const auto& [in, out] : table) {
    SCOPED_TRACE(in);
    EXPECT_EQ(t::printed_value(in), out);
  }
}

TEST(FortranLexer, RangesAndGrouping) {
  Fortran f;
  // Returns the kinds of the subscript ranges in an expression, one number after another. The
  // expression is only parsed, not evaluated, so $a needs no value.
  auto dump = [](const char* text) {
    expression* exp = parse_expression(text);
    std::string kinds;
    for (int i = 0; i < exp->nelts; i++)
      if (exp->elts[i].opcode == OP_F90_RANGE) {
        kinds += std::to_string(exp->elts[i + 1].longconst);
        // Steps past the kind and the element after it, so that neither is mistaken for an opcode.
        i += 2;
      }
    xfree(exp);
    return kinds;
  };
  // The kind adds 2 for a given lower bound and 1 for a given upper one, so "2:5" is 3 and a bare
  // ":" is 0.
  EXPECT_EQ(dump("$a(2:5)"), "3");
  EXPECT_EQ(dump("$a(:5)"), "1");
  EXPECT_EQ(dump("$a(2:)"), "2");
  EXPECT_EQ(dump("$a(:)"), "0");
  EXPECT_EQ(t::printed_back("$x .eq. $y"), "$x .EQ. $y");
  EXPECT_EQ(t::printed_back("$x .and. .not. $y"), "$x .AND. .NOT.$y");
}

TEST(FortranLexer, Errors) {
  Fortran f;
  // Dot operators and type keywords are not recognised in mixed case: ".Eq." is a syntax error,
  // and "ReAl" is looked up as a symbol, which fails for want of a symbol table.
  const std::pair<const char*, const char*> table[] = {
      {"1 .Eq. 1", "A syntax error in expression, near `.Eq. 1'."},
      {"''", "Invalid character ''' in expression."},
      {"'abc", "Invalid character ''' in expression."},
      {"#", "Invalid character '#' in expression."},
      {"$a(1, 2:3)", "A syntax error in expression, near `:3)'."},
      {"(1, 2, 3)", "A syntax error in expression, near `, 3)'."},
      {"x", "No symbol table is loaded.  Use the \"file\" command."},
      {"ReAl", "No symbol table is loaded.  Use the \"file\" command."},
      {"1.2.3", "A syntax error in expression, near `.3'."},
      {"0x", "Invalid number \"0x\"."},
      {"12ab", "Invalid number \"12ab\"."},
  };
  for (const auto& [in, out] : table) {
    SCOPED_TRACE(in);
    EXPECT_EQ(t::parse_error_of(in), out);
  }
  // parse_exp_1 moves the pointer to where it stopped. The word "if" ends the expression, and the
  // rest is left for the caller.
  char text[] = "5 if 1";
  char* p = text;
  expression* exp = parse_exp_1(&p, nullptr, 0);
  xfree(exp);
  EXPECT_STREQ(p, "if 1");
}

TEST(FortranTypes, BuiltinTypesAndPrimitives) {
  Fortran f;
  const builtin_f_type_set* ft = builtin_f_type(current_dorvarch);
  // real*16 takes 12 bytes on the architecture used here, so its complex type takes 24.
  // f_val_print has cases for 8, 16 and 32 bytes only, which is why the last check expects an
  // error.
  EXPECT_EQ(TYPE_LENGTH(ft->builtin_real_s16), 12);
  EXPECT_EQ(TYPE_LENGTH(ft->builtin_complex_s32), 24);
  EXPECT_EQ(TYPE_LENGTH(ft->builtin_complex_s8), 8);
  EXPECT_STREQ(TYPE_NAME(ft->builtin_logical), "logical*4");
  EXPECT_EQ(language_lookup_primitive_type_by_name(current_language, current_dorvarch, "real"), ft->builtin_real);
  EXPECT_EQ(lang_bool_type(), ft->builtin_logical_s2);
  EXPECT_EQ(t::parse_error_of("(1.5, 2)"), "(no error)");
  unsigned char zeros[24] = {};
  EXPECT_EQ(t::error_text([&] {
              t::printed([&](ui_file* s) { f_val_print(ft->builtin_complex_s32, zeros, 0, 0, s, 0, 0, 0, 0); });
            }),
            "Cannot print out complex*24 variables");
}

TEST(FortranPrinters, CharactersAndStrings) {
  Fortran f;
  auto chars = [](int c) { return t::printed([&](ui_file* s) { f_printchar(c, s); }); };
  EXPECT_EQ(chars('a'), "'a'");
  EXPECT_EQ(chars('\''), "'\\''");
  EXPECT_EQ(chars(9), "'\\t'");
  auto strings = [](const char* s, unsigned n) {
    return t::printed([&](ui_file* f) { f_printstr(f, reinterpret_cast<const unsigned char*>(s), n, 1, 0); });
  };
  // The run of 15 blanks is folded into a repeat count, and the single x follows as a separate
  // piece.
  EXPECT_EQ(strings("               x", 16), "' ' <repeats 15 times>, 'x'");
  EXPECT_EQ(strings("a\tb\"'", 5), "'a\\tb\\\"''");
  EXPECT_EQ(strings("\xc8", 1), "'\xc8'");
  // The length of 2 takes in the literal's terminating null, which is printed as an octal escape
  // because the length decides where the string ends.
  EXPECT_EQ(strings("a", 2), "'a\\000'");
  EXPECT_EQ(strings("", 0), "''");
  // With this setting, bytes above 127 print as octal escapes: 0xc8 is 200, or 310 in octal. It is
  // global and must be reset for the tests that follow.
  sevenbit_strings = 1;
  EXPECT_EQ(strings("\xc8", 1), "'\\310'");
  sevenbit_strings = 0;
}

// Arrays made in memory of the debugger: {TYPE} ADDRESS reads nothing until printed, so
// the types are printed and the values come from a local buffer through val_print.
TEST(FortranPrinters, ArraysInColumnMajorOrder) {
  Fortran f;
  const builtin_f_type_set* ft = builtin_f_type(current_dorvarch);
  auto array_of = [](type* element, int low, int high) {
    return create_array_type(nullptr, element, create_range_type(nullptr, builtin_f_type(current_dorvarch)->builtin_integer, low, high));
  };
  // integer a(2,3): the outer type is the last dimension.
  type* a = array_of(array_of(ft->builtin_integer, 1, 2), 1, 3);
  // In column-major order the first subscript varies fastest, so 1 and 2 are a(1,1) and a(2,1) and
  // make up the first column.
  int data[6] = {1, 2, 3, 4, 5, 6};
  auto shown = [&](type* ty) {
    return t::printed([&](ui_file* s) {
      f_val_print(ty, reinterpret_cast<const unsigned char*>(data), 0, 0x1000, s, 0, 0, 0, Val_pretty_default);
    });
  };
  EXPECT_EQ(shown(a), "(( 1, 2) ( 3, 4) ( 5, 6) )");
  unsigned saved = print_max;
  print_max = 4;
  EXPECT_EQ(shown(a), "(( 1, 2) ( 3, 4) ...)");
  print_max = saved;
  auto ptype = [](type* ty) { return t::printed([&](ui_file* s) { f_print_type(ty, "", s, 1, 0); }); };
  EXPECT_EQ(ptype(a), "integer (2,3)");
  // The inner type's bounds come first and the outer type's last. A lower bound other than 1 is
  // written out.
  EXPECT_EQ(ptype(array_of(array_of(ft->builtin_integer, 0, 1), -1, 1)), "integer (0:1,-1:1)");
  EXPECT_EQ(ptype(lookup_pointer_type(ft->builtin_integer)), "PTR TO -> ( integer )");
  EXPECT_EQ(ptype(lookup_function_type(ft->builtin_integer)), "integer ()");
  // The two-byte logical reads 1, 0 as the value 1, which relies on little-endian byte order. The
  // byte 2 is neither true nor false and prints as a number.
  unsigned char logicals[4] = {1, 0, 2, 0};
  auto logical = [&](type* ty) {
    return t::printed([&](ui_file* s) { f_val_print(ty, logicals, 0, 0, s, 0, 0, 0, Val_pretty_default); });
  };
  EXPECT_EQ(logical(ft->builtin_logical_s1), ".TRUE.");
  EXPECT_EQ(logical(ft->builtin_logical_s2), ".TRUE.");
  EXPECT_EQ(t::printed([&](ui_file* s) { f_val_print(ft->builtin_logical_s1, logicals + 2, 0, 0, s, 0, 0, 0, 0); }),
            "2");
}

}  // namespace
