// The machine interface's command machinery: executing input lines, the records they
// write, timings and the state shared by the command handlers.
#pragma once

#include "dorv/mi/mi_cmds.h"
#include "dorv/mi/mi_parse.h"

struct ui_file;

// Every record goes to this stream over the process's standard output.
extern ui_file* raw_stdout;
// The message of a command that returned MI_RESULT_ERROR, or null.
extern char* mi_error_message;
// The token of the command being executed or of the execution command whose stop is
// awaited; the token of the running command while another one runs.
extern char* last_async_command;
extern char* previous_async_command;
// Makes the running command's saved token current again, in place of the one of the
// command given while the program runs.
void restore_running_command_token();
extern int do_timings;

struct mi_timestamp {
  struct {
    long tv_sec;
    long tv_usec;
  } wallclock, utime, stime;
};
extern mi_timestamp* current_command_ts;
void timestamp(mi_timestamp* tv);
// Writes ",time={wallclock=...,user=...,system=...}" to raw_stdout.
void print_diff(mi_timestamp* start, mi_timestamp* end);
void print_diff_now(mi_timestamp* start);

// One input line (null: the end of input) with all its records and the prompt line.
void mi_execute_command(char* cmd, int from_tty);
void mi_execute_command_wrapper(char* cmd);
mi_cmd_result mi_cmd_execute(mi_command_line* parse);
void mi_execute_cli_command(const char* cmd, int args_p, const char* args);
mi_cmd_result mi_execute_async_cli_command(const char* mi, char* args, int from_tty);
void mi_load_progress(const char* section_name, unsigned long sent_so_far,
                      unsigned long total_section, unsigned long total_sent,
                      unsigned long grand_total);
// The "+download" records of mi_load_progress, through a temporary output object of the
// given version.
void mi_write_load_progress(int version, const char* section_name, unsigned long sent_so_far,
                            unsigned long total_section, unsigned long total_sent,
                            unsigned long grand_total);
// Writes TOKEN "^error,msg=\"" PREFIX NAME [" " TEXT] [SUFFIX] "\"" to raw_stdout: the name
// and the text escaped, for the records the machinery writes itself.
void mi_write_error_record(const char* token, const char* prefix, const char* name,
                           const char* text, const char* suffix);

void mi1_command_loop();
void mi2_command_loop();
void mi3_command_loop();
// Whether the current interpreter is one of the machine interface's.
bool mi_interpreter_current();
