// What the files of run control share among themselves.
#pragma once

#include "dorv/shell/defs.h"
#include "dorv/infrun/infrun.h"
#include "dorv/symtab/symtab.h"

extern const char* scheduler_mode;
extern const char* follow_fork_mode_string;
extern int inferior_ignoring_leading_exec_events;
// "on", or "step" while stepping.
bool scheduler_locked(int step);
bool follow_fork_child();
// "infrun: " and the text on the log stream, when "set debug infrun" is on.
void infrun_debug(const char* format, ...) ATTRIBUTE_PRINTF(1, 2);

// The running commands' common argument and state checks.
int strip_bg_char(char** args);
void async_or_not(char** args);
void ensure_running(const char* message);
void register_stepping_commands();
void register_attach_commands();

// The program runs on its own: the results of earlier calls need no room kept for them.
void forget_call_results();
void init_signal_tables();
void register_signal_commands();

enum infwait_states {
  infwait_normal_state = 0,
  infwait_thread_hop_state = 1,
  infwait_step_watch_state = 2,
  infwait_nonstep_watch_state = 3,
};

// One wait's state: a local of wait_for_inferior, a static record for the asynchronous path.
struct execution_control_state {
  target_waitstatus ws;
  target_waitstatus* wp;
  int expect_another_trap;
  int random_signal;
  CORE_ADDR func_start;
  CORE_ADDR func_end;
  const char* func_name;
  symtab_and_line stop_sal;
  int step_start_line;
  symtab* step_start_symtab;
  int longjmp_in_progress;
  ptid_t ptid;
  ptid_t saved_inferior_ptid;
  int step_after_step_resume_breakpoint;
  int stepping_through_solib_after_catch;
  bpstats* stepping_through_solib_catchpoints;
  int new_thread_event;
  infwait_states infwait_state;
  ptid_t waiton_ptid;
  int wait_some_more;
  // Set after a watchpoint trigger was stepped over (the step-watch sub-states).
  int stepped_after_stopped_by_watchpoint;
};

void init_execution_control_state(execution_control_state* ecs);
void handle_inferior_event(execution_control_state* ecs);
int currently_stepping(execution_control_state* ecs);
