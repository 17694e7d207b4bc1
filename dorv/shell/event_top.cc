// Asynchronous command input: standard input is a descriptor of the event loop; when it is
// readable one character goes to the line editor in callback mode (or a whole line is read
// plainly), and each complete line is assembled and executed. Signal handlers only set
// flags and mark tokens; the work runs from the event loop.
//
// No exception ever unwinds through the line editor: its line callback only takes the line
// and detaches the editor, and the line is handled once the editor has returned.
#include "dorv/shell/event_top.h"

#include <readline/history.h>
#include <readline/readline.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dorv/cli/cli_cmds.h"
#include "dorv/cli/command.h"
#include "dorv/cli/script.h"
#include "dorv/errors/errors.h"
#include "dorv/shell/event_loop.h"
#include "dorv/errors/exceptions.h"
#include "dorv/shell/interps.h"
#include "dorv/output/pager.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/infrun/infrun.h"
#include "dorv/remote/remote.h"
#include "dorv/target/target.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

volatile int quit_flag;
volatile sig_atomic_t terminate_requested;
int immediate_quit;
int sync_execution;

// The receiver of each complete input line, and what runs when standard input is readable.
void (*input_handler)(char*);
void (*call_readline)(void*);
int input_fd;

namespace {

// The line editor's callback handler is installed (a prompt is on the screen).
bool editor_installed;
// Standard input is watched by the event loop.
bool stdin_watched;
// The line the editor completed, waiting for the editor to return.
char* editor_line;
bool editor_line_ready;

// Continuation lines: the line assembled so far and where the next piece goes.
int more_to_come;
char* assembly;
size_t assembly_size;
size_t assembly_used;

async_signal_handler* sigint_token;
async_signal_handler* sigterm_token;
async_signal_handler* sigquit_token;
async_signal_handler* sighup_token;
async_signal_handler* sigfpe_token;
async_signal_handler* sigtstp_token;
bool sighup_ignored_at_start;

void command_line_handler(char* rl);

void editor_callback(char* rl) {
  editor_line = rl;
  editor_line_ready = true;
  // Detached at once, so that the editor neither shows the prompt again nor keeps the
  // terminal while the command runs.
  rl_callback_handler_remove();
  editor_installed = false;
}

void install_editor(const char* prompt) {
  if (editor_installed) rl_callback_handler_remove();
  rl_callback_handler_install(prompt, editor_callback);
  editor_installed = true;
}

void remove_editor() {
  if (!editor_installed) return;
  rl_callback_handler_remove();
  editor_installed = false;
}

void rl_callback_read_char_wrapper(void*) {
  editor_line_ready = false;
  rl_callback_read_char();
  if (editor_line_ready) {
    editor_line_ready = false;
    char* got = editor_line;
    editor_line = nullptr;
    char* copy = got != nullptr ? xstrdup(got) : nullptr;
    free(got);
    input_handler(copy);
  }
  // After the character, and after the line it completed has run and the next prompt is up.
  if (after_char_processing_hook != nullptr) after_char_processing_hook();
}

}  // namespace

// Reads one line plainly; the stream is made unbuffered the first time, so that no more than
// the line is taken from it and the descriptor's readiness stays meaningful.
void dorv_readline2(void*) {
  static bool made_unbuffered;
  FILE* in = instream != nullptr ? instream : stdin;
  if (!made_unbuffered && !ISATTY(in)) {
    setbuf(in, nullptr);
    made_unbuffered = true;
  }
  size_t size = 80;
  size_t used = 0;
  char* result = static_cast<char*>(xmalloc(size));
  for (;;) {
    int c = fgetc(in);
    if (c == EOF) {
      if (used > 0) break;
      xfree(result);
      input_handler(nullptr);
      return;
    }
    if (c == '\n') {
      if (used > 0 && result[used - 1] == '\r') used--;
      break;
    }
    result[used++] = static_cast<char>(c);
    if (used >= size) {
      size *= 2;
      result = static_cast<char*>(xrealloc(result, size));
    }
  }
  result[used] = '\0';
  input_handler(result);
}

void stdin_event_handler(int error, void* client_data) {
  if (error) {
    printf_unfiltered(_("error detected on stdin\n"));
    delete_file_handler(input_fd);
    stdin_watched = false;
    discard_all_continuations();
    quit_command(nullptr, instream == stdin);
    return;
  }
  call_readline(client_data);
}

namespace {

void watch_stdin() {
  add_file_handler(input_fd, stdin_event_handler, nullptr);
  stdin_watched = true;
}

struct command_statistics {
  LONGEST time_at_start;
  long space_at_start;
};

// The end of a command that ran the program in the background, once it has stopped.
void command_handler_continuation(void* arg) {
  auto* stats = static_cast<command_statistics*>(arg);
  LONGEST time_at_start = stats->time_at_start;
  long space_at_start = stats->space_at_start;
  xfree(stats);
  run_stop_bpstat_actions();
  print_statistics(time_at_start, space_at_start);
}

void command_handler(char* command) {
  quit_flag = 0;
  if (instream == stdin && ISATTY(stdin)) reinitialize_more_filter();
  cleanup* old_chain = make_cleanup(null_cleanup, nullptr);
  if (command == nullptr) {
    printf_unfiltered("quit\n");
    execute_command(const_cast<char*>("quit"), instream == stdin);
    // The quit was refused.
    do_cleanups(old_chain);
    return;
  }
  LONGEST time_at_start = get_run_time_us();
  long space_at_start = 0;
  if (display_space) space_at_start = static_cast<char*>(sbrk(0)) - lim_at_start;
  execute_command(command, instream == stdin);
  if (target_can_async_p() && target_executing) {
    // The command goes on in the background: what follows its end waits for the stop.
    auto* stats = static_cast<command_statistics*>(xmalloc(sizeof(command_statistics)));
    stats->time_at_start = time_at_start;
    stats->space_at_start = space_at_start;
    add_continuation(command_handler_continuation, stats);
    do_cleanups(old_chain);
    return;
  }
  run_stop_bpstat_actions();
  do_cleanups(old_chain);
  print_statistics(time_at_start, space_at_start);
}

void append_to_assembly(const char* text) {
  size_t n = strlen(text);
  if (assembly_used + n + 1 > assembly_size) {
    assembly_size = assembly_used + n + 1 > 2 * assembly_size ? assembly_used + n + 1 : 2 * assembly_size;
    if (assembly_size < 80) assembly_size = 80;
    assembly = static_cast<char*>(xrealloc(assembly, assembly_size));
  }
  memcpy(assembly + assembly_used, text, n + 1);
  assembly_used += n;
}

void command_line_handler(char* rl) {
  int repeat = instream == stdin;
  if (annotation_level > 1 && instream == stdin) {
    printf_unfiltered("\n\032\032post-");
    puts_unfiltered(async_annotation_suffix);
    printf_unfiltered("\n");
  }
  if (more_to_come) {
    more_to_come = 0;
    pop_prompt();
  } else {
    assembly_used = 0;
    if (assembly != nullptr) assembly[0] = '\0';
  }
  wrap_here("");
  dorv_flush(dorv_stdout);
  dorv_flush(dorv_stderr);
  if (source_file_name != nullptr) ++source_line_number;

  if (rl == nullptr) {
    disarm_stop_signal_for_input();
    command_handler(nullptr);
    return;
  }
  append_to_assembly(rl);
  xfree(rl);

  if (assembly_used > 0 && assembly[assembly_used - 1] == '\\') {
    // The next piece overwrites the backslash.
    assembly_used--;
    assembly[assembly_used] = '\0';
    more_to_come = 1;
    push_prompt("", "", "");
    display_dorv_prompt(nullptr);
    return;
  }
  disarm_stop_signal_for_input();

  char* linebuffer = assembly;
  if (assembly_used > 7 && strncmp(linebuffer, "server ", 7) == 0) {
    server_command = 1;
    command_handler(linebuffer + 7);
    display_dorv_prompt(nullptr);
    return;
  }
  server_command = 0;

  char* history_value;
  int expanded = expand_typed_history(linebuffer, &history_value);
  if (expanded < 0) {
    // An expansion error drops the line; the next one is read as usual.
    display_dorv_prompt(nullptr);
    return;
  }
  if (expanded > 0) {
    assembly_used = 0;
    append_to_assembly(history_value);
    linebuffer = assembly;
    free(history_value);
  }

  if (repeat && is_blank_line(linebuffer)) {
    command_handler(line);
    display_dorv_prompt(nullptr);
    return;
  }

  if (instream == stdin && ISATTY(stdin) && *linebuffer != '\0') add_history(linebuffer);
  char* q = linebuffer;
  while (*q == ' ' || *q == '\t') q++;
  if (*q == '#') *q = '\0';

  if (repeat) {
    size_t n = strlen(linebuffer);
    if (static_cast<size_t>(linesize) <= n) {
      linesize = static_cast<int>(n + 1);
      line = static_cast<char*>(xrealloc(line, linesize));
    }
    strcpy(line, linebuffer);
    command_handler(line);
  } else {
    command_handler(linebuffer);
  }
  display_dorv_prompt(nullptr);
}

}  // namespace

// Signal handlers: they set flags and mark tokens only.
void handle_sigint(int sig) {
  signal(sig, handle_sigint);
  quit_flag = 1;
  mark_async_signal_handler(sigint_token);
}

namespace {

void handle_sigterm(int sig) {
  signal(sig, handle_sigterm);
  terminate_requested = 1;
  mark_async_signal_handler(sigterm_token);
}

void handle_sigquit(int sig) {
  signal(sig, handle_sigquit);
  mark_async_signal_handler(sigquit_token);
}

void handle_sighup(int sig) {
  signal(sig, handle_sighup);
  mark_async_signal_handler(sighup_token);
}

void handle_sigfpe(int sig) {
  signal(sig, handle_sigfpe);
  mark_async_signal_handler(sigfpe_token);
}

void handle_sigtstp(int sig) {
  signal(sig, handle_sigtstp);
  mark_async_signal_handler(sigtstp_token);
}

// The deferred work of SIGINT: the quit, with the cursor first put on a line of its own
// when an interrupted prompt is on the screen.
void async_sigint(void* arg) {
  if ((quit_flag || immediate_quit) && editor_installed) {
    rl_free_line_state();
    remove_editor();
    fputs_unfiltered("\n", dorv_stdout);
  }
  async_request_quit(arg);
}

void async_sigterm(void*) {
  terminate_requested = 0;
  quit_force(nullptr, instream == stdin);
}

void async_do_nothing(void*) {}

int disconnect_quit(void*) {
  quit_command(nullptr, 0);
  return 0;
}

void async_disconnect(void*) {
  if (sighup_ignored_at_start) return;
  caution = 0;
  // The session ends by the hang-up itself once the program is killed.
  quit_signal = SIGHUP;
  catch_errors(disconnect_quit, nullptr, "Could not kill the program being debugged", RETURN_MASK_ALL);
  signal(SIGHUP, SIG_DFL);
  kill(getpid(), SIGHUP);
}

void async_float_handler(void*) { error(_("Erroneous arithmetic operation.")); }

void async_stop_sig(void*) {
  bool had_editor = editor_installed;
  remove_editor();
  signal(SIGTSTP, SIG_DFL);
  sigset_t zero;
  sigemptyset(&zero);
  sigprocmask(SIG_SETMASK, &zero, nullptr);
  kill(getpid(), SIGTSTP);
  // Continued.
  signal(SIGTSTP, handle_sigtstp);
  if (had_editor) {
    fputs_unfiltered("\n", dorv_stdout);
    display_dorv_prompt(nullptr);
  } else {
    printf_unfiltered("%s", get_prompt());
    dorv_flush(dorv_stdout);
  }
  dont_repeat();
}

}  // namespace

void terminate_check() {
  if (!terminate_requested) return;
  terminate_requested = 0;
  quit_force(nullptr, 0);
}

void quit_check() {
  terminate_check();
  if (quit_flag) quit();
  if (deprecated_interactive_hook != nullptr) deprecated_interactive_hook();
}

void cli_command_loop() {
  if (command_editing_p && ISATTY(instream != nullptr ? instream : stdin)) {
    std::string prompt = std::string(PREFIX(0)) + PROMPT(0) + SUFFIX(0);
    arm_stop_signal_for_input();
    install_editor(prompt.c_str());
  } else {
    display_dorv_prompt(nullptr);
  }
  if (!stdin_watched) watch_stdin();
  start_event_loop();
}

void display_dorv_prompt(const char* new_prompt) {
  reset_command_nest_depth();
  if (!current_interp_display_prompt_p()) return;
  if (target_executing && sync_execution) {
    remove_editor();
    return;
  }
  std::string prompt;
  if (new_prompt != nullptr)
    prompt = new_prompt;
  else
    prompt = std::string(PREFIX(0)) + PROMPT(0) + SUFFIX(0);
  arm_stop_signal_for_input();
  if (command_editing_p && call_readline == rl_callback_read_char_wrapper) {
    dorv_flush(dorv_stdout);
    install_editor(prompt.c_str());
  } else {
    fputs_unfiltered(prompt.c_str(), dorv_stdout);
    dorv_flush(dorv_stdout);
  }
}

void async_request_quit(void*) {
  if (quit_flag || immediate_quit) quit();
}

void async_init_signals() {
  // The line editor leaves signals and window-size changes to the debugger.
  rl_catch_signals = 0;
  rl_catch_sigwinch = 0;
  sigint_token = create_async_signal_handler(async_sigint, nullptr);
  sigterm_token = create_async_signal_handler(async_sigterm, nullptr);
  sigquit_token = create_async_signal_handler(async_do_nothing, nullptr);
  sighup_token = create_async_signal_handler(async_disconnect, nullptr);
  sigfpe_token = create_async_signal_handler(async_float_handler, nullptr);
  sigtstp_token = create_async_signal_handler(async_stop_sig, nullptr);

  // No restart: a blocked read returns so that the interrupt is served at once.
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = handle_sigint;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGTERM, handle_sigterm);
  signal(SIGTRAP, SIG_DFL);
  signal(SIGQUIT, handle_sigquit);
  void (*old_hup)(int) = signal(SIGHUP, handle_sighup);
  sighup_ignored_at_start = old_hup == SIG_IGN;
  if (sighup_ignored_at_start) signal(SIGHUP, SIG_IGN);
  signal(SIGFPE, handle_sigfpe);
}

void dorv_setup_readline() {
  FILE* in = instream != nullptr ? instream : stdin;
  if (ISATTY(in) && command_editing_p) {
    call_readline = rl_callback_read_char_wrapper;
  } else {
    command_editing_p = 0;
    call_readline = dorv_readline2;
  }
  input_handler = command_line_handler;
  rl_instream = in;
  input_fd = fileno(in);
  watch_stdin();
}

void dorv_disable_readline() {
  remove_editor();
  if (stdin_watched) delete_file_handler(input_fd);
  stdin_watched = false;
}

void change_line_handler() {
  if (command_editing_p && ISATTY(instream != nullptr ? instream : stdin)) {
    call_readline = rl_callback_read_char_wrapper;
  } else {
    remove_editor();
    call_readline = dorv_readline2;
  }
  input_handler = command_line_handler;
}

// SIGTSTP is armed while a prompt is shown and a line is being typed (with job control).
void arm_stop_signal_for_input() {
  if (sigtstp_token != nullptr) signal(SIGTSTP, handle_sigtstp);
}
void disarm_stop_signal_for_input() {
  if (sigtstp_token != nullptr) signal(SIGTSTP, SIG_DFL);
}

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

namespace {

char* nested_line;
bool nested_done;

void nested_line_catcher(char* rl) {
  nested_line = rl;
  nested_done = true;
}

struct nested_state {
  void (*input_handler)(char*);
  bool stdin_watched;
};

void restore_nested_state(void* arg) {
  auto* saved = static_cast<nested_state*>(arg);
  input_handler = saved->input_handler;
  remove_editor();
  if (!saved->stdin_watched && stdin_watched) {
    delete_file_handler(input_fd);
    stdin_watched = false;
  }
  xfree(saved);
}

}  // namespace

char* dorv_readline_wrapper(const char* prompt) {
  // Without the line editor the line comes from standard input's own stream.
  if (!ISATTY(stdin) || !command_editing_p || call_readline != rl_callback_read_char_wrapper) {
    FILE* saved = instream;
    instream = stdin;
    char* result = dorv_readline(prompt);
    instream = saved;
    return result;
  }
  // A nested loop of the event loop until the line arrives (an interrupt unwinds it).
  auto* saved = static_cast<nested_state*>(xmalloc(sizeof(nested_state)));
  saved->input_handler = input_handler;
  saved->stdin_watched = stdin_watched;
  cleanup* old_chain = make_cleanup(restore_nested_state, saved);
  input_handler = nested_line_catcher;
  nested_done = false;
  nested_line = nullptr;
  if (!stdin_watched) watch_stdin();
  dorv_flush(dorv_stdout);
  install_editor(prompt != nullptr ? prompt : "");
  while (!nested_done)
    if (dorv_do_one_event() < 0) break;
  do_cleanups(old_chain);
  char* result = nested_line;
  nested_line = nullptr;
  return result;
}

void async_enable_stdin(void*) {
  target_terminal_ours();
  pop_prompt();
  sync_execution = 0;
}

void async_disable_stdin() {
  sync_execution = 1;
  push_prompt("", "", "");
  target_terminal_inferior();
  make_exec_error_cleanup(async_enable_stdin, nullptr);
}

void watch_command_input(int on) {
  if (on && !stdin_watched)
    watch_stdin();
  else if (!on && stdin_watched) {
    delete_file_handler(input_fd);
    stdin_watched = false;
  }
}

int background_execution;

namespace {

// Nesting of synchronous waits: the prompt comes back when the command returns, not when
// the program stops.
int sync_waits;

}  // namespace

void wait_sync_command_done() {
  sync_waits++;
  struct leave {
    ~leave() { sync_waits--; }
  } leave;
  while (target_executing && target_can_async_p()) {
    // An error thrown (and caught) while the program ran gave the input back: the command
    // still waits.
    if (!sync_execution) async_disable_stdin();
    if (dorv_do_one_event() < 0) break;
  }
}

namespace {

int fetch_inferior_event_wrapper(void* client_data) {
  fetch_inferior_event(client_data);
  return 1;
}

// A target whose events fail is given up instead of leaving the debugger waiting.
// A target that lost its connection has already taken itself off the stack: the one below
// it stays.
void give_up_target() {
  target_executing = 0;
  if (target_can_async_p()) {
    target_async_off();
    pop_target();
  }
  discard_all_continuations();
  do_exec_error_cleanups(ALL_CLEANUPS);
}

// The prompt after the program's stop, unless a command waits for the stop and shows the
// prompt when it returns.
void prompt_after_stop() {
  if (sync_waits == 0) display_dorv_prompt(nullptr);
}

}  // namespace

void inferior_event_handler(inferior_event_type event_type, void* client_data) {
  switch (event_type) {
    case INF_ERROR:
      printf_unfiltered(_("error detected from target.\n"));
      give_up_target();
      break;
    case INF_REG_EVENT:
      if (!catch_errors(fetch_inferior_event_wrapper, client_data, "", RETURN_MASK_ALL)) {
        give_up_target();
        prompt_after_stop();
      }
      break;
    case INF_EXEC_COMPLETE:
      // The program has stopped: the line is no longer watched for it, and a continuation
      // that runs it again watches it anew.
      target_executing = 0;
      target_async_off();
      do_all_continuations();
      // What the command left to the end of its execution, unless a continuation ran the
      // program again.
      if (!target_executing) do_exec_cleanups(ALL_CLEANUPS);
      if (sync_execution) {
        do_exec_error_cleanups(ALL_CLEANUPS);
        prompt_after_stop();
      } else if (exec_done_display_p) {
        printf_unfiltered(_("completed.\n"));
      }
      break;
    case INF_EXEC_CONTINUE:
      do_all_intermediate_continuations();
      break;
    case INF_QUIT_REQ:
      async_remote_interrupt_twice(client_data);
      break;
    default:
      printf_unfiltered(_("Event type not recognized.\n"));
      break;
  }
}

void inferior_event_handler_wrapper(void* client_data) { inferior_event_handler(INF_QUIT_REQ, client_data); }
