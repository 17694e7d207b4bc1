// Pascal: the lexer's operators, keywords and numbers read through whole expressions and
// their values, "/" between integers, expressions printed back through the operator
// table, the parse errors and a fresh state after an abandoned parse; the string records;
// characters and strings in Pascal notation; types and values printed from made types.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/lang/language.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/pascal/pascal_lang.h"
#include "dorv/print/valprint.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/tests/lang_env.h"
#include "dorv/value/tests/value_env.h"
#include "dorv/value/value.h"
#include "zel/zel.h"

namespace t = ixo::dorv::test;

namespace {

// Each test declares one of these as its first statement, so the parsing and printing that follow
// run with Pascal selected.
struct Pascal : t::InLanguage {
  Pascal() : InLanguage(language_pascal) {}
};

TEST(PascalLexer, OperatorsKeywordsAndNumbers) {
  Pascal p;
  // Each row gives an expression, then its value and type as one string. "2 + 4 div 2" is 3
  // because "+" binds tighter than "div" in this grammar: (2 + 4) div 2 = 6 div 2. Dividing first
  // would give 4. The bitwise rows work the same way on small patterns: 6 and 3 is 110 and 011,
  // which leaves 010 = 2, while xor leaves 101 = 5. A leading 0 means octal, 0x hexadecimal and 0t
  // decimal, and 4294967295 becomes unsigned because it is one more than twice the largest 4-byte
  // signed int.
  const std::pair<const char*, const char*> table[] = {
      {"7 / 2", "3.5 long double"},
      {"7 div 2", "3 long"},
      {"7 DIV 2", "3 long"},
      {"7 Div 2", "3 long"},
      {"7 mod 4", "3 long"},
      {"7 Mod 4", "3 long"},
      {"6 AND 3", "2 long"},
      {"6 and 3", "2 long"},
      {"6 or 1", "7 long"},
      {"6 XOR 3", "5 long"},
      {"1 shl 4", "16 long"},
      {"32 SHR 2", "8 long"},
      {"true", "true bool"},
      {"FALSE", "false bool"},
      {"2 + 4 div 2", "3 long"},
      {"3 = 3", "true bool"},
      {"3 <> 3", "false bool"},
      {"2 <= 1", "false bool"},
      {"not 0", "true bool"},
      {"-5", "-5 int"},
      {"'a'", "97 char"},
      {"0x1f", "31 int"},
      {"0t12", "12 int"},
      {"010", "8 int"},
      {"4294967295", "4294967295 unsigned int"},
      {"1.5", "1.5 double"},
      {"1e3", "1000 double"},
      {".5", "0.5 double"},
      {"sizeof(int)", "4 int"},
      {"sizeof(^int)", "4 int"},
      {"(2 + 3) * 4", "20 long"},
  };
  for (const auto& [in, out] : table) {
    // The expectation below is shared by the whole table, so the trace is what tells which row
    // failed.
    SCOPED_TRACE(in);
    EXPECT_EQ(t::value_and_type(in), out);
  }
  // A real left operand takes no cast; the result is still a real division.
  EXPECT_EQ(t::value_and_type("7.0 / 2"), "3.5 double");
}

TEST(PascalLexer, PrintedBackThroughTheOperatorTable) {
  Pascal p;
  // The parentheses in the output come from the printer, which shows how the parser grouped the
  // operands. Because "+" groups before "div", "$a div $b + $c" comes back with the sum in
  // parentheses on the right. Chained ":=" groups to the right and needs none.
  const std::pair<const char*, const char*> table[] = {
      {"2 + 4 div 2", "(2 + 4) div 2"},
      {"$a + $b div $c", "($a + $b) div $c"},
      {"$a div $b + $c", "$a div ($b + $c)"},
      {"$a := $b := $c", "$a := $b := $c"},
      {"$x and $y or $z", "$x and $y or $z"},
      {"$x mod 3 = 1", "$x mod 3 = 1"},
      {"$p^", "$p^"},
      {"@$v", "@$v"},
      {"$a[1]", "$a[1]"},
      {"$a shl 2", "$a shl 2"},
      {"not $a", "not$a"},
      {"$a <> $b", "$a <> $b"},
      {"1, 2", "1, 2"},
  };
  for (const auto& [in, out] : table) {
    SCOPED_TRACE(in);
    EXPECT_EQ(t::printed_back(in), out);
  }
  // Between integers "/" casts its right operand to a real before dividing.
  EXPECT_EQ(t::printed_back("7 / 2"), "7 / (long double) 2");
  // The literal 7.0 is printed as 7, so the missing cast is the visible difference from the
  // integer case above.
  EXPECT_EQ(t::printed_back("7.0 / 2"), "7 / 2");
}

TEST(PascalLexer, WordOperatorsEndWhereWordsEnd) {
  Pascal p;
  // "divide" and "modx" are names, not an operator followed by a name; "div" at the very
  // end is still the operator.
  EXPECT_EQ(t::parse_error_of("7 divide 2"), "A syntax error in expression, near `divide 2'.");
  // Reaching symbol lookup is the proof that "modx" was read as one name: a "mod" operator with no
  // left operand would have been a syntax error instead.
  EXPECT_EQ(t::parse_error_of("modx"), "No symbol table is loaded.  Use the \"file\" command.");
  // The quoted text is empty because the error comes at the end of the input, where the right
  // operand should be.
  EXPECT_EQ(t::parse_error_of("7 div"), "A syntax error in expression, near `'.");
  // "if" ends the expression (a breakpoint condition follows), in either case.
  for (const char* text : {"5 if 1", "5 IF 1"}) {
    // The parser takes a pointer to a writable char pointer, so the literal is copied into a
    // buffer that can be modified.
    std::string copy = text;
    char* p = copy.data();
    // The parser moves p forward past what it consumed. On return p should rest on the "if"
    // itself, not after it, so that the caller can read the condition.
    expression* exp = parse_exp_1(&p, nullptr, 0);
    xfree(exp);
    // p points into copy and not into the expression, so it can still be read after the xfree.
    // Streaming p shows the unread text when the check fails.
    EXPECT_EQ(std::string(p).substr(0, 2) == "if" || std::string(p).substr(0, 2) == "IF", true) << p;
  }
}

TEST(PascalLexer, Errors) {
  Pascal p;
  // The rows mix errors raised while reading a token with errors raised by the grammar, and the
  // latter quote the input from the offending token on. The 20-digit number exceeds
  // 18446744073709551615, the largest 64-bit unsigned value. 'abc' holds more than one character,
  // so it is looked up as a symbol name and fails for want of a symbol table, not as a bad
  // character constant.
  const std::pair<const char*, const char*> table[] = {
      {"#", "Invalid character '#' in expression."},
      {"5 % 2", "Invalid character '%' in expression."},
      {"\"abc", "Unterminated string in expression."},
      {"''", "Empty character constant."},
      {"''''", "Empty character constant."},
      {"'", "Unmatched single quote."},
      {"'ab", "Unmatched single quote."},
      {"1.5x", "Invalid number \"1.5x\"."},
      {"12ab", "Invalid number \"12ab\"."},
      {"99999999999999999999", "Numeric constant too large."},
      {"1 +", "A syntax error in expression, near `'."},
      {"(1", "A syntax error in expression, near `'."},
      {"$h.x", "A syntax error in expression, near `x'."},
      {"foo", "No symbol table is loaded.  Use the \"file\" command."},
      {"'abc'", "No symbol table is loaded.  Use the \"file\" command."},
      {"1 ? 2", "A syntax error in expression, near `? 2'."},
  };
  for (const auto& [in, out] : table) {
    SCOPED_TRACE(in);
    EXPECT_EQ(t::parse_error_of(in), out);
  }
}

// A parse abandoned inside an index or after the left operand of "/" leaves nothing for
// the next parse; so does one that overflows the parser's stack.
TEST(PascalLexer, EachParseStartsAfresh) {
  Pascal p;
  // Each open parenthesis has to wait on the parser's stack for its partner, so 20000 of them
  // exhaust it before the operand is reached.
  std::string deep(20000, '(');
  // The message goes on to quote the long input, so the comparison stops at 50 characters: 45 of
  // fixed text and the first five parentheses.
  EXPECT_EQ(t::parse_error_of((deep + "1").c_str()).substr(0, 50), "A parser stack overflow in expression, near `(((((");
  // These two checks just need the parse to fail; which message it gives does not matter here.
  // What counts is the state they might leave behind for the two parses after them.
  EXPECT_NE(t::parse_error_of("$a[1 / "), "(no error)");
  EXPECT_NE(t::parse_error_of("7 / #"), "(no error)");
  EXPECT_EQ(t::value_and_type("7 / 2"), "3.5 long double");
  // $x has no value here, so it is not an integer and "/" adds no cast. An integer left operand
  // remembered from "7 / #" would show up as a "(long double)" in this output.
  EXPECT_EQ(t::printed_back("$x / 2"), "$x / 2");
}

TEST(PascalStrings, StringRecordLayouts) {
  Pascal p;
  type* byte = t::builtins()->builtin_unsigned_char;
  type* chr = t::builtins()->builtin_char;
  type* integer = t::builtins()->builtin_int;
  type* chars = create_array_type(nullptr, chr, create_range_type(nullptr, integer, 0, 9));
  // The last two numbers of a field are its bit position and bit size. The record is 11 bytes: one
  // length byte, then ten characters from bit 8, which is byte 1.
  type* short_string = t::make_struct("shortstring", 11, {{"length", byte, 0, 0}, {"st", chars, 8, 0}});
  type* schema = t::make_struct("schema", 18, {{"Capacity", integer, 0, 0}, {"length", integer, 32, 0},
                                               {"chars", chars, 64, 0}});
  // This differs from the short string just by a third field at bit 88, byte 11. That is enough to
  // stop it being taken for a string.
  type* three = t::make_struct("three", 12, {{"length", byte, 0, 0}, {"st", chars, 8, 0}, {"x", byte, 88, 0}});
  // This differs from schema just in the lower-case "capacity", which shows that the field names
  // are matched with their case.
  type* lower = t::make_struct("lower", 18, {{"capacity", integer, 0, 0}, {"length", integer, 32, 0},
                                             {"chars", chars, 64, 0}});
  type* other_names = t::make_struct("names", 11, {{"len", byte, 0, 0}, {"st", chars, 8, 0}});
  // Positions and sizes are expected in bytes, while the types above are laid out in bits: the
  // schema's length at bit 32 is byte 4 and its characters at bit 64 are byte 8. The result is 0
  // for a type that is not a string record.
  struct row {
    type* type;
    int result, length_pos, length_size, string_pos;
    const char* arrayname;
  };
  const row rows[] = {
      {short_string, 2, 0, 1, 1, "st"}, {schema, 3, 4, 4, 8, "chars"}, {three, 0, -1, -1, -1, nullptr},
      {lower, 0, -1, -1, -1, nullptr},   {other_names, 0, -1, -1, -1, nullptr}, {integer, 0, -1, -1, -1, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(TYPE_NAME(r.type));
    // The outputs start at -1 and null so that the rows with result 0 also check that a failed
    // match leaves them untouched.
    int length_pos = -1, length_size = -1, string_pos = -1, char_size = -1;
    const char* arrayname = nullptr;
    EXPECT_EQ(is_pascal_string_type(r.type, &length_pos, &length_size, &string_pos, &char_size, &arrayname),
              r.result);
    EXPECT_EQ(length_pos, r.length_pos);
    EXPECT_EQ(length_size, r.length_size);
    EXPECT_EQ(string_pos, r.string_pos);
    EXPECT_EQ(char_size, r.result != 0 ? 1 : -1);
    if (r.arrayname != nullptr)
      EXPECT_STREQ(arrayname, r.arrayname);
    else
      EXPECT_EQ(arrayname, nullptr);
  }
  // Every out-parameter may be left out.
  EXPECT_EQ(is_pascal_string_type(schema, nullptr, nullptr, nullptr, nullptr, nullptr), 3);
}

TEST(PascalStrings, OneCharacter) {
  Pascal p;
  // in_quotes goes in as the state before the character and is updated through the pointer. The
  // suffix makes the state afterwards part of the compared text, since callers rely on it to know
  // whether a closing quote is still due.
  auto one = [](int c, int in_quotes) {
    std::string text = t::printed([&](ui_file* s) { pascal_one_char(c, s, &in_quotes); });
    return text + (in_quotes ? "|open" : "|closed");
  };
  EXPECT_EQ(one('a', 0), "'a|open");
  EXPECT_EQ(one('a', 1), "a|open");
  // A quote is doubled inside a string, so the text is the opening quote followed by two more.
  EXPECT_EQ(one('\'', 0), "'''|open");
  EXPECT_EQ(one('\n', 0), "#10|closed");
  // A character written by number cannot stand inside quotes, so an open string is closed first.
  EXPECT_EQ(one('\n', 1), "'#10|closed");
  EXPECT_EQ(one(31, 0), "#31|closed");
  // 32 and 126 are the two ends of the ASCII range that is printed as itself; 31 above and 127
  // below fall just outside it.
  EXPECT_EQ(one(32, 0), "' |open");
  EXPECT_EQ(one(126, 0), "'~|open");
  // 127 to 159 always by number, 160 and above as themselves unless seven-bit.
  for (int c = 127; c <= 159; c++) EXPECT_EQ(one(c, 0), "#" + std::to_string(c) + "|closed");
  EXPECT_EQ(one(160, 0), "'\xa0|open");
  EXPECT_EQ(one(255, 0), "'\xff|open");
  // This is a global setting, so it is put back to 0 below before the remaining checks run.
  sevenbit_strings = 1;
  EXPECT_EQ(one(160, 0), "#160|closed");
  sevenbit_strings = 0;
  // Unlike pascal_one_char, pascal_printchar also closes the quote it opened. That makes a single
  // quote come out as four: opening, the doubled quote, closing.
  auto chars = [](int c) { return t::printed([&](ui_file* s) { pascal_printchar(c, s); }); };
  EXPECT_EQ(chars('a'), "'a'");
  EXPECT_EQ(chars('\''), "''''");
  EXPECT_EQ(chars('\n'), "#10");
  EXPECT_EQ(chars(0), "#0");
}

TEST(PascalStrings, PrintedStrings) {
  Pascal p;
  // The size is passed separately from the data, so strings with embedded NULs reach the printer
  // whole. A nonzero force asks for the trailing dots even when nothing was cut off.
  auto strings = [](const std::string& s, int force = 0) {
    return t::printed([&](ui_file* f) {
      pascal_printstr(f, reinterpret_cast<const unsigned char*>(s.data()), static_cast<unsigned>(s.size()), 1,
                      force);
    });
  };
  EXPECT_EQ(strings("ab\tc"), "'ab'#9'c'");
  EXPECT_EQ(strings("it's"), "'it''s'");
  EXPECT_EQ(strings(std::string(20, ' ')), "' ' <repeats 20 times>");
  EXPECT_EQ(strings(std::string(1, '\0')), "''");
  EXPECT_EQ(strings(""), "''");
  // One trailing NUL is taken as a terminator and dropped, unless force is set as in the next
  // check, where it appears as #0.
  EXPECT_EQ(strings(std::string("ab\0", 3)), "'ab'");
  EXPECT_EQ(strings(std::string("ab\0", 3), 1), "'ab'#0...");
  EXPECT_EQ(strings("\n\n"), "#10#10");
  // Exactly the threshold is printed out; one more is a repeat block.
  EXPECT_EQ(strings(std::string(10, 'x')), "'xxxxxxxxxx'");
  EXPECT_EQ(strings(std::string(11, 'x')), "'x' <repeats 11 times>");
  // A repeat block ends the quoted run before it, and the pieces are joined by commas. The two
  // characters on either side are too few to form blocks of their own.
  EXPECT_EQ(strings("ab" + std::string(12, 'x') + "cd"), "'ab', 'x' <repeats 12 times>, 'cd'");
  EXPECT_EQ(strings(std::string(12, '\n') + "a"), "#10 <repeats 12 times>, 'a'");
  // The walk stops at print_max elements.
  unsigned saved = print_max;
  // print_max is global, so the value saved above must be restored after the check or later tests
  // would print shortened strings.
  print_max = 3;
  EXPECT_EQ(strings("abcdef"), "'abc'...");
  print_max = saved;
}

}  // namespace

namespace {

// show controls how much of a type is spelled out. The tests below use 1 for the full body, 0 for
// the name of a named record, and -1 for a body shortened to dots.
std::string type_text(type* ty, const char* name = "", int show = 1) {
  return t::printed([&](ui_file* s) { pascal_print_type(ty, name, s, show, 0); });
}

// bytes must cover the full length of ty, since the printer reads the value straight from that
// buffer. A format of 0 gives the type's natural form; a letter such as 'd' or 'x' overrides it.
std::string value_text(type* ty, const void* bytes, int format = 0) {
  return t::printed([&](ui_file* s) {
    pascal_val_print(ty, static_cast<const unsigned char*>(bytes), 0, 0, s, format, 0, 0, Val_no_prettyprint);
  });
}

// Gives a 4-byte signed integer under a name of the test's choosing, so the expected text does not
// depend on the built-in type names.
type* named_int(const char* name) {
  type* t = init_type(TYPE_CODE_INT, 4, 0, name, nullptr);
  return t;
}

TEST(PascalTypes, DeclarationsOfEachKind) {
  Pascal p;
  type* integer = named_int("integer");
  type* chr = init_type(TYPE_CODE_CHAR, 1, TYPE_FLAG_UNSIGNED, "char", nullptr);
  EXPECT_EQ(type_text(integer, "v"), "v : integer");
  EXPECT_EQ(type_text(lookup_pointer_type(integer)), "^integer");
  EXPECT_EQ(type_text(lookup_pointer_type(t::builtins()->builtin_void)), "pointer");
  type* index = create_range_type(nullptr, integer, 0, 9);
  EXPECT_EQ(type_text(create_array_type(nullptr, integer, index)), "array [0..9] of integer");
  EXPECT_EQ(type_text(index), "0..9");
  EXPECT_EQ(type_text(create_set_type(nullptr, create_range_type(nullptr, integer, 1, 8))), "set of 1..8");
  type* f = lookup_function_type(integer);
  TYPE_NFIELDS(f) = 2;
  // The field array has to be allocated before the TYPE_FIELD_TYPE lines below write into it, and
  // the count must match its size.
  TYPE_FIELDS(f) = static_cast<field*>(type_owner_zalloc(nullptr, 2 * sizeof(field)));
  TYPE_FIELD_TYPE(f, 0) = integer;
  TYPE_FIELD_TYPE(f, 1) = chr;
  EXPECT_EQ(type_text(f, "f"), "function  f(integer, char) : integer");
  // A name that already contains an argument list is printed as given, so the char argument from
  // the type does not appear.
  EXPECT_EQ(type_text(f, "f(integer)"), "function  f(integer) : integer");
  EXPECT_EQ(type_text(lookup_function_type(t::builtins()->builtin_void), "p"), "procedure p");
  type* e = init_type(TYPE_CODE_ENUM, 4, 0, nullptr, nullptr);
  TYPE_NFIELDS(e) = 4;
  TYPE_FIELDS(e) = static_cast<field*>(type_owner_zalloc(nullptr, 4 * sizeof(field)));
  const char* names[] = {"a", "b", "c", "d"};
  const int values[] = {0, 1, 5, 6};
  for (int i = 0; i < 4; i++) {
    TYPE_FIELD_NAME(e, i) = const_cast<char*>(names[i]);
    // An enumerator keeps its value in the slot that holds a bit position for record fields.
    TYPE_FIELD_BITPOS(e, i) = values[i];
  }
  // A value is written out where it breaks the count from the previous one. After b = 1 the next
  // would be 2, so c shows ":= 5"; d is 6, just what follows, and shows nothing.
  EXPECT_EQ(type_text(e), " = (a, b, c := 5, d)");
  EXPECT_EQ(type_text(e, "", -1), " = (...)");
  type* record = t::make_struct("point", 8, {{"x", integer, 0, 0}, {"y", integer, 32, 3}});
  // The tag name is what puts "point = " in front of the body; the untagged record further down
  // starts directly with "record".
  TYPE_TAG_NAME(record) = const_cast<char*>("point");
  EXPECT_EQ(type_text(record), "point = record \n    x : integer;\n    y : integer : 3;\nend");
  EXPECT_EQ(type_text(record, "", 0), "point");
  type* empty = t::make_struct(nullptr, 0, {});
  EXPECT_EQ(type_text(empty), "record \n    <no data fields>\nend");
  // The flag marks the type as declared but not defined, so the same empty record now reads as
  // incomplete and not as having no fields.
  TYPE_FLAGS(empty) |= TYPE_FLAG_STUB;
  EXPECT_EQ(type_text(empty), "record \n    <incomplete type>\nend");
  type* decimal = init_type(TYPE_CODE_DECFLOAT, 8, 0, nullptr, nullptr);
  EXPECT_EQ(t::error_text([&] { type_text(decimal); }),
            "type not handled in pascal_type_print_varspec_prefix()");
}

TEST(PascalTypes, MethodArguments) {
  Pascal p;
  auto args = [](const char* physname, const char* name) {
    return t::printed([&](ui_file* s) { pascal_type_print_method_args(physname, name, s); });
  };
  // The argument list is decoded from the physical name: after the "__ct__" prefix come entries
  // made of a length and that many characters. Here 3 takes "int" and 4 takes "char".
  EXPECT_EQ(args("__ct__3int4char", "Init"), "Init (int, char)");
  // With nothing left after the prefix there is no argument list, and the parentheses are left out
  // as well.
  EXPECT_EQ(args("__dt__", "Done"), "Done");
  EXPECT_EQ(args("", "Run"), "Run");
  EXPECT_EQ(args("7integer", "Get"), "Get (integer)");
  // Entries without a count, or with one longer than what is left, end the list.
  EXPECT_EQ(args("3in", "Bad"), "Bad ()");
  // The separator is written as soon as text follows "int", before it turns out that "x" has no
  // count. That is why the list ends in a comma and a space.
  EXPECT_EQ(args("3intx", "Odd"), "Odd (int, )");
  EXPECT_EQ(args("99x", "Long"), "Long ()");
}

TEST(PascalValues, ScalarsSetsAndStringRecords) {
  Pascal p;
  type* boolean = init_type(TYPE_CODE_BOOL, 1, TYPE_FLAG_UNSIGNED, "boolean", nullptr);
  unsigned char b = 0;
  EXPECT_EQ(value_text(boolean, &b), "false");
  b = 1;
  EXPECT_EQ(value_text(boolean, &b), "true");
  b = 2;
  // A byte other than 0 or 1 still counts as true, but its number is added so that the odd value
  // is not hidden.
  EXPECT_EQ(value_text(boolean, &b), "true (2)");
  EXPECT_EQ(value_text(boolean, &b, 'd'), "2");
  type* chr = init_type(TYPE_CODE_CHAR, 1, TYPE_FLAG_UNSIGNED, "char", nullptr);
  unsigned char a = 65;
  EXPECT_EQ(value_text(chr, &a), "65 'A'");
  EXPECT_EQ(value_text(chr, &a, 'x'), "0x41");
  type* integer = named_int("integer");
  type* set = create_set_type(nullptr, create_range_type(nullptr, integer, 0, 31));
  // Bit n stands for member n. Neighbouring members are joined into a range, so 1, 2 and 3 print
  // as 1..3 and 7 stands alone.
  uint32_t bits = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 7);
  EXPECT_EQ(value_text(set, &bits), "[1..3, 7]");
  bits = 0;
  EXPECT_EQ(value_text(set, &bits), "[]");
  // The first and last members of the base range catch an off-by-one at either end of the walk.
  bits = (1u << 0) | (1u << 31);
  EXPECT_EQ(value_text(set, &bits), "[0, 31]");
  type* chars = create_array_type(nullptr, chr, create_range_type(nullptr, integer, 0, 9));
  type* short_string = t::make_struct("shortstring", 11,
                                      {{"length", t::builtins()->builtin_unsigned_char, 0, 0}, {"st", chars, 8, 0}});
  // The remaining bytes are zero. The length byte of 3 keeps 'x' and 'y' out of the first result.
  unsigned char bytes[11] = {3, 'a', 'b', 'c', 'x', 'y'};
  EXPECT_EQ(value_text(short_string, bytes), "'abc'");
  // A length beyond the record's own characters stops at them.
  bytes[0] = 200;
  // The length of 200 is cut to the ten characters of the array: five letters and five NULs. The
  // last NUL is dropped as a terminator, which leaves four #0.
  EXPECT_EQ(value_text(short_string, bytes), "'abcxy'#0#0#0#0");
  // Characters after the first NUL are shown unless "print null-stop" is on.
  char text[10] = {'a', 'b', '\t', 'c'};
  EXPECT_EQ(value_text(chars, text), "'ab'#9'c'#0#0#0#0#0");
  stop_print_at_null = 1;
  EXPECT_EQ(value_text(chars, text), "'ab'#9'c'");
  stop_print_at_null = 0;
  type* e = init_type(TYPE_CODE_ENUM, 4, 0, nullptr, nullptr);
  TYPE_NFIELDS(e) = 1;
  TYPE_FIELDS(e) = static_cast<field*>(type_owner_zalloc(nullptr, sizeof(field)));
  TYPE_FIELD_NAME(e, 0) = const_cast<char*>("red");
  TYPE_FIELD_BITPOS(e, 0) = 4;
  int32_t ev = 4;
  EXPECT_EQ(value_text(e, &ev), "red");
  // No enumerator has the value 9, so the number itself is printed.
  ev = 9;
  EXPECT_EQ(value_text(e, &ev), "9");
}

TEST(PascalValues, RecordsAndStaticMembers) {
  Pascal p;
  type* integer = named_int("integer");
  type* record = t::make_struct("point", 8, {{"x", integer, 0, 0}, {"y", integer, 32, 0}});
  int32_t xy[2] = {3, -4};
  EXPECT_EQ(value_text(record, xy), "{x = 3, y = -4}");
  type* single = t::make_struct("base", 4, {{"", record, 0, 0}});
  (void)single;
  // Checks that static members are shown by default. The class value test below turns this global
  // off and must set it back to 1.
  EXPECT_EQ(pascal_static_field_print, 1);
}

}  // namespace

namespace {

// An Object Pascal class: a public base, a public and two private fields, a static field
// and three methods.
struct ClassFixture {
  // Members are initialized in the order they are declared, so integer must stay before base, and
  // base before cls.
  type* integer = named_int("integer");
  type* base = t::make_struct("TBase", 4, {{"id", integer, 0, 0}});
  type* cls = t::make_struct("TShape", 16, {{"TBase", base, 0, 0}, {"w", integer, 32, 0}, {"h", integer, 64, 0},
                                            {"count", integer, 96, 0}, {"total", integer, 0, 0}});
  // One bit per field, lowest first: 0x0C is binary 1100, which marks h and count. Field 0 is the
  // base class and counts in the numbering.
  unsigned char private_bits[1] = {0x0C};  // fields 2 and 3
  unsigned char protected_bits[1] = {0x00};
  // The class type points into these arrays and the bit masks above, so it may be used just as
  // long as the fixture is alive.
  member_function methods[3] = {};
  fn_fieldlist lists[2] = {};

  ClassFixture() {
    TYPE_TAG_NAME(base) = const_cast<char*>("TBase");
    TYPE_TAG_NAME(cls) = const_cast<char*>("TShape");
    // This has to come before the TYPE_CPLUS_SPECIFIC writes below, which store into the structure
    // it sets up.
    allocate_cplus_struct_type(cls);
    TYPE_N_BASECLASSES(cls) = 1;
    TYPE_CPLUS_SPECIFIC(cls)->private_field_bits = private_bits;
    TYPE_CPLUS_SPECIFIC(cls)->protected_field_bits = protected_bits;
    TYPE_FIELD(cls, 4).static_kind = 1;
    TYPE_FIELD_STATIC_PHYSNAME(cls, 4) = const_cast<char*>("TShape_total");
    type* procedure = lookup_function_type(t::builtins()->builtin_void);
    type* function = lookup_function_type(integer);
    methods[0].physname = const_cast<char*>("__ct__3int");
    methods[0].type = procedure;
    methods[1].physname = const_cast<char*>("");
    methods[1].type = function;
    // A nonzero voffset makes the method print as virtual; the methods left at 0 print without it.
    methods[1].voffset = 3;
    methods[2].physname = const_cast<char*>("");
    methods[2].type = procedure;
    methods[2].is_private = 1;
    lists[0] = {const_cast<char*>("Init"), 1, &methods[0]};
    // The two methods named Area are overloads under one list entry, so they must lie next to each
    // other in methods, starting at index 1.
    lists[1] = {const_cast<char*>("Area"), 2, &methods[1]};
    TYPE_FN_FIELDLISTS(cls) = lists;
    TYPE_NFN_FIELDS(cls) = 2;
  }
};

TEST(PascalTypes, ClassWithSections) {
  Pascal p;
  ClassFixture f;
  // A section label is printed when the visibility changes, not per member: "private" covers both
  // h and count, and "public" returns for total. Init follows without a new label because the
  // section is still public. It prints as a constructor because of the "__ct__" in its physical
  // name, while the return type decides between "function" and "procedure" for the others.
  EXPECT_EQ(type_text(f.cls),
            "TShape = class : public TBase \n"
            "  public\n"
            "    w : integer;\n"
            "  private\n"
            "    h : integer;\n"
            "    count : integer;\n"
            "  public\n"
            "    static total : integer;\n"
            "\n"
            "    constructor Init (int);\n"
            "    function  Area : integer; virtual;\n"
            "  private\n"
            "    procedure Area;\n"
            "end");
}

TEST(PascalValues, ClassFieldsAndTheStaticMembersSetting) {
  Pascal p;
  ClassFixture f;
  // One int for each stored field: id in the base part, then w, h and count. The static total has
  // no place in the object, so its value cannot come from these bytes.
  int32_t bytes[4] = {1, 2, 3, 4};
  EXPECT_EQ(value_text(f.cls, bytes), "{<TBase> = {id = 1}, w = 2, h = 3, count = 4, static total = <optimized out>}");
  pascal_static_field_print = 0;
  EXPECT_EQ(value_text(f.cls, bytes), "{<TBase> = {id = 1}, w = 2, h = 3, count = 4}");
  pascal_static_field_print = 1;
}

}  // namespace
