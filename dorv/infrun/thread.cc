// The thread list and the thread commands.
#include "dorv/infrun/thread.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dorv/breakpoint/breakpoint.h"
#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/infrun/infrun.h"
#include "dorv/infrun/stack.h"
#include "dorv/output/pager.h"
#include "dorv/expr/parse.h"
#include "dorv/target/target.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"
#include "dorv/value/regcache.h"

// Keeps the known threads in a singly linked list, offers lookups by number and by ptid, and
// implements the commands that list, select and run commands on threads. New records go to the
// head with the next number, and dead ones are first marked by thread_alive and later unlinked by
// prune_threads. Commands that visit other threads record the current thread and selected frame in
// a cleanup, move with switch_to_thread and run the cleanup at the end. Stepping state is copied
// in and out of the records separately, so switching threads here does not move it.
thread_info* thread_list;
// The last number handed out. Deleting a thread does not lower it, so a number is not reused until
// init_thread_list sets it back to 0.
int highest_thread_num;
int print_thread_events = 1;

namespace {

cmd_list_element* thread_cmd_list;
cmd_list_element* thread_apply_list;

// Releases one record and its priv block. The caller must already have unlinked it or be
// discarding the whole list, as init_thread_list does.
void free_thread(thread_info* tp) {
  // The thread's step-resume breakpoint goes at the next stop, not now.
  if (tp->step_resume_breakpoint != nullptr) tp->step_resume_breakpoint->disposition = disp_del_at_next_stop;
  xfree(tp->priv);
  xfree(tp);
}

// What the restoring cleanup needs to find its way back. The frame is kept as an id, not a
// pointer, because switching threads rebuilds the frame cache.
struct current_thread_cleanup {
  ptid_t inferior_ptid;
  frame_id selected_frame_id;
};

// A null id means no frame was recorded, and an id that no longer matches a frame leaves the
// present selection alone.
void restore_selected_frame(frame_id id) {
  if (frame_id_eq(id, null_frame_id)) return;
  frame_info* frame = frame_find_by_id(id);
  if (frame != nullptr) select_frame(frame);
}

// The thread must be switched back before the frame is looked up, since the id is searched for
// among the current thread's frames. The cleanup owns the block and frees it here.
void do_restore_current_thread_cleanup(void* arg) {
  auto* old = static_cast<current_thread_cleanup*>(arg);
  if (!ptid_equal(old->inferior_ptid, inferior_ptid)) switch_to_thread(old->inferior_ptid);
  restore_selected_frame(old->selected_frame_id);
  xfree(old);
}

// Gives the null id when there is no stack or no frame can be had, which restore_selected_frame
// then takes as nothing to do.
frame_id selected_frame_id_or_null() {
  if (!target_has_stack()) return null_frame_id;
  frame_info* frame = deprecated_safe_get_selected_frame();
  return frame != nullptr ? get_frame_id(frame) : null_frame_id;
}

void info_threads_command(char*, int) {
  // Kept apart from inferior_ptid, which the loop changes with each switch, so the star still
  // marks the thread that was current at the start.
  ptid_t current_ptid = inferior_ptid;
  frame_id saved_frame_id = selected_frame_id_or_null();
  cleanup* old_chain = make_cleanup_restore_current_thread(inferior_ptid, saved_frame_id);
  // Dead records go first, then new threads are added, so the loop prints an up-to-date list.
  prune_threads();
  target_find_new_threads();
  for (thread_info* tp = thread_list; tp != nullptr; tp = tp->next) {
    printf_filtered(ptid_equal(tp->ptid, current_ptid) ? "* " : "  ");
    printf_filtered("%d %s", tp->number, target_pid_to_str(tp->ptid));
    char* extra_info = target_extra_thread_info(tp);
    if (extra_info != nullptr) printf_filtered(" (%s)", extra_info);
    puts_filtered("  ");
    switch_to_thread(tp->ptid);
    print_stack_frame(get_selected_frame(nullptr), 0, LOCATION);
  }
  do_cleanups(old_chain);
  // Without a program there was no frame to come back to.
  if (frame_id_p(saved_frame_id) && frame_find_by_id(saved_frame_id) == nullptr) {
    warning(_("Couldn't restore frame in current thread, at frame 0"));
    print_stack_frame(get_selected_frame(nullptr), 0, LOCATION);
  }
}

// Switches to the thread numbered by the expression and prints the thread and its frame.
void select_thread(const char* tidstr) {
  // The text is evaluated as an expression, so "1+1" selects thread 2.
  int num = static_cast<int>(parse_and_eval_long(tidstr));
  thread_info* tp = find_thread_id(num);
  if (tp == nullptr) error(_("Thread ID %d not known."), num);
  if (!thread_alive(tp)) error(_("Thread ID %d has terminated."), num);
  switch_to_thread(tp->ptid);
  ui_out_text(uiout, "[Switching to thread ");
  ui_out_field_int(uiout, "new-thread-id", pid_to_thread_id(inferior_ptid));
  ui_out_text(uiout, " (");
  ui_out_text(uiout, target_pid_to_str(inferior_ptid));
  ui_out_text(uiout, ")]");
  print_stack_frame(get_selected_frame(nullptr), 1, SRC_AND_LOC);
}

void thread_command(char* tidstr, int) {
  if (tidstr == nullptr) {
    if (!target_has_stack()) error(_("No stack."));
    printf_filtered(_("[Current thread is %d (%s)]\n"), pid_to_thread_id(inferior_ptid),
                    target_pid_to_str(inferior_ptid));
    return;
  }
  select_thread(tidstr);
}

// Runs the command on one thread; the command may edit its buffer, so it runs on a copy.
void apply_on_thread(thread_info* tp, const std::string& cmd, int from_tty) {
  switch_to_thread(tp->ptid);
  printf_filtered(_("\nThread %d (%s):\n"), tp->number, target_pid_to_str(inferior_ptid));
  std::string copy = cmd;
  execute_command(copy.data(), from_tty);
}

// Visits threads in list order, which is newest first, and skips the ones the target reports dead
// without a warning.
void thread_apply_all_command(char* cmd, int from_tty) {
  if (cmd == nullptr || *cmd == '\0') error(_("Please specify a command following the thread ID list"));
  ptid_t old_ptid = inferior_ptid;
  cleanup* old_chain = make_cleanup_restore_current_thread(inferior_ptid, selected_frame_id_or_null());
  std::string saved_cmd = cmd;
  target_find_new_threads();
  for (thread_info* tp = thread_list; tp != nullptr; tp = tp->next)
    if (thread_alive(tp)) apply_on_thread(tp, saved_cmd, from_tty);
  // Compared before the cleanup puts the old thread back; afterwards the two would match again.
  // The frame is printed to show the user where they are after the output of other threads.
  bool thread_has_changed = !ptid_equal(inferior_ptid, old_ptid);
  do_cleanups(old_chain);
  if (thread_has_changed && target_has_stack()) print_stack_frame(get_current_frame(), 1, SRC_LINE);
}

// Splits the line into an ID list and a command, then runs the command on each listed thread in
// the order given. With "1-3 4 echo" the ranges are 1 to 3 and 4 to 4, so echo runs on 1, 2, 3 and
// 4. An unknown or dead number gives a warning and the walk goes on.
void thread_apply_command(char* tidlist, int from_tty) {
  if (tidlist == nullptr || *tidlist == '\0') error(_("Please specify a thread ID list"));
  // The first letter ends the ID list, so the command has to begin with one.
  char* cmd = tidlist;
  while (*cmd != '\0' && !std::isalpha(static_cast<unsigned char>(*cmd))) cmd++;
  if (*cmd == '\0') error(_("Please specify a command following the thread ID list"));
  ptid_t old_ptid = inferior_ptid;
  cleanup* old_chain = make_cleanup_restore_current_thread(inferior_ptid, selected_frame_id_or_null());
  std::string saved_cmd = cmd;
  while (tidlist < cmd) {
    char* p = tidlist;
    int start = static_cast<int>(std::strtol(tidlist, &p, 10));
    // When strtol consumes nothing, the pointer would not advance and the loop would not end. In
    // "1, 2 echo" the comma is left after the 1 and is reported here.
    if (p == tidlist) error(_("Error parsing %s"), tidlist);
    tidlist = p;
    while (*tidlist == ' ' || *tidlist == '\t') tidlist++;
    // A single number is treated as a range of one. Blanks before the dash were skipped above and
    // strtol skips those after it, so "1 - 2" reads the same as "1-2".
    int end = start;
    if (*tidlist == '-') {
      tidlist++;
      end = static_cast<int>(std::strtol(tidlist, &p, 10));
      if (p == tidlist) error(_("Error parsing %s"), tidlist);
      tidlist = p;
    }
    while (*tidlist == ' ' || *tidlist == '\t') tidlist++;
    // A range walks upwards; high to low is empty.
    for (; start <= end; start++) {
      thread_info* tp = find_thread_id(start);
      if (tp == nullptr)
        warning(_("Unknown thread %d."), start);
      else if (!thread_alive(tp))
        warning(_("Thread %d has terminated."), start);
      else
        apply_on_thread(tp, saved_cmd, from_tty);
    }
  }
  bool thread_has_changed = !ptid_equal(inferior_ptid, old_ptid);
  do_cleanups(old_chain);
  if (thread_has_changed && target_has_stack()) print_stack_frame(get_current_frame(), 1, SRC_LINE);
}

void show_print_thread_events(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Printing of thread events is %s.\n"), value);
}

}  // namespace

// Empties the list and restarts numbering, so the next thread added is number 1. The successor is
// read before free_thread releases the record.
void init_thread_list() {
  highest_thread_num = 0;
  thread_info* tp = thread_list;
  while (tp != nullptr) {
    thread_info* next = tp->next;
    free_thread(tp);
    tp = next;
  }
  thread_list = nullptr;
}

// The zeroed allocation gives a new record null pointers and no stepping range. No check is made
// for a ptid already listed; callers can ask in_thread_list first. Adding threads 1 to 4 leaves
// the list as 4, 3, 2, 1.
thread_info* add_thread_silent(ptid_t ptid) {
  auto* tp = static_cast<thread_info*>(xzalloc(sizeof(thread_info)));
  tp->ptid = ptid;
  tp->number = ++highest_thread_num;
  tp->next = thread_list;
  thread_list = tp;
  return tp;
}

thread_info* add_thread(ptid_t ptid) {
  thread_info* result = add_thread_silent(ptid);
  if (print_thread_events) printf_unfiltered(_("[New %s]\n"), target_pid_to_str(ptid));
  return result;
}

// Removes the first record with this ptid, and does nothing if there is none. tpprev stays null
// when the match is the head, in which case thread_list itself must move on.
void delete_thread(ptid_t ptid) {
  thread_info* tpprev = nullptr;
  thread_info* tp = thread_list;
  for (; tp != nullptr; tpprev = tp, tp = tp->next)
    if (ptid_equal(tp->ptid, ptid)) break;
  if (tp == nullptr) return;
  if (tpprev != nullptr)
    tpprev->next = tp->next;
  else
    thread_list = tp->next;
  free_thread(tp);
}

thread_info* find_thread_id(int num) {
  for (thread_info* tp = thread_list; tp != nullptr; tp = tp->next)
    if (tp->number == num) return tp;
  return nullptr;
}

thread_info* find_thread_pid(ptid_t ptid) {
  for (thread_info* tp = thread_list; tp != nullptr; tp = tp->next)
    if (ptid_equal(tp->ptid, ptid)) return tp;
  return nullptr;
}

int valid_thread_id(int num) { return find_thread_id(num) != nullptr; }
int in_thread_list(ptid_t ptid) { return find_thread_pid(ptid) != nullptr; }

// Returns 0 for an unknown thread. Numbering starts at 1, so 0 matches no record.
int pid_to_thread_id(ptid_t ptid) {
  thread_info* tp = find_thread_pid(ptid);
  return tp != nullptr ? tp->number : 0;
}

ptid_t thread_id_to_pid(int num) {
  thread_info* tp = find_thread_id(num);
  return tp != nullptr ? tp->ptid : minus_one_ptid;
}

// Stops at the first record for which the callback returns nonzero and returns it, or null if none
// does. The next pointer is read after the callback, so a callback returning zero must not delete
// the record it was given.
thread_info* iterate_over_threads(int (*callback)(thread_info*, void*), void* data) {
  for (thread_info* tp = thread_list; tp != nullptr; tp = tp->next)
    if (callback(tp, data)) return tp;
  return nullptr;
}

// Has a side effect: a thread found dead has its ptid overwritten. Later calls then answer 0
// without asking the target, and the old ptid no longer finds the record, though its number still
// does.
int thread_alive(thread_info* tp) {
  if (ptid_get_pid(tp->ptid) == -1) return 0;
  if (!target_thread_alive(tp->ptid)) {
    tp->ptid = minus_one_ptid;  // dead until the next prune
    return 0;
  }
  return 1;
}

void prune_threads() {
  thread_info* next;
  for (thread_info* tp = thread_list; tp != nullptr; tp = next) {
    next = tp->next;
    // By now the dead record's ptid is minus_one_ptid, and that is what delete_thread searches
    // for. Earlier dead records are already gone, so the first match is this one. The successor
    // was saved because the record is freed.
    if (!thread_alive(tp)) delete_thread(tp->ptid);
  }
}

// Makes a thread current. Frames and registers cached for the old thread are dropped before
// read_pc, so that stop_pc comes from the new one. For the thread already current nothing is
// flushed.
void switch_to_thread(ptid_t ptid) {
  if (ptid_equal(ptid, inferior_ptid)) return;
  inferior_ptid = ptid;
  reinit_frame_cache();
  registers_changed();
  stop_pc = read_pc();
}

// Copies the stepping state into the thread's record; an unlisted thread is ignored. The
// breakpoint is stored as a pointer, so a deleted one must be cleared through
// forget_step_resume_breakpoint. A field added here must be added to load_infrun_state too.
void save_infrun_state(ptid_t ptid, const infrun_thread_state& s) {
  thread_info* tp = find_thread_id(pid_to_thread_id(ptid));
  if (tp == nullptr) return;
  tp->prev_pc = s.prev_pc;
  tp->step_resume_breakpoint = s.step_resume_breakpoint;
  tp->step_range_start = s.step_range_start;
  tp->step_range_end = s.step_range_end;
  tp->step_frame_id = s.step_frame_id;
  tp->step_start_line = s.step_start_line;
  tp->step_start_symtab = s.step_start_symtab;
  tp->stepping_over_breakpoint = s.stepping_over_breakpoint;
  tp->longjmp_in_progress = s.longjmp_in_progress;
  tp->expect_another_trap = s.expect_another_trap;
  tp->solib_catch_pending = s.solib_catch_pending;
  tp->solib_catch_bpstat = s.solib_catch_bpstat;
}

// For an unlisted thread the caller's structure is left untouched, so it should hold usable values
// beforehand.
void load_infrun_state(ptid_t ptid, infrun_thread_state* s) {
  thread_info* tp = find_thread_id(pid_to_thread_id(ptid));
  if (tp == nullptr) return;
  s->prev_pc = tp->prev_pc;
  s->step_resume_breakpoint = tp->step_resume_breakpoint;
  s->step_range_start = tp->step_range_start;
  s->step_range_end = tp->step_range_end;
  s->step_frame_id = tp->step_frame_id;
  s->step_start_line = tp->step_start_line;
  s->step_start_symtab = tp->step_start_symtab;
  s->stepping_over_breakpoint = tp->stepping_over_breakpoint;
  s->longjmp_in_progress = tp->longjmp_in_progress;
  s->expect_another_trap = tp->expect_another_trap;
  s->solib_catch_pending = tp->solib_catch_pending;
  s->solib_catch_bpstat = tp->solib_catch_bpstat;
}

void threads_forget_step_resume_breakpoint(breakpoint* b) {
  if (b == nullptr) return;
  for (thread_info* tp = thread_list; tp != nullptr; tp = tp->next)
    if (tp->step_resume_breakpoint == b) tp->step_resume_breakpoint = nullptr;
}

void forget_step_resume_breakpoint(breakpoint* b) {
  threads_forget_step_resume_breakpoint(b);
  if (step_resume_breakpoint == b) step_resume_breakpoint = nullptr;
}

// Takes the address of the caller's pointer so that it can be cleared before the breakpoint is
// deleted. A null pointer is accepted and does nothing.
void delete_step_resume_breakpoint(breakpoint** breakpointp) {
  if (*breakpointp == nullptr) return;
  breakpoint* b = *breakpointp;
  *breakpointp = nullptr;
  delete_breakpoint(b);
}

// The thread and frame to return to are passed in and copied to the heap, because the cleanup runs
// after the caller's values may have changed.
cleanup* make_cleanup_restore_current_thread(ptid_t ptid, frame_id id) {
  auto* old = static_cast<current_thread_cleanup*>(xmalloc(sizeof(current_thread_cleanup)));
  old->inferior_ptid = ptid;
  old->selected_frame_id = id;
  return make_cleanup(do_restore_current_thread_cleanup, old);
}

// The lambda captures nothing, so it can serve as a plain callback, and the text travels through
// the void pointer. Success leaves the chosen thread selected.
int dorv_thread_select(ui_out* uiout, char* tidstr, char** error_message) {
  auto select = [](ui_out*, void* text) {
    select_thread(static_cast<const char*>(text));
    return 0;
  };
  if (catch_exceptions_with_msg(uiout, select, tidstr, error_message, RETURN_MASK_ALL) < 0) return 0;
  return 2;
}

int dorv_list_thread_ids(ui_out* uiout, char** error_message) {
  auto list = [](ui_out* uiout, void*) {
    prune_threads();
    target_find_new_threads();
    cleanup* tuple = make_cleanup_ui_out_tuple_begin_end(uiout, "thread-ids");
    int num = 0;
    for (thread_info* tp = thread_list; tp != nullptr; tp = tp->next) {
      num++;
      ui_out_field_int(uiout, "thread-id", tp->number);
    }
    // The tuple is closed before the count is written, so number-of-threads stands beside
    // thread-ids and not inside it.
    do_cleanups(tuple);
    ui_out_field_int(uiout, "number-of-threads", num);
    return 0;
  };
  if (catch_exceptions_with_msg(uiout, list, nullptr, error_message, RETURN_MASK_ALL) < 0) return 0;
  return 2;
}

void _initialize_thread() {
  add_info("threads", info_threads_command, _("IDs of currently known threads."));
  cmd_list_element* c = add_prefix_cmd("thread", class_run, thread_command,
                                       _("Use this command to switch between threads.\n"
                                         "The new thread ID must be currently known."),
                                       &thread_cmd_list, "thread ", 1, &cmdlist);
  (void)c;
  // "apply" is entered in the list of "thread", and "all" in the list of "apply". "all" needs its
  // own entry because thread_apply_command would take its first letter as the start of the
  // command.
  add_prefix_cmd("apply", class_run, thread_apply_command,
                 _("Apply a command to a list of threads."), &thread_apply_list, "thread apply ", 1,
                 &thread_cmd_list);
  add_cmd("all", class_run, thread_apply_all_command, _("Apply a command to all threads."), &thread_apply_list);
  if (!xdb_commands) add_com_alias("t", "thread", class_run, 1);
  add_setshow_boolean_cmd("thread-events", no_class, &print_thread_events, _("Set printing of thread events (such as thread start and exit)."),
                          _("Show printing of thread events (such as thread start and exit)."), nullptr, nullptr,
                          show_print_thread_events, &setprintlist, &showprintlist);
}
