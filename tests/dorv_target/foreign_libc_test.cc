// A program linked with another build of the C library than the system's, whose thread
// list the thread-debugging library misreads: the library is refused once and the session
// goes on without it. And SIGTERM ends the debugger while it waits for a running program.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/dorv/pty_terminal.h"
#include "tests/dorv_target/program_run.h"

using namespace ixo::test;

namespace {

// Debian's cross C library for i686 (libc6-i386-cross), installed by the set-up script.
const std::string kCrossLibs = "/usr/i686-linux-gnu/lib";

TEST(DorvForeignLibc, ThreadLibraryThatCannotReadTheProgramIsLeftOut) {
  if (access((kCrossLibs + "/libc.so.6").c_str(), R_OK) != 0) GTEST_SKIP() << "no " << kCrossLibs;
  ScratchDir dir;
  // The system's dynamic loader with the other build's C library.
  std::vector<std::string> linking = kPie;
  linking.push_back("-Wl,-rpath," + kCrossLibs);
  build_program(dir, "five.c", "five.c", "five", linking);
  RunResult r = run_commands(dir, {"break main", "run", "next", "info threads", "continue"}, {"./five"});
  EXPECT_EQ(r.err,
            "warning: Cannot initialize thread debugging library: versions of libpthread and libthread_db do not "
            "match\n");
  EXPECT_TRUE(matches(r.out, "\nBreakpoint 1, main \\(\\) at five.c:[0-9]+\n"));
  EXPECT_EQ(r.out.find("[Thread debugging"), std::string::npos) << r.out;
  EXPECT_TRUE(matches(r.out, "\n\\[Inferior 1 \\(process [0-9]+\\) exited|\nProgram exited"));
}

TEST(DorvTermination, SigtermEndsTheDebuggerWhileTheProgramRuns) {
  ScratchDir dir;
  build_program(dir, "spinner.c", "spinner.c", "spinner", kPie);
  PtyTerminal t(dir, {"-ex", "run", "./spinner"});
  std::string before;
  ASSERT_TRUE(t.expect("running ", &before));
  ASSERT_TRUE(t.expect("\n", &before));
  pid_t program = std::stoi(before);
  t.signal(SIGTERM);
  EXPECT_EQ(t.wait_exit(), 0);
  // The program went with the debugger (a zombie left for init counts as gone).
  EXPECT_FALSE(alive(std::to_string(program), 5000));
}

}  // namespace
