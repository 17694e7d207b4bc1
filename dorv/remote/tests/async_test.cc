// The asynchronous kinds on a socketpair: the line handed to the event loop and back, a
// handler that closes the line under it, and what their wait does differently.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "dorv/errors/exceptions.h"
#include "dorv/output/ui_file.h"
#include "dorv/remote/remote.h"
#include "dorv/remote/tests/scripted_peer.h"
#include "dorv/serial/serial.h"
#include "dorv/shell/event_loop.h"
#include "dorv/shell/event_top.h"
#include "dorv/shell/top.h"
#include "dorv/target/target.h"

namespace t = ixo::dorv::test;
using t::frame;

namespace {

std::vector<std::pair<inferior_event_type, void*>> events;
bool close_in_handler = false;

void record_event(inferior_event_type type, void* context) {
  events.emplace_back(type, context);
  if (close_in_handler) {
    serial_close(remote_desc);
    remote_desc = nullptr;
  }
}

class AsyncKind : public t::Wire {
 protected:
  int saved_mask = 0;
  void SetUp() override {
    t::Wire::SetUp();
    inferior_ptid = pid_to_ptid(MAGIC_NULL_PID);
    init_remote_state(current_dorvarch);
    saved_mask = target_async_mask(1);
    events.clear();
    close_in_handler = false;
  }
  void TearDown() override {
    if (remote_desc != nullptr && serial_is_async_p(remote_desc)) remote_async(nullptr, nullptr);
    target_async_mask(saved_mask);
    inferior_ptid = null_ptid;
    t::Wire::TearDown();
  }
  // Runs the event loop until the handler has seen an event (the peer wrote before).
  void serve_one() {
    while (events.empty()) ASSERT_GE(dorv_do_one_event(), 0);
  }
};

TEST_F(AsyncKind, TheLineIsWatchedWhileTheHandlerIsInstalled) {
  EXPECT_EQ(remote_can_async_p(), 1);
  EXPECT_EQ(remote_is_async_p(), 0);
  int context = 0;
  remote_async(record_event, &context);
  EXPECT_EQ(remote_is_async_p(), 1);
  peer_sends(frame("S05"));
  serve_one();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, INF_REG_EVENT);
  EXPECT_EQ(events[0].second, &context);
  // The handler read nothing: the reply is still there for the wait.
  target_waitstatus status{};
  remote_async_wait(minus_one_ptid, &status);
  EXPECT_EQ(status.kind, TARGET_WAITKIND_STOPPED);
  EXPECT_EQ(status.value.sig, TARGET_SIGNAL_TRAP);
  remote_async(nullptr, nullptr);
  EXPECT_EQ(remote_is_async_p(), 0);
  // Masked, the kind cannot run in the background.
  target_async_mask(0);
  EXPECT_EQ(remote_can_async_p(), 0);
}

TEST_F(AsyncKind, AHandlerMayCloseTheLine) {
  close_in_handler = true;
  remote_async(record_event, nullptr);
  peer_sends(frame("W00"));
  serve_one();
  // The line lived until the handler returned (the address checker sees any use after).
  EXPECT_EQ(remote_desc, nullptr);
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(AsyncKind, ConsoleOutputEndsTheWaitOfTheBackground) {
  ui_file* saved = dorv_stdtarg;
  dorv_stdtarg = dorv_stdout;
  remote_async(record_event, nullptr);
  peer_sends(frame("O6869") + frame("T05thread:1f;"));
  target_waitstatus status{};
  remote_async_wait(minus_one_ptid, &status);
  EXPECT_EQ(status.kind, TARGET_WAITKIND_IGNORE);
  EXPECT_EQ(t::take_stdout(), "hi");
  ptid_t ptid = remote_async_wait(minus_one_ptid, &status);
  EXPECT_EQ(status.kind, TARGET_WAITKIND_STOPPED);
  EXPECT_EQ(ptid_get_pid(ptid), 0x1f);
  // The plain kind's wait goes on past the output.
  remote_async(nullptr, nullptr);
  peer_sends(frame("O6869") + frame("S02"));
  remote_wait(minus_one_ptid, &status);
  EXPECT_EQ(status.kind, TARGET_WAITKIND_STOPPED);
  EXPECT_EQ(status.value.sig, TARGET_SIGNAL_INT);
  EXPECT_EQ(t::take_stdout(), "[New process 31]\nhi");
  dorv_stdtarg = saved;
  peer_reads();
}

TEST_F(AsyncKind, AnUnknownRegisterNumberRefusesTheRegistersAndKeepsTheStop) {
  peer_sends(frame("T0599:00;"));
  target_waitstatus status{};
  remote_async_wait(minus_one_ptid, &status);
  EXPECT_EQ(status.kind, TARGET_WAITKIND_STOPPED);
  EXPECT_TRUE(remote_registers_refused());
  EXPECT_NE(warnings().find("registers cannot be read: it sent register number 99.\n"), std::string::npos);
  peer_reads();
  remote_accept_registers();
}

// While a command waits, the interrupts are the line's: the first sends the interrupt byte
// from the event loop, the second asks whether to give up (yes, as input is no terminal).
TEST_F(AsyncKind, TwoInterruptsWhileACommandWaits) {
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  FILE* saved_instream = instream;
  instream = stderr;
  void (*saved_stop)() = current_target.to_stop;
  current_target.to_stop = remote_stop;
  sync_execution = 1;
  target_executing = 1;
  remote_async_terminal_ours_p = 1;
  remote_async_terminal_inferior();
  EXPECT_EQ(remote_async_terminal_ours_p, 0);

  kill(getpid(), SIGINT);
  ASSERT_GE(dorv_do_one_event(), 0);
  EXPECT_EQ(peer_reads(), "\x03");
  kill(getpid(), SIGINT);
  dorv_exception e = try_catch(RETURN_MASK_ALL, [] {
    for (int i = 0; i < 10; i++) dorv_do_one_event();
  });
  EXPECT_EQ(e.reason, REASON_QUIT);
  EXPECT_NE(t::take_stdout().find("Interrupted while waiting for the program.\nGive up (and stop debugging it)? "),
            std::string::npos);
  EXPECT_EQ(remote_desc, nullptr);

  remote_async_terminal_ours();
  watch_command_input(0);
  EXPECT_EQ(remote_async_terminal_ours_p, 1);
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, handle_sigint);
  sigaction(SIGINT, &before, nullptr);
  sync_execution = 0;
  target_executing = 0;
  current_target.to_stop = saved_stop;
  instream = saved_instream;
}

}  // namespace
