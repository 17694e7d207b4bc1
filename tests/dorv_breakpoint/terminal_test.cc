// What the breakpoint commands say only to a user at a terminal: the other breakpoints at
// the same place, ignore counts, conditions dropped, clear of one breakpoint, and the
// question before deleting them all. The debugger runs on a pseudo-terminal with line
// editing off, so the terminal echoes what is typed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

std::string run_on_terminal(const std::string& input, const ScratchDir& dir) {
  return run_dorv_on_terminal({"-ex", "set height 0", "-ex", "symbol-file " + fixture_path("bp_nodebug")}, input, dir);
}

TEST(BreakpointsAtATerminal, NotesAndMessages) {
  ScratchDir dir;
  std::string out = run_on_terminal(
      "break *0x401220\nbreak *0x401220\ndisable 2\nbreak *0x401220\nbreak *0x401220\n"
      "ignore 1 3\nignore 1 1\nignore 1 0\ncondition 1 x\ncondition 1\nclear *0x401220\n"
      "break *0x401220\nbreak *0x401221\ndelete\ny\ninfo breakpoints\nquit\n",
      dir);
  for (const char* text : {
           "Breakpoint 1 at 0x401220\n",
           "Note: breakpoint 1 also set at pc 0x401220.\nBreakpoint 2 at 0x401220\n",
           "Note: breakpoints 1 and 2 (disabled) also set at pc 0x401220.\nBreakpoint 3 at 0x401220\n",
           "Note: breakpoints 1, 2 (disabled) and 3 also set at pc 0x401220.\nBreakpoint 4 at 0x401220\n",
           "Will ignore next 3 crossings of breakpoint 1.\n",
           "Will ignore next crossing of breakpoint 1.\n",
           "Will stop next time breakpoint 1 is reached.\n",
           "Breakpoint 1 now unconditional.\n",
           "Deleted breakpoints 1 2 3 4 \n",
           "Breakpoint 5 at 0x401220\n",
           "Delete all breakpoints? (y or n) ",
           "No breakpoints or watchpoints.\n",
       })
    EXPECT_NE(out.find(text), std::string::npos) << text << "\nin:\n" << out;
}

}  // namespace
