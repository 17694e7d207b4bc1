// What only happens when standard input is a terminal: the history of typed commands and
// history expansion. The debugger runs on a pseudo-terminal with line editing off, so that
// lines are read plainly and only the terminal's own echo is mixed into the output.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/harness/harness.h"

using namespace ixo::test;

namespace {

std::string run_on_terminal(const std::string& input, const ScratchDir& dir) {
  int master;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    setenv("HOME", dir.path().c_str(), 1);
    setenv("TERM", "dumb", 1);
    unsetenv("HISTSIZE");
    unsetenv("DORVHISTFILE");
    std::string program = program_path("dorv");
    execl(program.c_str(), "dorv", "-nx", "-q", "-ex", "set editing off", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (write(master, input.data(), input.size()) != static_cast<ssize_t>(input.size())) return "write failed";
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the debugger has exited
    out.append(buf, n);
  }
  close(master);
  int status;
  waitpid(pid, &status, 0);
  // The terminal turns each newline into a carriage return and a newline.
  std::string clean;
  for (char c : out)
    if (c != '\r') clean += c;
  return clean;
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

}  // namespace
