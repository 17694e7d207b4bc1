// The seam between the synchronous top level and the event loop's asynchronous input.
// The definitions here are the synchronous ones; the event loop provides its own.
#pragma once

#include "dorv/shell/defs.h"

// The console interpreter's command loop.
void cli_command_loop();
// Shows the prompt (the top entry's prefix, prompt and suffix when text is null).
void display_dorv_prompt(const char* new_prompt);
// Throws the quit when an interrupt is pending or immediate quit is on.
void async_request_quit(void* arg);
void async_init_signals();
void dorv_setup_readline();
// The receiver of each complete input line and what reads one when standard input is
// readable (an interpreter may replace both after dorv_setup_readline).
extern void (*input_handler)(char*);
extern void (*call_readline)(void*);
extern int input_fd;
// Reads one line without the line editor and hands it to input_handler (null at the end).
void dorv_readline2(void* client_data);
void stdin_event_handler(int error, void* client_data);
void dorv_disable_readline();
void change_line_handler();
void change_annotation_level();
void set_async_prompt(char* args, int from_tty, struct cmd_list_element* c);
void set_async_editing_command(char* args, int from_tty, struct cmd_list_element* c);
void set_async_annotation_level(char* args, int from_tty, struct cmd_list_element* c);
// SIGTSTP while a command line is read (with job control): armed and disarmed around it.
void arm_stop_signal_for_input();
void disarm_stop_signal_for_input();
void push_prompt(const char* prefix, const char* prompt, const char* suffix);
void pop_prompt();

// Synchronous execution on an asynchronous target: no prompt and no command input until the
// program stops (an error during the execution gives the input back too).
void async_disable_stdin();
void async_enable_stdin(void* dummy);
// The execution command being given asked for the background ("&"); `proceed` takes it.
extern int background_execution;
// Runs the event loop until the program the command resumed has stopped: a synchronous
// command on an asynchronous target completes before it returns to its caller.
void wait_sync_command_done();
// Whether commands are read from standard input: the asynchronous targets stop watching it
// while a synchronous command runs the program.
void watch_command_input(int on);
// The ordinary SIGINT handler: it sets the quit flag and marks the quit token.
void handle_sigint(int sig);

// Events from an asynchronous target.
enum inferior_event_type : int {
  INF_QUIT_REQ = 0,
  INF_REG_EVENT = 1,
  INF_ERROR = 2,
  INF_LISTEN = 3,
  INF_EXEC_COMPLETE = 4,
  INF_EXEC_CONTINUE = 5,
};
void inferior_event_handler(inferior_event_type event_type, void* client_data);
void inferior_event_handler_wrapper(void* client_data);
