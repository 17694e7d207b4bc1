// Running command files; tracing; the hooks around every command.
#include "dorv/cli/script.h"

#include <cstring>

#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/output/pager.h"
#include "dorv/shell/top.h"
#include "dorv/text/utils.h"

// Runs command files, prints the trace of executed commands and runs the hooks placed before and
// after a command. Each temporary change, such as the source position or the mark of a running
// hook, is paired with a cleanup that undoes it. The globals hold the nesting and tracing state
// shared with the code that executes commands.
int max_user_call_depth;
int source_verbose;
int trace_commands;
int command_nest_depth = 1;
int suppress_next_print_command_trace;
int user_call_depth;

namespace {

// Position in the outer script while an inner one runs. The file name is borrowed, not copied.
struct source_position {
  int line;
  const char* file;
};

void restore_source_position(void* arg) {
  source_position* saved = static_cast<source_position*>(arg);
  source_line_number = saved->line;
  source_file_name = saved->file;
  xfree(saved);
}

void close_stream(void* arg) { fclose(static_cast<FILE*>(arg)); }

void clear_hook_running(void* arg) { static_cast<cmd_list_element*>(arg)->hook_running = 0; }

// The mark on the command stops endless recursion when its hook uses the same command. Its cleanup
// is registered before the hook runs, so an error inside the hook clears it too.
void run_hook(cmd_list_element* c, cmd_list_element* hook) {
  if (hook == nullptr || c->hook_running) return;
  cleanup* old = make_cleanup(clear_hook_running, c);
  c->hook_running = 1;
  execute_user_command(hook, nullptr);
  do_cleanups(old);
}

}  // namespace

void script_from_file(FILE* stream, const char* file) {
  if (stream == nullptr) internal_error(__FILE__, __LINE__, _("called with NULL file pointer!"));
  cleanup* old_cleanups = make_cleanup(close_stream, stream);
  source_position* saved = static_cast<source_position*>(xmalloc(sizeof(source_position)));
  saved->line = source_line_number;
  saved->file = source_file_name;
  make_cleanup(restore_source_position, saved);
  source_line_number = 0;
  source_file_name = file;
  error_pre_print = "";

  // Just errors are caught here, to add the file and line to their message.
  dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { read_command_file(stream); });
  switch (e.reason) {
    case REASON_NONE:
      break;
    case REASON_ERROR:
      // The position is that of the line that failed; the message keeps the error's kind.
      throw_error(e.error, _("%s:%d: Error in sourced command file:\n%s"), source_file_name,
                  source_line_number, e.message);
    default:
      internal_error(__FILE__, __LINE__, _("bad reason"));
  }
  do_cleanups(old_cleanups);
}

void print_command_trace(const char* cmd) {
  if (suppress_next_print_command_trace) {
    // The suppression covers one command and is used up even when tracing is off.
    suppress_next_print_command_trace = 0;
    return;
  }
  if (!source_verbose && !trace_commands) return;
  // One plus sign is printed per nesting level: at depth 2, "list" appears as "++list".
  for (int i = 0; i < command_nest_depth; i++) printf_filtered("+");
  printf_filtered("%s\n", cmd);
}

void reset_command_nest_depth() {
  command_nest_depth = 1;
  suppress_next_print_command_trace = 0;
}

void execute_cmd_pre_hook(cmd_list_element* c) { run_hook(c, c->pre_hook); }
void execute_cmd_post_hook(cmd_list_element* c) { run_hook(c, c->post_hook); }
