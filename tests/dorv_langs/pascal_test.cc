// Pascal in a batch run: its operators and constants without a program, the setting
// "print pascal_static-members", an expression printed back under "set debug
// expression", and a unit marked Pascal: its frame's language, string records, booleans,
// types in Pascal syntax, and the main program that "start" stops in.
#include <gtest/gtest.h>

#include <string>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

TEST(LangsPascal, OperatorsConstantsAndSetting) {
  expect_dorv_cases({
      {"operators",
       dorv_batch({"set language pascal", "print 7 / 2", "print 7 div 2", "print 7 DIV 2", "print 7 Mod 4",
                   "print 6 AND 3", "print true", "print 2 + 4 div 2", "whatis 7 / 2", "print 'a'",
                   "show language"}),
       "",
       "$1 = 3.5\n$2 = 3\n$3 = 3\n$4 = 3\n$5 = 2\n$6 = true\n$7 = 3\ntype = long double\n$8 = 97\n"
       "the current source language is \"pascal\".\n",
       ""},
      {"static members setting",
       dorv_batch({"show print pascal_static-members", "set print pascal_static-members off",
                   "show print pascal_static-members"}),
       "",
       "Printing of pascal static members is on.\nPrinting of pascal static members is off.\n",
       ""},
      {"errors",
       dorv_batch({"set language pascal", "print 1 +", "print #", "print ''", "print x", "print 5"}),
       "",
       "$1 = 5\n",
       "A syntax error in expression, near `'.\nInvalid character '#' in expression.\n"
       "Empty character constant.\nNo symbol table is loaded.  Use the \"file\" command.\n"},
  });
}

// The expression is printed back through the Pascal operator table.
TEST(LangsPascal, DebugExpressionPrintsItBack) {
  ScratchDir dir;
  RunResult r = run_dorv({"debug", dorv_batch({"set language pascal", "set debug expression 1", "print 2 + 4 div 2"})},
                         dir);
  std::string all = r.out + r.err;
  EXPECT_NE(all.find("`(2 + 4) div 2'"), std::string::npos) << all;
  EXPECT_NE(all.find("BINOP_INTDIV"), std::string::npos) << all;
  EXPECT_NE(r.out.find("$1 = 3\n"), std::string::npos) << r.out;
}

}  // namespace

namespace {

std::string after(const std::string& out, const std::string& marker) {
  size_t from = out.find(marker);
  return from == std::string::npos ? "(no " + marker + ") " + out : out.substr(from);
}

TEST(LangsPascal, UnitMarkedPascal) {
  for (const char* fixture : {"langs_pascal_no_pie", "langs_pascal_pie"}) {
    SCOPED_TRACE(fixture);
    ScratchDir dir;
    std::vector<std::string> args = dorv_batch(
        {"start", "show language", "print flag", "print s", "print s.length", "print s[1]", "print tabbed",
         "print hue", "whatis count", "whatis @count", "ptype r", "ptype hue", "print r.v * 2 / 4",
         "print r.p^", "print count div 2", "print total", "print width", "print r.depth", "print rp^.v", "print rp.a[2]",
         "print integer(7 / 2)", "print sizeof(record rec)", "whatis rp^.p^", "print 'count' + 1"});
    args.push_back(fixture_path(fixture));
    RunResult r = run_dorv({"pascal unit", args}, dir);
    // The stop line may wrap before " at", as the path of the source is long or short.
    EXPECT_NE(r.out.find("\npascal_main_program ()"), std::string::npos) << r.out;
    EXPECT_EQ(after(r.out, "the current source language"),
              "the current source language is \"auto; currently pascal\".\n"
              "$1 = true (2)\n"
              "$2 = 'abc'\n"
              "$3 = 3\n"
              "$4 = 98\n"
              "$5 = 'ab'#9'c'\n"
              "$6 = c\n"
              "type = integer\n"
              "type = ^integer\n"
              "type = rec = record \n"
              "    v : integer;\n"
              "    p : ^integer;\n"
              "    a : array [0..9] of integer;\n"
              "    Depth : integer;\n"
              "end\n"
              "type = colour  = (a, b, c := 5, d)\n"
              "$7 = 2.5\n"
              "$8 = 7\n"
              "$9 = 3\n"
              "$10 = 9\n"
              "$11 = 4\n"
              "$12 = 6\n"
              "$13 = 5\n"
              "$14 = 3\n"
              "$15 = 3\n"
              "$16 = 52\n"
              "type = integer\n"
              "$17 = 8\n");
  }
}

// Without the run time's marker the main program is "main".
// Pointers print their type before the address; a pointer to characters or to a string
// record shows the text it points to. Names qualified by "::", a file or a function.
TEST(LangsPascal, PointersAndScopes) {
  ScratchDir dir;
  std::vector<std::string> args =
      dorv_batch({"break twice", "run", "set language pascal", "print ::count", "print 'pascal_unit.c'::count",
                  "print twice::x + 1", "print twice::nosuch", "whatis twice", "print @count", "print greeting",
                  "print sp"});
  args.push_back(fixture_path("langs_pascal_plain"));
  RunResult r = run_dorv({"pointers", args}, dir);
  std::string out = after(r.out, "$1 = ");
  EXPECT_EQ(out.substr(0, 64), "$1 = 7\n$2 = 7\n$3 = 8\ntype = function  (integer, char) : integer\n") << out;
  EXPECT_EQ(r.err, "No symbol \"nosuch\" in specified context.\n");
  out = after(out, "$4 = ");
  EXPECT_EQ(out.substr(0, 18), "$4 = (^integer) 0x") << out;
  EXPECT_NE(out.find("\n$5 = 0x"), std::string::npos) << out;
  // The record has only a tag name, so its type is shown as the tag's declaration.
  EXPECT_NE(out.find(" 'hi'\n$6 = (^shortstring = record ) 0x"), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - 7), " 'abc'\n") << out;
}

TEST(LangsPascal, StartWithoutTheRunTime) {
  ScratchDir dir;
  std::vector<std::string> args = dorv_batch({"set width 0", "start", "print flag"});
  args.push_back(fixture_path("langs_pascal_plain"));
  RunResult r = run_dorv({"plain unit", args}, dir);
  EXPECT_NE(r.out.find("main () at"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("pascal_main_program"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("$1 = false\n"), std::string::npos) << r.out;
}

}  // namespace
