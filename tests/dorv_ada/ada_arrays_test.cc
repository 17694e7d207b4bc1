// A package of the machine's Ada compiler stopped in: its library-level arrays (two
// dimensions under a typedef, as GNAT names them) print without crashing the debugger,
// and the program runs on to report its values.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

std::string program_of(const char* variant) {
  std::string program = fixture_path(std::string("ada_arrays_") + variant);
  struct stat st;
  return stat(program.c_str(), &st) == 0 ? program : std::string();
}

// The values printed, from the first on.
std::string after_stop(const std::string& out) {
  size_t at = out.find("$1 = ");
  return at == std::string::npos ? out : out.substr(at);
}

TEST(AdaArrays, LibraryLevelArraysPrint) {
  for (const char* variant : {"no_pie", "pie"}) {
    std::string program = program_of(variant);
    if (program.empty()) GTEST_SKIP() << "no Ada compiler on this machine";
    ScratchDir dir;
    std::vector<std::string> args =
        dorv_batch({"break ready", "run", "print arrays_pkg__g", "print arrays_pkg__a0", "print arrays_pkg__r",
                    "continue"});
    args.push_back(program);
    RunResult r = run_dorv({variant, args}, dir);
    EXPECT_EQ(0, r.status) << r.err;
    std::string out = after_stop(r.out);
    EXPECT_EQ(out.substr(0, out.find("flags=")),
              "$1 = {{1, 2, 3}, {4, 5, 6}}\n"
              "$2 = {1, 2, 3}\n"
              "$3 = {a = 1, b = 2}\n")
        << variant << "\n" << r.out;
    EXPECT_NE(r.out.find("flags=005 w=3 count=7"), std::string::npos) << variant;
  }
}

// Stopped in an Ada frame: arrays with their low bounds, subscripts, slices and
// attributes, descriptors through access values and a String parameter, packed Booleans
// printed, typed and assigned bit by bit, records and a variant record fixed for its
// discriminant, calls that pass descriptors pushed below the stack pointer, and the
// program going on with what was assigned.
TEST(AdaArrays, ArraysRecordsAndCallsInAnAdaFrame) {
  for (const char* variant : {"no_pie", "pie"}) {
    std::string program = program_of(variant);
    if (program.empty()) GTEST_SKIP() << "no Ada compiler on this machine";
    ScratchDir dir;
    std::vector<std::string> args = dorv_batch(
        {"break arrays_pkg__take", "run", "print str", "print str'length", "print str(2..3)", "print arrays_pkg.a0",
         "print arrays_pkg.a0(1)", "print arrays_pkg.a0(0..1)", "print arrays_pkg.a0'length",
         "print arrays_pkg.a0'first", "ptype arrays_pkg.a0", "print arrays_pkg.p.all", "print arrays_pkg.p(2)",
         "ptype arrays_pkg.p", "print arrays_pkg.t.all", "print arrays_pkg.c", "print arrays_pkg.g(2, 1)",
         "print arrays_pkg.flags", "ptype arrays_pkg.flags", "print arrays_pkg.flags(3)",
         "print arrays_pkg.flags(10) := 1", "set print repeats 3", "print arrays_pkg.flags", "print arrays_pkg.r",
         "print arrays_pkg.s", "ptype arrays_pkg.s", "print arrays_pkg.s.w := 9", "print arrays_pkg.s.zz",
         "print arrays_pkg.len(\"hello\")", "print arrays_pkg.sum(arrays_pkg.a0)", "print arrays_pkg.len(str)",
         "print arrays_pkg.r(1)", "finish", "continue"});
    args.push_back(program);
    RunResult r = run_dorv({variant, args}, dir);
    EXPECT_EQ(0, r.status) << r.err;
    size_t from = r.out.find("$1 = ");
    size_t to = r.out.find('\n', r.out.find("$23 = ")) + 1;
    ASSERT_NE(from, std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.substr(from, to - from),
              "$1 = (string) \"hello\"\n"
              "$2 = 5\n"
              "$3 = \"el\"\n"
              "$4 = (0 => 1, 2, 3)\n"
              "$5 = 2\n"
              "$6 = (0 => 1, 2)\n"
              "$7 = 3\n"
              "$8 = 0\n"
              "type = array (0 .. 2) of integer\n"
              "$9 = (10, 20, 30)\n"
              "$10 = 20\n"
              "type = array (<>) of integer\n"
              "$11 = (7, 8)\n"
              "$12 = (1, 2, 3)\n"
              "$13 = 5\n"
              "$14 = (true, false, true, false, false, false, false, false, false, false)\n"
              "type = array (1 .. 10) of boolean <packed: 1-bit elements>\n"
              "$15 = true\n"
              "$16 = true\n"
              "$17 = (true, false, true, false <repeats 6 times>, true)\n"
              "$18 = (a => 1, b => 2)\n"
              "$19 = (kind => 2, w => 3, h => 4)\n"
              "type = record\n"
              "    kind: integer;\n"
              "    case kind is\n"
              "        when 1 =>\n"
              "            r: integer;\n"
              "        when 2 =>\n"
              "            w: integer;\n"
              "            h: integer;\n"
              "        when others => null;\n"
              "    end case;\n"
              "end record\n"
              "$20 = 9\n"
              "$21 = 5\n"
              "$22 = 6\n"
              "$23 = 5\n")
        << variant;
    EXPECT_NE(r.err.find("Type arrays_pkg.shape has no component named zz"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cannot subscript or call a record\n"), std::string::npos) << r.err;
    // The calls left the stack as it was: the frame returns to its caller, and the
    // program reads back the packed bit and the component assigned.
    EXPECT_NE(r.out.find("arrays_pkg.run"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("flags=205 w=9 count=7"), std::string::npos) << variant << "\n" << r.out;
  }
}

// A packed index out of bounds warns and reads on; each expression shows at most two
// such warnings however many it meets.
TEST(AdaArrays, LimitedWarningsPerExpression) {
  std::string program = program_of("no_pie");
  if (program.empty()) GTEST_SKIP() << "no Ada compiler on this machine";
  ScratchDir dir;
  std::vector<std::string> args = dorv_batch(
      {"break arrays_pkg__take", "run", "print arrays_pkg.flags(11)",
       "print arrays_pkg.flags(11) = arrays_pkg.flags(12) and arrays_pkg.flags(13) = arrays_pkg.flags(14)",
       "print arrays_pkg.flags(12)"});
  args.push_back(program);
  RunResult r = run_dorv({"warnings", args}, dir);
  EXPECT_NE(r.out.find("$1 = false\n$2 = true\n$3 = false\n"), std::string::npos) << r.out;
  size_t count = 0;
  for (size_t at = r.err.find("out of bounds"); at != std::string::npos; at = r.err.find("out of bounds", at + 1))
    count++;
  EXPECT_EQ(4u, count) << r.err;
  EXPECT_NE(r.err.find("warning: packed array index 11 out of bounds\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("index 13"), std::string::npos) << r.err;
}

// GNAT's default DWARF 3: frame bases are the canonical frame address, and a record with
// variants gives its size as an expression over the object, which the debugger does not
// take for a size (the record prints from its members, its discriminant first).
TEST(AdaArrays, DefaultDwarf3OfAPackage) {
  std::string program = program_of("dwarf3");
  if (program.empty()) GTEST_SKIP() << "no Ada compiler on this machine";
  ScratchDir dir;
  std::vector<std::string> args =
      dorv_batch({"break arrays_pkg__take", "run", "info args", "print str(2..3)", "print arrays_pkg.s",
                  "print arrays_pkg.r", "up", "print arrays_pkg.sum(arrays_pkg.a0)", "continue"});
  args.push_back(program);
  RunResult r = run_dorv({"dwarf3", args}, dir);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(r.out.find("arrays_pkg.take (str=\"hello\")"), std::string::npos) << r.out;
  size_t from = r.out.find("str = ");
  ASSERT_NE(from, std::string::npos) << r.out << r.err;
  EXPECT_EQ(r.out.substr(from, r.out.find('\n', r.out.find("$2 = ")) + 1 - from),
            "str = \"hello\"\n"
            "$1 = \"el\"\n"
            "$2 = (kind => 2)\n");
  EXPECT_NE(r.out.find("$3 = (a => 1, b => 2)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("$4 = 6\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("flags=005 w=3 count=7"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("Unhandled dwarf expression opcode"), std::string::npos) << r.err;
}

}  // namespace
