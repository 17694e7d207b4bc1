// Scheme: numbers as the reader converts them, SCM words as integers, the reader's
// elements and errors for each kind of datum, and immediate words printed by the
// debugger's own decoder (words that need no memory of a program).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "dorv/expr/expression.h"
#include "dorv/lang/language.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/valprint.h"
#include "dorv/scheme/scm_lang.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/tests/value_env.h"
#include "zel/zel.h"

namespace t = ixo::dorv::test;

namespace {

// Sets up little-endian order and the Scheme language for one test's scope. The destructor selects
// C whatever the language was before, and the byte order is restored after that, when the member
// is destroyed.
class Scheme {
 public:
  Scheme() : order_(ZEL_ENDIAN_LITTLE) { set_language(language_scm); }
  ~Scheme() { set_language(language_c); }

 private:
  t::ByteOrder order_;
};

// Expected words are n * 4 + 2, so 42 becomes 170. SCM_BOOL_F stands for text that is not a
// number, which cannot be confused with a result since fixnum words end in bits 10.
TEST(SchemeNumbers, IstringToNumber) {
  // A radix prefix and #e may be combined in either order, but two of the same sort fail. "#x1F"
  // is 31, giving 126, and "#o17" is 15, giving 62.
  const std::pair<const char*, LONGEST> table[] = {
      {"42", 170},         {"-5", -18},          {"+7", 30},         {"#x1F", 126},      {"#X1f", 126},
      {"#b101", 22},       {"#o17", 62},         {"#d10", 42},       {"#e5", 22},        {"#x#e10", 66},
      {"#e#x10", 66},      {"0", 2},             {"-0", 2},          {"#b102", SCM_BOOL_F}, {"#i1", SCM_BOOL_F},
      {"#x#x1", SCM_BOOL_F}, {"#e#i1", SCM_BOOL_F}, {"#q1", SCM_BOOL_F}, {"+", SCM_BOOL_F}, {"-", SCM_BOOL_F},
      {"", SCM_BOOL_F},    {"1.5", SCM_BOOL_F},  {"12a", SCM_BOOL_F}, {"#x", SCM_BOOL_F}, {"#x-1", -2},
  };
  for (const auto& [text, word] : table) {
    SCOPED_TRACE(text);
    EXPECT_EQ(scm_istring2number(text, static_cast<int>(strlen(text)), 10), word);
  }
  // The value wraps in 64 bits without a check.
  EXPECT_EQ(scm_istr2int("18446744073709551617", 20, 10), 6);
  // A sign without digits is no number. This function takes its radix from the argument, so "ff"
  // needs no prefix.
  EXPECT_EQ(scm_istr2int("-", 1, 10), SCM_BOOL_F);
  EXPECT_EQ(scm_istr2int("ff", 2, 16), scm_make_fixnum(255));
}

TEST(SchemeValues, Unpack) {
  Scheme s;
  // The word is narrowed to four bytes because scm_unpack reads as many as the type is long; the
  // length check near the end of the test holds the two together.
  auto unpack = [](LONGEST word, int context = TYPE_CODE_INT) {
    int32_t w = static_cast<int32_t>(word);
    return scm_unpack(builtin_type_scm, reinterpret_cast<const unsigned char*>(&w), context);
  };
  EXPECT_EQ(unpack(42), 10);
  EXPECT_EQ(unpack(-2), -1);
  // The low byte F4 marks a character, whose code 0x41 is in the next byte.
  EXPECT_EQ(unpack(0x41F4), 'A');
  EXPECT_EQ(unpack(SCM_BOOL_F), 0);
  EXPECT_EQ(unpack(SCM_BOOL_T), 1);
  // Words with tags 0, 1 and 3 come back whole, tag bits included.
  EXPECT_EQ(unpack(0x1000), 0x1000);
  EXPECT_EQ(unpack(0x1001), 0x1001);
  EXPECT_EQ(unpack(0x1003), 0x1003);
  EXPECT_EQ(unpack(SCM_BOOL_F, TYPE_CODE_BOOL), 0);
  // In a boolean context the word is not decoded: anything but 0x2174 is true, even the fixnum 0,
  // whose word is 2. The same 0x2974 used as an integer raises the error checked next.
  EXPECT_EQ(unpack(0x2974, TYPE_CODE_BOOL), 1);
  EXPECT_EQ(unpack(2, TYPE_CODE_BOOL), 1);
  EXPECT_EQ(t::error_text([&] { unpack(0x2974); }), "Value can't be converted to integer.");
  // Other types are plain integers.
  int32_t plain = 0x2974;
  EXPECT_EQ(scm_unpack(t::builtins()->builtin_int, reinterpret_cast<const unsigned char*>(&plain), TYPE_CODE_INT),
            0x2974);
  EXPECT_TRUE(is_scmvalue_type(builtin_type_scm));
  EXPECT_EQ(TYPE_LENGTH(builtin_type_scm), 4);
  EXPECT_FALSE(is_scmvalue_type(t::builtins()->builtin_long));
}

// The elements of a text: "K" and the word for each constant, "N" and the name for each
// lookup, "?" for anything else.
std::string read_elements(const char* text) {
  // Walks the parsed expression element by element, so that the tables can state a whole
  // expression as one short string.
  std::string copy = text;
  expression* exp = parse_expression(copy.c_str());
  std::string out;
  for (int pc = 0; pc < exp->nelts;) {
    exp_opcode op = exp->elts[pc].opcode;
    if (op == OP_LONG && is_scmvalue_type(exp->elts[pc + 1].type)) {
      out += "K" + std::to_string(exp->elts[pc + 2].longconst) + " ";
      // A constant takes four elements. A name takes four plus the room for its characters and a
      // NUL, the same step evaluate_exp makes.
      pc += 4;
    } else if (op == OP_NAME) {
      int len = static_cast<int>(exp->elts[pc + 1].longconst);
      out += "N[" + std::string(&exp->elts[pc + 2].string[0], len) + "] ";
      pc += 4 + BYTES_TO_EXP_ELEM(len + 1);
    } else {
      out += "? ";
      // The size of another operation is not known here, so the walk cannot continue past it.
      break;
    }
  }
  xfree(exp);
  return out;
}

TEST(SchemeReader, Data) {
  Scheme s;
  // The numbers are whole SCM words: 9076 is 0x2374, true, and 8564 is 0x2174, false. Text that
  // fails as a number, such as "#b102" or "+", is expected as a name, and brackets, commas and
  // comments leave no elements of their own.
  const std::pair<const char*, const char*> table[] = {
      {"42", "K170 "},
      {"-5", "K-18 "},
      {"#x1F", "K126 "},
      {"#t", "K9076 "},
      {"#T", "K9076 "},
      {"#f", "K8564 "},
      {"foo", "N[foo] "},
      {"#b102", "N[#b102] "},
      {"#i1", "N[#i1] "},
      {"+", "N[+] "},
      {"-x", "N[-x] "},
      {"  42", "K170 "},
      {"(7)", "K30 "},
      {"[ (7) ]", "K30 "},
      {"#((7))", "K30 "},
      {"#[\"s\" 7]", "K30 "},
      {",@7", "K30 "},
      {",7", "K30 "},
      {"#|a #| b |# c|#7", "K30 "},
      {"#|a|# 7", "N[ 7] "},
      {"(; comment\n b)", "N[b] "},
      // A list keeps its last datum's elements: one tree, with that datum's value.
      {"(1 2 [ab])", "N[ab] "},
      {"(1 (2 3) #t)", "K9076 "},
      {"((1 2) x)", "N[x] "},
      {"#q5", "K22 "},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.first);
    std::string elements;
    EXPECT_EQ(t::error_text([&] { elements = read_elements(row.first); }), "(no error)");
    EXPECT_EQ(elements, row.second);
  }
  // Data read over write nothing: there is no value to evaluate.
  for (const char* text : {"\"a\\\"b\"", "#\\a", "#*101", "#{a b}#", ":key", "#"}) {
    SCOPED_TRACE(text);
    // The message must quote the input completely, which also shows that the reader kept the start
    // of the text.
    EXPECT_EQ(t::error_text([&] { read_elements(text); }), std::string("scm form `") + text + "' yields no value");
  }
}

TEST(SchemeReader, Errors) {
  Scheme s;
  // Gives the message of a failed parse; a text that parses has its expression freed and yields
  // "(no error)".
  auto error_of = [](const char* text) {
    std::string copy = text;
    return t::error_text([&] { xfree(parse_expression(copy.c_str())); });
  };
  // Comments nest, so "#| a #| b |#" still has one open at the end. In "(1 #|" the open comment is
  // reported rather than the missing parenthesis.
  const std::pair<const char*, const char*> table[] = {
      {")", "unexpected #\\)"},
      {"]", "unexpected #\\]"},
      {"(a b", "missing close paren"},
      {"(a ; no end", "missing close paren"},
      {"\"abc", "non-terminated string literal"},
      {"\"abc\\", "non-terminated string literal"},
      {"#| a #| b |#", "unbalanced comment"},
      {"(1 #|", "unbalanced comment"},
      // A quoted form is evaluated by the program while reading.
      {"(1 'x)", "evaluation of this expression requires the target program to be active"},
  };
  for (const auto& [in, out] : table) {
    SCOPED_TRACE(in);
    EXPECT_EQ(error_of(in), out);
  }
  // Deep nesting ends in an error, not a crash.
  std::string deep(200000, '(');
  // Just the presence of an error is checked, not its wording, so the test does not depend on
  // which check stops the reader.
  EXPECT_NE(error_of(deep.c_str()), "(no error)");
}

TEST(SchemePrinter, ImmediateWords) {
  Scheme s;
  // Calls the decoder directly at depth 0, which avoids the call into a program that scm_val_print
  // makes first.
  auto shown = [](LONGEST word, int format = 0) {
    return t::printed([&](ui_file* f) { scm_scmval_print(word, f, format, 1, 0, 0); });
  };
  // The named words cover both ends of the name table: 0x0174 gives index 0 and 0x2B74 index 21,
  // while 0x2D74 is one past it. It is also a multiple of 4, so its expected text relies on the
  // memory there being unreadable.
  const std::pair<LONGEST, const char*> table[] = {
      {SCM_BOOL_F, "#f"},
      {SCM_BOOL_T, "#t"},
      {0x2974, "()"},
      {0x2574, "#<undefined>"},
      {0x0174, "and"},
      {0x2B74, "#<unspecified>"},
      {42, "10"},
      {-2, "-1"},
      {scm_make_fixnum(-5), "-5"},
      {0x41F4, "#\\A"},
      {(3 << 20) | (2 << 8) | 0xFC, "#@2+3"},
      {(3 << 20) | (1 << 19) | (2 << 8) | 0xFC, "#@2-3"},
      {0x2D74, "#<unknown-immediate 0x2d74>"},
      {0x1003, "#<unknown-immediate 0x1003>"},
  };
  for (const auto& [word, out] : table) {
    SCOPED_TRACE(word);
    EXPECT_EQ(shown(word), out);
  }
  // The format applies to the decoded number 31, not to its word 126.
  EXPECT_EQ(shown(scm_make_fixnum(31), 'x'), "0x1f");
  auto chars = [](int c) { return t::printed([&](ui_file* f) { scm_printchar(c, f); }); };
  EXPECT_EQ(chars('A'), "#\\A");
  auto strings = [](const char* s, unsigned n) {
    return t::printed([&](ui_file* f) { scm_printstr(f, reinterpret_cast<const unsigned char*>(s), n, 1, 0); });
  };
  // The length and a NUL both end the text, whichever comes first.
  EXPECT_EQ(strings("abc", 3), "\"abc\"");
  EXPECT_EQ(strings("abcdef", 2), "\"ab\"");
  EXPECT_EQ(strings("ab\0cd", 5), "\"ab\"");
}

}  // namespace
