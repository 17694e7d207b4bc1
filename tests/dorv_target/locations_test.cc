// Where a breakpoint on a line or a function goes in clang's code: a line that opens a
// function (its body on the same line or not) is reached past the prologue, with the
// arguments in place, once per call; a line without code above a function is no line of
// that function; a file-local function's breakpoint in a file whose name has a blank is
// found again when the symbols are read anew.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dorv_target/program_run.h"

using namespace ixo::test;

namespace {

TEST(DorvLocations, OpeningLinesArePastThePrologue) {
  ScratchDir dir;
  for (const auto& linking : {kStaticFixed, kPie}) {
    build_program(dir, "opening.c", "opening.c", "opening", linking);
    RunResult r = run_commands(dir,
                               {"break opening.c:4", "break add", "break opening.c:6", "break opening.c:10",
                                "break opening.c:2", "break opening.c:9", "info breakpoints", "run", "continue",
                                "continue", "continue"},
                               {"./opening"});
    EXPECT_TRUE(matches(
        r.out,
        "^Breakpoint 1 at (0x[0-9a-f]+): file opening.c, line 4.\n"
        "Breakpoint 2 at \\1: file opening.c, line 4.\n"
        // The line of the opening brace: the body's first line.
        "Breakpoint 3 at 0x[0-9a-f]+: file opening.c, line 7.\n"
        // The loop's blocks on the same line are no further locations.
        "Breakpoint 4 at 0x[0-9a-f]+: file opening.c, line 10.\n"
        "Num     Type           Disp Enb Address    What\n"
        "1       breakpoint     keep y   0x[0-9a-f]+ in add at opening.c:4\n"
        "2       breakpoint     keep y   0x[0-9a-f]+ in add at opening.c:4\n"
        "3       breakpoint     keep y   0x[0-9a-f]+ in twice at opening.c:7\n"
        "4       breakpoint     keep y   0x[0-9a-f]+ in sum at opening.c:10\n"
        "(\\[.*\\]\n)*"
        "\nBreakpoint 1, add \\(a=2, b=3\\) at opening.c:4\n4\tint add\\(int a, int b\\) \\{ return a \\+ b; \\}\n"
        "\nBreakpoint 3, twice \\(a=5\\) at opening.c:7\n7\t  return 2 \\* a;\n"
        "\nBreakpoint 4, sum \\(n=3\\) at opening.c:10\n10\tint sum.*\n"
        "\nProgram exited normally.\n$"));
    EXPECT_EQ(r.err, "No line 2 in file \"opening.c\".\nNo line 9 in file \"opening.c\".\n");
  }
}

// A location disabled before the program runs stays the one disabled when a
// position-independent program is moved to where it was loaded.
TEST(DorvLocations, ADisabledLocationStaysDisabledWhenTheProgramMoves) {
  ScratchDir dir;
  dir.write("h.h", "static int h(int v)\n{\n  return v + 1;\n}\n");
  dir.write("other.c", "#include \"h.h\"\nint other(int v) { return h(v); }\n");
  for (const auto& linking : {kStaticFixed, kPie}) {
    build_program(dir, "header_twice.c", "main.c", "twice", linking + std::vector<std::string>{"other.c"});
    RunResult r = run_commands(dir, {"break h.h:3", "disable 1.2", "run", "info breakpoints"}, {"./twice"});
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(matches(r.out, "^Breakpoint 1 at 0x[0-9a-f]+: file ./h.h, line 3. \\(2 locations\\)\n"));
    EXPECT_TRUE(matches(r.out, "\nBreakpoint 1, h \\(v=2\\) at ./h.h:3\n"));
    EXPECT_TRUE(matches(r.out, "\n1.1 +y   0x[0-9a-f]{8} in h at ./h.h:3\n1.2 +n   0x[0-9a-f]{8} in h at ./h.h:3\n$"));
  }
}

TEST(DorvLocations, AFileNameWithABlankIsFoundAgain) {
  ScratchDir dir;
  build_program(dir, "blank_name.c", "my file.c", "blank");
  RunResult r = run_commands(dir, {"break my_fn", "file blank", "run", "info breakpoints"}, {"./blank"});
  EXPECT_TRUE(matches(r.out, "\nBreakpoint 1, my_fn \\(x=2\\) at my file.c:4\n4\t  return x \\+ 1;\n"
                             "Num     Type           Disp Enb Address    What\n"
                             "1       breakpoint     keep y   0x[0-9a-f]{8} in my_fn at my file.c:4\n"
                             "\tbreakpoint already hit 1 time\n$"));
  EXPECT_EQ(r.err, "");
}

}  // namespace
