// Modula-2: the lexer's numbers, suffixes, keywords and stops, read through whole
// expressions and their values; the parse errors; a fresh parse state after an abandoned
// parse; the character and string printers; types and values printed from made types.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/lang/language.h"
#include "dorv/m2/m2_lang.h"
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

// Puts Modula-2 in force for a test. Each test here builds one as its first statement, before it
// makes types, parses or prints, because literals, keywords and printed forms are read by that
// language's rules. The tests then compare exact strings got from the parser, the evaluator or the
// printers.
struct Modula2 : t::InLanguage {
  Modula2() : InLanguage(language_m2) {}
};

TEST(Modula2Lexer, NumbersSuffixesAndKeywords) {
  Modula2 m2;
  // Each result is the value followed by its type. The suffix sets the base: 0FFH is 15*16+15 =
  // 255, 10B is octal 8, and 17C is the character with octal code 17, 1*8+7 = 15. A plain literal
  // is CARDINAL, while a minus sign makes it INTEGER.
  const std::pair<const char*, const char*> table[] = {
      {"5", "5 CARDINAL"},
      {"-5", "-5 INTEGER"},
      {"0FFH", "255 CARDINAL"},
      {"17C", "15 '\\017' CHAR"},
      {"101C", "65 'A' CHAR"},
      {"10B", "8 CARDINAL"},
      {"1.5", "1.5 REAL"},
      {"'a'", "97 'a' CHAR"},
      {"\"b\"", "98 'b' CHAR"},
      {"-(2)", "-2 INTEGER"},
      {"SIZE(CARDINAL)", "4 int"},
      {"TSIZE(CHAR)", "1 int"},
  };
  // The trace puts the input text into a failure message, since every row fails at the same source
  // line.
  for (const auto& [in, out] : table) {
    SCOPED_TRACE(in);
    EXPECT_EQ(t::value_and_type(in), out);
  }
  // Binary operators take the standard evaluator's promotions: only the values matter here.
  const std::pair<const char*, const char*> arithmetic[] = {
      {"7 DIV 2", "3 "}, {"7 MOD 4", "3 "}, {"2 + 3 * 4", "14 "}, {"(2 + 3) * 4", "20 "},
  };
  // rfind with position 0 is a prefix test, so the type after the value is ignored. The space that
  // ends each expected value keeps "3 " from matching a result such as 30.
  for (const auto& [in, out] : arithmetic) {
    SCOPED_TRACE(in);
    EXPECT_EQ(t::value_and_type(in).rfind(out, 0), 0u) << t::value_and_type(in);
  }
}

TEST(Modula2Lexer, OperatorsWrittenAndPrintedBack) {
  Modula2 m2;
  // The right column is the printer's own spelling, not the input's: # comes back as <>, and the
  // postfix ^ is shown before its operand. Parentheses reveal the grouping, so OR is seen to bind
  // tighter than the = to its left.
  const std::pair<const char*, const char*> table[] = {
      {"$x # $y", "$x <> $y"},
      {"$x <> $y", "$x <> $y"},
      {"$a = $b OR $c", "$a = ($b OR $c)"},
      {"$a AND $b OR $c", "$a AND $b OR $c"},
      {"NOT $a", "NOT$a"},
      {"~$a", "NOT$a"},
      {"$v := 3", "$v := 3"},
      {"$p^", "^$p"},
      {"$a[1][2]", "$a[1][2]"},
      {"CAP($c)", "CAP($c)"},
      {"HIGH($a)", "HIGH($a)"},
      {"TRUEVAL", "TRUE"},
      {"FALSE", "FALSE"},
  };
  for (const auto& [in, out] : table) {
    SCOPED_TRACE(in);
    expression* exp = parse_expression(in);
    // Printing reads the expression, so the text is captured in a string before the expression is
    // freed.
    std::string shown = t::printed([&](ui_file* stream) { print_expression(exp, stream); });
    xfree(exp);
    EXPECT_EQ(shown, out);
  }
}

TEST(Modula2Lexer, Errors) {
  Modula2 m2;
  // A syntax error quotes the input from the token that was refused to the end, so "1 +" quotes
  // nothing. ffH starts with a letter and is therefore looked up as a name; a hexadecimal number
  // needs a leading digit, as in 0FFH. CAP(1) parses without error and fails only when evaluated,
  // below.
  const std::pair<const char*, const char*> table[] = {
      {"1E3", "Invalid digit 'E' in number."},
      {"19B", "Invalid digit '9' in octal number."},
      {"1.5H", "Floating point numbers must be base 10."},
      {"0AB", "Invalid number \"0AB\"."},
      {"'abc", "Unterminated string or character constant."},
      {"?", "Invalid character '?' in expression."},
      {".5", "Invalid character '.' in expression."},
      {"ffH", "No symbol table is loaded.  Use the \"symbol-file\" command."},
      {"{1, 2}", "Sets are not implemented."},
      {"INCL($s, 3)", "Sets are not implemented."},
      {"$x IN {1}", "Sets are not implemented."},
      {"1 := 2 := 3", "A syntax error in expression, near `:= 3'."},
      {"$a[1, 2]", "A syntax error in expression, near `, 2]'."},
      {"1 +", "A syntax error in expression, near `'."},
      {"CAP(1)", "(no error)"},
  };
  for (const auto& [in, out] : table) {
    SCOPED_TRACE(in);
    EXPECT_EQ(t::parse_error_of(in), out);
  }
  // 4294967296 does not fit: with range checking on (Modula-2's default) it is an error.
  EXPECT_EQ(t::parse_error_of("4294967296"), "Overflow on numeric constant.");
  // The evaluation error comes back as the result string, so it can be compared like a value.
  EXPECT_EQ(t::value_and_type("CAP(1)"),
            "DORV does not (yet) know how to evaluate that kind of expression");
}

// A parse abandoned inside a negated operand does not make the next literal negated.
TEST(Modula2Lexer, EachParseStartsAfresh) {
  Modula2 m2;
  EXPECT_EQ(t::parse_error_of("-)"), "A syntax error in expression, near `)'.");
  // A minus sign left over from the failed parse would show here as INTEGER, the type that "-5"
  // gets.
  EXPECT_EQ(t::value_and_type("5"), "5 CARDINAL");
  // This parse is abandoned at a different point, inside the operand after the minus. Which error
  // it gives does not matter, only that there is one.
  EXPECT_NE(t::parse_error_of("-{1}"), "(no error)");
  EXPECT_EQ(t::value_and_type("5"), "5 CARDINAL");
}

// "if" ends the expression (a breakpoint condition follows); "IF" and "ifx" do not.
TEST(Modula2Lexer, IfEndsTheExpression) {
  Modula2 m2;
  // The parser takes the address of a char pointer and advances it, so the text is a writable
  // array and p is a separate variable.
  char text[] = "5 if 1";
  char* p = text;
  expression* exp = parse_exp_1(&p, nullptr, 0);
  xfree(exp);
  // The pointer rests on the "if" itself, which leaves the word for the caller to read.
  EXPECT_STREQ(p, "if 1");
  // Here ifx is read as an ordinary name, and a name directly after the operand 5 is a syntax
  // error.
  EXPECT_EQ(t::parse_error_of("5 ifx"), "A syntax error in expression, near `ifx'.");
}

TEST(Modula2Printers, CharactersAndStrings) {
  Modula2 m2;
  auto chars = [](int c) { return t::printed([&](ui_file* s) { m2_printchar(c, s); }); };
  EXPECT_EQ(chars('a'), "'a'");
  EXPECT_EQ(chars('\''), "'\\''");
  EXPECT_EQ(chars('\\'), "'\\\\'");
  // Codes 7 and 27 have letter escapes; 0 and 127 are written as three octal digits, 127 being
  // 1*64+7*8+7. Code 160 goes out as the raw byte.
  EXPECT_EQ(chars(7), "'\\a'");
  EXPECT_EQ(chars(27), "'\\e'");
  EXPECT_EQ(chars(0), "'\\000'");
  EXPECT_EQ(chars(127), "'\\177'");
  EXPECT_EQ(chars(160), "'\xa0'");
  // The 1 is the width of a character in bytes. A nonzero force adds "..." even though the whole
  // string was printed.
  auto strings = [](const char* s, unsigned n, int force = 0) {
    return t::printed([&](ui_file* f) {
      m2_printstr(f, reinterpret_cast<const unsigned char*>(s), n, 1, force);
    });
  };
  EXPECT_EQ(strings("\tx", 2), "\"\\tx\"");
  EXPECT_EQ(strings("a\"b", 3), "\"a\\\"b\"");
  EXPECT_EQ(strings("", 0), "\"\"");
  EXPECT_EQ(strings("ab", 2, 1), "\"ab\"...");
  // The 14 characters are x, twelve times a, and y. A run this long is taken out of the quotes and
  // given as a count, which splits the string into pieces joined by commas.
  EXPECT_EQ(strings("xaaaaaaaaaaaay", 14), "\"x\", 'a' <repeats 12 times>, \"y\"");
  // An empty string goes to the stream given, not to the standard output.
  t::reset_output();
  // The captured text is dropped on purpose; the next line looks at what reached the standard
  // output since the reset.
  strings("", 0);
  EXPECT_EQ(t::take_stdout(), "");
}

}  // namespace

namespace {

// With show at 1 the body of a type is spelled out; with 0 a record gives just its name.
std::string type_text(type* ty, int show = 1) {
  return t::printed([&](ui_file* s) { m2_print_type(ty, "", s, show, 0); });
}

// The bytes must be laid out as the type expects, so callers pass a 32-bit word for a set or
// Boolean and one byte for a CHAR. Format 0 is the natural form; a letter such as 'd' selects
// another.
std::string value_text(type* ty, const void* bytes, int format = 0) {
  return t::printed([&](ui_file* s) {
    m2_val_print(ty, static_cast<const unsigned char*>(bytes), 0, 0, s, format, 0, 0, Val_pretty_default);
  });
}

TEST(Modula2Printers, TypesOfEachKind) {
  Modula2 m2;
  const builtin_m2_type_set* m = builtin_m2_type(current_dorvarch);
  type* index = create_range_type(nullptr, m->builtin_card, 0, 9);
  EXPECT_EQ(type_text(m->builtin_int), "INTEGER");
  EXPECT_EQ(type_text(lookup_pointer_type(m->builtin_int)), "POINTER TO INTEGER");
  EXPECT_EQ(type_text(lookup_reference_type(m->builtin_int)), "VARINTEGER");
  EXPECT_EQ(type_text(create_array_type(nullptr, m->builtin_char, index)), "ARRAY [0..9] OF CHAR");
  EXPECT_EQ(type_text(create_range_type(nullptr, m->builtin_card, 1, 10)), "[1..10]");
  EXPECT_EQ(type_text(create_set_type(nullptr, create_range_type(nullptr, m->builtin_card, 0, 31))), "SET [0..31]");
  // Field positions are in bits, so 32 places b directly after the four bytes of a in the 8-byte
  // record.
  type* record = t::make_struct("point", 8, {{"a", m->builtin_int, 0, 0}, {"b", m->builtin_int, 32, 0}});
  TYPE_TAG_NAME(record) = const_cast<char*>("point");
  EXPECT_EQ(type_text(record), "point = RECORD\n    a : INTEGER;\n    b : INTEGER;\nEND ");
  EXPECT_EQ(type_text(record, 0), "point");
  // A record with the fields _m2_contents and _m2_high is printed as an open array, whose element
  // type is the target of the contents pointer. It has no name, so with show at 0 nothing is
  // printed.
  type* open = t::make_struct(nullptr, 8,
                              {{"_m2_contents", lookup_pointer_type(m->builtin_real), 0, 0}, {"_m2_high", m->builtin_card, 32, 0}});
  EXPECT_EQ(type_text(open), "ARRAY OF REAL");
  EXPECT_EQ(type_text(open, 0), "");
}

TEST(Modula2Printers, SetsBooleansAndCharacters) {
  Modula2 m2;
  const builtin_m2_type_set* m = builtin_m2_type(current_dorvarch);
  type* set = create_set_type(nullptr, create_range_type(nullptr, m->builtin_card, 0, 31));
  // Element n is bit n of the word. Neighbouring elements are joined into a range, so bits 1, 2, 3
  // and 7 print as 1..3 and 7.
  uint32_t bits = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 7);
  EXPECT_EQ(value_text(set, &bits), "{1..3, 7}");
  bits = (1u << 1) | (1u << 2);
  EXPECT_EQ(value_text(set, &bits), "{1..2}");
  bits = 0;
  EXPECT_EQ(value_text(set, &bits), "{}");
  // Bit 31 is the last element of the range 0..31, which checks the upper end of the printer's
  // loop.
  bits = 1u << 31;
  EXPECT_EQ(value_text(set, &bits), "{31}");
  uint32_t truth = 0;
  EXPECT_EQ(value_text(m->builtin_bool, &truth), "FALSE");
  // An explicit format gives the number in place of the Boolean name.
  EXPECT_EQ(value_text(m->builtin_bool, &truth, 'd'), "0");
  truth = 1;
  EXPECT_EQ(value_text(m->builtin_bool, &truth), "TRUE");
  truth = 5;
  // A nonzero value other than 1 counts as TRUE, with the stored number added in parentheses.
  EXPECT_EQ(value_text(m->builtin_bool, &truth), "TRUE (5)");
  unsigned char a = 65;
  EXPECT_EQ(value_text(m->builtin_char, &a), "65 'A'");
  // A long set: two 32-bit sets covering 0..63, with 5, 6 and 40 set.
  type* low = create_set_type(nullptr, create_range_type(nullptr, m->builtin_card, 0, 31));
  // Bits count from the low bound of each part, so element 32 is bit 0 here and element 40 is bit
  // 8.
  type* high = create_set_type(nullptr, create_range_type(nullptr, m->builtin_card, 32, 63));
  type* long_set = t::make_struct(nullptr, 8, {{"", low, 0, 0}, {"", high, 32, 0}});
  // This is an assertion that ends the test, because the expectations below make sense only if the
  // record is recognized as one set.
  ASSERT_TRUE(m2_is_long_set(long_set));
  uint32_t words[2] = {(1u << 5) | (1u << 6), 1u << (40 - 32)};
  EXPECT_EQ(value_text(long_set, words), "{5..6, 40}");
  EXPECT_EQ(type_text(long_set), "SET OF [0..63]");
}

}  // namespace
