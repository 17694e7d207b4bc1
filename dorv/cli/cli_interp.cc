// The console interpreter, "console".
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/shell/event_top.h"
#include "dorv/shell/interps.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"

ui_out* cli_uiout;

namespace {

// The console's streams while another interpreter is current, which puts its own in
// their place: they are the console's again when it resumes, the tee of a log file
// included.
struct console_streams {
  bool saved;
  ui_file* out;
  ui_file* err;
  ui_file* log;
  ui_file* targ;
  ui_file* targerr;
} suspended_streams;

void* cli_interpreter_init() { return nullptr; }

int cli_interpreter_resume(void*) {
  // Output that went to dorv_stdout keeps going there once input is set up again.
  ui_file* stream = cli_out_set_stream(cli_uiout, dorv_stdout);
  if (stream != dorv_stdout) cli_out_set_stream(cli_uiout, stream);
  dorv_setup_readline();
  console_streams_resume();
  if (stream == dorv_stdout) cli_out_set_stream(cli_uiout, dorv_stdout);
  return 1;
}

int cli_interpreter_suspend(void*) {
  console_streams_suspend();
  dorv_disable_readline();
  return 1;
}

int cli_interpreter_display_prompt_p(void*) { return !interp_quiet_p(nullptr); }

dorv_exception cli_interpreter_exec(void*, const char* command_str) {
  char* str = xstrdup(command_str);
  ui_file* old_stream = cli_out_set_stream(cli_uiout, dorv_stdout);
  dorv_exception result = safe_execute_command(cli_uiout, str, 1);
  cli_out_set_stream(cli_uiout, old_stream);
  xfree(str);
  return result;
}

const interp_procs cli_interp_procs = {
    cli_interpreter_init,         cli_interpreter_resume,
    cli_interpreter_suspend,      cli_interpreter_exec,
    cli_interpreter_display_prompt_p, nullptr,
};

}  // namespace

void console_streams_suspend() {
  suspended_streams = {true, dorv_stdout, dorv_stderr, dorv_stdlog, dorv_stdtarg, dorv_stdtargerr};
}

void console_streams_resume() {
  if (!suspended_streams.saved) return;
  dorv_stdout = suspended_streams.out;
  dorv_stderr = suspended_streams.err;
  dorv_stdlog = suspended_streams.log;
  dorv_stdtarg = suspended_streams.targ;
  dorv_stdtargerr = suspended_streams.targerr;
  suspended_streams = console_streams{};
}

void console_streams_put_back(ui_file* gone, ui_file* out, ui_file* err, ui_file* log, ui_file* targ) {
  if (!suspended_streams.saved) return;
  console_streams& s = suspended_streams;
  if (s.out == gone) s.out = out;
  if (s.err == gone) s.err = err;
  if (s.log == gone) s.log = log;
  if (s.targ == gone) s.targ = targ;
}

void _initialize_cli_interp() {
  cli_uiout = cli_out_new(dorv_stdout);
  interp* cli_interp = interp_new("console", nullptr, cli_uiout, &cli_interp_procs);
  interp_add(cli_interp);
}
