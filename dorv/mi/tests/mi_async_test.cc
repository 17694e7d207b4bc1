// The asynchronous paths, over a scripted target that says it runs in the background: the
// commands refused while the program runs, -exec-interrupt handing the stop back to the
// command that ran the program, and the stop records of the continuations.
#include <gtest/gtest.h>

#include <string>

#include "dorv/cli/command.h"
#include "dorv/errors/exceptions.h"
#include "dorv/mi/mi_main.h"
#include "dorv/mi/mi_out.h"
#include "dorv/shell/init.h"
#include "dorv/shell/interps.h"
#include "dorv/target/fake_target.h"
#include "dorv/target/target.h"
#include "dorv/tests/test_env.h"
#include "dorv/text/utils.h"

namespace t = ixo::dorv::test;

namespace {

int stops;
int yes() { return 1; }
void count_stop() { stops++; }
void go_command(char*, int) { target_executing = 1; }
dorv_exception go_exec(void*, const char*) {
  target_executing = 1;
  return exception_none;
}
const interp_procs go_procs = {nullptr, nullptr, nullptr, go_exec, nullptr, nullptr};

struct Async : ::testing::Test {
  fake_process process;
  ui_out* saved_uiout = uiout;
  target_ops saved_ops{};
  ui_out* out = mi_out_new(2);

  void SetUp() override {
    t::reset_output();
    if (raw_stdout == nullptr) raw_stdout = mem_fileopen();
    static bool ready = false;
    if (!ready) {
      // The console's "continue", as far as the machine interface sees it.
      add_com("continue", class_run, go_command, "Runs the program in the background.");
      add_com("detach", class_run, go_command, "Leaves the program.");
      interp_add(interp_new("go", nullptr, nullptr, &go_procs));
      if (interp_lookup("console") == nullptr) _initialize_cli_interp();
      ready = true;
    }
    push_fake_target(&process, 42);
    saved_ops = fake_ops;
    fake_ops.to_can_async_p = yes;
    fake_ops.to_is_async_p = yes;
    fake_ops.to_stop = count_stop;
    update_current_target();
    uiout = out;
    stops = 0;
    records();
  }
  void TearDown() override {
    target_executing = 0;
    discard_all_continuations();
    do_exec_cleanups(ALL_CLEANUPS);
    uiout = saved_uiout;
    unpush_target(&fake_ops);
    fake_ops = saved_ops;
    fake_target_set_process(nullptr);
    mi_out_delete(out);
    xfree(previous_async_command);
    previous_async_command = nullptr;
  }
  std::string records() { return t::take(raw_stdout); }
  void line(const char* text) {
    std::string copy = text;
    mi_execute_command(copy.data(), 0);
  }
};

TEST_F(Async, CommandsWithHandlersAreRefusedWhileTheProgramRuns) {
  target_executing = 1;
  line("5-list-features");
  EXPECT_EQ(records(), "5^error,msg=\"Cannot execute command list-features while target running\"\n"
                       "(dorv) \n");
  line("-enable-timings");
  EXPECT_EQ(records(), "^error,msg=\"Cannot execute command enable-timings while target running\"\n"
                       "(dorv) \n");
  EXPECT_EQ(do_timings, 0);
  // Rows carried out by a console command reach the console, which refuses all but a few.
  line("8-target-detach");
  EXPECT_EQ(records(), "8^error,msg=\"Cannot execute this command while the target is running.\"\n"
                       "(dorv) \n");
  EXPECT_EQ(t::take_stderr(), "Cannot execute this command while the target is running.\n");
}

TEST_F(Async, OnlyAProgramTheCommandsStartedIsReportedRunning) {
  target_executing = 1;
  std::string words[] = {"go", "x"};
  char* argv[] = {words[0].data(), words[1].data(), nullptr};
  EXPECT_EQ(mi_cmd_interpreter_exec(const_cast<char*>("interpreter-exec"), argv, 2), MI_RESULT_DONE);
  EXPECT_EQ(records(), "");
  target_executing = 0;
  do_all_continuations();
  EXPECT_EQ(records(), "");
}

TEST_F(Async, AnInterruptHandsTheStopBackToTheRunningCommand) {
  line("3-exec-interrupt");
  EXPECT_EQ(records(), "3^error,msg=\"mi_cmd_exec_interrupt: Inferior not executing.\"\n(dorv) \n");

  // "4-exec-continue" started the program and waits for its stop.
  target_executing = 1;
  last_async_command = xstrdup("4");
  line("7-exec-interrupt");
  EXPECT_EQ(records(), "7^done\n(dorv) \n");
  EXPECT_EQ(stops, 1);
  ASSERT_NE(last_async_command, nullptr);
  EXPECT_STREQ(last_async_command, "4");
  EXPECT_EQ(previous_async_command, nullptr);
}

TEST_F(Async, AnExecutionCommandReportsItsStopFromItsContinuation) {
  line("9-exec-continue");
  EXPECT_EQ(records(), "9^running\n(dorv) \n");
  EXPECT_EQ(target_executing, 1);
  EXPECT_STREQ(last_async_command, "9");
  // The stop printing writes its fields; then the event loop runs the continuations.
  target_executing = 0;
  ui_out_field_string(uiout, "reason", "exited-normally");
  do_all_continuations();
  EXPECT_EQ(records(), "9*stopped,reason=\"exited-normally\"\n(dorv) \n");
  EXPECT_EQ(last_async_command, nullptr);
}

TEST_F(Async, InterpreterExecReportsTheStopOfWhatItRan) {
  line("2-interpreter-exec go anything");
  EXPECT_EQ(records(), "^running\n(dorv) \n");
  // Still running when the first continuation runs: it waits for the next stop.
  do_all_continuations();
  EXPECT_EQ(records(), "");
  target_executing = 0;
  ui_out_field_string(uiout, "reason", "signal-received");
  do_all_continuations();
  EXPECT_EQ(records(), "*stopped,reason=\"signal-received\"\n(dorv) \n");
}

}  // namespace
