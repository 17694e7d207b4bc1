// Ada in batch runs: literals and their errors, Ada's arithmetic and attributes, strings
// with doubled quotes and repeats, the expression dump; a package of the machine's Ada
// compiler with its name encodings and overloads; the Ada main subprogram.
#include <gtest/gtest.h>

#include <string>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

// The GNAT fixtures are built only where the machine has an Ada compiler.
constexpr const char* kNoAda = "no Ada compiler on this machine";

TEST(LangsAda, LiteralsArithmeticAndAttributes) {
  expect_dorv_cases({
      {"literals",
       dorv_batch({"set language ada", "print 16#FF#", "print 0xff", "print 2#1_0#e2", "print 1.5e+3", "print 'A'",
                   "print 2147483648", "print \"a[\"42\"]c\""}),
       "", "$1 = 255\n$2 = 255\n$3 = 8\n$4 = 1500.0\n$5 = 65 'A'\n$6 = 2147483648\n$7 = \"aBc\"\n", ""},
      {"literal errors",
       dorv_batch({"set language ada", "print 1e10", "print 16#F.F#", "print 17#1#", "print 1'as", "print 1'xyz",
                   "print new foo", "print 1 +", "print 1 ! 2", "print 10#AB#", "print 1 and 2 or 3", "print 1.5E3",
                   "print 99999999999999999999", "print 1 if 2"}),
       "", "",
       "Integer literal out of range\nBased real literals not implemented yet.\nInvalid base: 17.\n"
       "ambiguous attribute name: `as'\nunrecognized attribute: `xyz'\nNEW not implemented.\n"
       "Error in expression, near `'.\nInvalid character '!' in expression.\n"
       "Invalid digit `a' in based literal\nError in expression, near ` 3'.\nError in expression, near `'.\n"
       "Integer literal out of range\nJunk after end of expression.\n"},
      {"literal types",
       dorv_batch({"set language ada", "whatis 2147483647", "whatis 2147483648", "whatis 4294967296", "whatis 1.5",
                   "whatis 'a'"}),
       "", "type = int\ntype = unsigned long\ntype = long long\ntype = long double\ntype = character\n", ""},
      {"arithmetic",
       dorv_batch({"set language ada", "print (-7) rem 2", "print (-7) mod 2", "print -7 / 2", "print -2 ** 2",
                   "print 2 ** 3 ** 2", "print 7 / 0", "print abs (-4)", "print 3 = 3", "print 5 in 1 .. 10",
                   "print 11 not in 1 .. 10"}),
       "", "$1 = -1\n$2 = 1\n$3 = -3\n$4 = -4\n$5 = 512\n$6 = 4\n$7 = true\n$8 = true\n$9 = true\n",
       "second operand of / must not be zero.\n"},
      {"attributes",
       dorv_batch({"set language ada", "print integer'first", "print integer'last", "print integer'pos(5)",
                   "print integer'val(3)", "print integer'min(3, 4)", "print integer'max(3, 4)", "print integer'size",
                   "print integer'length", "print long_long_float'size"}),
       "", "$1 = -2147483648\n$2 = 2147483647\n$3 = 5\n$4 = 3\n$5 = 3\n$6 = 4\n$7 = 32\n$8 = 64\n",
       "the 'length attribute applies only to array types\n"},
      {"strings",
       dorv_batch({"set language ada", "print \"a[\"\"\"]b\"", "print \"bbbbbbbbbbbbbbbbbbbb\"",
                   "print \"aaabbbbbbbbbbbbbbbbbbbbb\"", "print \"\"", "print \"x[\"e9\"]\""}),
       "",
       "$1 = \"a\"\"b\"\n$2 = 'b' <repeats 20 times>\n$3 = \"aaa\", 'b' <repeats 21 times>\n$4 = \"\"\n"
       "$5 = \"x[\"e9\"]\"\n",
       ""},
  });
}

TEST(LangsAda, ExpressionDumpShowsAdaSource) {
  ScratchDir dir;
  RunResult r = run_dorv(
      {"dump", dorv_batch({"set language ada", "set debug expression 1", "print 2 ** 3 ** 2", "print 7 rem 2"})}, dir);
  // The dump goes to the log stream.
  std::string all = r.out + r.err;
  EXPECT_NE(all.find("Expression: `2 ** (3 ** 2)'"), std::string::npos) << all;
  EXPECT_NE(all.find("Expression: `7 rem 2'"), std::string::npos) << all;
  EXPECT_NE(all.find("Language ada"), std::string::npos) << all;
}

}  // namespace

namespace {

// A package from the machine's Ada compiler: encoded names found by their Ada names
// (qualified, or wild and in any case), an enumeration with a representation clause, a
// range type written in its name, a fixed-point type, decoded names in listings and
// frames, and overloads settled by argument types or through the menu.
TEST(LangsAda, PackageOfTheAdaCompiler) {
  for (const char* fixture : {"langs_ada_pkg_no_pie", "langs_ada_pkg_pie"}) {
    SCOPED_TRACE(fixture);
    std::string program = fixture_path(fixture);
    if (!fixture_built(program)) GTEST_SKIP() << kNoAda;
    ScratchDir dir;
    std::vector<std::string> args = dorv_batch({"set language ada",
                                                "print pkg.counter",
                                                "print Counter",
                                                "print COUNTER",
                                                "print shade",
                                                "ptype pkg.color",
                                                "whatis shade",
                                                "print pkg.shade = green",
                                                "print pkg.color'pos(blue)",
                                                "print level",
                                                "ptype level",
                                                "whatis level",
                                                "print price",
                                                "ptype price",
                                                "print show",
                                                "info functions twice",
                                                "print price + price",
                                                "print -price",
                                                "print price * 2",
                                                "print 5 in pkg.small",
                                                "print pkg.color'val(2)",
                                                "print pkg.color'val(3)",
                                                "print alias",
                                                "print pkg.first"});
    args.push_back(program);
    RunResult r = run_dorv({"gnat", args}, dir);
    EXPECT_EQ(output_from(r.out, "$1 "),
              "$1 = 5\n$2 = 5\n$3 = 5\n$4 = green\ntype = (red, green, blue => 5)\ntype = pkg.color\n$5 = true\n"
              "$6 = 2\n$7 = 42\ntype = range 0 .. 100\ntype = pkg.small\n$8 = 12.5\ntype = delta 0.01\n"
              "All functions matching regular expression \"twice\":\n\nFile " +
                  std::string(IXO_SOURCE_DIR) +
                  "/tests/dorv_langs/fixtures/pkg.adb:\n"
                  "function pkg.twice (a1: integer) return integer;\n"
                  "function pkg.twice (a1: float) return float;\n$9 = 25\n$10 = -12.5\n$11 = 25.0\n$12 = true\n"
                  "$13 = blue\n$14 = 5\n$15 = 7\n");
    EXPECT_EQ(r.err, "Could not find a match for show\nargument to 'VAL out of range\n");

    // With a process: the break and the frame show decoded names, and a call chooses the
    // candidate that fits the arguments.
    args = dorv_batch(
        {"set width 0", "set language ada", "break pkg.ready", "run", "bt 1", "print twice(3)", "print show(1, 2)", "print counter",
         "print twice(1.5)"});
    args.push_back(program);
    r = run_dorv({"gnat run", args}, dir);
    EXPECT_NE(r.out.find("Breakpoint 1 at "), std::string::npos) << r.out;
    // No wrapping: the lines checked hold the source path, whose length depends on the checkout.
    EXPECT_NE(r.out.find("Breakpoint 1, pkg.ready ()"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("#0  pkg.ready () at "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("$1 = 6\n$2 = void\n$3 = 3\n$4 = 3.0\n"), std::string::npos) << r.out;
  }
}

// Aggregates assigned with ":=" into an array and a record of a live process, indexing,
// slices and component selection.
TEST(LangsAda, AggregatesAndComponents) {
  for (const char* fixture : {"langs_ada_pkg_no_pie", "langs_ada_pkg_pie"}) {
    SCOPED_TRACE(fixture);
    std::string program = fixture_path(fixture);
    if (!fixture_built(program)) GTEST_SKIP() << kNoAda;
    ScratchDir dir;
    std::vector<std::string> args = dorv_batch({"set language ada",
                                                "break pkg.ready",
                                                "run",
                                                "print table",
                                                "print origin",
                                                "ptype pkg.point",
                                                "ptype table",
                                                "print table'first",
                                                "print table'length",
                                                "print table(2 .. 3)",
                                                "print pkg.origin.y",
                                                "print table := (1 => 10, others => 0)",
                                                "print table := (1 .. 2 => 5, 4 => 6, others => 0)",
                                                "print table := (1 | 3 => 9, others => 1)",
                                                "print table := (1, 2, 3, 4, 5)",
                                                "print origin := (y => 5, x => 3)",
                                                "print origin := (z => 1)",
                                                "print table(2) := 8",
                                                "print table",
                                                "print origin.x := 4",
                                                "print (1, 2)",
                                                "print table'first(2)",
                                                "print 3 in table'range"});
    args.push_back(program);
    RunResult r = run_dorv({"aggregates", args}, dir);
    EXPECT_EQ(output_from(r.out, "$1 "),
              "$1 = (7, 7, 7, 7)\n$2 = (x => 1, y => 2)\ntype = record\n    x: integer;\n    y: integer;\nend record\n"
              "type = array (1 .. 4) of integer\n$3 = 1\n$4 = 4\n$5 = (2 => 7, 7)\n$6 = 2\n$7 = (10, 0, 0, 0)\n"
              "$8 = (5, 5, 0, 6)\n$9 = (9, 1, 9, 1)\n$10 = (1, 2, 3, 4)\n$11 = (x => 3, y => 5)\n$12 = 8\n"
              "$13 = (1, 8, 3, 4)\n$14 = 4\n$15 = true\n");
    EXPECT_EQ(r.err,
              "warning: Extra components in aggregate ignored.\nUnknown component name: z.\n"
              "Aggregates only allowed on the right of an assignment\ninvalid dimension number to 'first\n");
  }
}

// Two procedures that both fit: the menu, sorted, with the prompt from PS2, and the
// answers that cancel, are out of range or choose too many.
TEST(LangsAda, OverloadMenu) {
  std::string program = fixture_path("langs_ada_pkg_no_pie");
  if (!fixture_built(program)) GTEST_SKIP() << kNoAda;
  std::string menu = std::string("Multiple matches for put\n[0] cancel\n[1] pkg.put at ") + IXO_SOURCE_DIR +
                     "/tests/dorv_langs/fixtures/pkg.adb:29\n[2] pkg.put at " + IXO_SOURCE_DIR +
                     "/tests/dorv_langs/fixtures/pkg.adb:34\n";
  DorvCase c{"menu",
             {"-nx", "-q", "-ex", "set language ada", program},
             "print put(3)\n0\nprint put(3)\n7\nprint put(3)\n1 2\nprint put(3)\nx\n",
             "(dorv) " + menu + "> (dorv) " + menu + "> (dorv) " + menu + "> (dorv) " + menu + "> (dorv) ",
             "cancelled\nArgument must be choice number\nSelect no more than 1 of the above\n"
             "Argument must be choice number\n"};
  expect_dorv_cases({c});
  // A qualified name heads the menu by its print name.
  DorvCase qualified{"qualified menu",
                     {"-nx", "-q", "-ex", "set language ada", program},
                     "print pkg.put(3)\n0\n",
                     "(dorv) " + std::string("Multiple matches for pkg.put") + menu.substr(menu.find('\n')) +
                         "> (dorv) ",
                     "cancelled\n"};
  expect_dorv_cases({qualified});
  c.env = {{"PS2", "choose:"}};
  c.input = "print put(3)\n0\n";
  c.expect_out = "(dorv) " + menu + "choose: (dorv) ";
  c.expect_err = "cancelled\n";
  expect_dorv_cases({c});
}

// A program bound by the machine's binder: "start" stops in the Ada main procedure that
// the binder's symbol names, not in the binder's C main.
TEST(LangsAda, StartStopsInTheMainProcedureOfTheMachinesBinder) {
  std::string program = fixture_path("langs_ada_bound");
  if (!fixture_built(program)) GTEST_SKIP() << "no Ada binder or 32-bit Ada run time on this machine";
  ScratchDir dir;
  // No wrapping: the lines checked hold the source path, whose length depends on the checkout.
  std::vector<std::string> args = dorv_batch({"set width 0", "start", "bt", "next", "next", "print k"});
  args.push_back(program);
  RunResult r = run_dorv({"bound start", args}, dir);
  EXPECT_NE(r.out.find("Breakpoint 1 at "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(": file " + std::string(IXO_SOURCE_DIR) + "/tests/dorv_langs/fixtures/bound_main.adb, line "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n#0  bound_main () at "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("$1 = 4\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("b~bound_main.adb"), std::string::npos) << r.out;
}

// "start" on a program whose binder symbol names the Ada main subprogram stops in it.
TEST(LangsAda, StartStopsInTheNamedMainSubprogram) {
  for (const char* fixture : {"langs_ada_main_no_pie", "langs_ada_main_pie"}) {
    SCOPED_TRACE(fixture);
    ScratchDir dir;
    std::vector<std::string> args = dorv_batch({"set width 0", "start", "show language", "bt", "print hello_count"});
    args.push_back(fixture_path(fixture));
    RunResult r = run_dorv({"start", args}, dir);
    EXPECT_NE(r.out.find("hello () at "), std::string::npos) << r.out;
    EXPECT_EQ(output_from(r.out, "the current source language"),
              "the current source language is \"auto; currently ada\".\n#0  hello () at " +
                  std::string(IXO_SOURCE_DIR) + "/tests/dorv_langs/fixtures/ada_main.c:7\n$1 = 0\n");
  }
}

}  // namespace
