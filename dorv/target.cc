// The dummy target at the bottom of the target stack.
#include "dorv/target.h"

#include <unistd.h>

#include "dorv/errors.h"

ptid_t inferior_ptid = {0, 0, 0};
const ptid_t null_ptid = {0, 0, 0};
const ptid_t minus_one_ptid = {-1, 0, 0};
int target_executing;
int attach_flag;
int job_control;

int ptid_equal(ptid_t a, ptid_t b) { return a.pid == b.pid && a.lwp == b.lwp && a.tid == b.tid; }

void initialize_targets() {
  // The system has job control when the debugger runs in a process group of its own
  // terminal; the inferior's terminal module refines this.
  job_control = 1;
}

void target_terminal_ours() {}
void target_terminal_ours_for_output() {}
void target_terminal_inferior() {}
int target_has_terminal_switch() { return 0; }
int target_can_async_p() { return 0; }
int target_has_execution() { return 0; }
int target_has_stack() { return 0; }
void target_kill() { error(_("You can't do that without a process to debug.")); }
void target_detach(char*, int) { error(_("You can't do that without a process to debug.")); }
void target_close_all(int) {}
void target_log_command(const char*) {}

int dorv_has_a_terminal() {
  static int answer = -1;
  if (answer < 0) answer = isatty(0) ? 1 : 0;
  return answer;
}
