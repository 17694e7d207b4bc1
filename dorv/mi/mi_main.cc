// Executing machine-interface lines: the result records, the prompt line, command
// timings and the commands of the machinery itself.
#include "dorv/mi/mi_main.h"

#include <sys/resource.h>
#include <sys/time.h>

#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/errors/exceptions.h"
#include "dorv/infrun/infrun.h"
#include "dorv/mi/mi_out.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/shell/interps.h"
#include "dorv/shell/top.h"
#include "dorv/target/target.h"
#include "dorv/text/utils.h"
#include "dorv/value/value.h"

// Runs one input line from text to result record and prompt. mi_execute_command has the line
// parsed, executes it inside a catcher and writes the prompt, unless a program is still running
// with sync_execution set. Handlers put their fields into the buffer of uiout and return a code;
// put_result then writes that buffer behind "^done", or empties it for other results. A failing
// handler throws, writes its own error record or leaves a heap string in mi_error_message. The two
// async token variables keep a token alive after its parsed line has been freed, until the stop is
// reported.
ui_file* raw_stdout;
char* mi_error_message;
char* last_async_command;
char* previous_async_command;
int do_timings;
mi_timestamp* current_command_ts;

namespace {

// Takes the address of the string variable, as void*, to fit the cleanup signature. Nulling the
// variable keeps a later set_string from freeing the same string again.
void free_and_reset(void* pointer) {
  char** string = static_cast<char**>(pointer);
  xfree(*string);
  *string = nullptr;
}

void set_string(char** variable, const char* value) {
  // The copy is made before the old string is freed, so value may point into *variable itself.
  char* copy = value != nullptr ? xstrdup(value) : nullptr;
  xfree(*variable);
  *variable = copy;
}

void put_prompt() {
  fputs_unfiltered("(dorv) \n", raw_stdout);
  dorv_flush(raw_stdout);
}

void put_message_record(const char* token, const char* message) {
  fputs_unfiltered(token, raw_stdout);
  fputs_unfiltered("^error,msg=\"", raw_stdout);
  // The message is escaped against the closing quote, so a quote inside it does not end the field
  // early.
  fputstr_unfiltered(message, '"', raw_stdout);
  fputs_unfiltered("\"\n", raw_stdout);
}

// The record of a command's result (after timings were taken when end is given).
void put_result(mi_command_line* context, mi_cmd_result rc, mi_timestamp* end) {
  if (rc == MI_RESULT_DONE) {
    fputs_unfiltered(context->token, raw_stdout);
    fputs_unfiltered("^done", raw_stdout);
    // The first buffered field brings its own leading comma, so token 12 and a list give
    // 12^done,features=["frozen-varobjs","pending-breakpoints"].
    mi_out_put(uiout, raw_stdout);
    // Both stamps are checked because the command that turns timings on has an end but no start:
    // do_timings was still 0 when its line began.
    if (end != nullptr && context->cmd_start != nullptr) print_diff(context->cmd_start, end);
    fputs_unfiltered("\n", raw_stdout);
  } else if (rc == MI_RESULT_ERROR) {
    // With no message set, the record has already been written by mi_write_error_record, and a
    // second one must not follow. A message that is written gets freed and nulled, so the next
    // failure cannot repeat it.
    if (mi_error_message != nullptr) {
      put_message_record(context->token, mi_error_message);
      free_and_reset(&mi_error_message);
    }
    mi_out_rewind(uiout);
  } else {
    mi_out_rewind(uiout);
  }
}

// What one line does inside the line's catcher; false when the prompt is to be left out.
bool captured_mi_execute_command(mi_command_line* context) {
  switch (context->op) {
    case MI_COMMAND: {
      if (do_timings) current_command_ts = context->cmd_start;
      mi_cmd_result rc = mi_cmd_execute(context);
      mi_timestamp cmd_finished;
      if (do_timings) timestamp(&cmd_finished);
      // The stop is reported later, by the command's continuation.
      if (target_can_async_p() && target_executing) return !sync_execution;
      // do_timings is read again after the command ran, so the command that turns timings off
      // reports none.
      put_result(context, rc, do_timings ? &cmd_finished : nullptr);
      return true;
    }
    case CLI_COMMAND: {
      // The line is echoed, so that the front end sees which command the output is of.
      fputs_unfiltered(context->command, dorv_stdlog);
      fputs_unfiltered("\n", dorv_stdlog);
      // The line becomes a single command word for the console interpreter; the count of 2 leaves
      // out the closing null.
      char* argv[] = {const_cast<char*>("console"), context->command, nullptr};
      mi_cmd_result rc = mi_cmd_interpreter_exec(const_cast<char*>("-interpreter-exec"), argv, 2);
      // A line that switched to another interpreter has no record here.
      if (mi_interpreter_current()) put_result(context, rc, nullptr);
      return true;
    }
  }
  return true;
}

int mi_interp_query_hook(const char*, va_list) { return 1; }

}  // namespace

// Prefix and suffix go out unescaped, so they must hold no quotes; a null token counts as empty.
// Token 7, prefix "Undefined MI command: " and name foo give 7^error,msg="Undefined MI command:
// foo".
void mi_write_error_record(const char* token, const char* prefix, const char* name,
                           const char* text, const char* suffix) {
  fputs_unfiltered(token != nullptr ? token : "", raw_stdout);
  fputs_unfiltered("^error,msg=\"", raw_stdout);
  fputs_unfiltered(prefix, raw_stdout);
  fputstr_unfiltered(name, '"', raw_stdout);
  if (text != nullptr) {
    fputc_unfiltered(' ', raw_stdout);
    fputstr_unfiltered(text, '"', raw_stdout);
  }
  if (suffix != nullptr) fputs_unfiltered(suffix, raw_stdout);
  fputs_unfiltered("\"\n", raw_stdout);
}

bool mi_interpreter_current() {
  return current_interp_named_p("mi") || current_interp_named_p("mi1") ||
         current_interp_named_p("mi2") || current_interp_named_p("mi3");
}

void mi_execute_command(char* cmd, int from_tty) {
  // mi_parse reads the line without a null check, so this relies on quit_force not returning.
  if (cmd == nullptr) quit_force(nullptr, from_tty);
  mi_command_line* command = mi_parse(cmd);
  // A null command means that mi_parse has written the error record, and just the prompt is left
  // to do.
  if (command != nullptr) {
    // The start stamp lives in this frame. current_command_ts may point at it, so both ways out
    // below reset that pointer before the frame ends.
    mi_timestamp start;
    if (do_timings) {
      command->cmd_start = &start;
      timestamp(command->cmd_start);
    }
    bool show_prompt = true;
    // Errors and quits are both caught here, so that a failing line still gets its record and
    // prompt. After a throw the assignment has not happened and show_prompt keeps its value of
    // true.
    dorv_exception result = try_catch(
        RETURN_MASK_ALL, [&] { show_prompt = captured_mi_execute_command(command); }, uiout);
    if (result.reason < 0) {
      // Seen by the front end as an "&" record, then again in the error record.
      exception_print(dorv_stderr, result);
      show_prompt = true;
    }
    // Reached when the program runs in the background with sync_execution set: neither a result
    // record nor a prompt is written now.
    if (!show_prompt) {
      if (current_command_ts == command->cmd_start) current_command_ts = nullptr;
      mi_parse_free(command);
      return;
    }
    if (result.reason < 0) {
      put_message_record(command->token, result.message != nullptr ? result.message : "unknown error");
      // Drops the fields the command had built before it failed; they would otherwise come out in
      // the next record.
      mi_out_rewind(uiout);
    }
    if (current_command_ts == command->cmd_start) current_command_ts = nullptr;
    mi_parse_free(command);
  }
  put_prompt();
}

void mi_execute_command_wrapper(char* cmd) {
  // The wrapper owns cmd. It can be freed here because mi_parse copies each part of the line that
  // it keeps.
  mi_execute_command(cmd, instream == stdin);
  xfree(cmd);
}

void restore_running_command_token() {
  // The saved pointer is moved, not copied; nulling previous_async_command leaves the string with
  // one owner.
  xfree(last_async_command);
  last_async_command = previous_async_command;
  previous_async_command = nullptr;
}

mi_cmd_result mi_cmd_execute(mi_command_line* parse) {
  free_all_values();
  const mi_cmd* entry = parse->cmd;
  // A handler of its own takes precedence over a console command given in the same table entry.
  if (entry->args_func != nullptr || entry->argv_func != nullptr) {
    bool while_running = target_executing != 0;
    if (while_running) {
      // Saved once per run: a second command given while the program runs must not replace the
      // running command's token. With token 5 running, 6-exec-interrupt leaves 5 here and 6 in
      // last_async_command.
      if (previous_async_command == nullptr) set_string(&previous_async_command, last_async_command);
      // Nothing but exec-interrupt gets through while the program runs. The refusal leaves
      // last_async_command untouched, so the stop still carries the running command's token.
      if (strcmp(parse->command, "exec-interrupt") != 0) {
        mi_write_error_record(parse->token, "Cannot execute command ", parse->command, nullptr,
                              " while target running");
        return MI_RESULT_ERROR;
      }
    }
    // Copied, because the parsed line is freed at the end of mi_execute_command while the token
    // may be needed until the stop.
    set_string(&last_async_command, parse->token);
    // An interrupt, given while the program runs, gives the running command its token back
    // itself; an exec cleanup of its own would run at the stop, before the stop is
    // reported, and free that token.
    cleanup* mark = while_running ? nullptr : make_exec_cleanup(free_and_reset, &last_async_command);
    mi_cmd_result rc = MI_RESULT_DONE;
    // The exception is held back until the tokens are in order, then thrown on to the catcher in
    // mi_execute_command.
    dorv_exception e = try_catch(RETURN_MASK_ALL, [&] {
      // mi_parse fills args for args_func and argv for argv_func, so each handler gets the form
      // prepared for it.
      if (entry->args_func != nullptr)
        rc = entry->args_func(parse->args, 0);
      else
        rc = entry->argv_func(parse->command, parse->argv, parse->argc);
    });
    // The token is kept while a program started by the command runs in the background;
    // otherwise the command is over and so is its exec cleanup.
    if (mark != nullptr && (e.reason < 0 || !(target_can_async_p() && target_executing))) do_exec_cleanups(mark);
    // A failed interrupt leaves the program running, so the token saved above becomes current
    // again.
    if (while_running && e.reason < 0 && previous_async_command != nullptr) restore_running_command_token();
    if (e.reason < 0) throw_exception(e);
    return rc;
  }
  if (entry->cli.cmd != nullptr) {
    mi_execute_cli_command(entry->cli.cmd, entry->cli.args_p, parse->args);
    return MI_RESULT_DONE;
  }
  mi_write_error_record(parse->token, "Undefined mi command: ", parse->command, nullptr,
                        " (missing implementation)");
  return MI_RESULT_ERROR;
}

void mi_execute_cli_command(const char* cmd, int args_p, const char* args) {
  if (cmd == nullptr) return;
  // With args_p set, "break" and "main" become "break main"; null args leave just the trailing
  // blank.
  char* run = args_p ? xstrprintf("%s %s", cmd, args != nullptr ? args : "") : xstrdup(cmd);
  // Registered before the command runs, since execute_command may leave by an exception.
  cleanup* old_cleanups = make_cleanup(xfree, run);
  execute_command(run, 0);
  do_cleanups(old_cleanups);
}

// ---- Timings --------------------------------------------------------------------------

void timestamp(mi_timestamp* tv) {
  timeval now;
  gettimeofday(&now, nullptr);
  tv->wallclock.tv_sec = now.tv_sec;
  tv->wallclock.tv_usec = now.tv_usec;
  rusage usage;
  // RUSAGE_SELF counts the processor time of the debugger's own process, not that of the program
  // being debugged.
  getrusage(RUSAGE_SELF, &usage);
  tv->utime.tv_sec = usage.ru_utime.tv_sec;
  tv->utime.tv_usec = usage.ru_utime.tv_usec;
  tv->stime.tv_sec = usage.ru_stime.tv_sec;
  tv->stime.tv_usec = usage.ru_stime.tv_usec;
}

namespace {
long long timeval_diff(long start_sec, long start_usec, long end_sec, long end_usec) {
  // In microseconds; the second term may be negative. From 1 s 900000 to 3 s 100000 it is 2000000
  // - 800000 = 1200000, printed as 1.20000. Widening before the multiplication avoids overflow
  // where long has 32 bits.
  return (static_cast<long long>(end_sec) - start_sec) * 1000000 + (end_usec - start_usec);
}
}  // namespace

void print_diff(mi_timestamp* start, mi_timestamp* end) {
  // The leading comma lets the text be appended to a record whose line is still open.
  fprintf_unfiltered(
      raw_stdout, ",time={wallclock=\"%0.5f\",user=\"%0.5f\",system=\"%0.5f\"}",
      timeval_diff(start->wallclock.tv_sec, start->wallclock.tv_usec, end->wallclock.tv_sec,
                   end->wallclock.tv_usec) / 1000000.0,
      timeval_diff(start->utime.tv_sec, start->utime.tv_usec, end->utime.tv_sec, end->utime.tv_usec) /
          1000000.0,
      timeval_diff(start->stime.tv_sec, start->stime.tv_usec, end->stime.tv_sec, end->stime.tv_usec) /
          1000000.0);
}

void print_diff_now(mi_timestamp* start) {
  mi_timestamp now;
  timestamp(&now);
  print_diff(start, &now);
}

// ---- Commands of the machinery --------------------------------------------------------

mi_cmd_result mi_cmd_dorv_exit(char*, char**, int) {
  // mi_cmd_execute has just stored this command's own token here. The record is written and
  // flushed by hand because quit_force ends the process before put_result could run.
  if (last_async_command != nullptr) fputs_unfiltered(last_async_command, raw_stdout);
  fputs_unfiltered("^exit\n", raw_stdout);
  mi_out_put(uiout, raw_stdout);
  dorv_flush(raw_stdout);
  quit_force(nullptr, 0);
}

mi_cmd_result mi_cmd_enable_timings(char* command, char** argv, int argc) {
  // No argument means yes. Any other wording raises the usage error and leaves the setting as it
  // was.
  if (argc == 0 || (argc == 1 && strcmp(argv[0], "yes") == 0)) {
    do_timings = 1;
  } else if (argc == 1 && strcmp(argv[0], "no") == 0) {
    do_timings = 0;
  } else {
    error(_("mi_cmd_enable_timings: Usage: %s {yes|no}"), command);
  }
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_list_features(char*, char**, int argc) {
  if (argc != 0) error(_("-list-features should be passed no arguments"));
  cleanup* list = make_cleanup_ui_out_list_begin_end(uiout, "features");
  ui_out_field_string(uiout, nullptr, "frozen-varobjs");
  ui_out_field_string(uiout, nullptr, "pending-breakpoints");
  // Closes the list; this must come before the return, as put_result writes the buffer as it
  // stands.
  do_cleanups(list);
  return MI_RESULT_DONE;
}

namespace {

void mi_interpreter_exec_continuation(void*);

}  // namespace

mi_cmd_result mi_cmd_interpreter_exec(char*, char** argv, int argc) {
  if (argc < 2) {
    // Copied to the heap even though it is constant, because put_result frees the message.
    mi_error_message = xstrdup("mi_cmd_interpreter_exec: Usage: -interpreter-exec interp command");
    return MI_RESULT_ERROR;
  }
  interp* interp_to_use = interp_lookup(argv[0]);
  if (interp_to_use == nullptr) {
    mi_error_message = xstrprintf("mi_cmd_interpreter_exec: could not find interpreter \"%s\"", argv[0]);
    return MI_RESULT_ERROR;
  }
  if (!interp_exec_p(interp_to_use)) {
    mi_error_message = xstrprintf(
        "mi_cmd_interpreter_exec: interpreter \"%s\" does not support command execution", argv[0]);
    return MI_RESULT_ERROR;
  }
  // Questions the commands ask are answered yes: the front end cannot answer them.
  int (*saved_query_hook)(const char*, va_list) = deprecated_query_hook;
  // From here on a failure breaks out of the loop instead of returning, so the saved hook is put
  // back below.
  deprecated_query_hook = mi_interp_query_hook;
  mi_cmd_result result = MI_RESULT_DONE;
  bool was_executing = target_executing != 0;
  // Each further word is a whole command. The first failure ends the loop, and the commands after
  // it do not run.
  for (int i = 1; i < argc; i++) {
    // Set for the length of one command and cleared on both ways out of the loop body.
    sync_execution = 1;
    dorv_exception e = interp_exec(interp_to_use, argv[i]);
    if (e.reason < 0) {
      mi_error_message = xstrdup(e.message != nullptr ? e.message : "unknown error");
      result = MI_RESULT_ERROR;
      sync_execution = 0;
      break;
    }
    do_exec_error_cleanups(ALL_CLEANUPS);
    sync_execution = 0;
  }
  deprecated_query_hook = saved_query_hook;
  // Only a program these commands started is reported running: one that ran before (the
  // commands were refused) has its own record and continuation already.
  if (!was_executing && target_can_async_p() && target_executing) {
    // For an -interpreter-exec line this stands in for "^done": captured_mi_execute_command
    // returns before put_result while the program runs.
    fputs_unfiltered("^running\n", raw_stdout);
    add_continuation(mi_interpreter_exec_continuation, nullptr);
  }
  return result;
}

namespace {

void mi_interpreter_exec_continuation(void*) {
  // Done before the check, as the breakpoint actions may set the program running again; in that
  // case the continuation is registered anew for the next stop.
  bpstat_do_actions(&stop_bpstat);
  if (!target_executing) {
    fputs_unfiltered("*stopped", raw_stdout);
    mi_out_put(uiout, raw_stdout);
    fputs_unfiltered("\n", raw_stdout);
    put_prompt();
    // Runs the exec cleanups still pending, among them the one that frees the token kept for a
    // background run.
    do_exec_cleanups(ALL_CLEANUPS);
  } else if (target_can_async_p()) {
    add_continuation(mi_interpreter_exec_continuation, nullptr);
  }
}

}  // namespace
