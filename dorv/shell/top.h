// The top level: executing one command line, reading lines synchronously, the repeated
// line, history, prompts, confirmation and quitting.
#pragma once

#include <cstdio>

#include "dorv/shell/defs.h"

extern char* line;
extern int linesize;
extern int server_command;
extern FILE* instream;
extern int in_user_command;
extern int caution;
extern int history_size;
// History position of the entry that "operate-and-get-next" shows at the next prompt, -1 for none.
extern int operate_saved_history;
extern char* history_filename;
extern int write_history_p;
extern int history_expansion_p;
extern int command_editing_p;
extern int async_command_editing_p;
extern char* new_async_prompt;
extern const char* async_annotation_suffix;
extern int exec_done_display_p;
extern int source_line_number;
extern const char* source_file_name;

void execute_command(char* p, int from_tty);
void command_loop();
void simplified_command_loop(char* (*read_input_func)(char*), void (*execute_command_func)(char*, int));
void read_command_file(FILE* stream);
char* command_line_input(const char* prompt_arg, int repeat, const char* annotation_suffix);
// The same, but a comment line is returned as typed: a list of lines that keeps its
// comments (a tracepoint's actions) reads through it.
char* command_line_input_with_comments(const char* prompt_arg, int repeat, const char* annotation_suffix);
// A line read like command_line_input's (without repeating) while the command that asks
// for it still holds the line it was given: that buffer is left alone. The caller frees
// the copy; null at the end of input.
char* command_line_input_copy(const char* prompt_arg, const char* annotation_suffix);
// History expansion of a line typed at the terminal: a changed line is echoed. Answers -1
// when the expansion failed (the line is dropped), 1 with *result set to the new text
// (the caller frees it), 0 when the line stays as typed.
int expand_typed_history(char* line, char** result);
char* dorv_readline(const char* prompt_arg);
char* dorv_readline_wrapper(const char* prompt);
void dont_repeat();
// A line of only blanks and tabs (or nothing).
bool is_blank_line(const char* p);
// The time and space lines of --statistics after a command.
void print_statistics(LONGEST time_at_start, long space_at_start);
char* get_prompt();
void set_prompt(const char* s);
int input_from_terminal_p();
int quit_confirm();
[[noreturn]] void quit_force(char* args, int from_tty);
// Non-zero while a signal ends the session (a hang-up): quit_force then dies of that
// signal, with its default disposition, instead of exiting with a status.
extern int quit_signal;
void init_history();
void init_main();
void show_history(char* args, int from_tty);
void set_history(char* args, int from_tty);
void show_commands(char* args, int from_tty);
void set_verbose(char* args, int from_tty, struct cmd_list_element* c);
void print_dorv_version(struct ui_file* stream);

// The prompt stack: entries of prefix, prompt and suffix.
struct prompt_entry {
  char* prefix;
  char* prompt;
  char* suffix;
};
constexpr int MAXPROMPTS = 10;
struct prompts {
  prompt_entry prompt_stack[MAXPROMPTS];
  int top;
};
extern prompts the_prompts;
#define PREFIX(X) the_prompts.prompt_stack[the_prompts.top + (X)].prefix
#define PROMPT(X) the_prompts.prompt_stack[the_prompts.top + (X)].prompt
#define SUFFIX(X) the_prompts.prompt_stack[the_prompts.top + (X)].suffix
