// Attaching to a sleeping process that the test started, and detaching from it: the
// process stays alive and sleeping afterwards, unless detach gives it a signal.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/dorv_target/program_run.h"

extern char** environ;

using namespace ixo::test;

namespace {

// The sleeper runs for ten minutes unless the test ends it.
class Sleeper {
 public:
  explicit Sleeper(const std::string& path) {
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    // Wait until it sleeps in its own program (not still in the exec).
    for (int i = 0; i < 200 && state() != 'S'; i++) usleep(10000);
  }
  ~Sleeper() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // Waits for the sleeper's end (at the latest its own, ten minutes on): its wait status.
  int wait_end() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
  }
  // The state letter of /proc/PID/stat, '?' when the process is gone.
  char state() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
  }

 private:
  pid_t pid_ = -1;
};

TEST(DorvAttach, AttachAndDetachLeaveTheProcessSleeping) {
  ScratchDir dir;
  build_program(dir, "sleeper.c", "sleeper.c", "sleeper");
  Sleeper sleeper(dir.file("sleeper"));
  ASSERT_EQ(sleeper.state(), 'S');
  std::string pid = std::to_string(sleeper.pid());
  RunResult r = run_under_dorv(dir, ex({"attach " + pid, "info program", "detach", "info program"}) +
                                        std::vector<std::string>{"./sleeper"});
  std::regex expected(
      "^0x[0-9a-f]{8} in [^\n]*\n"
      "\tUsing the running image of attached process " + pid + ".\n"
      "Program stopped at 0x[0-9a-f]+.\n"
      // The attach's stop is no signal.
      "Type \"info stack\" or \"info registers\" for more information.\n"
      "The program being debugged is not being run.\n$");
  EXPECT_TRUE(std::regex_search(r.out, expected)) << r.out;
  EXPECT_EQ(r.err, "");
  for (int i = 0; i < 100 && sleeper.state() != 'S'; i++) usleep(10000);
  EXPECT_EQ(sleeper.state(), 'S');

  // From a terminal both moves are announced.
  std::vector<std::string> args = {"-i", "SHELL=/bin/sh", "PATH=/usr/bin:/bin", "HOME=" + dir.path(),
                                   program_path("dorv"), "-nx", "-q"};
  args = args + ex({"attach " + pid, "detach"}) + std::vector<std::string>{"./sleeper"};
  RunSpec spec{"/usr/bin/env", args, {}, {}, "", dir.path()};
  r = run(spec);
  EXPECT_EQ(r.out.rfind("Attaching to program: " + dir.file("sleeper") + ", process " + pid + "\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Detaching from program: " + dir.file("sleeper") + ", process " + pid + "\n"),
            std::string::npos)
      << r.out;
  for (int i = 0; i < 100 && sleeper.state() != 'S'; i++) usleep(10000);
  EXPECT_EQ(sleeper.state(), 'S');
}

// The argument of detach is the signal the process receives as it is let go: 2 (SIGINT)
// ends the sleeper.
TEST(DorvAttach, DetachDeliversTheSignalGiven) {
  ScratchDir dir;
  build_program(dir, "sleeper.c", "sleeper.c", "sleeper");
  Sleeper sleeper(dir.file("sleeper"));
  ASSERT_EQ(sleeper.state(), 'S');
  RunResult r = run_under_dorv(dir, ex({"attach " + std::to_string(sleeper.pid()), "detach 2", "info program"}) +
                                        std::vector<std::string>{"./sleeper"});
  EXPECT_NE(r.out.find("The program being debugged is not being run.\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
  int status = sleeper.wait_end();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
}

TEST(DorvAttach, RefusedProcessIds) {
  ScratchDir dir;
  RunResult r = run_under_dorv(dir, ex({"attach abc", "attach"}));
  EXPECT_EQ(r.err, "Illegal process-id: abc.\nArgument required (process-id to attach).\n");
  // The shell's pid becomes the debugger's by the exec.
  RunSpec spec{"/bin/sh",
               {"-c", "exec \"$0\" -batch -nx -ex \"attach $$\"", program_path("dorv")},
               {{"HOME", dir.path()}},
               {},
               "",
               dir.path()};
  r = run(spec);
  EXPECT_EQ(r.err, "I refuse to debug myself!\n");
}

// Attaching to a threaded position-independent program: every thread is found without a
// complaint about its event reporting, and a thread started afterwards is reported.
TEST(DorvAttach, ThreadsOfAnAttachedProgramReportTheirEvents) {
  ScratchDir dir;
  build_program(dir, "spawner.c", "spawner.c", "spawner", {"-fpie", "-pie", "-pthread"});
  Sleeper spawner(dir.file("spawner"));
  std::string pid = std::to_string(spawner.pid());
  RunResult r = run_under_dorv(dir, ex({"attach " + pid, "break tick", "continue", "bt 1", "detach"}) +
                                        std::vector<std::string>{"./spawner"});
  EXPECT_TRUE(matches(r.out, "\\[New Thread 0x[0-9a-f]+ \\(LWP [0-9]+\\)\\]\n"
                             "(\\[.*\\]\n)*\nBreakpoint 1, tick \\(\\) at spawner.c:9\n"));
  EXPECT_TRUE(matches(r.out, "#0  tick \\(\\) at spawner.c:9\n"));
  EXPECT_EQ(r.err.find("Cannot enable thread event reporting"), std::string::npos) << r.err;
}

}  // namespace
