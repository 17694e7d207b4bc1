// Watchpoints: breakpoints that stop the program when the value of an expression
// changes, is read or is accessed. A hardware watchpoint's locations are the memory
// spans its value depends on, planted as debug-register watches; a software watchpoint
// has one address-less location and the program is single-stepped while it exists. A
// watchpoint of locals belongs to one frame and ends, through the scope breakpoint in
// that frame's caller, when the frame returns.
#pragma once

#include "dorv/breakpoint/breakpoint.h"

// "set can-use-hw-watchpoints": 0 makes every new watchpoint a software one.
extern int can_use_hw_watchpoints;

// The commands, for the machine interface too (text, from-terminal flag).
void watch_command_wrapper(char* arg, int from_tty);
void rwatch_command_wrapper(char* arg, int from_tty);
void awatch_command_wrapper(char* arg, int from_tty);

// Recomputes the watched spans from the current value (REPARSE: the expression and
// condition are parsed again first, after symbols changed).
void update_watchpoint(breakpoint* b, int reparse);

// A watchpoint of locals belongs to the thread whose frame holds them, whichever thread
// the program stopped in: while that thread lives, its frame is looked for, and its
// expression and condition evaluated, in it, which this makes current for its lifetime;
// the thread and frame selected before are current again afterwards. (A thread that has
// ended, or one of a process left behind at a fork, takes the frame with it: the current
// thread is asked, and does not have it.)
class in_watch_thread {
 public:
  explicit in_watch_thread(const breakpoint* b);
  ~in_watch_thread();
  in_watch_thread(const in_watch_thread&) = delete;
  in_watch_thread& operator=(const in_watch_thread&) = delete;

 private:
  ptid_t saved_ptid_ = null_ptid;
  frame_id saved_frame_ = null_frame_id;
  bool switched_ = false;
};

// Results of watchpoint_check.
enum watchpoint_check_result { WP_DELETED = 1, WP_VALUE_CHANGED = 2, WP_VALUE_NOT_CHANGED = 3 };
// Compares the watchpoint of a stop-status entry with its old value; on a change the
// old value moves into the entry.
int watchpoint_check(bpstats* bs);
// Marks each hardware watchpoint with whether its spans hold the data address of the
// last stop: 1 when a data watch fired.
int watchpoints_triggered();
// A read or access watchpoint whose last stop came from a write to a span leading to its
// value (a pointer the expression goes through), not from its value's own span.
bool leading_span_triggered(const breakpoint* b);

// The number of spans that debug registers would watch for a value computed on the
// chain from RESULT down to MARK (0: they cannot).
int can_use_hardware_watchpoint(value* result, value* mark);
// Enabled hardware watchpoints of one kind, with whether others exist; enabled
// hardware breakpoints.
int hw_watchpoint_used_count(bptype type, int* other_type_used);
int hw_breakpoint_used_count();

// Around an inferior function call the watchpoints are put aside.
void disable_watchpoints_before_interactive_call_start();
void enable_watchpoints_after_interactive_call_stop();

// A watchpoint of globals forgets its old value when the program starts.
void forget_watchpoint_value(breakpoint* b);
// "Cannot enable watchpoint ..." when its frame is gone; otherwise its old value anew.
// False when it must stay disabled.
bool refresh_watchpoint_for_enable(breakpoint* b);

// Registers watch, rwatch, awatch and the setting (called by _initialize_breakpoint).
void initialize_watchpoint_commands();
