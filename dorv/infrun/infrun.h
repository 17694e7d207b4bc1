// Run control: the state the whole debugger shares about the last stop and the command
// under way, the one way to make the program run (`proceed`), and the per-signal tables.
#pragma once

#include "dorv/shell/defs.h"
#include "dorv/frame/frame_id.h"
#include "dorv/signals/signals.h"
#include "dorv/target/ptid.h"
#include "dorv/target/waitstatus.h"

struct bpstats;
typedef bpstats* bpstat;
struct breakpoint;
struct regcache;
struct symbol;
struct symtab;

enum step_over_calls_kind {
  STEP_OVER_NONE = 0,       // stepi: stop in a called function
  STEP_OVER_ALL = 1,        // next, nexti, until: run through calls
  STEP_OVER_UNDEBUGGABLE = 2,  // step: enter functions with line information
};

enum stop_kind {
  NO_STOP_QUIETLY = 0,
  STOP_QUIETLY = 1,         // start-up through the shell
  STOP_QUIETLY_REMOTE = 2,  // the start of a remote connection
  STOP_QUIETLY_NO_SIGSTOP = 3,  // attach
};

// The last stop.
extern CORE_ADDR stop_pc;
extern target_signal stop_signal;
extern bpstat stop_bpstat;
extern int stop_step;
extern int stop_stack_dummy;
extern int stopped_by_random_signal;
extern int stop_print_frame;
// The command under way.
extern int stepping_over_breakpoint;
extern CORE_ADDR step_range_start;
extern CORE_ADDR step_range_end;  // 0: no step; start = end = 1: one instruction
extern frame_id step_frame_id;
extern step_over_calls_kind step_over_calls;
extern symbol* step_start_function;
extern int step_multi;
extern int stop_after_trap;
extern stop_kind stop_soon;
extern int proceed_to_finish;
// Calls of the program's functions made by the debugger that are running now.
extern int inferior_calls_running;
extern regcache* stop_registers;
extern int breakpoint_proceeded;
extern CORE_ADDR prev_pc;
extern breakpoint* step_resume_breakpoint;
extern ptid_t previous_inferior_ptid;
extern ptid_t deferred_step_ptid;
extern int debug_infrun;
extern int step_stop_if_no_debug;
extern int stop_on_solib_events;

// A fork or exec event waiting to be followed.
struct pending_follow_state {
  target_waitkind kind;  // FORKED, VFORKED, EXECD, or SPURIOUS for none
  int parent_pid;
  int child_pid;
  char* execd_pathname;
};
extern pending_follow_state pending_follow;

void clear_proceed_status();
// addr (CORE_ADDR) -1: where the program stopped; TARGET_SIGNAL_DEFAULT: the recorded stop
// signal; step > 0 a stepping command, < 0 stop at the next trap.
void proceed(CORE_ADDR addr, target_signal siggnal, int step);
void resume(int step, target_signal sig);
void init_wait_for_inferior();
void wait_for_inferior(int treat_exec_as_sigtrap);
void fetch_inferior_event(void* client_data);
void normal_stop();
// The "interrupt" command: stops a program that runs in the background.
void interrupt_target_command(char* args, int from_tty);
int follow_fork();
// After following a fork into the child: its breakpoints anew.
void follow_inferior_reset_breakpoints();
void get_last_target_status(ptid_t* ptid, target_waitstatus* status);
void nullify_last_target_wait_ptid();
int inferior_has_forked(int pid, int* child_pid);
int inferior_has_vforked(int pid, int* child_pid);
int inferior_has_execd(int pid, char** execd_pathname);
void start_remote(int from_tty);

// Reasons print_stop_reason reports besides breakpoints.
enum inferior_stop_reason {
  END_STEPPING_RANGE = 0,
  SIGNAL_EXITED = 1,
  EXITED = 2,
  SIGNAL_RECEIVED = 3,
};
void print_stop_reason(inferior_stop_reason stop_reason, int stop_info);

// The stop, print and pass tables: one entry per target signal 0-150.
int signal_stop_state(int signo);
int signal_print_state(int signo);
int signal_pass_state(int signo);
int signal_stop_update(int signo, int state);
int signal_print_update(int signo, int state);
int signal_pass_update(int signo, int state);

// A snapshot of the run-control state around inferior function calls.
struct inferior_status;
inferior_status* save_inferior_status(int restore_stack_info);
void restore_inferior_status(inferior_status* status);
struct cleanup;
cleanup* make_cleanup_restore_inferior_status(inferior_status* status);
void discard_inferior_status(inferior_status* status);
void write_inferior_status_register(inferior_status* status, int regno, LONGEST val);

// After a program was created or attached: the terminal back, the observers told.
struct target_ops;
void post_create_inferior(target_ops* target, int from_tty);

// Attaching to a running process ("attach").
void attach_command(char* args, int from_tty);
// The architecture's default register listing ("info registers").
struct dorvarch;
struct ui_file;
struct frame_info;
void default_print_registers_info(dorvarch* dorvarch, ui_file* file, frame_info* frame, int regnum,
                                  int print_all);
// Calling a function of the program.
struct value;
value* call_function_by_hand(value* function, int nargs, value** args);
// Refuses ARG, argument ARGNO (from 1; 0 is a method's object) of a call of CALLEE, when it
// has been optimized out.
void check_call_argument(value* arg, const char* callee, int argno);
