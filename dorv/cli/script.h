// Command scripts: command files, user-defined commands and hooks. The command-file runner
// and the trace are here; "define", "document", "while", "if" and the body reader join
// this module with the scripting layer.
#pragma once

#include <cstdio>

struct cmd_list_element;

void script_from_file(FILE* stream, const char* file);
void print_command_trace(const char* cmd);
void reset_command_nest_depth();
void execute_user_command(cmd_list_element* c, char* args);
void execute_cmd_pre_hook(cmd_list_element* c);
void execute_cmd_post_hook(cmd_list_element* c);

extern int max_user_call_depth;
extern int source_verbose;
extern int trace_commands;
extern int command_nest_depth;
extern int suppress_next_print_command_trace;
extern int user_call_depth;
