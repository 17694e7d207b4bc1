// Command scripts: command files, user-defined commands and hooks (script.cc), and the
// scripting layer of bodies, control structures and user-defined commands (cli_script.cc).
#pragma once

#include <cstdio>

struct cmd_list_element;
struct cleanup;
struct ui_file;
struct ui_out;

// The kind of a body line, and the result of executing one.
enum command_control_type {
  control_simple = 0,
  control_loop_break = 1,
  control_loop_continue = 2,
  control_while = 3,
  control_if = 4,
  control_commands = 5,
  control_invalid = 6,
};

// One line of a body; while and commands lines have one nested body, if lines one or two
// (the second is the else part).
struct command_line {
  command_line* next;
  char* text;
  command_control_type kind;
  int nbodies;
  command_line** bodies;
};

void define_command(char* comname, int from_tty);
void document_command(char* comname, int from_tty);
void show_user(char* args, int from_tty);
void show_user_1(cmd_list_element* c, ui_file* stream);
void while_command(char* arg, int from_tty);
void if_command(char* arg, int from_tty);
command_control_type execute_control_command(command_line* cmd);
// Reads a body up to "end": the list, or null when empty or invalid.
command_line* read_command_lines(const char* prompt_arg, int from_tty);
void free_command_lines(command_line** lptr);
cleanup* make_cleanup_free_command_lines(command_line** arg);
command_line* copy_command_lines(command_line* cmds);
void print_command_lines(ui_out* uiout, command_line* cmd, unsigned depth);
extern int control_level;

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
