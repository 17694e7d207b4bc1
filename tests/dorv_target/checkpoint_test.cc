// Checkpoints and the fork list: copies of the program taken with its own fork, restarted
// with their registers and file offsets, listed, deleted and detached; children of forks
// kept with detach-on-fork off and switched to; every process ended by kill.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/dorv_target/program_run.h"

using namespace ixo::test;

namespace {

const std::string kAlphabet = "abcdefghijklmnopqrstuvwxyz\n";
const std::string kStop = "\nBreakpoint 1, main (argc=1, argv=ADDR) at counter.c:20\n20\t    memset(last, 0, sizeof last);\n";

std::string without_numbers(const std::string& text) {
  std::string s = std::regex_replace(text, std::regex("0x[0-9a-f]+"), "ADDR");
  return std::regex_replace(s, std::regex("process [0-9]+"), "process PID");
}

std::vector<std::string> pids_of(const std::string& text) {
  std::vector<std::string> pids;
  std::regex re("process ([0-9]+)");
  for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) pids.push_back((*it)[1]);
  return pids;
}

class Checkpoints : public ::testing::Test {
 protected:
  void SetUp() override { prepare(kStaticFixed); }
  // The counter program, linked as LINKING says, and its input.
  void prepare(const std::vector<std::string>& linking) {
    build_program(dir, "counter.c", "counter.c", "counter", linking);
    dir.write("input", kAlphabet);
  }
  RunResult run_counter(std::initializer_list<std::string> commands) {
    return run_under_dorv(dir, ex({"break 20", "run"}) + ex(commands) + std::vector<std::string>{"./counter"});
  }
  ScratchDir dir;
};

// Static, and dynamically linked with the thread library's debugging layer active: the
// layer follows each switch to the process restarted.
class Restart : public Checkpoints, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override { prepare(GetParam() ? kPie : kStaticFixed); }
};

// The thread layer's notices dropped and its thread names read as the process they run.
std::string as_processes(const std::string& text) {
  std::string s = std::regex_replace(text, std::regex("\\[[^\n]*\\]\n"), "");
  return std::regex_replace(s, std::regex("Thread 0x[0-9a-f]+ \\(LWP ([0-9]+)\\)"), "process $1");
}

TEST_P(Restart, BringsBackRegistersAndFileOffsets) {
  // Taken at the second pass (counter 1, four bytes read); the main process reads on to
  // counter 3. Each process reads on from its own offset after the switch.
  RunResult r = run_counter({"continue", "checkpoint", "info checkpoints", "continue", "continue", "restart 1",
                             "print counter", "next", "next", "print last", "info checkpoints", "restart 0",
                             "print counter", "next", "next", "print last"});
  EXPECT_EQ(r.err, "");
  r.out = as_processes(r.out);
  EXPECT_EQ(without_numbers(r.out),
            "Breakpoint 1 at ADDR: file counter.c, line 20.\n" + kStop + kStop +
                "  1 process PID at ADDR, file counter.c, line 20\n"
                "* 0 process PID (main process) at ADDR, file counter.c, line 20\n" +
                kStop + kStop +
                "Switching to process PID\n"
                "#0  main (argc=1, argv=ADDR) at counter.c:20\n20\t    memset(last, 0, sizeof last);\n"
                "$1 = 1\n"
                "21\t    read(fd, last, 4);\n19\t  for (counter = 0; counter < 4; counter++) {\n"
                "$2 = \"efgh\"\n"
                "* 1 process PID at ADDR, file counter.c, line 19\n"
                "  0 process PID (main process) at ADDR, file counter.c, line 20\n"
                "Switching to process PID\n"
                "#0  main (argc=1, argv=ADDR) at counter.c:20\n20\t    memset(last, 0, sizeof last);\n"
                "$3 = 3\n"
                "21\t    read(fd, last, 4);\n19\t  for (counter = 0; counter < 4; counter++) {\n"
                "$4 = \"mnop\"\n");
  std::vector<std::string> pids = pids_of(r.out);
  ASSERT_EQ(pids.size(), 6u) << r.out;
  EXPECT_EQ(pids[2], pids[0]);  // the checkpoint restarted
  EXPECT_EQ(pids[5], pids[1]);  // the main process
  // The debugger's end killed both.
  EXPECT_FALSE(alive(pids[0]));
  EXPECT_FALSE(alive(pids[1]));
}

INSTANTIATE_TEST_SUITE_P(Linking, Restart, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Pie" : "Static"; });

TEST_F(Checkpoints, CommandErrorsLeaveTheListAlone) {
  RunResult r = run_counter({"info checkpoints", "checkpoint", "restart", "restart 9", "fork 5", "fork", "process 1",
                             "process", "delete checkpoint", "delete checkpoint 7", "delete checkpoint 0",
                             "detach checkpoint", "detach fork 7", "detach checkpoint 0", "info forks 3",
                             "info forks 1"});
  EXPECT_EQ(r.err,
            "Requires argument (checkpoint id to restart)\n"
            "Not found: checkpoint id 9\n"
            "Not found: fork id 5\n"
            "Requires argument (fork id to switch to)\n"
            "Not found: process id 1\n"
            "Requires argument (process id to switch to)\n"
            "Requires argument (fork/checkpoint id to delete)\n"
            "No such fork/checkpoint id, 7\n"
            "Please switch to another fork/checkpoint before deleting the current one\n"
            "Requires argument (fork id to detach)\n"
            "No such fork id, 7\n"
            "Please switch to another fork before detaching the current one\n");
  EXPECT_EQ(without_numbers(r.out), "Breakpoint 1 at ADDR: file counter.c, line 20.\n" + kStop +
                                        "No forks.\n"
                                        "No fork number 3.\n"
                                        "  1 process PID at ADDR, file counter.c, line 20\n");
}

TEST_F(Checkpoints, DeletingAndDetachingFromATerminal) {
  // From a terminal the fork's pid is told; deleting kills, detaching lets the copy go.
  // The last one gone, the debugger is back to one process.
  std::vector<std::string> args = {"-i", "SHELL=/bin/sh", "PATH=/usr/bin:/bin", "HOME=" + dir.path(),
                                   program_path("dorv"), "-nx", "-q"};
  args = args + ex({"break 20", "run", "checkpoint", "checkpoint", "delete checkpoint 1", "detach checkpoint 2",
                    "info checkpoints", "kill"}) +
         std::vector<std::string>{"./counter"};
  RunResult r = run(RunSpec{"/usr/bin/env", args, {}, {}, "", dir.path()});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m,
                                std::regex("\ncheckpoint: fork returned pid ([0-9]+).\n"
                                           "checkpoint: fork returned pid ([0-9]+).\n"
                                           "Killed process ([0-9]+)\n"
                                           "Detached process ([0-9]+)\n"
                                           "No forks.\n")))
      << r.out;
  EXPECT_EQ(m[3].str(), m[1].str());
  EXPECT_EQ(m[4].str(), m[2].str());
  EXPECT_FALSE(alive(m[1]));
}

TEST_F(Checkpoints, TheDebuggersOwnOutputIsNotRewound) {
  // The program shares the debugger's standard output, a file: restarting does not move
  // that file's offset back over what the debugger wrote since the checkpoint.
  std::string dorv = program_path("dorv");
  RunResult r = run(RunSpec{"/bin/sh",
                            {"-c", "exec \"$0\" -batch -nx -ex 'break 20' -ex run -ex checkpoint -ex continue "
                                   "-ex continue -ex 'restart 1' -ex 'print counter' ./counter > out",
                             dorv},
                            {},
                            {},
                            "",
                            dir.path()});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(without_numbers(dir.read("out")), "Breakpoint 1 at ADDR: file counter.c, line 20.\n" + kStop + kStop +
                                                  kStop +
                                                  "Switching to process PID\n"
                                                  "#0  main (argc=1, argv=ADDR) at counter.c:20\n"
                                                  "20\t    memset(last, 0, sizeof last);\n"
                                                  "$1 = 0\n");
}

TEST(ForkList, ForksKeptWithDetachOnForkOff) {
  ScratchDir dir;
  build_program(dir, "forker.c", "forker.c", "forker");
  // Following the parent: the child waits in the list; when the parent's turn ends, the
  // child comes back at its place.
  RunResult r = run_under_dorv(dir, ex({"set detach-on-fork off", "break child_only", "break 19", "run",
                                        "info forks", "fork 1", "continue", "info forks", "continue", "info forks",
                                        "continue"}) +
                                        std::vector<std::string>{"./forker"});
  EXPECT_EQ(r.err, "");
  std::string out = without_numbers(r.out);
  // The child, still in the fork's system call, is in the kernel's shared page.
  EXPECT_NE(out.find("\nBreakpoint 2, main () at forker.c:19\n19\t  int status = 0;\n"
                     "  1 process PID at ADDR, <__kernel_vsyscall>\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(out.find("* 0 process PID (main process) at ADDR, file forker.c, line 19\n"
                     "Switching to process PID\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(out.find("\nBreakpoint 1, child_only () at forker.c:9\n9\t  in_child = 1;\n"
                     "* 1 process PID at ADDR, file forker.c, line 9\n"
                     "  0 process PID (main process) at ADDR, file forker.c, line 19\n"
                     "\nProgram exited with code 07.\n[Switching to process PID]\nNo forks.\n"
                     "\nProgram exited with code 07.\n"),
            std::string::npos)
      << r.out;
  std::vector<std::string> pids = pids_of(r.out);
  ASSERT_EQ(pids.size(), 6u) << r.out;
  EXPECT_EQ(pids[0], pids[2]);  // the child, switched to
  EXPECT_EQ(pids[1], pids[5]);  // the parent comes back

  // Following the child: both are listed at once, the child current.
  r = run_under_dorv(dir, ex({"set detach-on-fork off", "set follow-fork-mode child", "set verbose on",
                              "break child_only", "run", "info forks"}) +
                              std::vector<std::string>{"./forker"});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.err, m, std::regex("^Attaching after fork to child process ([0-9]+).\n$"))) << r.err;
  ASSERT_TRUE(std::regex_search(r.out, std::regex("\n\\* 1 process " + m[1].str() +
                                                  " at 0x[0-9a-f]+, file forker.c, line 9\n"
                                                  "  0 process [0-9]+ \\(main process\\) at 0x[0-9a-f]+, <__kernel_vsyscall>\n$")))
      << r.out;
  // The debugger's end killed both.
  for (const std::string& pid : pids_of(r.out)) EXPECT_FALSE(alive(pid)) << pid;
}

}  // namespace
