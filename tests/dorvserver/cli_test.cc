// The command line of dorvserver: usage, options, version and the start-up failures.
#include <gtest/gtest.h>

#include "tests/harness/harness.h"

namespace t = ixo::test;

namespace {

// Runs dorvserver to its end with different argument lists and checks its exit status and its two
// output texts. No test connects a client, since each run must end by itself, either in the
// argument parser or while the program is started or attached. The usage text is compared whole;
// longer outputs are searched for fragments, because they hold process ids or version text that
// changes.
const char kUsage[] =
    "Usage:\tdorvserver [OPTIONS] COMM PROG [ARGS ...]\n"
    "\tdorvserver [OPTIONS] --attach COMM PID\n"
    "\tdorvserver [OPTIONS] --multi COMM\n\n"
    "COMM may either be a tty device (for serial debugging), or \n"
    "HOST:PORT to listen for a TCP connection.\n\n"
    "Options:\n"
    "  --debug\t\tEnable debugging output.\n";

// Asking for help gives status 0, while the malformed lines print the same usage with status 1.
// The pid must be a whole non-zero number in last place: "12x", "0" and "" fail, and so does "12"
// with "13" after it. An unknown option gets a one-line message and no usage.
TEST(DorvserverCli, UsageAndBadArguments) {
  t::expect_cases("dorvserver",
                  {
                      {"help", {"--help"}, kUsage, "", 0},
                      {"nothing", {}, kUsage, "", 1},
                      {"comm without a program", {":2345"}, kUsage, "", 1},
                      {"unknown option", {"-v", ":1", "prog"}, "", "Unknown argument: -v\n", 1},
                      {"attach without pid", {"--attach", ":1"}, kUsage, "", 1},
                      {"attach pid zero", {"--attach", ":1", "0"}, kUsage, "", 1},
                      {"attach pid with junk", {"--attach", ":1", "12x"}, kUsage, "", 1},
                      {"attach pid not last", {":1", "--attach", "12", "13"}, kUsage, "", 1},
                      {"attach empty pid", {"--attach", ":1", ""}, kUsage, "", 1},
                  });
}

TEST(DorvserverCli, Version) {
  t::RunResult r = t::run({.program = "dorvserver", .args = {"--version"}});
  EXPECT_EQ(r.status, 0);
  // rfind with start 0 can match only at position 0, so this is a prefix test.
  EXPECT_EQ(r.out.rfind("Ixo dorvserver ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("This dorvserver was configured as \"i686-pc-linux-rez\"\n"),
            std::string::npos)
      << r.out;
}

TEST(DorvserverCli, ProgramThatCannotRunEndsBeforeListening) {
  t::RunResult r = t::run({.program = "dorvserver", .args = {"127.0.0.1:0", "/nonexistent/prog"}});
  EXPECT_EQ(r.status, 1);
  // The process exists before its exec fails, so both messages appear. The search stops short of
  // the pid, which differs on each run.
  EXPECT_NE(r.err.find("Process /nonexistent/prog created; pid = "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Cannot exec /nonexistent/prog: No such file or directory.\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("No program to debug.  DORVserver exiting.\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Listening"), std::string::npos) << r.err;
}

// A bad port is found after the program was started: the program ends with the stub
// instead of running on untraced (it would print its line and loop, holding the output
// open).
TEST(DorvserverCli, BadPortTakesTheStartedProgramAlong) {
  t::RunResult r = t::run({.program = "dorvserver",
                           .args = {"bad:port", t::fixture_path("stub_loop")},
                           .timeout_seconds = 20});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("dorvserver: Bad port argument: bad:port\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("looping"), std::string::npos) << r.out;
}

TEST(DorvserverCli, AttachToMissingProcessExits) {
  // Process ids wrap well below this number.
  t::RunResult r = t::run({.program = "dorvserver", .args = {"127.0.0.1:0", "--attach", "0x3ffffff0"}});
  EXPECT_EQ(r.status, 1);
  // The pid is given in hex and reported in decimal: 0x3ffffff0 is 1073741808. The 3 is ESRCH.
  EXPECT_NE(r.err.find("Cannot attach to process 1073741808: No such process (3)\nExiting\n"),
            std::string::npos)
      << r.err;
}

}  // namespace
