// Threads that end under the debugger: a next off the end of a thread function while other
// threads come and go ends in the caller, never at the thread library's event breakpoint;
// the main thread that leaves with pthread_exit before its worker is taken as gone, and
// the program runs to its end (SIGTERM ends the debugger meanwhile).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/dorv/pty_terminal.h"
#include "tests/dorv_target/program_run.h"

using namespace ixo::test;

namespace {

const std::vector<std::string> kThreads = kPie + std::vector<std::string>{"-pthread"};

// The thread that steps is let run while the main thread's creation events are handled;
// whether it then ends at the library's death event depends on the scheduling, so the
// scenario is run a number of times.
TEST(DorvThreadEnd, NextOffAThreadFunctionEndsInItsCaller) {
  ScratchDir dir;
  build_program(dir, "thread_ends.c", "thread_ends.c", "thread_ends", kThreads);
  for (int run = 0; run < 10; run++) {
    SCOPED_TRACE(run);
    RunResult r = run_commands(dir, {"break 9", "run", "next"}, {"./thread_ends"});
    EXPECT_TRUE(matches(r.out, "\nBreakpoint 1, first \\(arg=0x0\\) at thread_ends.c:9\n9\t  return "));
    EXPECT_TRUE(matches(r.out, "\n0x[0-9a-f]{8} in [^\n]* \\(\\) from [^\n]*/libc\\.so\\.6\n$"));
    EXPECT_EQ(r.out.find("__nptl_death_event"), std::string::npos) << r.out;
  }
}

TEST(DorvThreadEnd, TheMainThreadLeavesBeforeItsWorker) {
  ScratchDir dir;
  build_program(dir, "main_exit.c", "main_exit.c", "main_exit", kThreads);
  struct Case {
    const char* name;
    std::vector<std::string> commands;
  } cases[] = {
      {"run", ex({"run"})},
      {"next over pthread_exit", ex({"break 32", "run", "next"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = run_under_dorv(dir, c.commands + std::vector<std::string>{"./main_exit"});
    EXPECT_EQ(r.err, "");
    // The program's lines and the debugger's share the output in no fixed order.
    EXPECT_TRUE(matches(r.out, "(^|\n)main leaves [0-9]+\n"));
    EXPECT_TRUE(matches(r.out, "(^|\n)worker done\n"));
    EXPECT_TRUE(matches(r.out, "\nProgram exited normally.\n$"));
  }
  // Detached with the main thread gone, the worker finishes on its own.
  RunResult r = run_under_dorv(dir, ex({"break 21", "run", "detach"}) + std::vector<std::string>{"./main_exit"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(matches(r.out, "\nBreakpoint 1, work \\(arg=0x0\\) at main_exit.c:21\n"));
  EXPECT_TRUE(matches(r.out, "(^|\n)worker done\n"));
}

TEST(DorvThreadEnd, SigtermEndsTheWaitForTheWorker) {
  ScratchDir dir;
  build_program(dir, "main_exit.c", "main_exit.c", "main_exit", kThreads);
  PtyTerminal t(dir, {"-ex", "run", "--args", "./main_exit", "long"});
  std::string before;
  ASSERT_TRUE(t.expect("main leaves ", &before));
  ASSERT_TRUE(t.expect("\n", &before));
  pid_t program = std::stoi(before);
  // Past the worker's thread, made after the main thread had gone, into its sleep.
  usleep(800 * 1000);
  t.signal(SIGTERM);
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_FALSE(alive(std::to_string(program), 5000));
}

}  // namespace
