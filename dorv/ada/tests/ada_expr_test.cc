// Ada expressions without a program: parsed and printed back through the operator
// table, where "if" and a comma end them, a fresh parse after an abandoned one; and the
// printers on made types: enumerations with representation values, ranges written in
// type names, fixed-point types, character literals, strings and floats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "dorv/ada/ada_lang.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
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

// Each test declares this as a named local before anything else, so that Ada stays in force until
// the test ends; an unnamed temporary would be gone at once.
struct Ada : t::InLanguage {
  Ada() : InLanguage(language_ada) {}
};

// An enumeration type of the named literals, with the given representation values.
type* enumeration(const char* name, std::initializer_list<std::pair<const char*, int>> literals) {
  // The size is 4 bytes, so the tests pass values of this type as int32_t.
  type* e = init_type(TYPE_CODE_ENUM, 4, 0, name, nullptr);
  TYPE_NFIELDS(e) = static_cast<short>(literals.size());
  // Zeroed memory leaves the field members not set below at 0.
  TYPE_FIELDS(e) = static_cast<field*>(xzalloc(literals.size() * sizeof(field)));
  int i = 0;
  for (const auto& [literal, v] : literals) {
    // The name is not copied, so the literal must outlive the type; string literals do.
    TYPE_FIELD_NAME(e, i) = const_cast<char*>(literal);
    // For an enumeration the bit position slot holds the representation value of the literal.
    TYPE_FIELD_BITPOS(e, i) = v;
    i++;
  }
  return e;
}

std::string type_text(type* ty, int show) {
  return t::printed([&](ui_file* stream) { ada_print_type(ty, "", stream, show, 0); });
}

// BYTES must cover the whole length of TY, which is why callers match the integer width to the
// size they gave the type.
std::string value_text(type* ty, const void* bytes) {
  return t::printed(
      [&](ui_file* stream) { ada_val_print(ty, static_cast<const unsigned char*>(bytes), 0, 0, stream, 0, 0, 0, 0); });
}

TEST(AdaExpressions, PrintedBackThroughTheOperatorTable) {
  Ada ada;
  // The output shows how the parser grouped the input: "**" nests to the right, unary minus takes
  // in the whole product, and "not in" becomes "not" around "in". An attribute without a dimension
  // gets an explicit 1.
  const std::pair<const char*, const char*> table[] = {
      {"7 rem 2", "7 rem 2"},
      {"2 ** 3 ** 2", "2 ** (3 ** 2)"},
      {"-2 * 3", "-(2 * 3)"},
      {"5 in 1 .. 10", "5 in 1 .. 10"},
      {"5 not in 1 .. 3", "not (5 in 1 .. 3)"},
      {"integer'min(1, 2)", "integer'min (1, 2)"},
      {"integer'first", "integer'first (1)"},
      {"integer'(5)", "integer'(5)"},
      {"7 mod 2 = 1", "7 mod 2 = 1"},
      {"1 xor 3", "1 xor 3"},
      {"abs -3", "abs -3"},
  };
  for (const auto& [in, out] : table) {
    SCOPED_TRACE(in);
    EXPECT_EQ(t::printed_back(in), out);
  }
}

// mod takes the sign of the right operand, rem that of the left; / truncates.
TEST(AdaExpressions, ModRemAndDivisionSigns) {
  Ada ada;
  // When the truncated remainder is not zero and its sign differs from the right operand's, mod
  // adds that operand: (-33) mod 39 is -33 + 39 = 6, and 1 mod (-20) is 1 - 20 = -19. A zero
  // remainder stays 0, as in (-39) mod 39.
  const std::pair<const char*, const char*> table[] = {
      {"(-33) mod (39)", "6"},  {"(1) mod (-20)", "-19"}, {"(-7) mod 2", "1"},  {"7 mod (-2)", "-1"},
      {"(-7) mod (-2)", "-1"},  {"7 mod 2", "1"},          {"(-6) mod 3", "0"},  {"6 mod (-3)", "0"},
      {"(-39) mod 39", "0"},    {"0 mod (-5)", "0"},        {"(-7) rem 2", "-1"}, {"1 rem (-20)", "1"},
      {"-7 / 2", "-3"},
  };
  for (const auto& [in, out] : table) {
    SCOPED_TRACE(in);
    EXPECT_EQ(t::printed_value(in), out);
  }
}

TEST(AdaExpressions, IfAndCommaEndTheExpression) {
  Ada ada;
  char text[] = "5 if 1";
  // parse_exp_1 moves p to where it stopped. Only that position is checked, so the expression is
  // freed at once.
  char* p = text;
  xfree(parse_exp_1(&p, nullptr, 0));
  EXPECT_STREQ(p, "if 1");
  char call[] = "5 + 1, 2";
  p = call;
  // The last argument of 1 makes a top-level comma end the expression.
  xfree(parse_exp_1(&p, nullptr, 1));
  EXPECT_STREQ(p, ", 2");
  // The comma inside the parentheses belongs to 'max; only the one after them ends the expression.
  char nested[] = "integer'max(1, 2), 3";
  p = nested;
  xfree(parse_exp_1(&p, nullptr, 1));
  EXPECT_STREQ(p, ", 3");
}

// A character literal inside a qualified expression takes the qualifying type; an
// abandoned parse leaves no qualifier for the next.
TEST(AdaExpressions, EachParseStartsAfresh) {
  Ada ada;
  // This parse breaks off while the integer qualifier is still open. If the qualifier stayed
  // behind, the next literal would print as 65 instead of 65 'A'.
  EXPECT_EQ(t::parse_error_of("integer'((1 +"), "Error in expression, near `'.");
  EXPECT_EQ(t::printed_value("'A'"), "65 'A'");
  EXPECT_EQ(t::printed_value("integer'('A')"), "65");
  EXPECT_EQ(t::parse_error_of("\"abc"), "ill-formed or non-terminated string literal");
  // The attribute word stops at the underscore: 'unchecked, then the name _access.
  EXPECT_EQ(t::parse_error_of("1'unchecked_access"), "Error in expression, near `'.");
  // A plain number still parses after the two failed parses above.
  EXPECT_EQ(t::printed_value("5"), "5");
}

TEST(AdaPrinters, EnumerationsRangesAndFixedPoint) {
  Ada ada;
  // Red and green have values equal to their positions, 0 and 1, and print bare. Blue is at
  // position 2 but has value 5, so its value is shown.
  type* color = enumeration("pkg__color", {{"pkg__color__red", 0}, {"pkg__color__green", 1}, {"pkg__color__blue", 5}});
  EXPECT_EQ(type_text(color, 1), "(red, green, blue => 5)");
  EXPECT_EQ(type_text(color, 0), "pkg.color");
  EXPECT_EQ(type_text(color, -1), "pkg.color");
  int32_t five = 5;
  EXPECT_EQ(value_text(color, &five), "blue");
  // No literal has the value 7, so the bare number is printed.
  int32_t seven = 7;
  EXPECT_EQ(value_text(color, &seven), "7");
  // QU and two hex digits name a character literal: QU42 is 0x42, which is 66 or 'B'.
  type* letters = enumeration("pkg__letters", {{"QU41", 65}, {"QU42", 66}});
  int32_t b = 66;
  EXPECT_EQ(value_text(letters, &b), "66 'B'");

  // The bounds are read from the name after ___XDLU_, low then high. A trailing m marks a negative
  // number, so 10m in the next type is -10.
  type* small = init_type(TYPE_CODE_INT, 4, 0, "pkg__small___XDLU_0__100", nullptr);
  EXPECT_EQ(type_text(small, 1), "range 0 .. 100");
  EXPECT_EQ(type_text(small, 0), "pkg.small");
  type* below = init_type(TYPE_CODE_INT, 4, 0, "pkg__below___XDLU_10m__10", nullptr);
  EXPECT_EQ(type_text(below, 1), "range -10 .. 10");

  // The delta is the ratio 1/100 in the name, so the stored 1250 stands for 1250 / 100 = 12.5.
  type* money = init_type(TYPE_CODE_INT, 4, 0, "pkg__money___XF_1_100", nullptr);
  EXPECT_EQ(type_text(money, 1), "delta 0.01");
  int32_t cents = 1250;
  EXPECT_EQ(value_text(money, &cents), "12.5");
  // The first ratio is the delta, 1/10, and the second the small, 1/16. Values scale by the small:
  // 25 / 16 = 1.5625, where the delta would give 2.5.
  type* sixteenth = init_type(TYPE_CODE_INT, 2, 0, "pkg__s___XF_1_10_1_16", nullptr);
  EXPECT_EQ(type_text(sixteenth, 1), "delta 0.1 <'small = 0.0625>");
  int16_t twentyfive = 25;
  EXPECT_EQ(value_text(sixteenth, &twentyfive), "1.5625");
}

TEST(AdaPrinters, CharactersStringsAndFloats) {
  Ada ada;
  // A long run of one character is split off with a repeat count. In brackets, "e9" is a character
  // given in hex, and a bracketed quote is a quote character, which prints doubled. A lone '[' is
  // still an ordinary character.
  const std::pair<const char*, const char*> table[] = {
      {"\"aaabbbbbbbbbbbbbbbbbbbbb\"", "\"aaa\", 'b' <repeats 21 times>"},
      {"\"x[\"e9\"]\"", "\"x[\"e9\"]\""},
      {"\"a[\"\"\"]b\"", "\"a\"\"b\""},
      {"\"\"", "\"\""},
      {"'['", "91 '['"},
      {"1.5e+3", "1500.0"},
      {"1.0", "1.0"},
      {"16#41#", "65"},
  };
  for (const auto& [in, out] : table) {
    SCOPED_TRACE(in);
    EXPECT_EQ(t::printed_value(in), out);
  }
  type* dbl = builtin_type(current_dorvarch)->builtin_double;
  double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(value_text(dbl, &inf), "Inf");
  double minus_inf = -inf;
  EXPECT_EQ(value_text(dbl, &minus_inf), "-Inf");
  double tenth = 0.5;
  EXPECT_EQ(value_text(dbl, &tenth), "0.5");
  double big = 1e10;
  EXPECT_EQ(value_text(dbl, &big), "10000000000.0");
  std::string nan_text = value_text(dbl, &(const double&)std::numeric_limits<double>::quiet_NaN());
  // Only the start of the text is compared, as more may follow "NaN".
  EXPECT_EQ(nan_text.rfind("NaN", 0), 0u) << nan_text;
}

}  // namespace
