// Conditions of breakpoints, watchpoints and catchpoints on running programs: a condition
// is parsed once, when its breakpoint is set (or set again after the symbols change, in
// the breakpoint's own language and input radix), and the parsed form is what each stop
// evaluates; catchpoints keep and list theirs but stop at every event.
#include <gtest/gtest.h>

#include "tests/dorv_target/program_run.h"

using namespace ixo::test;

namespace {

const std::string kAddStop = "\nBreakpoint 1, add \\(a=0, b=10\\) at conds.c:6\n6\t  return a \\+ b;\n";

TEST(DorvConditions, ParsedOnceNotAtEachStop) {
  ScratchDir dir;
  build_program(dir, "conds.c", "conds.c", "conds");
  // Another radix or language afterwards changes neither what the condition means nor
  // whether it can be read.
  RunResult r = run_commands(dir, {"break add if b == 10", "set input-radix 2", "set language pascal", "run",
                                   "continue"},
                             {"./conds"});
  EXPECT_TRUE(matches(r.out, "^Breakpoint 1 at 0x[0-9a-f]+: file conds.c, line 6.\n" + kAddStop +
                                 "Warning: the current language does not match this frame.\n"
                                 "\nProgram exited normally.\n$"));
  EXPECT_EQ(r.err, "");
}

TEST(DorvConditions, SetAgainInTheBreakpointsOwnRadix) {
  ScratchDir dir;
  build_program(dir, "conds.c", "conds.c", "conds");
  // Octal 14 is the second argument of the third call; reading the symbols again parses
  // the condition in the radix it was typed in, not the current one.
  RunResult r = run_commands(dir, {"set input-radix 8", "break add if b == 14", "set input-radix 10", "file conds",
                                   "run", "print b", "continue"},
                             {"./conds"});
  EXPECT_TRUE(matches(r.out, "\nBreakpoint 1, add \\(a=2, b=12\\) at conds.c:6\n6\t  return a \\+ b;\n\\$1 = 12\n"
                             "\nProgram exited normally.\n$"));
  EXPECT_EQ(r.err, "");
}

TEST(DorvConditions, AWatchpointConditionIsReadInItsOwnFrame) {
  ScratchDir dir;
  build_program(dir, "conds.c", "conds.c", "conds");
  // The callee writes the local through a pointer: 20 fails the condition, 40 passes.
  RunResult r = run_commands(dir, {"break main", "run", "watch local if local > 30", "continue", "up", "print local"},
                             {"./conds"});
  EXPECT_TRUE(matches(r.out, "Hardware watchpoint 2: local\nHardware watchpoint 2: local\n\n"
                             "Old value = 20\nNew value = 40\nbump \\(p=0x[0-9a-f]+\\) at conds.c:12\n12\t}\n"
                             "#1  0x[0-9a-f]+ in main \\(\\) at conds.c:21\n21\t  bump\\(&local\\);\n\\$1 = 40\n$"));
  EXPECT_EQ(r.err, "");
}

TEST(DorvConditions, CatchpointConditionsAreKeptButDoNotRestrict) {
  ScratchDir dir;
  build_program(dir, "forker.c", "forker.c", "forker");
  RunResult r = run_commands(dir, {"catch fork if in_child == 99", "run", "info breakpoints"}, {"./forker"});
  EXPECT_TRUE(matches(r.out,
                      "^Catchpoint 1 \\(fork\\)\n"
                      "\nCatchpoint 1 \\(forked process [0-9]+\\), 0x[0-9a-f]{8} in [^\n]+\n"
                      "Num     Type           Disp Enb Address    What\n"
                      "1       catch fork     keep y              process [0-9]+ \n"
                      "\tstop only if in_child == 99\n"
                      "\tcatchpoint already hit 1 time\n$"));
  EXPECT_EQ(r.err, "");

  build_program(dir, "thrower.cc", "thrower.cc", "thrower");
  // Nor after the symbols are read again.
  r = run_commands(dir, {"catch throw if thrown == 99", "file thrower", "run", "info breakpoints"}, {"./thrower"});
  EXPECT_TRUE(matches(r.out,
                      "^Catchpoint 1 \\(throw\\)\n"
                      "\nCatchpoint 1 \\(exception thrown\\)\n0x([0-9a-f]{8}) in __cxa_throw \\(\\)\n"
                      "Num     Type           Disp Enb Address    What\n"
                      "1       breakpoint     keep y   0x\\1 exception throw\n"
                      "\tstop only if thrown == 99\n"
                      "\tbreakpoint already hit 1 time\n$"));
  EXPECT_EQ(r.err, "");
}

}  // namespace
