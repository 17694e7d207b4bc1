// The target stack as far as the debugger's foundations use it. Only the dummy target
// exists so far: no process, no registers, no memory.
#pragma once

#include "dorv/defs.h"

struct ptid_t {
  int pid;
  long lwp;
  long tid;
};
extern ptid_t inferior_ptid;
extern const ptid_t null_ptid;
// Every thread (and, for a snapshot, none).
extern const ptid_t minus_one_ptid;
int ptid_equal(ptid_t a, ptid_t b);

extern int target_executing;
extern int attach_flag;
extern int job_control;

void initialize_targets();
void target_terminal_ours();
void target_terminal_ours_for_output();
void target_terminal_inferior();
int target_has_terminal_switch();
int target_can_async_p();
int target_has_execution();
int target_has_stack();
void target_kill();
void target_detach(char* args, int from_tty);
// Closes and removes every target above the dummy one.
void target_close_all(int quitting);
// Hands a command line to the target's command logger, when it has one.
void target_log_command(const char* line);
// Whether standard input is a terminal whose state could be saved (decided once).
int dorv_has_a_terminal();
