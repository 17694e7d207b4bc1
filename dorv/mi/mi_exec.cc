// The execution commands: running, stepping and interrupting the program, returning from
// a frame, and the download progress of a load.
#include <sys/time.h>

#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/infrun/infrun.h"
#include "dorv/infrun/stack.h"
#include "dorv/mi/mi_main.h"
#include "dorv/mi/mi_out.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/shell/interps.h"
#include "dorv/shell/top.h"
#include "dorv/target/target.h"
#include "dorv/text/utils.h"

namespace {

// Carries out execution commands by turning them into console command lines, and writes their
// progress straight to raw_stdout as records. A record starts with the command's token, if there
// is one, then a word such as "^running" or "*stopped", then whatever fields uiout has gathered,
// then a newline. When the target can run in the background, the stop is reported later by a
// continuation; otherwise the same call waits and reports it. Load progress follows the same
// record form but gathers its fields in a temporary output object.
void put_token() {
  if (last_async_command != nullptr) fputs_unfiltered(last_async_command, raw_stdout);
}

// Reports the stop of a command that ran the program in the background.
void mi_exec_async_cli_cmd_continuation(void*) {
  put_token();
  fputs_unfiltered("*stopped", raw_stdout);
  // The fields gathered in uiout belong between "*stopped" and the newline, so this call has to
  // stay between the two writes.
  mi_out_put(uiout, raw_stdout);
  fputs_unfiltered("\n", raw_stdout);
  fputs_unfiltered("(dorv) \n", raw_stdout);
  dorv_flush(raw_stdout);
  do_exec_cleanups(ALL_CLEANUPS);
}

}  // namespace

// Runs the console command named by mi with args after it; null args count as empty. For "next"
// and "3" the line is "next 3&" when the target can run in the background and "next 3" otherwise.
mi_cmd_result mi_execute_async_cli_command(const char* mi, char* args, int) {
  const char* words = args != nullptr ? args : "";
  char* run;
  if (target_can_async_p()) {
    // "&" asks the console command to leave the program running in the background.
    run = xstrprintf("%s %s&", mi, words);
    // Registered before the command starts, so that it is in place however soon the program stops.
    add_continuation(mi_exec_async_cli_cmd_continuation, nullptr);
    put_token();
    fputs_unfiltered("^running\n", raw_stdout);
  } else {
    run = xstrprintf("%s %s", mi, words);
    put_token();
    fputs_unfiltered("^running\n", raw_stdout);
    fputs_unfiltered("(dorv) \n", raw_stdout);
    // Without a background, execute_command returns only after the stop, so the reader must get
    // "^running" and the prompt before it.
    dorv_flush(raw_stdout);
  }
  // The command line is needed only while the console command runs: the command returns
  // as soon as the program runs in the background.
  cleanup* old_cleanups = make_cleanup(xfree, run);
  execute_command(run, 0);
  do_cleanups(old_cleanups);
  // The program may still be running here; mi_exec_async_cli_cmd_continuation writes the
  // "*stopped" record.
  if (target_can_async_p()) return MI_RESULT_DONE;

  // The program has stopped again, or ended.
  put_token();
  fputs_unfiltered("*stopped", raw_stdout);
  mi_out_put(uiout, raw_stdout);
  if (do_timings && current_command_ts != nullptr) print_diff_now(current_command_ts);
  fputs_unfiltered("\n", raw_stdout);
  // Both the "^running" and the "*stopped" record are already written at this point.
  return MI_RESULT_QUIET;
}

// This and the wrappers that follow differ only in the console command they name; the shared
// function ignores from_tty.
mi_cmd_result mi_cmd_exec_run(char* args, int from_tty) {
  return mi_execute_async_cli_command("run", args, from_tty);
}
mi_cmd_result mi_cmd_exec_next(char* args, int from_tty) {
  return mi_execute_async_cli_command("next", args, from_tty);
}
mi_cmd_result mi_cmd_exec_next_instruction(char* args, int from_tty) {
  return mi_execute_async_cli_command("nexti", args, from_tty);
}
mi_cmd_result mi_cmd_exec_step(char* args, int from_tty) {
  return mi_execute_async_cli_command("step", args, from_tty);
}
mi_cmd_result mi_cmd_exec_step_instruction(char* args, int from_tty) {
  return mi_execute_async_cli_command("stepi", args, from_tty);
}
mi_cmd_result mi_cmd_exec_finish(char* args, int from_tty) {
  return mi_execute_async_cli_command("finish", args, from_tty);
}
mi_cmd_result mi_cmd_exec_until(char* args, int from_tty) {
  return mi_execute_async_cli_command("until", args, from_tty);
}
mi_cmd_result mi_cmd_exec_continue(char* args, int from_tty) {
  return mi_execute_async_cli_command("continue", args, from_tty);
}

// Empty text is passed on as null, so both mean a return without a value. The frame printed
// afterwards is the one selected once return_command is done.
mi_cmd_result mi_cmd_exec_return(char* args, int) {
  return_command(args != nullptr && *args != '\0' ? args : nullptr, 0);
  print_stack_frame(get_selected_frame(nullptr), 1, LOC_AND_ADDRESS);
  return MI_RESULT_DONE;
}

// Writes its own "^done" record instead of leaving it to the caller, because the token must change
// right after it. If nothing is executing, it sets mi_error_message and returns an error without
// writing.
mi_cmd_result mi_cmd_exec_interrupt(char* args, int from_tty) {
  if (!target_executing) {
    mi_error_message = xstrdup("mi_cmd_exec_interrupt: Inferior not executing.");
    return MI_RESULT_ERROR;
  }
  interrupt_target_command(args, from_tty);
  // Comes before restore_running_command_token, so "^done" carries the token of the interrupt and
  // not that of the running command.
  put_token();
  fputs_unfiltered("^done", raw_stdout);
  // The stop that follows is the running command's: its token is current again.
  restore_running_command_token();
  mi_out_put(uiout, raw_stdout);
  fputs_unfiltered("\n", raw_stdout);
  return MI_RESULT_QUIET;
}

// ---- Download progress ----------------------------------------------------------------

namespace {

// Widens the seconds before multiplying, so the product is computed in long long: 1 s and 500000
// µs give 1500000.
long long microseconds(const timeval& t) { return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec; }

// An owned copy of the section name last announced, null before the first call.
char* previous_sect_name;
// Starts at zero, so the first difference is the whole time since the epoch and passes the
// half-second test.
timeval last_update;

}  // namespace

// Picks the record version from the current interpreter, "mi" counting as 2; under an interpreter
// of another name it writes nothing.
void mi_load_progress(const char* section_name, unsigned long sent_so_far,
                      unsigned long total_section, unsigned long total_sent,
                      unsigned long grand_total) {
  int version;
  if (current_interp_named_p("mi") || current_interp_named_p("mi2"))
    version = 2;
  else if (current_interp_named_p("mi1"))
    version = 1;
  else if (current_interp_named_p("mi3"))
    version = 3;
  else
    return;
  mi_write_load_progress(version, section_name, sent_so_far, total_section, total_sent, grand_total);
}

void mi_write_load_progress(int version, const char* section_name, unsigned long sent_so_far,
                            unsigned long total_section, unsigned long total_sent,
                            unsigned long grand_total) {
  ui_out* saved_uiout = uiout;
  uiout = mi_out_new(version);
  // The temporary object is the current one for this call only.
  struct restore {
    ui_out* saved;
    // Runs on every way out of the function. The temporary object is deleted while uiout still
    // points to it, and only then is the saved one put back.
    ~restore() {
      mi_out_delete(uiout);
      uiout = saved;
    }
  } restorer{saved_uiout};

  // A change of section is announced at once, whatever the time since the last record, so one call
  // can write two "+download" records.
  if (previous_sect_name == nullptr || strcmp(previous_sect_name, section_name) != 0) {
    xfree(previous_sect_name);
    previous_sect_name = xstrdup(section_name);
    if (last_async_command != nullptr) fputs_unfiltered(last_async_command, raw_stdout);
    fputs_unfiltered("+download", raw_stdout);
    cleanup* tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
    ui_out_field_string(uiout, "section", section_name);
    ui_out_field_int(uiout, "section-size", static_cast<int>(total_section));
    ui_out_field_int(uiout, "total-size", static_cast<int>(grand_total));
    // Closes the tuple, which must happen before mi_out_put writes the gathered fields.
    do_cleanups(tuple);
    mi_out_put(uiout, raw_stdout);
    fputs_unfiltered("\n", raw_stdout);
    dorv_flush(raw_stdout);
  }

  // Progress at most every half second; the first call always reports.
  timeval time_now;
  gettimeofday(&time_now, nullptr);
  // After a report at 10.2 s, a call at 10.6 s is skipped (400000) and one at 10.7 s reports
  // (500000). Skipped calls leave last_update alone, so the wait is measured from the last report.
  if (microseconds(time_now) - microseconds(last_update) >= 500000) {
    last_update = time_now;
    if (last_async_command != nullptr) fputs_unfiltered(last_async_command, raw_stdout);
    fputs_unfiltered("+download", raw_stdout);
    cleanup* tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
    ui_out_field_string(uiout, "section", section_name);
    ui_out_field_int(uiout, "section-sent", static_cast<int>(sent_so_far));
    ui_out_field_int(uiout, "section-size", static_cast<int>(total_section));
    ui_out_field_int(uiout, "total-sent", static_cast<int>(total_sent));
    ui_out_field_int(uiout, "total-size", static_cast<int>(grand_total));
    do_cleanups(tuple);
    mi_out_put(uiout, raw_stdout);
    fputs_unfiltered("\n", raw_stdout);
    dorv_flush(raw_stdout);
  }
}
