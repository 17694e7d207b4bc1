// Values of a stopped recursive program: brace lists shaped by the array or structure they
// are assigned to (the program prints what was written), variables of a named function
// read in the innermost frame running it, a 128-bit integer in every format letter,
// "inspect" with its own help and its epoch form, and the warning when the language set
// by hand does not match the frame's.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/dorv/dorv_run.h"
#include "tests/dorv_print/print_cases.h"

using namespace ixo::test;

namespace {

// The run up to fact (n=3), two frames below fact (n=5).
const std::string kStop =
    "Breakpoint 1 at ADDR: file literals.c, line 19.\n"
    "\n"
    "Breakpoint 1, fact (n=3) at literals.c:19\n"
    "19\t  if (n <= 3) return n * 2;\n";

std::string normalized(const std::string& out) {
  std::string text = std::regex_replace(out, std::regex("0x[0-9a-f]{6,8}"), "ADDR");
  return std::regex_replace(text, std::regex("(at|file) [^ \n]*/literals\\.c"), "$1 literals.c");
}

// A batch run with an unlimited width, so that no line is folded.
DorvCase on_literals(std::string name, std::vector<std::string> commands) {
  commands.insert(commands.begin(), "set width 0");
  return batch_on("print_literals", std::move(name), std::move(commands), "");
}

TEST(Literals, BraceListsTakeTheAssignedType) {
  ScratchDir dir;
  RunResult r = run_dorv(
      on_literals("brace lists", {"break fact if n == 3", "run", "print arr = {9,8,7,6,5}", "print arr = {1,2,3,4,5,6}", "print arr",
                "print gs = {1, 2, 3.0, 0}", "print gs = {1, 2, 3, 4, 5}", "print gs", "whatis {1, 2}",
                "print {1, 2.0}", "print arr = {7, 6}", "continue"}),
      dir);
  EXPECT_EQ(normalized(r.out), kStop +
                                   "$1 = {9, 8, 7, 6, 5}\n"
                                   // Too many elements leave the array as it was.
                                   "$2 = {9, 8, 7, 6, 5}\n"
                                   // Each element is converted to its member's type.
                                   "$3 = {a = 1, b = 2, c = 3, d = 0 '\\0'}\n"
                                   "$4 = {a = 1, b = 2, c = 3, d = 0 '\\0'}\n"
                                   "type = int [2]\n"
                                   // Fewer elements than the array has: the rest are zero.
                                   "$5 = {7, 6, 0, 0, 0}\n"
                                   "120 7 6 0 0 3 1 2 3 0\n"
                                   "\nProgram exited normally.\n");
  EXPECT_EQ(r.err,
            "Too many array elements\n"
            "too many initializers\n"
            "array elements must all be the same size\n");
}

TEST(Literals, BlockVariablesAreReadInTheFrameRunningTheBlock) {
  ScratchDir dir;
  RunResult r = run_dorv(on_literals("block frames", {"print fact::n", "break fact if n == 3", "run", "up 2", "print n", "print fact::n",
                                   "print add::z"}),
                         dir);
  EXPECT_EQ(normalized(r.out), kStop +
                                   "#2  ADDR in fact (n=5) at literals.c:20\n"
                                   "20\t  return n * fact(n - 1);\n"
                                   // The selected frame's n, then the innermost frame's.
                                   "$1 = 5\n"
                                   "$2 = 3\n");
  EXPECT_EQ(r.err,
            "No frame is currently executing in block fact.\n"
            "No frame is currently executing in block add.\n");
}

TEST(Literals, WideIntegersInEveryFormat) {
  ScratchDir dir;
  RunResult r = run_dorv(on_literals("wide formats", {"print/x wide", "print/o wide", "print/t wide", "print/d wide", "print/u wide",
                                   "print wide", "print/x small_wide", "print/d small_wide", "print/o small_wide",
                                   "print/c small_wide", "output/t small_wide"}),
                         dir);
  EXPECT_EQ(r.out,
            "$1 = 0x0123456789abcdeffedcba9876543210\n"
            // Octal digits in cycles of three bytes, the two bits left over first.
            "$2 = 00011064254742325715737773345651416625031020\n"
            "$3 = 0000000100100011010001010110011110001001101010111100110111101111"
            "1111111011011100101110101001100001110110010101000011001000010000\n"
            "$4 = 1512366075204170947332355369683137040\n"
            "$5 = 1512366075204170947332355369683137040\n"
            "$6 = 0x0123456789abcdeffedcba9876543210\n"
            "$7 = 0x00000000000000000000000000000041\n"
            "$8 = 65\n"
            // Leading zeros are kept, but for decimal and characters.
            "$9 = 0" + std::string(40, '0') + "101\n" +
                "$10 = A\n" + std::string(120, '0') + "01000001");
  EXPECT_EQ(r.err, "");
}

TEST(Literals, InspectHasItsOwnHelpAndEpochForm) {
  ScratchDir dir;
  RunResult plain = run_dorv(
      on_literals("inspect", {"inspect sizeof(arr)", "help inspect", "help print"}), dir);
  EXPECT_EQ(plain.out.substr(0, plain.out.find("Print value")),
            "$1 = 20\n"
            "Same as \"print\" command, except that if you are running in the epoch\n"
            "environment, the value is printed in its own window.\n");
  // Under the epoch interface the value goes into a buffer form; quotes and backslashes
  // of the expression text are escaped.
  DorvCase epoch = on_literals("epoch", {"inspect sizeof(\"a\\\"b\")", "print 2"});
  epoch.args.insert(epoch.args.begin(), "-epoch");
  RunResult r = run_dorv(epoch, dir);
  EXPECT_EQ(r.out, "\031(dorv-makebuffer \"sizeof(\\\"a\\\\\\\"b\\\")\"  1 '(\"4\n\") )\030$2 = 2\n");
  EXPECT_EQ(r.err, "");
}

TEST(Literals, LanguageThatDoesNotMatchTheFrameIsWarnedOf) {
  ScratchDir dir;
  RunResult r = run_dorv(on_literals("frame language", {"set language pascal", "show language", "set language c", "break fact if n == 3", "run",
                                   "set language pascal", "print 1", "show language", "set language auto",
                                   "show language"}),
                         dir);
  // Without a program no frame has a language; with one the warning comes once after the
  // command that made the mismatch, and "show language" repeats it.
  EXPECT_EQ(normalized(r.out), "the current source language is \"pascal\".\n" + kStop +
                                   "Warning: the current language does not match this frame.\n"
                                   "$1 = 1\n"
                                   "the current source language is \"pascal\".\n"
                                   "Warning: the current language does not match this frame.\n"
                                   "the current source language is \"auto; currently c\".\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
