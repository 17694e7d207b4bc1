// Objective-C without a program: the lexer's numbers, characters, strings and selectors
// read through whole expressions, the parse errors, the printers, and the method and
// selector specifications parsed in place.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dorv/errors/exceptions.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/lang/language.h"
#include "dorv/objc/objc_lang.h"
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

// Each test that parses or prints in Objective-C holds one of these as a local, so that
// language_objc applies to its whole body.
struct Objc : t::InLanguage {
  Objc() : InLanguage(language_objc) {}
};

// The opcode and, for operators that carry one, the text of the first element group.
std::string first_group(const char* text) {
  // Filled inside the lambda, so it stays empty when parsing raises an error; the message is
  // returned then.
  std::string out;
  std::string message = t::error_text([&] {
    expression* exp = parse_expression(text);
    exp_opcode op = exp->elts[0].opcode;
    // Only the three opcodes the table below needs are spelled out; another one shows up as its
    // number in a failed comparison.
    out = op == OP_OBJC_SELECTOR   ? "OP_OBJC_SELECTOR"
          : op == OP_OBJC_NSSTRING ? "OP_OBJC_NSSTRING"
          : op == OP_ARRAY         ? "OP_ARRAY"
                                   : std::to_string(op);
    // For these two, elts[1] holds the byte count and the text starts at elts[2]. The string is
    // built from that count, so @selector(foo:bar:) takes exactly 8 bytes.
    if (op == OP_OBJC_SELECTOR || op == OP_OBJC_NSSTRING)
      out += " " + std::string(&exp->elts[2].string[0], exp->elts[1].longconst);
    // An array's number is read from elts[2], not from elts[1] as the count above; "abc" gives 3.
    if (op == OP_ARRAY) out += " " + std::to_string(exp->elts[2].longconst);
    xfree(exp);
  });
  // error_text gives "(no error)" when the lambda ran to its end. Otherwise the parse error takes
  // the place of the result, so a row that fails to parse shows why.
  return message == "(no error)" ? out : message;
}

TEST(ObjcLexer, NumbersCharactersAndNames) {
  Objc objc;
  // The types follow from the size of the value: 4294967295 is 2^32 - 1 and still fits unsigned
  // int, one more needs long long. 0t marks decimal, a leading 0 octal (017 is 8 + 7 = 15), and
  // 70000 cast to 16 bits leaves 70000 - 65536 = 4464.
  const std::pair<const char*, const char*> table[] = {
      {"0x1f", "31 int"},
      {"4294967295", "4294967295 unsigned int"},
      {"4294967296", "4294967296 long long"},
      {"0t19", "19 int"},
      {"017", "15 int"},
      {"1.5", "1.5 double"},
      {"2e3", "2000 double"},
      {"'a'", "97 'a' char"},
      {"'\\n'", "10 '\\n' char"},
      {"sizeof(short)", "2 int"},
      {"(unsigned short int) 70000", "4464 unsigned short"},
      {"3 > 2 ? 7 : 8", "7 int"},
  };
  for (const auto& [in, out] : table) {
    SCOPED_TRACE(in);
    EXPECT_EQ(t::value_and_type(in), out);
  }
  // These are checked as parsed elements, not as values, because evaluating a string object needs
  // a running program.
  const std::pair<const char*, const char*> groups[] = {
      {"@selector(foo:bar:)", "OP_OBJC_SELECTOR foo:bar:"},
      {"@\"abc\"", "OP_OBJC_NSSTRING abc"},
      {"\"abc\"", "OP_ARRAY 3"},
      // The first character after the parenthesis is always taken.
      {"@selector())", "OP_OBJC_SELECTOR )"},
  };
  for (const auto& [in, out] : groups) {
    SCOPED_TRACE(in);
    EXPECT_EQ(first_group(in), out);
  }
}

TEST(ObjcLexer, Errors) {
  Objc objc;
  // Number suffixes are refused, unlike in C. @selector() lacks its ')' because the first
  // character after '(' is taken as part of the name. [nosuch foo] fails on the receiver before
  // its selector is looked up, and in [1 foo: 2, 3] the argument after the comma adds nothing to
  // the selector name.
  const std::pair<const char*, const char*> table[] = {
      {"08", "Invalid number \"08\"."},
      {"10l", "Invalid number \"10l\"."},
      {"10u", "Invalid number \"10u\"."},
      {"1.5f", "Invalid number \"1.5f\"."},
      {"1.2.3", "Invalid number \"1.2.3\"."},
      {"0x1g", "Invalid number \"0x1g\"."},
      {"99999999999999999999", "Numeric constant too large."},
      {"@selector(foo", "Missing ')' in @selector(...)"},
      {"@selector(", "Missing ')' in @selector(...)"},
      {"@selector()", "Missing ')' in @selector(...)"},
      {"@selector", "Missing '(' in @selector(...)"},
      {"''", "Empty character constant."},
      {"'", "Unmatched single quote."},
      {"'ab", "Unmatched single quote."},
      {"\"abc", "Unterminated string in expression."},
      {"1 # 2", "Invalid character '#' in expression."},
      {"1 +", "A syntax error near end of expression."},
      {"1 + ] 2", "A syntax error in expression, near ` 2'."},
      {"nosuch", "No symbol table is loaded.  Use the \"file\" command."},
      {"[nosuch foo]", "No symbol table is loaded.  Use the \"file\" command."},
      // Without a program there is no selector to send.
      {"[1 foo]", "Can't find selector \"foo\""},
      {"[1 foo: 2 bar: 3]", "Can't find selector \"foo:bar:\""},
      {"[1 foo: 2, 3]", "Can't find selector \"foo:\""},
  };
  for (const auto& [in, out] : table) {
    SCOPED_TRACE(in);
    EXPECT_EQ(t::parse_error_of(in), out);
  }
  // A string object needs the program's run time.
  EXPECT_EQ(t::value_and_type("@\"abc\""), "evaluation of this expression requires the target program to be active");
  // An abandoned message leaves nothing behind for the next parse.
  EXPECT_EQ(t::parse_error_of("[[1 inner] outer]"), "Can't find selector \"inner\"");
  EXPECT_EQ(t::value_and_type("1 + 1"), "2 int");
}

TEST(ObjcPrinters, CharactersAndStrings) {
  Objc objc;
  auto printed_char = [](int c) { return t::printed([&](ui_file* s) { objc_printchar(c, s); }); };
  EXPECT_EQ(printed_char(27), "'\\e'");
  // 150 is 226 in octal (128 + 16 + 6) and lies among the control codes 128 to 159, so it is
  // escaped; 200 on the next line is above them and goes out as a raw byte.
  EXPECT_EQ(printed_char(150), "'\\226'");
  EXPECT_EQ(printed_char(200), "'\xc8'");
  EXPECT_EQ(printed_char('\''), "'\\''");
  // With this set, bytes above 127 are escaped too: 200 becomes \310, as 3 * 64 + 8.
  sevenbit_strings = 1;
  EXPECT_EQ(printed_char(200), "'\\310'");
  // The setting is global, so it goes back to 0 before the string cases and later tests.
  sevenbit_strings = 0;
  // The size is passed separately, so NULs inside bytes reach objc_printstr.
  auto printed_string = [](const std::string& bytes, int force) {
    return t::printed([&](ui_file* s) {
      objc_printstr(s, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 1, force);
    });
  };
  unsigned saved = repeat_count_threshold;
  // Lowered so that runs of 25 and 12 both count as repeats. A run in the middle splits the output
  // into parts joined by commas. The old value is put back below because the threshold is global.
  repeat_count_threshold = 10;
  EXPECT_EQ(printed_string(std::string(25, 'a'), 0), "'a' <repeats 25 times>");
  EXPECT_EQ(printed_string("xy" + std::string(12, 'b') + "z", 0), "\"xy\", 'b' <repeats 12 times>, \"z\"");
  repeat_count_threshold = saved;
  // The length argument is needed: without it std::string would stop at the NUL and the dropping
  // of the terminator would not be tested.
  EXPECT_EQ(printed_string(std::string("ab\0", 3), 0), "\"ab\"");
  EXPECT_EQ(printed_string(std::string("\0", 1), 0), "\"\"");
  // Forced dots come after the closing quote, and the quote inside the text is escaped.
  EXPECT_EQ(printed_string("a\"", 1), "\"a\\\"\"...");
}

// What parse_selector and parse_method take, what they leave, and where they stop.
TEST(ObjcSpecs, SelectorsAndMethods) {
  // Without quotes the blanks are squeezed out and the rest of the text joins the selector, so
  // "bar:baz: if x" gives bar:baz:ifx with nothing left. With quotes the selector ends at the
  // closing one, and the blanks before the remainder are skipped. A file and line such as
  // main.c:10 must be refused.
  const struct {
    const char* text;
    const char* selector;  // null: no selector specification
    const char* rest;
  } selectors[] = {
      {"foo: bar:", "foo:bar:", ""},
      {"  bar:baz: if x", "bar:baz:ifx", ""},
      {"'foo:bar:' 7", "foo:bar:", "7"},
      {"'foo: bar:'  7", "foo:bar:", "7"},
      {"foo;", nullptr, nullptr},
      {"main.c:10", nullptr, nullptr},
  };
  for (const auto& c : selectors) {
    SCOPED_TRACE(c.text);
    // A writable copy, since the parser edits the text in place. It has to outlive the checks, as
    // the results may point into it.
    std::string text = c.text;
    char* selector = nullptr;
    char* rest = parse_selector(text.data(), &selector);
    if (c.selector == nullptr) {
      EXPECT_EQ(rest, nullptr);
      continue;
    }
    ASSERT_NE(rest, nullptr);
    EXPECT_STREQ(selector, c.selector);
    EXPECT_STREQ(rest, c.rest);
  }
  // A null rest marks text that must be refused, and the other columns of such a row are not
  // checked. A blank is accepted before the category's parenthesis but not before its closing one,
  // and an opening quote needs its partner.
  const struct {
    const char* text;
    char type;
    const char* theclass;
    const char* category;
    const char* selector;
    const char* rest;
  } methods[] = {
      {"-[Foo bar:baz:]", '-', "Foo", nullptr, "bar:baz:", ""},
      {"+[Foo (Cat) bar] 3", '+', "Foo", "Cat", "bar", "3"},
      {"[Foo bar]", '\0', "Foo", nullptr, "bar", ""},
      {"'-[Foo(Cat) qux: y:]' if 1", '-', "Foo", "Cat", "qux:y:", "if 1"},
      {"-[Foo bar: baz:]", '-', "Foo", nullptr, "bar:baz:", ""},
      {"+[Foo(Cat ) bar]", 0, nullptr, nullptr, nullptr, nullptr},
      {"+[Foo(Cat", 0, nullptr, nullptr, nullptr, nullptr},
      {"-[Foo bar", 0, nullptr, nullptr, nullptr, nullptr},
      {"-[Foo]", 0, nullptr, nullptr, nullptr, nullptr},
      {"'-[Foo bar]", 0, nullptr, nullptr, nullptr, nullptr},
      {"bar:", 0, nullptr, nullptr, nullptr, nullptr},
  };
  for (const auto& c : methods) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    // Starts as a value no row expects, so [Foo bar] passes only if parse_method itself writes 0
    // for the missing sign.
    char type = 'x';
    char *theclass = nullptr, *category = nullptr, *selector = nullptr;
    char* rest = parse_method(text.data(), &type, &theclass, &category, &selector);
    if (c.rest == nullptr) {
      EXPECT_EQ(rest, nullptr);
      continue;
    }
    // Leaves the test at once, because the results below mean nothing after a refused parse.
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(type, c.type);
    EXPECT_STREQ(theclass, c.theclass);
    // A method without a category must give a null pointer, not an empty string.
    if (c.category == nullptr)
      EXPECT_EQ(category, nullptr);
    else
      EXPECT_STREQ(category, c.category);
    EXPECT_STREQ(selector, c.selector);
    EXPECT_STREQ(rest, c.rest);
  }
}

}  // namespace
