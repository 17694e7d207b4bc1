// The machine-interface interpreters "mi1", "mi2", "mi3" and "mi" (which is "mi2"): their
// streams, how they take standard input over and their command loops.
#include <cstdio>

#include "dorv/errors/exceptions.h"
#include "dorv/mi/mi_main.h"
#include "dorv/mi/mi_out.h"
#include "dorv/objfiles/load.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/shell/event_loop.h"
#include "dorv/shell/event_top.h"
#include "dorv/shell/interps.h"
#include "dorv/shell/top.h"
#include "dorv/text/utils.h"

namespace {

struct mi_interp {
  ui_file* out;
  ui_file* err;
  ui_file* log;
  ui_file* targ;
};

void* mi_interpreter_init() {
  auto* mi = static_cast<mi_interp*>(xmalloc(sizeof(mi_interp)));
  // One stream over standard output serves every MI interpreter.
  if (raw_stdout == nullptr) raw_stdout = stdio_fileopen(stdout);
  mi->out = mi_console_file_new(raw_stdout, "~", '"');
  mi->err = mi_console_file_new(raw_stdout, "&", '"');
  mi->log = mi->err;
  mi->targ = mi_console_file_new(raw_stdout, "@", '"');
  return mi;
}

int mi_interpreter_resume(void* data) {
  auto* mi = static_cast<mi_interp*>(data);
  // Lines are read plainly, never through the line editor.
  command_editing_p = 0;
  dorv_setup_readline();
  call_readline = dorv_readline2;
  input_handler = mi_execute_command_wrapper;
  sync_execution = 0;

  dorv_stdout = mi->out;
  dorv_stderr = mi->err;
  dorv_stdlog = mi->log;
  dorv_stdtarg = mi->targ;
  dorv_stdtargerr = mi->targ;

  clear_interpreter_hooks();
  deprecated_show_load_progress = mi_load_progress;
  if (current_interp_named_p("mi1"))
    deprecated_command_loop_hook = mi1_command_loop;
  else if (current_interp_named_p("mi3"))
    deprecated_command_loop_hook = mi3_command_loop;
  else
    deprecated_command_loop_hook = mi2_command_loop;
  return 1;
}

int mi_interpreter_suspend(void*) {
  dorv_disable_readline();
  return 1;
}

dorv_exception mi_interpreter_exec(void*, const char* command) {
  char* line = xstrdup(command);
  cleanup* chain = make_cleanup(xfree, line);
  mi_execute_command(line, instream == stdin);
  do_cleanups(chain);
  return exception_none;
}

int mi_interpreter_prompt_p(void*) { return 0; }

const interp_procs mi_interp_procs = {
    mi_interpreter_init, mi_interpreter_resume,   mi_interpreter_suspend,
    mi_interpreter_exec, mi_interpreter_prompt_p, nullptr,
};

void mi_command_loop(int) {
  // Bytes from 0x80 on are written in octal, so every record is plain ASCII.
  sevenbit_strings = 1;
  fputs_unfiltered("(dorv) \n", raw_stdout);
  dorv_flush(raw_stdout);
  start_event_loop();
}

}  // namespace

void mi1_command_loop() { mi_command_loop(1); }
void mi2_command_loop() { mi_command_loop(2); }
void mi3_command_loop() { mi_command_loop(3); }

void _initialize_mi_interp() {
  interp_add(interp_new("mi1", nullptr, mi_out_new(1), &mi_interp_procs));
  interp_add(interp_new("mi2", nullptr, mi_out_new(2), &mi_interp_procs));
  interp_add(interp_new("mi3", nullptr, mi_out_new(3), &mi_interp_procs));
  interp_add(interp_new("mi", nullptr, mi_out_new(2), &mi_interp_procs));
}
