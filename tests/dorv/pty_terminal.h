// The debugger on a pseudo-terminal of its own, 80x24 with TERM=xterm, for the tests that
// type at it as a user would; and a spare pseudo-terminal for the program it runs.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"

namespace ixo::test {

inline constexpr char kPrompt[] = "(dorv) ";

// What arrives on the master side of a pseudo-terminal, without carriage returns and the
// line editor's bracketed-paste switches.
class PtyOutput {
 public:
  PtyOutput() = default;
  PtyOutput(const PtyOutput&) = delete;
  PtyOutput& operator=(const PtyOutput&) = delete;

  // Waits up to 10 seconds for TEXT after what an earlier expect matched; the output
  // before it is given in BEFORE, and both are consumed.
  ::testing::AssertionResult expect(const std::string& text, std::string* before = nullptr);

 protected:
  // False at the end of the output or when nothing came in time.
  bool read_some(int timeout_ms);

  int master_ = -1;

 private:
  std::string raw_;
  std::string out_;
};

class PtyTerminal : public PtyOutput {
 public:
  // Runs "dorv -nx -q ARGS" in DIR, which is also its home, with ENV added to a cleaned
  // environment.
  explicit PtyTerminal(const ScratchDir& dir, const std::vector<std::string>& args = {},
                       const std::map<std::string, std::string>& env = {});
  ~PtyTerminal();

  void send(const std::string& keys);
  // Types KEYS and Return, then waits for SHOWS (when given) and the prompt after it.
  ::testing::AssertionResult enter(const std::string& keys, const std::string& shows = "");
  void signal(int sig);
  // Reads to the end of the output and returns the exit status, or -1 for a debugger that
  // would not end (it is then killed).
  int wait_exit();
  // Waits for SHOWS, sends SIGTERM and returns what wait_exit gives (-2 when SHOWS never
  // came).
  int terminate_after(const std::string& shows);
  // Types "quit" and returns the exit status.
  int quit();
  // The terminal's device, for a look at its modes from outside.
  std::string slave_name() const;

 private:
  pid_t pid_ = -1;
};

// A pseudo-terminal for the program being debugged; NAME is empty when none could be had.
class ProgramTerminal : public PtyOutput {
 public:
  ProgramTerminal();
  ~ProgramTerminal();
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

}  // namespace ixo::test
