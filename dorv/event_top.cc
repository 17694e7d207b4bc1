// Synchronous command input: the console loop reads lines with the synchronous reader of
// the top level. The event loop's asynchronous input takes the place of this file.
#include "dorv/event_top.h"

#include <readline/readline.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "dorv/cli/command.h"
#include "dorv/cli/script.h"
#include "dorv/errors.h"
#include "dorv/interps.h"
#include "dorv/pager.h"
#include "dorv/target.h"
#include "dorv/top.h"
#include "dorv/ui_file.h"
#include "dorv/utils.h"

volatile int quit_flag;
int immediate_quit;
int sync_execution;

namespace {

// The handler only records the interrupt; reads that it interrupts see EINTR and the
// reader or the next quit check throws the quit.
void handle_sigint(int sig) {
  signal(sig, handle_sigint);
  quit_flag = 1;
}

}  // namespace

void quit_check() {
  if (quit_flag) quit();
  if (deprecated_interactive_hook != nullptr) deprecated_interactive_hook();
}

void cli_command_loop() { command_loop(); }

void display_dorv_prompt(const char* new_prompt) {
  reset_command_nest_depth();
  if (!current_interp_display_prompt_p()) return;
  if (new_prompt != nullptr) {
    fputs_unfiltered(new_prompt, dorv_stdout);
  } else {
    fputs_unfiltered(PREFIX(0), dorv_stdout);
    fputs_unfiltered(PROMPT(0), dorv_stdout);
    fputs_unfiltered(SUFFIX(0), dorv_stdout);
  }
  dorv_flush(dorv_stdout);
}

void async_request_quit(void*) {
  if (quit_flag || immediate_quit) quit();
}

void async_init_signals() {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = handle_sigint;
  sigemptyset(&sa.sa_mask);
  // No restart: a blocked read returns so that the interrupt is served at once.
  sa.sa_flags = 0;
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGQUIT, SIG_IGN);
  signal(SIGTRAP, SIG_DFL);
}

void dorv_setup_readline() {}
void dorv_disable_readline() {}
void change_line_handler() {}

void arm_stop_signal_for_input() {}
void disarm_stop_signal_for_input() {}

void push_prompt(const char* prefix, const char* prompt, const char* suffix) {
  the_prompts.top++;
  PREFIX(0) = xstrdup(prefix);
  PROMPT(0) = prompt != nullptr ? xstrdup(prompt) : xstrdup(PROMPT(-1));
  SUFFIX(0) = xstrdup(suffix);
}

void pop_prompt() {
  // A prompt set while an annotation frame was pushed stays in effect below it.
  if (strcmp(PROMPT(0), "") != 0 && strcmp(PROMPT(0), PROMPT(-1)) != 0) {
    xfree(PROMPT(-1));
    PROMPT(-1) = xstrdup(PROMPT(0));
  }
  xfree(PREFIX(0));
  xfree(PROMPT(0));
  xfree(SUFFIX(0));
  the_prompts.top--;
}

void change_annotation_level() {
  if (PREFIX(0) == nullptr || PROMPT(0) == nullptr || SUFFIX(0) == nullptr) {
    warning(_("Command has same effect as set annotate"));
    return;
  }
  if (annotation_level > 1) {
    if (strcmp(PREFIX(0), "") == 0 && strcmp(SUFFIX(0), "") == 0) {
      char* prefix = xstrprintf("\n\032\032pre-%s\n", async_annotation_suffix);
      char* suffix = xstrprintf("\n\032\032%s\n", async_annotation_suffix);
      push_prompt(prefix, nullptr, suffix);
      xfree(prefix);
      xfree(suffix);
    }
  } else {
    if (strcmp(PREFIX(0), "") != 0 && strcmp(SUFFIX(0), "") != 0) pop_prompt();
  }
}

void set_async_prompt(char*, int, cmd_list_element*) { set_prompt(new_async_prompt); }
void set_async_editing_command(char*, int, cmd_list_element*) { change_line_handler(); }
void set_async_annotation_level(char*, int, cmd_list_element*) { change_annotation_level(); }

char* dorv_readline_wrapper(const char* prompt) {
  // Without a terminal the line comes from standard input's own buffered stream, which
  // may already hold it.
  if (!ISATTY(stdin)) {
    FILE* saved = instream;
    instream = stdin;
    char* result = dorv_readline(prompt);
    instream = saved;
    return result;
  }
  // Line editing reads the terminal itself; the event loop's callback reader replaces this.
  char* got = readline(prompt != nullptr ? prompt : "");
  if (got == nullptr) return nullptr;
  char* result = xstrdup(got);
  free(got);
  return result;
}
