// One input line of the machine interface: its token and either an MI command with its
// arguments or a line for the console interpreter.
#pragma once

struct mi_cmd;
struct mi_timestamp;

enum mi_command_type : int { MI_COMMAND = 0, CLI_COMMAND = 1 };

struct mi_command_line {
  mi_command_type op;
  char* command;
  char* token;
  const mi_cmd* cmd;
  mi_timestamp* cmd_start;
  char* args;
  char** argv;
  int argc;
};

// The parsed line, or null after the error record has been written to raw_stdout.
mi_command_line* mi_parse(const char* line);
// Splits text into parse->argv and argc; argv stays null when the text does not split.
void mi_parse_argv(const char* text, mi_command_line* parse);
void mi_parse_free(mi_command_line* parse);

// The stop-reason texts of the "reason" field, by number (0 to 11).
enum async_reply_reason : int {
  EXEC_ASYNC_BREAKPOINT_HIT = 0,
  EXEC_ASYNC_WATCHPOINT_TRIGGER,
  EXEC_ASYNC_READ_WATCHPOINT_TRIGGER,
  EXEC_ASYNC_ACCESS_WATCHPOINT_TRIGGER,
  EXEC_ASYNC_FUNCTION_FINISHED,
  EXEC_ASYNC_LOCATION_REACHED,
  EXEC_ASYNC_WATCHPOINT_SCOPE,
  EXEC_ASYNC_END_STEPPING_RANGE,
  EXEC_ASYNC_EXITED_SIGNALLED,
  EXEC_ASYNC_EXITED,
  EXEC_ASYNC_EXITED_NORMALLY,
  EXEC_ASYNC_SIGNAL_RECEIVED,
  EXEC_ASYNC_LAST,
};
const char* async_reason_lookup(int reason);
