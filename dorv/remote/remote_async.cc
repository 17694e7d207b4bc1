// What the asynchronous kinds ("async", "extended-async") add to the plain ones: the line
// watched by the event loop while the program runs, so that its stop reply is taken up when
// it arrives; the terminal handed over while a command waits for the program; and the
// interrupt typed meanwhile, served from the event loop.
#include <csignal>
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/remote/remote.h"
#include "dorv/serial/serial.h"
#include "dorv/shell/event_loop.h"
#include "dorv/shell/event_top.h"
#include "dorv/text/utils.h"

extern int remote_debug;

int remote_async_terminal_ours_p = 0;

namespace {

async_callback_ftype* async_client_callback = nullptr;
void* async_client_context = nullptr;

void remote_async_serial_handler(serial*, void*) { async_client_callback(INF_REG_EVENT, async_client_context); }

// The interrupt tokens, made in ordinary code: the handlers only re-arm and mark them.
async_signal_handler* sigint_remote_token = nullptr;
async_signal_handler* sigint_remote_twice_token = nullptr;

void arm_sigint(void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
}

void handle_remote_sigint_twice(int) {
  arm_sigint(handle_sigint);
  mark_async_signal_handler(sigint_remote_twice_token);
}

void handle_remote_sigint(int) {
  arm_sigint(handle_remote_sigint_twice);
  mark_async_signal_handler(sigint_remote_token);
}

void async_remote_interrupt(void*) {
  if (remote_debug) fprintf_unfiltered(dorv_stdlog, "remote_interrupt called\n");
  target_stop();
}

void initialize_sigint_signal_handler() {
  if (sigint_remote_token == nullptr)
    sigint_remote_token = create_async_signal_handler(async_remote_interrupt, nullptr);
  if (sigint_remote_twice_token == nullptr)
    sigint_remote_twice_token = create_async_signal_handler(inferior_event_handler_wrapper, nullptr);
  arm_sigint(handle_remote_sigint);
}

void cleanup_sigint_signal_handler() {
  arm_sigint(handle_sigint);
  if (sigint_remote_token != nullptr) delete_async_signal_handler(&sigint_remote_token);
  if (sigint_remote_twice_token != nullptr) delete_async_signal_handler(&sigint_remote_twice_token);
}

}  // namespace

void async_remote_interrupt_twice(void*) {
  if (remote_debug) fprintf_unfiltered(dorv_stdlog, "remote_interrupt_twice called\n");
  if (target_executing) {
    interrupt_query();
    arm_sigint(handle_remote_sigint);
  }
}

int remote_can_async_p() {
  return current_target.to_async_mask_value && remote_desc != nullptr && serial_can_async_p(remote_desc);
}

int remote_is_async_p() {
  return current_target.to_async_mask_value && remote_desc != nullptr && serial_is_async_p(remote_desc);
}

void remote_async(async_callback_ftype* callback, void* context) {
  if (current_target.to_async_mask_value == 0)
    internal_error(__FILE__, __LINE__, _("Calling remote_async when async is masked"));
  if (remote_desc == nullptr) return;
  if (callback != nullptr) {
    async_client_callback = callback;
    async_client_context = context;
    serial_async(remote_desc, remote_async_serial_handler, nullptr);
  } else {
    serial_async(remote_desc, nullptr, nullptr);
  }
}

void remote_async_resume(ptid_t ptid, int step, target_signal siggnal) {
  remote_resume(ptid, step, siggnal);
  if (target_can_async_p()) target_async(inferior_event_handler, nullptr);
  if (target_is_async_p()) target_executing = 1;
}

void remote_async_kill() {
  if (target_is_async_p()) target_async(nullptr, nullptr);
  if (target_executing) {
    // While the program runs the stub hears only the interrupt byte: the program is
    // stopped first, and its stop reply taken, before the kill.
    remote_stop();
    target_waitstatus status{};
    do
      remote_async_wait(minus_one_ptid, &status);
    while (status.kind == TARGET_WAITKIND_IGNORE);
    target_executing = 0;
  }
  remote_kill();
}

void remote_async_terminal_inferior() {
  if (!sync_execution || !remote_async_terminal_ours_p) return;
  watch_command_input(0);
  remote_async_terminal_ours_p = 0;
  initialize_sigint_signal_handler();
}

void remote_async_terminal_ours() {
  if (!sync_execution || remote_async_terminal_ours_p) return;
  cleanup_sigint_signal_handler();
  watch_command_input(1);
  remote_async_terminal_ours_p = 1;
}

void remote_async_forget() {
  target_executing = 0;
  if (!remote_async_terminal_ours_p) {
    cleanup_sigint_signal_handler();
    watch_command_input(1);
    remote_async_terminal_ours_p = 1;
  }
}
