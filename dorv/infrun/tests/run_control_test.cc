// Run control over the scripted process target: the decisions of the stop-event handling
// for each kind of event, the signal tables, the stepping decisions and the thread list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dorv/arch/registry.h"
#include "dorv/errors/exceptions.h"
#include "dorv/i386/i386_tdep.h"
#include "dorv/infrun/infrun.h"
#include "dorv/infrun/thread.h"
#include "dorv/symtab/overlay.h"
#include "dorv/target/tests/target_test_env.h"
#include "dorv/tests/test_env.h"
#include "dorv/value/value.h"

namespace {

using ixo::dorv::test::reset_target_stack;
using ixo::dorv::test::run_command;
using ixo::dorv::test::StackGuard;
using ixo::dorv::test::take_stderr;
using ixo::dorv::test::take_stdout;

constexpr int kPid = 42;
constexpr CORE_ADDR kBase = 0x10000;

fake_event stopped(target_signal sig, CORE_ADDR pc) {
  fake_event e{pid_to_ptid(kPid), {}, {{I386_EIP_REGNUM, pc}}};
  e.status.kind = TARGET_WAITKIND_STOPPED;
  e.status.value.sig = sig;
  return e;
}

fake_event exited(int code) {
  fake_event e{pid_to_ptid(kPid), {}, {}};
  e.status.kind = TARGET_WAITKIND_EXITED;
  e.status.value.integer = code;
  return e;
}

fake_event signalled(target_signal sig) {
  fake_event e{pid_to_ptid(kPid), {}, {}};
  e.status.kind = TARGET_WAITKIND_SIGNALLED;
  e.status.value.sig = sig;
  return e;
}

// A process with a page of memory (a stack in it) and its registers.
fake_process make_process(std::vector<fake_event> events) {
  fake_process p;
  p.memory_base = kBase;
  p.memory.assign(0x1000, 0);
  p.registers[I386_ESP_REGNUM] = kBase + 0x800;
  p.registers[I386_EBP_REGNUM] = kBase + 0x800;
  p.registers[I386_EIP_REGNUM] = kBase + 0x100;
  p.events = std::move(events);
  return p;
}

void start(fake_process* p) {
  reset_target_stack();
  static bool arch_ready = false;
  if (!arch_ready) {
    initialize_current_architecture();
    arch_ready = true;
  }
  push_fake_target(p, kPid);
  init_thread_list();
  init_wait_for_inferior();
  clear_proceed_status();
  stop_pc = kBase + 0x100;
  take_stdout();
  take_stderr();
}

void continue_program() { proceed(static_cast<CORE_ADDR>(-1), TARGET_SIGNAL_DEFAULT, 0); }

TEST(RunControl, ExitsAndDeathsEndTheProcess) {
  struct Case {
    fake_event event;
    std::string out;
  };
  const std::vector<Case> cases = {
      {exited(0), "\nProgram exited normally.\n"},
      {exited(8), "\nProgram exited with code 010.\n"},
      {signalled(TARGET_SIGNAL_KILL),
       "\nProgram terminated with signal SIGKILL, Killed.\nThe program no longer exists.\n"},
  };
  for (const Case& c : cases) {
    fake_process p = make_process({c.event});
    start(&p);
    StackGuard guard;
    continue_program();
    EXPECT_EQ(take_stdout(), c.out);
    EXPECT_EQ(target_has_execution(), 0) << "the process target was mourned";
    EXPECT_TRUE(ptid_equal(inferior_ptid, null_ptid));
  }
  // The exit code is kept in $_exitcode.
  EXPECT_EQ(value_as_long(value_of_internalvar(lookup_internalvar("_exitcode"))), 8);
}

TEST(RunControl, SignalsFollowTheStopPrintAndPassTables) {
  struct Case {
    const char* handle;  // a "handle" command first, or ""
    target_signal sig;
    bool stops;
    bool prints;
    target_signal delivered;  // the signal of the resume after the event
  };
  const Case cases[] = {
      {"", TARGET_SIGNAL_ALRM, false, false, TARGET_SIGNAL_ALRM},
      {"", TARGET_SIGNAL_SEGV, true, true, TARGET_SIGNAL_0},
      {"handle SIGUSR1 nostop", TARGET_SIGNAL_USR1, false, true, TARGET_SIGNAL_USR1},
      {"handle SIGUSR1 nostop noprint nopass", TARGET_SIGNAL_USR1, false, false, TARGET_SIGNAL_0},
      {"handle SIGUSR2 stop nopass", TARGET_SIGNAL_USR2, true, true, TARGET_SIGNAL_0},
  };
  for (const Case& c : cases) {
    fake_process p = make_process({stopped(c.sig, kBase + 0x104), exited(0)});
    start(&p);
    StackGuard guard;
    if (*c.handle) EXPECT_EQ(run_command(c.handle), "");
    take_stdout();
    continue_program();
    std::string out = take_stdout();
    std::string report = std::string("\nProgram received signal ") + target_signal_to_name(c.sig) + ", " +
                         target_signal_to_string(c.sig) + ".\n";
    EXPECT_EQ(out.find(report) == 0, c.prints) << c.handle << "\n" << out;
    if (c.stops) {
      EXPECT_EQ(p.resumes.size(), 1u) << c.handle;
      EXPECT_EQ(stop_signal, c.sig);
      EXPECT_EQ(stopped_by_random_signal, 1);
      // A plain continue delivers the recorded signal when it is passed.
      continue_program();
      ASSERT_EQ(p.resumes.size(), 2u);
      EXPECT_EQ(p.resumes[1].sig, signal_pass_state(c.sig) ? c.sig : TARGET_SIGNAL_0) << c.handle;
    } else {
      ASSERT_EQ(p.resumes.size(), 2u) << c.handle;
      EXPECT_EQ(p.resumes[1].sig, c.delivered) << c.handle;
      EXPECT_NE(out.find("Program exited normally."), std::string::npos) << out;
    }
    run_command("handle SIGUSR1 SIGUSR2 stop print pass");
  }
}

TEST(RunControl, SteppingDecisions) {
  // Two single steps inside [0x10100, 0x10110), then one that leaves it into code
  // without line information or a function.
  struct Case {
    step_over_calls_kind over_calls;
    CORE_ADDR range_end;
    const char* decision;  // the log line of the last event
    int stop_step;
  };
  const Case cases[] = {
      {STEP_OVER_ALL, kBase + 0x110, "infrun: no line number info\n", 1},
      {STEP_OVER_NONE, kBase + 0x110, "infrun: no line number info\n", 1},
      // "step" runs a function without line information to its return: here its caller
      // has no code address to stop at, so the insertion fails and the step stops.
      {STEP_OVER_UNDEBUGGABLE, kBase + 0x110, "infrun: stepped into undebuggable function\n", 0},
  };
  for (const Case& c : cases) {
    fake_process p = make_process({stopped(TARGET_SIGNAL_TRAP, kBase + 0x104),
                                   stopped(TARGET_SIGNAL_TRAP, kBase + 0x108),
                                   stopped(TARGET_SIGNAL_TRAP, kBase + 0x200)});
    start(&p);
    StackGuard guard;
    EXPECT_EQ(run_command("set debug infrun 1"), "");
    step_range_start = kBase + 0x100;
    step_range_end = c.range_end;
    step_over_calls = c.over_calls;
    proceed(static_cast<CORE_ADDR>(-1), TARGET_SIGNAL_DEFAULT, 1);
    run_command("set debug infrun 0");
    std::string log = take_stderr();
    EXPECT_NE(log.find("infrun: stepping inside range [0x10100-0x10110]\n"), std::string::npos) << log;
    EXPECT_NE(log.find(c.decision), std::string::npos) << log;
    EXPECT_EQ(stop_step, c.stop_step) << log;
    EXPECT_EQ(stop_pc, kBase + 0x200);
    ASSERT_EQ(p.resumes.size(), 3u);
    for (const fake_resume& r : p.resumes) EXPECT_EQ(r.step, 1);
    take_stdout();
  }
}

TEST(RunControl, NoStepRangeJustContinues) {
  fake_process p = make_process({stopped(TARGET_SIGNAL_TRAP, kBase + 0x104), exited(0)});
  start(&p);
  StackGuard guard;
  run_command("set debug infrun 1");
  continue_program();
  run_command("set debug infrun 0");
  // A trap that nothing explains is a random signal; SIGTRAP stops and prints.
  EXPECT_NE(take_stderr().find("infrun: random signal 5\n"), std::string::npos);
  EXPECT_EQ(take_stdout().rfind("\nProgram received signal SIGTRAP, Trace/breakpoint trap.\n", 0), 0u);
  EXPECT_EQ(p.resumes.size(), 1u);
}

// The program may map other overlays while it runs: every resume marks the recorded
// overlay states as stale.
TEST(RunControl, ResumingMakesTheOverlayStatesStale) {
  fake_process p = make_process({exited(0)});
  start(&p);
  StackGuard guard;
  overlay_cache_invalid = 0;
  continue_program();
  EXPECT_EQ(overlay_cache_invalid, 1);
  EXPECT_EQ(p.resumes.size(), 1u);
}

TEST(ThreadList, NumbersNewestFirstAndThreadApplyLists) {
  fake_process p = make_process({});
  start(&p);
  StackGuard guard;
  for (long lwp = 1; lwp <= 5; lwp++) p.live_threads.push_back(ptid_build(kPid, lwp, 0));
  for (long lwp = 1; lwp <= 4; lwp++) add_thread_silent(ptid_build(kPid, lwp, 0));
  EXPECT_EQ(thread_list->number, 4);
  EXPECT_EQ(pid_to_thread_id(ptid_build(kPid, 2, 0)), 2);
  struct Case {
    const char* line;
    std::string threads;  // the threads the command ran on, in order
    std::string err;
  };
  const Case cases[] = {
      {"thread apply 1 2 echo", "1 2 ", ""},
      {"thread apply 1-3 4 echo", "1 2 3 4 ", ""},
      {"thread apply 3-1 echo", "", ""},
      {"thread apply 1 - 2 echo", "1 2 ", ""},
      {"thread apply 7 echo", "", ""},
      {"thread apply", "", "Please specify a thread ID list"},
      {"thread apply 1 2", "", "Please specify a command following the thread ID list"},
      {"thread apply all", "", "Please specify a command following the thread ID list"},
  };
  for (const Case& c : cases) {
    take_stdout();
    take_stderr();
    EXPECT_EQ(run_command(c.line), c.err) << c.line;
    std::string out = take_stdout();
    std::string ran;
    for (size_t at = out.find("\nThread "); at != std::string::npos; at = out.find("\nThread ", at + 1))
      ran += out.substr(at + 8, out.find(' ', at + 8) - at - 8) + " ";
    EXPECT_EQ(ran, c.threads) << c.line << "\n" << out;
  }
  take_stdout();
  EXPECT_EQ(run_command("thread apply 7 echo"), "");
  EXPECT_EQ(take_stderr(), "warning: Unknown thread 7.\n");
  // Numbers start again at 1 after the list is emptied.
  init_thread_list();
  EXPECT_EQ(add_thread_silent(ptid_build(kPid, 9, 0))->number, 1);
}

}  // namespace
