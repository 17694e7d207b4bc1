// The end of every wait: breakpoints out, the stop reported, the observers told.
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/cli/command.h"
#include "dorv/cli/script.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/infrun/infrun.h"
#include "dorv/infrun/infrun_internal.h"
#include "dorv/infrun/stack.h"
#include "dorv/shell/observer.h"
#include "dorv/output/annotate.h"
#include "dorv/output/pager.h"
#include "dorv/print/printcmd.h"
#include "dorv/infrun/thread.h"
#include "dorv/symtab/block.h"
#include "dorv/target/target.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"
#include "dorv/value/regcache.h"
#include "dorv/mi/mi_parse.h"

// Turns the end of a wait into what the user sees and what later commands rely on. normal_stop
// takes the breakpoints out, runs the user's stop hook, prints the frame or source line and the
// displays, keeps the registers for a finish or call, and last tells the observers.
// print_stop_reason words the causes that are not breakpoints. Both read the shared run-control
// variables, so stop_bpstat, stop_step and stop_pc must describe the stop before normal_stop runs.
extern int return_child_result_value;

namespace {

// The lookup moves the pointer it is given, hence the separate p. An ambiguous name is turned into
// null, so the caller has a single "no command" case to test.
cmd_list_element* stop_command_element() {
  char text[] = "stop";
  char* p = text;
  cmd_list_element* result_list = nullptr;
  cmd_list_element* c = lookup_cmd_1(&p, cmdlist, &result_list, 1);
  return c == CMD_LIST_AMBIGUOUS ? nullptr : c;
}

void delete_momentary_breakpoints_cleanup(void*) { delete_momentary_breakpoints(); }

// Has the shape catch_errors expects; normal_stop ignores the result.
int hook_stop_stub(void* cmd) {
  execute_cmd_pre_hook(static_cast<cmd_list_element*>(cmd));
  return 0;
}

}  // namespace

void normal_stop() {
  ptid_t last_ptid;
  target_waitstatus last;
  get_last_target_status(&last_ptid, &last);

  // A program that exited or was killed by a signal has no thread worth announcing. The remembered
  // thread changes only along with the message, so a switch is reported once.
  if (!ptid_equal(previous_inferior_ptid, inferior_ptid) && target_has_execution() &&
      last.kind != TARGET_WAITKIND_SIGNALLED && last.kind != TARGET_WAITKIND_EXITED) {
    target_terminal_ours_for_output();
    printf_filtered(_("[Switching to %s]\n"), target_pid_to_str(inferior_ptid));
    previous_inferior_ptid = inferior_ptid;
  }

  // A nonzero result means the removal failed. The stop is still reported, after the warning.
  if (target_has_execution() && remove_breakpoints()) {
    target_terminal_ours_for_output();
    printf_filtered(_("Cannot remove breakpoints because program is no longer writable.\n"
                      "It might be running in another process.\n"
                      "Further execution is probably impossible.\n"));
  }

  // The momentary breakpoints (of until, advance, a step) go once the stop is reported:
  // the report of an until or advance names the breakpoint that ended it.
  breakpoint_auto_delete_hit(stop_bpstat);
  // As a cleanup, the deletion also happens when an error cuts the report short.
  cleanup* momentary = make_cleanup(delete_momentary_breakpoints_cleanup, nullptr);
  // The signal may come from a function that a display's expression called; evaluating that
  // display again at this stop could raise it again.
  if (stopped_by_random_signal) disable_current_display();

  // A stop that merely ends one step of a multiple step skips the hook, the printing and the
  // register copy. The deletion of momentary breakpoints, the annotation and the observers below
  // still take place.
  if (!(step_multi && stop_step)) {
    target_terminal_ours();
    // Done before the hook, so that hook commands working from the current source line start at
    // this stop.
    if (target_has_stack() && !stop_stack_dummy) set_current_sal_from_frame(get_current_frame(), 1);

    cmd_list_element* stop_cmd = stop_command_element();
    if (stop_cmd != nullptr && stop_cmd->pre_hook != nullptr)
      catch_errors(hook_stop_stub, stop_cmd, "Error while running hook_stop:\n", RETURN_MASK_ALL);

    // Asked again because the hook's commands may have ended the program. For the same reason the
    // current frame is selected anew below: the hook may have moved to another one.
    if (target_has_stack()) {
      if (!stop_stack_dummy) {
        select_frame(get_current_frame());
        if (stop_print_frame) {
          print_what source_flag = SRC_AND_LOC;
          switch (bpstat_print(stop_bpstat)) {
            case PRINT_UNKNOWN:
              if (last.kind == TARGET_WAITKIND_LOADED) {
                printf_filtered(_("Stopped due to shared library event\n"));
                source_flag = SRC_LINE;  // nothing more is printed
                stop_print_frame = 0;
              } else if (stop_step && frame_id_eq(step_frame_id, get_frame_id(get_current_frame())) &&
                         step_start_function == find_pc_function(stop_pc)) {
                source_flag = SRC_LINE;
              } else {
                source_flag = SRC_AND_LOC;
              }
              break;
            case PRINT_SRC_AND_LOC: source_flag = SRC_AND_LOC; break;
            case PRINT_SRC_ONLY: source_flag = SRC_LINE; break;
            case PRINT_NOTHING:
              source_flag = SRC_LINE;
              stop_print_frame = 0;
              break;
            default: internal_error(__FILE__, __LINE__, _("Unknown value."));
          }
          // Sent even when stop_print_frame was just cleared, so the machine interface learns the
          // thread in either case.
          if (ui_out_is_mi_like_p(uiout)) ui_out_field_int(uiout, "thread-id", pid_to_thread_id(inferior_ptid));
          if (stop_print_frame) print_stack_frame(get_selected_frame(nullptr), 0, source_flag);
          // A stop inside a function the debugger called shows no displays: one that calls
          // that function would call it again at each such stop.
          if (inferior_calls_running == 0) do_displays();
        }
      }
      // Must come before the pop below, which puts back the caller's registers and would overwrite
      // the returned value.
      if (proceed_to_finish) {
        regcache_xfree(stop_registers);
        // Every register, fetched now: the value of a finish or a call may be in the FPU.
        stop_registers = regcache_dup(get_current_regcache());
      }
      // The called function has returned to the debugger's dummy frame. Popping it changes the
      // registers, so stop_pc is read again and the frame now current is selected.
      if (stop_stack_dummy) {
        frame_pop(get_current_frame());
        stop_pc = read_pc();
        select_frame(get_current_frame());
      }
    }
  }
  do_cleanups(momentary);
  annotate_stopped();
  observer_notify_normal_stop(stop_bpstat);
}

namespace {

// A signal's name and description in a stop report, each between its annotations (the
// name's opening annotation is the caller's: the machine interface's reason may follow it).
void print_signal_name_and_meaning(target_signal sig) {
  ui_out_field_string(uiout, "signal-name", target_signal_to_name(sig));
  annotate_signal_name_end();
  ui_out_text(uiout, ", ");
  annotate_signal_string();
  ui_out_field_string(uiout, "signal-meaning", target_signal_to_string(sig));
  annotate_signal_string_end();
  ui_out_text(uiout, ".\n");
}

}  // namespace

// The meaning of stop_info follows the reason: a signal number for SIGNAL_EXITED and
// SIGNAL_RECEIVED, the exit code for EXITED, and unused for END_STEPPING_RANGE.
void print_stop_reason(inferior_stop_reason stop_reason, int stop_info) {
  switch (stop_reason) {
    case END_STEPPING_RANGE:
      // In a multiple step the machine interface gets no reason for the steps in between; the
      // command line gets no text here at all.
      if (ui_out_is_mi_like_p(uiout) && !(step_multi && stop_step))
        ui_out_field_string(uiout, "reason", async_reason_lookup(EXEC_ASYNC_END_STEPPING_RANGE));
      break;
    case SIGNAL_EXITED: {
      target_signal sig = static_cast<target_signal>(stop_info);
      annotate_signalled();
      if (ui_out_is_mi_like_p(uiout)) ui_out_field_string(uiout, "reason",
          async_reason_lookup(EXEC_ASYNC_EXITED_SIGNALLED));
      ui_out_text(uiout, "\nProgram terminated with signal ");
      annotate_signal_name();
      print_signal_name_and_meaning(sig);
      ui_out_text(uiout, "The program no longer exists.\n");
      break;
    }
    case EXITED:
      annotate_exited(stop_info);
      if (stop_info != 0) {
        if (ui_out_is_mi_like_p(uiout)) ui_out_field_string(uiout, "reason",
                                                            async_reason_lookup(EXEC_ASYNC_EXITED));
        ui_out_text(uiout, "\nProgram exited with code ");
        // Printed in octal with a leading zero: exit code 10 appears as 012.
        ui_out_field_fmt(uiout, "exit-code", "0%o", static_cast<unsigned int>(stop_info));
        ui_out_text(uiout, ".\n");
      } else {
        if (ui_out_is_mi_like_p(uiout)) ui_out_field_string(uiout, "reason",
            async_reason_lookup(EXEC_ASYNC_EXITED_NORMALLY));
        ui_out_text(uiout, "\nProgram exited normally.\n");
      }
      // Set for a zero exit code too; a program ended by a signal leaves the earlier value.
      return_child_result_value = stop_info;
      break;
    case SIGNAL_RECEIVED: {
      target_signal sig = static_cast<target_signal>(stop_info);
      annotate_signal();
      ui_out_text(uiout, "\nProgram received signal ");
      annotate_signal_name();
      if (ui_out_is_mi_like_p(uiout)) ui_out_field_string(uiout, "reason",
          async_reason_lookup(EXEC_ASYNC_SIGNAL_RECEIVED));
      print_signal_name_and_meaning(sig);
      break;
    }
    default: internal_error(__FILE__, __LINE__, _("print_stop_reason: unrecognized enum value"));
  }
}
