// The debugger on a pseudo-terminal of its own, 80x24 with TERM=xterm, for the tests that
// type at it as a user would.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"

namespace ixo::test {

class PtyTerminal {
 public:
  // Runs "dorv -nx -q ARGS" in DIR, which is also its home, with ENV added to a cleaned
  // environment.
  explicit PtyTerminal(const ScratchDir& dir, const std::vector<std::string>& args = {},
                       const std::map<std::string, std::string>& env = {});
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  void send(const std::string& keys);
  // Waits up to 10 seconds for TEXT after what an earlier expect matched; the output
  // before it is given in BEFORE, and both are consumed.
  ::testing::AssertionResult expect(const std::string& text, std::string* before = nullptr);
  void signal(int sig);
  // Reads to the end of the output and returns the exit status.
  int wait_exit();
  // The terminal's device, for a look at its modes from outside.
  std::string slave_name() const;

 private:
  bool read_some(int timeout_ms);

  int master_ = -1;
  pid_t pid_ = -1;
  std::string raw_;
  std::string out_;
};

}  // namespace ixo::test
