// The harness itself: a program's outputs, status, input, environment and directory.
#include "tests/harness/harness.h"

#include <gtest/gtest.h>

using namespace ixo::test;

TEST(Harness, CapturesOutputsAndStatus) {
  // The slash in "/bin/sh" keeps program_path from looking in the build's bin directory.
  RunResult r = run({.program = "/bin/sh", .args = {"-c", "echo out; echo err >&2; exit 3"}});
  EXPECT_EQ(r.out, "out\n");
  EXPECT_EQ(r.err, "err\n");
  EXPECT_EQ(r.status, 3);
  EXPECT_FALSE(r.signaled);
}

TEST(Harness, FeedsInputAndEnvironment) {
  // 200000 bytes exceed the usual 64 KiB Linux pipe, so this passes only if run writes and reads
  // in turns. cat must also see end of input before "value" is printed.
  RunResult r = run({.program = "/bin/sh",
                     .args = {"-c", "cat; printf %s \"$IXO_X\""},
                     .env = {{"IXO_X", "value"}},
                     .input = std::string(200000, 'a')});
  EXPECT_EQ(r.out, std::string(200000, 'a') + "value");
}

TEST(Harness, ReportsSignalsAndTimeouts) {
  // The shell kills itself, so the signal reaches run directly.
  RunResult r = run({.program = "/bin/sh", .args = {"-c", "kill -9 $$"}});
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.status, 128 + 9);
  RunResult slow = run({.program = "/bin/sh", .args = {"-c", "sleep 10"}, .timeout_seconds = 1});
  EXPECT_TRUE(slow.timed_out);
}

TEST(Harness, TableCasesRunInScratchDirectory) {
  // Each row leaves one output unset, which means it must be empty.
  expect_cases("/bin/sh", {
      {.name = "pwd", .args = {"-c", "pwd"}, .expect_out = "{dir}\n"},
      {.name = "status", .args = {"-c", "echo no >&2; exit 1"}, .expect_err = "no\n", .expect_status = 1},
  });
}
