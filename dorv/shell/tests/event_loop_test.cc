// The event loop: timers, signal tokens, descriptors, and the end of the loop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "dorv/shell/event_loop.h"
#include "dorv/shell/event_top.h"
#include "dorv/tests/test_env.h"

namespace t = ixo::dorv::test;

namespace {

std::string trace;

void note(dorv_client_data data) { trace += static_cast<const char*>(data); }

TEST(EventLoop, TimersFireInExpiryThenCreationOrder) {
  t::reset_output();
  trace.clear();
  create_timer(0, note, const_cast<char*>("a"));
  create_timer(0, note, const_cast<char*>("b"));
  int late = create_timer(60000, note, const_cast<char*>("z"));
  create_timer(0, note, const_cast<char*>("c"));
  // No descriptor is watched: timers are still served, without blocking.
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  add_file_handler(pipefd[0], [](int, dorv_client_data) {}, nullptr);
  while (trace.size() < 3) ASSERT_EQ(dorv_do_one_event(), 1);
  EXPECT_EQ(trace, "abc");
  delete_timer(late);
  delete_timer(12345);  // not pending: nothing happens
  delete_file_handler(pipefd[0]);
  close(pipefd[0]);
  close(pipefd[1]);
}

async_signal_handler* token;
int token_runs;

void rerun_once(dorv_client_data) {
  if (++token_runs == 1) mark_async_signal_handler(token);
}

TEST(EventLoop, TokenMarkedWhileRunningIsServedInTheSamePass) {
  token_runs = 0;
  token = create_async_signal_handler(rerun_once, nullptr);
  mark_async_signal_handler(token);
  EXPECT_EQ(dorv_do_one_event(), 1);
  EXPECT_EQ(token_runs, 2);
  delete_async_signal_handler(&token);
  EXPECT_EQ(token, nullptr);
}

int seen_error = -1;
int calls;

void on_input(int error, dorv_client_data data) {
  seen_error = error;
  calls++;
  delete_file_handler(*static_cast<int*>(data));
}

// A hang-up is the end of the input and reaches the handler as input; a descriptor that
// is not open is an error.
TEST(EventLoop, HangupIsInputAndTheLoopEndsWithItsLastDescriptor) {
  t::reset_output();
  t::set_screen(UINT_MAX, UINT_MAX);
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  close(pipefd[1]);
  calls = 0;
  add_file_handler(pipefd[0], on_input, &pipefd[0]);
  // Registering again replaces the proc only.
  add_file_handler(pipefd[0], on_input, &pipefd[0]);
  start_event_loop();
  EXPECT_EQ(seen_error, 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(t::take_stdout(), "");
  EXPECT_EQ(dorv_do_one_event(), -1);

  close(pipefd[0]);
  add_file_handler(pipefd[0], on_input, &pipefd[0]);
  start_event_loop();
  EXPECT_EQ(seen_error, 1);
  EXPECT_EQ(t::take_stdout(), "Invalid or non-`poll'able fd " + std::to_string(pipefd[0]) + "\n");
}

// Target events that need no target: an error report and an unknown kind.
TEST(EventLoop, TargetEventsWithoutATarget) {
  t::reset_output();
  inferior_event_handler(INF_ERROR, nullptr);
  inferior_event_handler(static_cast<inferior_event_type>(9), nullptr);
  EXPECT_EQ(t::take_stdout(), "error detected from target.\nEvent type not recognized.\n");
}

}  // namespace
