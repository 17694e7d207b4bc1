// The run-control state the whole debugger shares, its resets, its snapshot around
// inferior calls, and the run-control settings.
#include <cstring>

#include "dorv/breakpoint/breakpoint.h"
#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/infrun/infrun.h"
#include "dorv/infrun/infrun_internal.h"
#include "dorv/output/pager.h"
#include "dorv/target/target.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/regcache.h"

// Holds the variables through which the debugger shares the last stop and steers the command under
// way, with the routines that reset or preserve them. init_wait_for_inferior clears what an
// earlier program left behind, and clear_proceed_status what an earlier command did. Around a call
// of a program function, save_inferior_status takes a snapshot that must end in exactly one of
// restore_inferior_status, which puts it back, or discard_inferior_status, which drops it; both
// free it. _initialize_infrun registers the settings whose values live here.
CORE_ADDR stop_pc;
target_signal stop_signal;
// The global owns this chain and bpstat_clear frees it, so code that hands the chain to another
// holder must leave a copy or null here.
bpstat stop_bpstat;
int stop_step;
int stop_stack_dummy;
int stopped_by_random_signal;
// Read by normal_stop, which also clears it when a shared library event or a breakpoint's own
// report leaves no frame to print.
int stop_print_frame;
int stepping_over_breakpoint;
CORE_ADDR step_range_start;
CORE_ADDR step_range_end;
frame_id step_frame_id;
step_over_calls_kind step_over_calls;
symbol* step_start_function;
int step_multi;
int stop_after_trap;
stop_kind stop_soon;
int proceed_to_finish;
// Filled by normal_stop when proceed_to_finish is set, and owned here: a refill or
// clear_proceed_status frees the previous copy.
regcache* stop_registers;
int breakpoint_proceeded;
CORE_ADDR prev_pc;
breakpoint* step_resume_breakpoint;
// The thread last announced to the user; normal_stop prints a switch message when inferior_ptid
// differs from it.
ptid_t previous_inferior_ptid;
ptid_t deferred_step_ptid;
pending_follow_state pending_follow;
int debug_infrun;
int step_stop_if_no_debug;
int stop_on_solib_events;
int inferior_ignoring_leading_exec_events;

namespace {

// The mode strings are compared by address, not by text, so the tables and the defaults must use
// these very objects.
const char schedlock_off[] = "off";
const char schedlock_on[] = "on";
const char schedlock_step[] = "step";
const char* scheduler_enums[] = {schedlock_off, schedlock_on, schedlock_step, nullptr};
const char follow_fork_mode_child[] = "child";
const char follow_fork_mode_parent[] = "parent";
const char* follow_fork_mode_kind_names[] = {follow_fork_mode_child, follow_fork_mode_parent, nullptr};

// The new mode is already stored when this runs, so a refusal has to put "off" back itself, and
// before error(), which does not return. Without thread control even a request for "off" ends in
// the error.
void set_schedlock_func(char*, int, cmd_list_element*) {
  if (!target_has_thread_control()) {
    scheduler_mode = schedlock_off;
    error(_("Target '%s' cannot support this command."), current_target.to_shortname);
  }
}

void show_scheduler_mode(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Mode for locking scheduler during execution is \"%s\".\n"), value);
}
void show_follow_fork_mode_string(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Debugger response to a program call of fork or vfork is \"%s\".\n"), value);
}
void show_step_stop_if_no_debug(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Mode of the step operation is %s.\n"), value);
}
void show_stop_on_solib_events(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Stopping for shared library events is %s.\n"), value);
}
void show_debug_infrun(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Inferior debugging is %s.\n"), value);
}

// Empty on purpose: the command only gives a hook something to attach to, and normal_stop runs
// that hook, not this function.
void stop_command(char*, int) {}

}  // namespace

const char* scheduler_mode = schedlock_off;
const char* follow_fork_mode_string = follow_fork_mode_parent;

// In "step" mode the argument decides: scheduler_locked(1) is true and scheduler_locked(0) is
// false. The modes "on" and "off" ignore it.
bool scheduler_locked(int step) {
  return scheduler_mode == schedlock_on || (scheduler_mode == schedlock_step && step);
}
bool follow_fork_child() { return follow_fork_mode_string == follow_fork_mode_child; }

// The caller's arguments are evaluated even with debugging off; only the formatting and output are
// skipped.
void infrun_debug(const char* format, ...) {
  if (!debug_infrun) return;
  va_list args;
  va_start(args, format);
  fputs_unfiltered("infrun: ", dorv_stdlog);
  vfprintf_unfiltered(dorv_stdlog, format, args);
  va_end(args);
}

// A stepping command must set its range, frame and step_over_calls after this call, or they are
// lost. stop_pc and stop_signal stay untouched, because proceed can resume at the recorded stop
// with the recorded signal.
void clear_proceed_status() {
  stepping_over_breakpoint = 0;
  step_range_start = 0;
  step_range_end = 0;
  step_frame_id = null_frame_id;
  step_over_calls = STEP_OVER_UNDEBUGGABLE;
  stop_after_trap = 0;
  stop_soon = NO_STOP_QUIETLY;
  proceed_to_finish = 0;
  breakpoint_proceeded = 1;
  regcache_xfree(stop_registers);
  // Nulled because the next command or normal_stop frees this pointer again.
  stop_registers = nullptr;
  bpstat_clear(&stop_bpstat);
  forget_call_results();
}

// Without these resets, a proceed with TARGET_SIGNAL_DEFAULT could hand the new program the old
// one's signal, and a fork or exec event of the old program would still wait to be followed.
void init_wait_for_inferior() {
  prev_pc = 0;
  breakpoint_init_inferior(inf_starting);
  stop_signal = TARGET_SIGNAL_0;
  // This kind means that no event is waiting, so the process IDs and the path name need no reset.
  pending_follow.kind = TARGET_WAITKIND_SPURIOUS;
  clear_proceed_status();
  stepping_over_breakpoint = 0;
  deferred_step_ptid = null_ptid;
  nullify_last_target_wait_ptid();
}

// stop_print_frame, step_multi, step_start_function and stop_registers have no place here, so they
// keep whatever the call leaves in them. A new member needs a line in both save_inferior_status
// and restore_inferior_status, and one that owns memory needs its release in
// discard_inferior_status too.
struct inferior_status {
  target_signal stop_signal;
  CORE_ADDR stop_pc;
  bpstat stop_bpstat;
  int stop_step;
  int stop_stack_dummy;
  int stopped_by_random_signal;
  int stepping_over_breakpoint;
  CORE_ADDR step_range_start;
  CORE_ADDR step_range_end;
  frame_id step_frame_id;
  step_over_calls_kind step_over_calls;
  int stop_after_trap;
  stop_kind stop_soon;
  regcache* registers;
  // Kept as an ID because frame objects do not survive reinit_frame_cache.
  frame_id selected_frame_id;
  int breakpoint_proceeded;
  int restore_stack_info;
  int proceed_to_finish;
};

// The caller owns the result. restore_stack_info only records whether the restore should select
// the frame again; the frame's ID is taken either way.
inferior_status* save_inferior_status(int restore_stack_info) {
  auto* s = static_cast<inferior_status*>(xzalloc(sizeof(inferior_status)));
  s->stop_signal = stop_signal;
  s->stop_pc = stop_pc;
  s->stop_step = stop_step;
  s->stop_stack_dummy = stop_stack_dummy;
  s->stopped_by_random_signal = stopped_by_random_signal;
  s->stepping_over_breakpoint = stepping_over_breakpoint;
  s->step_range_start = step_range_start;
  s->step_range_end = step_range_end;
  s->step_frame_id = step_frame_id;
  s->step_over_calls = step_over_calls;
  s->stop_after_trap = stop_after_trap;
  s->stop_soon = stop_soon;
  // The chain moves into the snapshot; the global keeps a copy.
  s->stop_bpstat = stop_bpstat;
  // From here on each side owns a chain, so the call can clear the global one while the snapshot's
  // survives.
  stop_bpstat = bpstat_copy(stop_bpstat);
  s->breakpoint_proceeded = breakpoint_proceeded;
  s->restore_stack_info = restore_stack_info;
  s->proceed_to_finish = proceed_to_finish;
  s->registers = regcache_dup(get_current_regcache());
  s->selected_frame_id = get_frame_id(get_selected_frame(nullptr));
  return s;
}

// Consumes the snapshot, which must not be used afterwards. The registers go back before the frame
// is looked up, because the frames are worked out from them.
void restore_inferior_status(inferior_status* s) {
  stop_signal = s->stop_signal;
  stop_pc = s->stop_pc;
  stop_step = s->stop_step;
  stop_stack_dummy = s->stop_stack_dummy;
  stopped_by_random_signal = s->stopped_by_random_signal;
  stepping_over_breakpoint = s->stepping_over_breakpoint;
  step_range_start = s->step_range_start;
  step_range_end = s->step_range_end;
  step_frame_id = s->step_frame_id;
  step_over_calls = s->step_over_calls;
  stop_after_trap = s->stop_after_trap;
  stop_soon = s->stop_soon;
  // Frees the chain the call left before the pointer is overwritten. The snapshot's chain then
  // belongs to the global again, which is why it is not freed below.
  bpstat_clear(&stop_bpstat);
  stop_bpstat = s->stop_bpstat;
  breakpoint_proceeded = s->breakpoint_proceeded;
  proceed_to_finish = s->proceed_to_finish;
  // If the program ended during the call, there are no live registers to write, and the saved copy
  // is just freed.
  if (target_has_execution()) {
    regcache_cpy(get_current_regcache(), s->registers);
    // The frames were built from the registers just replaced.
    reinit_frame_cache();
  }
  regcache_xfree(s->registers);
  if (target_has_stack() && s->restore_stack_info) {
    frame_id id = s->selected_frame_id;
    // The frame may no longer exist. Catching the error lets the restore, which may itself run as
    // a cleanup, go on to free the snapshot, with the current frame selected instead.
    dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] {
      frame_info* frame = frame_find_by_id(id);
      if (frame == nullptr) error(_("Unable to restore previously selected frame."));
      select_frame(frame);
    });
    if (e.reason < 0) {
      fprintf_filtered(dorv_stderr, "Unable to restore previously selected frame:\n");
      exception_print(dorv_stderr, e);
      select_frame(get_current_frame());
    }
  }
  xfree(s);
}

namespace {
void restore_status_cleanup(void* arg) { restore_inferior_status(static_cast<inferior_status*>(arg)); }
}  // namespace

// For callers that an error may unwind. The cleanup keeps the pointer itself, so it has to be
// dropped before the snapshot is restored or discarded by hand; otherwise the snapshot would be
// freed twice.
cleanup* make_cleanup_restore_inferior_status(inferior_status* s) { return make_cleanup(restore_status_cleanup, s); }

// Leaves the globals as the call left them. The chain and the registers are released first, since
// they are reached through the snapshot.
void discard_inferior_status(inferior_status* s) {
  bpstat_clear(&s->stop_bpstat);
  regcache_xfree(s->registers);
  xfree(s);
}

// Changes the saved registers, not the live ones. The value is stored in the register's own size:
// -1 in a 4-byte register becomes four 0xff bytes. That size must not exceed MAX_REGISTER_SIZE,
// the room in buf.
void write_inferior_status_register(inferior_status* s, int regno, LONGEST val) {
  int size = register_size(get_regcache_arch(s->registers), regno);
  unsigned char buf[MAX_REGISTER_SIZE];
  store_signed_integer(buf, size, val);
  regcache_raw_write(s->registers, regno, buf);
}

void _initialize_infrun() {
  init_signal_tables();
  register_signal_commands();
  // With dbx_commands set the name is not taken here, and normal_stop uses whatever "stop" its
  // lookup finds, if any.
  if (!dbx_commands)
    add_cmd("stop", class_obscure, stop_command,
            _("There is no `stop' command, but you can set a hook on `stop'.\n"
              "This allows you to set a list of commands to be run each time execution\n"
              "of the program stops."),
            &cmdlist);
  add_setshow_zinteger_cmd("infrun", class_maintenance, &debug_infrun, _("Set inferior debugging."),
                           _("Show inferior debugging."), _("When non-zero, inferior specific debugging is enabled."),
                           nullptr, show_debug_infrun, &setdebuglist, &showdebuglist);
  add_setshow_zinteger_cmd("stop-on-solib-events", class_support, &stop_on_solib_events,
                           _("Set stopping for shared library events."),
                           _("Show stopping for shared library events."),
                           _("If nonzero, dorv will give control to the user when the dynamic linker\n"
                             "notifies dorv of shared library events.  The most common event of interest\n"
                             "to the user would be loading/unloading of a new library."),
                           nullptr, show_stop_on_solib_events, &setlist, &showlist);
  // The setting stores one of the table's own pointers, which is what lets follow_fork_child
  // compare addresses.
  add_setshow_enum_cmd("follow-fork-mode", class_run, follow_fork_mode_kind_names, &follow_fork_mode_string,
                       _("Set debugger response to a program call of fork or vfork."),
                       _("Show debugger response to a program call of fork or vfork."),
                       _("A fork or vfork creates a new process.  follow-fork-mode can be:\n"
                         "  parent  - the original process is debugged after a fork\n"
                         "  child   - the new process is debugged after a fork\n"
                         "The unfollowed process will continue to run.\n"
                         "By default, the debugger will follow the parent process."),
                       nullptr, show_follow_fork_mode_string, &setlist, &showlist);
  // The only setting here with a set function, because whether the mode can be used depends on the
  // target.
  add_setshow_enum_cmd("scheduler-locking", class_run, scheduler_enums, &scheduler_mode,
                       _("Set mode for locking scheduler during execution."),
                       _("Show mode for locking scheduler during execution."),
                       _("off  == no locking (threads may preempt at any time)\n"
                         "on   == full locking (no thread except the current thread may run)\n"
                         "step == scheduler locked during every single-step operation.\n"
                         "\tIn this mode, no other thread may run during a step command.\n"
                         "\tOther threads may run while stepping over a function call ('next')."),
                       set_schedlock_func, show_scheduler_mode, &setlist, &showlist);
  add_setshow_boolean_cmd("step-mode", class_run, &step_stop_if_no_debug, _("Set mode of the step operation."),
                          _("Show mode of the step operation."),
                          _("When set, doing a step over a function without debug line information\n"
                            "will stop at the first instruction of that function. Otherwise, the\n"
                            "function is skipped and the step command stops at a different source line."),
                          nullptr, show_step_stop_if_no_debug, &setlist, &showlist);
}
