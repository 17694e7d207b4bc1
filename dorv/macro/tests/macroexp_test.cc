// The scanner and expander over a table of definitions: results as text, errors as the
// user sees them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dorv/errors/exceptions.h"
#include "dorv/macro/macroexp.h"
#include "dorv/macro/macroscope.h"
#include "dorv/macro/macrotab.h"
#include "dorv/tests/test_env.h"

namespace {

struct Definitions {
  macro_table* t = new_macro_table(nullptr, nullptr);
  macro_scope scope{macro_set_main(t, "main.c"), 100};

  Definitions() {
    ixo::dorv::test::reset_output();
    object("A", "B");
    object("B", "A");
    function("MAX", {"a", "b"}, "((a)>(b)?(a):(b))");
    function("F", {}, "1");
    function("ONE", {"x"}, "[x]");
    function("G", {"x", "y"}, "y x");
    function("ID", {"x"}, "x");
    function("MINUS", {"x"}, "x-");
    function("REC", {"x"}, "REC(x+1)");
    function("NOTHING", {"x"}, "");
    object("NEG", "-");
    object("PLUS", "+");
    // Makes an exponent letter a macro name: a lone e becomes E, while 1e+5 has to stay whole as
    // one number.
    object("e", "E");
    object("ONEV", "1");
    object("CALLMAX", "MAX");
    object("EMPTY", "");
    // Placed before a star, this replacement would open a comment if the expander did not put a
    // space between them.
    object("SLASH", "/");
    // This and the next three can be entered in the table like any other macro; the errors come
    // only when an expansion meets them.
    function("STR", {"x"}, "#x");
    function("CAT", {"x", "y"}, "x ## y");
    function("VA", {"x", "..."}, "x");
    function("VAB", {"x"}, "__VA_ARGS__");
  }
  ~Definitions() { free_macro_table(t); }
  void object(const char* name, const char* body) { macro_define_object(scope.file, 1, name, body); }
  void function(const char* name, std::initializer_list<const char*> params, const char* body) {
    std::vector<const char*> p(params);
    // The table makes its own copies of the names and their array, so the local vector may go at
    // return.
    macro_define_function(scope.file, 1, name, static_cast<int>(p.size()), p.data(), body);
  }

  // The expansion, or "error: MESSAGE".
  std::string expand(const char* text) {
    std::string out;
    // An error leaves the lambda before out is assigned, and the message then becomes the result.
    dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] {
      char* r = macro_expand(text, standard_macro_lookup, &scope);
      out = r;
      free(r);
    });
    if (e.reason != 0) out = std::string("error: ") + e.message;
    return out;
  }
};

TEST(MacroExpand, ExpandsAsTheTableSays) {
  Definitions d;
  struct Case {
    const char* text;
    const char* expansion;
  } cases[] = {
      // The guard ends recursion: A -> B -> A stops at the name already being expanded.
      {"A", "A"},
      {"REC(1)", "REC(1+1)"},
      {"x + y", "x + y"},
      {"MAX (x, y+1)", "((x)>(y+1)?(x):(y+1))"},
      {"MAX((a,b),(c))", "(((a,b))>((c))?((a,b)):((c)))"},
      {"G((a,b),c)", "c (a,b)"},
      {"G(,)", " "},
      {"MAX", "MAX"},
      {"MAX + 1", "MAX + 1"},
      {"F()", "1"},
      {"F ( )", "1"},
      {"ONE()", "[]"},
      // Arguments are expanded first, then the result is rescanned.
      {"ID(ONEV)", "1"},
      {"MAX(ONEV,ID(2))", "((1)>(2)?(1):(2))"},
      // A name at the end of a replacement takes no arguments from what follows.
      {"CALLMAX(1,2)", "MAX(1,2)"},
      // Tokens that would fuse are kept apart by one space; others are left alone.
      {"-NEG x", "- - x"},
      {"a PLUS= b", "a + = b"},
      {"MINUS(-)", "- -"},
      {"MINUS(a)", "a-"},
      {"ID(a)b", "a b"},
      {"SLASH*x", "/ *x"},
      {"a+++b", "a+++b"},
      {"xEMPTY y", "xEMPTY y"},
      {"x EMPTY y", "x  y"},
      {"a NOTHING(1)b", "a b"},
      // pp-numbers, members, constants and comments are not macro names.
      {"1e+5", "1e+5"},
      {"0x1p-3 .5e+1", "0x1p-3 .5e+1"},
      {"s.e", "s.E"},
      {"e+1", "E+1"},
      {"\"ONEV\" 'A' L'B' L\"e\"", "\"ONEV\" 'A' L'B' L\"e\""},
      {"'\\'' \"\\\"ONEV\"", "'\\'' \"\\\"ONEV\""},
      {"x /* ONEV */ ONEV // ONEV", "x /* ONEV */ 1 // ONEV"},
      {"  ONEV  ", "  1  "},
      {"", ""},
  };
  // One set of definitions serves all texts, since expansion only looks names up. EXPECT_EQ
  // carries on after a mismatch, so one run reports each failing text.
  for (const Case& c : cases) EXPECT_EQ(d.expand(c.text), c.expansion) << "text: " << c.text;
}

// Empty parentheses count as one empty argument, so MAX() reports 1 where 2 are expected, but F()
// with no parameters is accepted in the other test. A lone comma separates two empty arguments,
// hence the 2 for F(,).
TEST(MacroExpand, RefusesWhatItCannotExpand) {
  Definitions d;
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"MAX(x)", "Wrong number of arguments to macro `MAX' (expected 2, got 1)."},
      {"MAX()", "Wrong number of arguments to macro `MAX' (expected 2, got 1)."},
      {"MAX(1,2,3)", "Wrong number of arguments to macro `MAX' (expected 2, got 3)."},
      {"F(1)", "Wrong number of arguments to macro `F' (expected 0, got 1)."},
      {"F(,)", "Wrong number of arguments to macro `F' (expected 0, got 2)."},
      {"MAX(x, (y)", "Malformed argument list for macro `MAX'."},
      {"G(", "Malformed argument list for macro `G'."},
      {"STR(a)", "Stringification is not implemented yet."},
      {"CAT(a,b)", "Token splicing is not implemented yet."},
      {"VA", "Varargs macros not implemented yet."},
      {"VAB(1)", "Variable-arity macros not implemented yet."},
      {"x /* open", "Unterminated comment in macro expansion."},
      {"''", "A character constant must contain at least one character."},
      {"'a", "Unmatched single quote."},
      {"'\\", "Unmatched single quote."},
      {"\"ab", "Unterminated string in expression."},
      {"\"a\nb\"", "Newline characters may not appear in string constants."},
  };
  for (const Case& c : cases) EXPECT_EQ(d.expand(c.text), std::string("error: ") + c.message) << c.text;
  dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { macro_expand_once("A", standard_macro_lookup, &d.scope); });
  EXPECT_STREQ(e.message, "Expand-once not implemented yet.");
}

TEST(MacroExpand, NextExpandsOnlyTheFirstInvocation) {
  Definitions d;
  // The leading space is skipped before the invocation, and the cursor must stop right after the
  // closing parenthesis, leaving ONEV unexpanded.
  const char* text = " MAX(1,2) + ONEV";
  const char* cursor = text;
  char* r = macro_expand_next(&cursor, standard_macro_lookup, &d.scope);
  // Stops the test here on null, before the text is compared.
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r, "((1)>(2)?(1):(2))");
  EXPECT_STREQ(cursor, " + ONEV");
  free(r);
  // The first three start with no invocation: y is not a macro, MAX has no argument list after it,
  // and + is not an identifier. The ONEV further along must not be picked up.
  for (const char* none : {"y + ONEV", "MAX + 1", "+ ONEV", "A"}) {
    const char* at = none;
    if (std::string(none) == "A") {
      // A is a macro: its expansion is the text A itself.
      char* a = macro_expand_next(&at, standard_macro_lookup, &d.scope);
      ASSERT_NE(a, nullptr);
      EXPECT_STREQ(a, "A");
      free(a);
      continue;
    }
    EXPECT_EQ(macro_expand_next(&at, standard_macro_lookup, &d.scope), nullptr) << none;
    // Compares addresses, not text: the cursor must not have moved at all, not even past white
    // space.
    EXPECT_EQ(at, none);
  }
}

}  // namespace
