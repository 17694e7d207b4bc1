// What only happens when standard input is a terminal: the history of typed commands,
// history expansion, questions answered at the terminal and the terminal's saved state.
// The debugger runs on a pseudo-terminal with line editing off, so that lines are read
// plainly and only the terminal's own echo is mixed into the output.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/dorv/dorv_run.h"
#include "tests/harness/harness.h"

using namespace ixo::test;

namespace {

std::string run_on_terminal(const std::string& input, const ScratchDir& dir) {
  return run_dorv_on_terminal({}, input, dir);
}

TEST(DorvTerminal, HistoryOfTypedCommands) {
  ScratchDir dir;
  std::string out = run_on_terminal("echo a\\n\n# note\necho b\\n\nshow commands\nquit\n", dir);
  EXPECT_NE(out.find("    1  echo a\\n\n    2  # note\n    3  echo b\\n\n    4  show commands\n"), std::string::npos)
      << out;
}

TEST(DorvTerminal, HistoryExpansion) {
  ScratchDir dir;
  std::string out = run_on_terminal("set history expansion\necho x\\n\n!!\n!nosuch\nquit\n", dir);
  // The expanded line is shown before it runs; a failed expansion reads a fresh line.
  EXPECT_NE(out.find("(dorv) echo x\\n\nx\n"), std::string::npos) << out;
  EXPECT_NE(out.find("!nosuch: event not found\n"), std::string::npos) << out;
}

TEST(DorvTerminal, DirectoryResetConfirmed) {
  ScratchDir dir;
  std::string out = run_on_terminal("directory /tmp\ndirectory\ny\necho after\\n\nquit\n", dir);
  // The terminal echoes the typed lines before the debugger reads them.
  EXPECT_NE(out.find("(dorv) Reinitialize source path to empty? (y or n) \n"
                     "Source directories searched: $cdir:$cwd\n(dorv) after\n"),
            std::string::npos)
      << out;
}

// Before any run no target keeps a program's terminal state.
TEST(DorvTerminal, InfoTerminalBeforeAnyRun) {
  ScratchDir dir;
  std::string out = run_on_terminal("info terminal\necho after\\n\nquit\n", dir);
  EXPECT_NE(out.find("\n(dorv) No saved terminal information.\n(dorv) after\n"), std::string::npos) << out;
}

}  // namespace
