// Values of a running program: arguments and locals in their frames, assignments to
// variables and bit-fields that the program itself reads back, calls of its functions
// inside expressions, string literals placed in its memory, and displays at every stop.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/dorv/dorv_run.h"
#include "tests/dorv_print/print_cases.h"

using namespace ixo::test;

namespace {

TEST(ProcessValues, WrittenValuesAreWhatTheProgramReads) {
  ScratchDir dir;
  RunResult r = run_dorv(
      batch_on("print_assign", "assignments",
               {"set width 0", "print chooser", "break check", "run", "print arg", "info address arg", "info address counter",
                "info address classify", "print sum = 0", "display counter", "display/x fl",
                "set var fl.level = -2", "set var fl.ready = 1", "print fl.count = 9", "print fl",
                "set var counter = 42", "print twice(counter) + 1", "call twice(4)", "call (void) twice(1)",
                "print chooser('x') + chooser('y')",
                "print \"abc\"", "x/s \"hello\"", "set var name[0] = 'x'", "next", "finish", "print local",
                "continue"},
               ""),
      dir);
  EXPECT_EQ(r.err, "");
  std::string text = std::regex_replace(r.out, std::regex("0x[0-9a-f]+(:| in| <|\\.\n)"), "ADDR$1");
  // From the first stop on.
  text = std::regex_replace(text, std::regex("Breakpoint 1 at [^\n]*\n\nBreakpoint 1, check \\(arg=3\\)[^\n]*\n"
                                             "(    at [^\n]*\n)?21\t  int sum = arg \\+ counter;\n"),
                            "STOP\n");
  text = std::regex_replace(text, std::regex(" at [^ \n]*/assign\\.c:"), " at assign.c:");
  std::string displays =
      "2: /x fl = {ready = 0x1, level = 0xfffffffe, count = 0x9, after = 0x4d}\n"
      "1: counter = 42\n";
  EXPECT_EQ(text,
            "$1 = (int (*)(char)) ADDR <classify>\n"
            "STOP\n"
            "$2 = 3\n"
            "Symbol \"arg\" is a variable with complex or multiple locations (DWARF2).\n"
            "Symbol \"counter\" is static storage at address ADDR.\n"
            "Symbol \"classify\" is a function at address ADDR.\n"
            "$3 = 0\n$4 = 9\n"
            "$5 = {ready = 1, level = -2, count = 9, after = 77}\n"
            // The calls run the program's own functions; a void call shows nothing.
            "$6 = 85\n$7 = 8\n$8 = 1\n"
            "$9 = \"abc\"\n"
            // The literal lives in memory the program gave.
            "ADDR:\t\"hello\"\n"
            // Displays, newest first, at each stop.
            "22\t  return sum;\n" +
                displays + "ADDR in main () at assign.c:27\n27\t  int got = check(local);\n" + displays +
                "Value returned is $10 = 45\n"
                "$11 = 3\n"
                // The program prints the bit-fields, the global, what check returned, the name
                // and what the function pointer gives for its first letter.
                "1 -2 9 77 42 45 xbc 1\n"
                "\nProgram exited normally.\n");
}

}  // namespace

namespace {

TEST(ProcessValues, AnnotationsOfValuesAndDisplays) {
  // Level 2: a printed value between the markers of its history entry (a pointer to data
  // flagged "*"), an output value between the bare value markers, and each part of a
  // display, in the print form and the examine form, between its own.
  ScratchDir dir;
  RunResult r = run_dorv(batch_on("print_assign", "annotations",
                                  {"break check", "run", "set annotate 2", "print counter", "print &counter",
                                   "output counter", "display counter", "display/2xw &counter", "display"},
                                  ""),
                         dir);
  EXPECT_EQ(r.err, "");
  std::string out = shown_markers(r.out);
  size_t first = out.find("\n@@value-history-begin");
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_EQ(std::regex_replace(out.substr(first), std::regex("0x[0-9a-f]+"), "ADDR"),
            "\n@@value-history-begin 1 -\n$1 = \n@@value-history-value\n1\n\n@@value-history-end\n"
            "\n@@value-history-begin 2 *\n$2 = \n@@value-history-value\n(int *) ADDR\n"
            "\n@@value-history-end\n"
            "\n@@value-begin -\n1\n@@value-end\n"
            // Newest display first.
            "\n@@display-begin\n2\n@@display-number-end\n: \n@@display-format\nx/2xw "
            "\n@@display-expression\n&counter\n@@display-expression-end\n\n"
            "\n@@display-value\nADDR <counter>:\tADDR\tADDR\n"
            "\n@@display-end\n"
            "\n@@display-begin\n1\n@@display-number-end\n: \n@@display-format\n"
            "\n@@display-expression\ncounter\n@@display-expression-end\n = \n@@display-expression\n1\n"
            "\n@@display-end\n"
            // The program killed at the end.
            "\n@@frames-invalid\n");
}

}  // namespace
