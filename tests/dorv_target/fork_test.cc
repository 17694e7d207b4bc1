// Programs that fork, exec, throw and create threads: catch and tcatch with their errors,
// fork, vfork, exec and C++ exception catchpoints, following the parent or the child of a
// fork, the new program after an exec, and new threads traced as they are made.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/dorv_target/program_run.h"

using namespace ixo::test;

namespace {

TEST(DorvCatch, ArgumentErrors) {
  ScratchDir dir;
  build_program(dir, "forker.c", "forker.c", "forker");
  RunResult r = run_commands(
      dir,
      {"catch", "catch thread_s", "catch load libm.so x", "catch load libm.so", "catch unload", "catch frob", "catch @",
       "catch fork junk", "catch signal", "catch exe if 1 2", "catch th", "info breakpoints"},
      {"./forker"});
  EXPECT_EQ(r.err,
            "Catch requires an event name.\n"
            "Catch of thread_start not yet implemented\n"
            "Junk at end of arguments.\n"
            "catch of library loads not yet implemented on this platform\n"
            "catch of library unloads not yet implemented on this platform\n"
            "Unknown event kind specified for catch\n"
            "catch requires an event\n"
            "Junk at end of arguments.\n"
            "Catch of signal not yet implemented\n"
            // The condition is the whole rest, kept as text.
            "Function \"__cxa_throw\" not defined.\n");
  EXPECT_EQ(r.out,
            "Catchpoint 1 (exec)\n"
            "Num     Type           Disp Enb Address    What\n"
            "1       catch exec     keep y              \n"
            "\tstop only if 1 2\n");
}

TEST(DorvCatch, ForkAndExecCatchpoints) {
  ScratchDir dir;
  build_program(dir, "forker.c", "forker.c", "forker");
  RunResult r = run_commands(dir, {"catch fork", "tcatch exec", "run", "info breakpoints", "continue"}, {"./forker"});
  EXPECT_TRUE(matches(r.out,
                      "^Catchpoint 1 \\(fork\\)\n"
                      "Catchpoint 2 \\(exec\\)\n"
                      // The fork's system call is made in the kernel's page.
                      "\nCatchpoint 1 \\(forked process ([0-9]+)\\), 0x[0-9a-f]{8} in [^\n]+\n"
                      "Num     Type           Disp Enb Address    What\n"
                      "1       catch fork     keep y              process \\1 \n"
                      "\tcatchpoint already hit 1 time\n"
                      "2       catch exec     del  y              \n"
                      "\nProgram exited with code 07.\n$"));
  EXPECT_EQ(r.err, "");
}

TEST(DorvCatch, FollowingTheChildOrTheParent) {
  ScratchDir dir;
  build_program(dir, "forker.c", "forker.c", "forker");
  // The child's own code stops in the child.
  RunResult r = run_commands(
      dir, {"set follow-fork-mode child", "set verbose on", "break child_only", "run", "info program", "continue"},
      {"./forker"});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.err, m, std::regex("^Attaching after fork to child process ([0-9]+).\n$")))
      << r.err;
  EXPECT_NE(r.out.find("\nBreakpoint 1, child_only () at forker.c:9\n9\t  in_child = 1;\n"
                       "\tUsing the running image of child process " + m[1].str() + ".\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nProgram exited with code 07.\n"), std::string::npos) << r.out;
  // Followed into the parent, the child runs free of breakpoints.
  r = run_commands(dir, {"set verbose on", "break child_only", "run"}, {"./forker"});
  EXPECT_TRUE(matches(r.err, "^Detaching after fork from child process [0-9]+.\n$"));
  EXPECT_NE(r.out.find("\nProgram exited with code 07.\n"), std::string::npos) << r.out;
}

// next over the fork, followed into the child, ends at the child's next line: the step's
// breakpoint at the return is the child's thread's, with or without the thread library.
TEST(DorvCatch, NextOverAForkFollowedIntoTheChild) {
  ScratchDir dir;
  for (const auto& linking : {kPie, kStaticFixed}) {
    build_program(dir, "forker.c", "forker.c", "forker", linking);
    RunResult r = run_commands(dir, {"set follow-fork-mode child", "break main", "run", "next", "next", "bt"},
                               {"./forker"});
    EXPECT_TRUE(matches(r.out, "\n15\t  if \\(pid == 0\\) \\{\n16\t    child_only\\(\\);\n#0  main \\(\\) at forker.c:16\n$"))
        << (linking == kPie ? "position-independent" : "static");
    EXPECT_EQ(r.err, "");
  }
}

TEST(DorvCatch, ExecLoadsTheNewProgram) {
  ScratchDir dir;
  build_program(dir, "execer.c", "execer.c", "execer");
  build_program(dir, "step.c", "t.c", "t");
  RunResult r =
      run_commands(dir, {"catch exec", "run", "break sq", "continue", "bt 1"}, {"--args", "./execer", dir.file("t")});
  EXPECT_NE(r.out.find("Executing new program: " + dir.file("t") + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nCatchpoint 1 (exec'd " + dir.file("t") + "), "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nBreakpoint 2, sq (x=0) at t.c:5\n5\t  return x * x;\n#0  sq (x=0) at t.c:5\n"),
            std::string::npos)
      << r.out;
}

// The new program's system-supplied DSO is read after the exec: a stop in it is named and
// the backtrace goes on through the C library.
TEST(DorvCatch, TheSystemSuppliedDsoAfterAnExec) {
  ScratchDir dir;
  build_program(dir, "execer.c", "execer.c", "execer", kPie);
  build_program(dir, "step.c", "t.c", "t", kPie);
  RunResult r = run_commands(dir,
                             {"catch exec", "run", "break sq", "continue", "delete", "break __kernel_vsyscall",
                              "continue", "bt 2", "info terminal"},
                             {"--args", "./execer", dir.file("t")});
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(matches(r.out, "\nBreakpoint 3, 0x[0-9a-f]{8} in __kernel_vsyscall \\(\\)\n"
                             "#0  0x[0-9a-f]{8} in __kernel_vsyscall \\(\\)\n"
                             "#1  0x[0-9a-f]{8} in _exit \\(\\) from \\S+/libc.so.6\n"
                             "This DORV does not control a terminal.\n$"));
}

// A dynamically linked program that execs, from its only thread or from a worker: the old
// threads go with the old program, the thread library comes back with the new one's
// libraries (not looked up among the old ones), and the thread commands work on the new
// program's one thread.
TEST(DorvCatch, ThreadsAfterAnExec) {
  ScratchDir dir;
  build_program(dir, "execer.c", "execer.c", "execer", kPie);
  build_program(dir, "thread_execer.c", "thread_execer.c", "thread_execer", kPie);
  build_program(dir, "step.c", "t.c", "t", kPie);
  for (const std::string program : {"./execer", "./thread_execer"}) {
    SCOPED_TRACE(program);
    RunResult r = run_commands(dir, {"catch exec", "run", "info threads", "thread 2", "break sq", "continue",
                                     "info threads", "thread 1"},
                               {"--args", program, dir.file("t")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Thread ID 2 not known.\n");
    EXPECT_TRUE(matches(r.out,
                        "\nExecuting new program: " + dir.file("t") +
                            "\n\nCatchpoint 1 \\(exec'd [^]*?\n"
                            "Breakpoint 2 at 0x[0-9a-f]+: file t.c, line 5.\n"
                            "\\[Thread debugging using libthread_db enabled\\]\n"
                            "\\[New Thread 0x[0-9a-f]+ \\(LWP ([0-9]+)\\)\\]\n"
                            "\\[Switching to Thread 0x[0-9a-f]+ \\(LWP \\1\\)\\]\n"
                            "\nBreakpoint 2, sq \\(x=0\\) at t.c:5\n5\t  return x \\* x;\n"
                            "\\* 1 Thread 0x[0-9a-f]+ \\(LWP \\1\\)  sq \\(x=0\\) at t.c:5\n"
                            "\\[Switching to thread 1 \\(Thread 0x[0-9a-f]+ \\(LWP \\1\\)\\)\\]#0  sq "));
    // One announcement of the process, none of it as a new thread.
    EXPECT_EQ(r.out.find("[New process"), std::string::npos) << r.out;
  }
}

// Followed into a vfork child, the debugger leaves the thread library alone while the child
// shares its parent's memory: the child is its one LWP, and the library comes back with
// the program the child's exec brings.
TEST(DorvCatch, FollowingAVforkChild) {
  ScratchDir dir;
  build_program(dir, "vforker.c", "vforker.c", "vforker", kPie);
  build_program(dir, "step.c", "t.c", "t", kPie);
  RunResult r = run_commands(dir, {"set follow-fork-mode child", "catch vfork", "run", "stepi", "info threads",
                                   "continue"},
                             {"--args", "./vforker", dir.file("t")});
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(matches(r.out, "\n0x[0-9a-f]{8} in vfork \\(\\) from \\S+/libc.so.6\n"
                             "\\* 1 process ([0-9]+)  0x[0-9a-f]{8} in vfork \\(\\) from \\S+/libc.so.6\n"
                             "Executing new program: " + dir.file("t") + "\n"
                             "\\[Thread debugging using libthread_db enabled\\]\n"
                             "\\[New Thread 0x[0-9a-f]+ \\(LWP \\1\\)\\]\n"
                             "\nProgram exited normally.\n$"));
}

// The vfork child runs another program while the parent waits; the parent's breakpoints
// are back in its memory once the child has left it.
TEST(DorvCatch, VforkChildThatExecs) {
  ScratchDir dir;
  build_program(dir, "vforker.c", "vforker.c", "vforker");
  build_program(dir, "step.c", "t.c", "t");
  RunResult r = run_commands(dir, {"break parent_after_vfork", "catch vfork", "run", "continue", "continue"},
                             {"--args", "./vforker", dir.file("t")});
  EXPECT_TRUE(matches(r.out,
                      "^Breakpoint 1 at 0x[0-9a-f]+: file vforker.c, line 9.\n"
                      "Catchpoint 2 \\(vfork\\)\n"
                      "\nCatchpoint 2 \\(vforked process [0-9]+\\), 0x[0-9a-f]{8} in [^\n]+\n"
                      "\nBreakpoint 1, parent_after_vfork \\(\\) at vforker.c:9\n9\t  after = 1;\n"
                      "\nProgram exited normally.\n$"));
  EXPECT_EQ(r.err, "");
}

// C++ exceptions: the run time's throw and catch entries with reports of their own.
TEST(DorvCatch, CxxExceptionsThrownAndCaught) {
  ScratchDir dir;
  build_program(dir, "thrower.cc", "thrower.cc", "thrower");
  RunResult r = run_commands(
      dir, {"catch throw", "tcatch catch", "run", "bt 2", "continue", "info breakpoints", "continue"}, {"./thrower"});
  EXPECT_TRUE(matches(r.out,
                      "^Catchpoint 1 \\(throw\\)\n"
                      "Catchpoint 2 \\(catch\\)\n"
                      "\nCatchpoint 1 \\(exception thrown\\)\n0x([0-9a-f]{8}) in __cxa_throw \\(\\)\n"
                      "#0  0x\\1 in __cxa_throw \\(\\)\n#1  0x[0-9a-f]{8} in thrower[^\n]* at thrower.cc:6\n"
                      // The temporary one is gone by the time the stop is reported.
                      "0x[0-9a-f]{8} in __cxa_begin_catch \\(\\)\n"
                      "Num     Type           Disp Enb Address    What\n"
                      "1       breakpoint     keep y   0x\\1 exception throw\n"
                      "\tbreakpoint already hit 1 time\n"
                      "\nProgram exited normally.\n$"));
  EXPECT_EQ(r.err, "");
}

// New threads are traced from their creation: a breakpoint that each worker hits stops the
// program twice, and the program then ends as it should.
TEST(DorvThreads, EveryNewThreadIsTraced) {
  ScratchDir dir;
  build_program(dir, "workers.c", "workers.c", "workers");
  RunResult r = run_commands(dir, {"break work", "run", "continue", "continue"}, {"./workers"});
  EXPECT_TRUE(matches(r.out,
                      "\nBreakpoint 1, work \\(n=[12]\\) at workers.c:9\n[^]*"
                      "\nBreakpoint 1, work \\(n=[12]\\) at workers.c:9\n[^]*"
                      "\nProgram exited normally.\n$"));
}

}  // namespace
