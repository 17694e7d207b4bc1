// The thread list: one record per known thread of the program, newest first, with the
// user-visible number and the stepping state saved while another thread is current.
#pragma once

#include "dorv/shell/defs.h"
#include "dorv/frame/frame_id.h"
#include "dorv/target/ptid.h"

struct breakpoint;
struct bpstats;
struct symtab;
struct private_thread_info;
struct cleanup;
struct ui_out;

struct thread_info {
  thread_info* next;
  ptid_t ptid;
  int number;
  // The saved stepping state.
  CORE_ADDR prev_pc;
  breakpoint* step_resume_breakpoint;
  CORE_ADDR step_range_start;
  CORE_ADDR step_range_end;
  frame_id step_frame_id;
  int step_start_line;
  symtab* step_start_symtab;
  int stepping_over_breakpoint;
  int longjmp_in_progress;
  int expect_another_trap;
  int solib_catch_pending;
  bpstats* solib_catch_bpstat;
  // The thread layer's own data, freed with the record.
  private_thread_info* priv;
};

extern thread_info* thread_list;
extern int highest_thread_num;
extern int print_thread_events;

void init_thread_list();
thread_info* add_thread_silent(ptid_t ptid);
thread_info* add_thread(ptid_t ptid);
void delete_thread(ptid_t ptid);
thread_info* find_thread_id(int num);
thread_info* find_thread_pid(ptid_t ptid);
int valid_thread_id(int num);
int in_thread_list(ptid_t ptid);
int pid_to_thread_id(ptid_t ptid);
ptid_t thread_id_to_pid(int num);
thread_info* iterate_over_threads(int (*callback)(thread_info*, void*), void* data);
int thread_alive(thread_info* tp);
void prune_threads();
void switch_to_thread(ptid_t ptid);

// For the machine interface, under a catcher of errors and quits: select the thread the
// text numbers and write it and its frame, or write the tuple "thread-ids" of every known
// thread and "number-of-threads". 2 on success; 0 on failure, with the message handed back.
int dorv_thread_select(ui_out* uiout, char* tidstr, char** error_message);
int dorv_list_thread_ids(ui_out* uiout, char** error_message);

// The saved stepping-state values, in field order.
struct infrun_thread_state {
  CORE_ADDR prev_pc;
  breakpoint* step_resume_breakpoint;
  CORE_ADDR step_range_start;
  CORE_ADDR step_range_end;
  frame_id step_frame_id;
  int step_start_line;
  symtab* step_start_symtab;
  int stepping_over_breakpoint;
  int longjmp_in_progress;
  int expect_another_trap;
  int solib_catch_pending;
  bpstats* solib_catch_bpstat;
};
void save_infrun_state(ptid_t ptid, const infrun_thread_state& state);
void load_infrun_state(ptid_t ptid, infrun_thread_state* state);

void delete_step_resume_breakpoint(breakpoint** breakpointp);
// Clears the current and every saved pointer to a step-resume breakpoint about to be
// deleted: a thread's saved one is also deleted at the next stop of another thread.
void forget_step_resume_breakpoint(breakpoint* b);
// Clears the thread records' saved pointers alone, for a step-resume breakpoint that
// outlives them (a freed record would have it deleted at the next stop).
void threads_forget_step_resume_breakpoint(breakpoint* b);
cleanup* make_cleanup_restore_current_thread(ptid_t ptid, frame_id frame_id);
