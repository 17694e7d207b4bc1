// Executing command lines, reading them synchronously, history and quitting.
#include "dorv/shell/top.h"

#include <readline/history.h>
#include <readline/readline.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "dorv/cli/cli_cmds.h"
#include "dorv/cli/command.h"
#include "dorv/cli/script.h"
#include "dorv/cli/settings.h"
#include "dorv/shell/completer.h"
#include "dorv/errors/errors.h"
#include "dorv/shell/event_loop.h"
#include "dorv/shell/event_top.h"
#include "dorv/errors/exceptions.h"
#include "dorv/shell/interps.h"
#include "dorv/output/pager.h"
#include "dorv/expr/parse.h"
#include "dorv/value/value.h"
#include "dorv/lang/language.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/target/target.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

// Reads command lines, runs them and ends the session. command_loop takes a line from
// command_line_input, which assembles it in linebuffer, expands history references and, with
// repeat on, copies it to line so that a blank line can run it again; execute_command then looks
// the command up and calls it. instream selects where lines come from, and read_command_file swaps
// it while a script runs. quit_force closes the target, saves the history if asked to and exits.
// init_main allocates the prompts, so it has to run before one is shown.
char* line;
// Size of line in bytes. It must exceed the text length, as the final zero needs a byte too: 100
// characters do not fit in 100 bytes.
int linesize = 100;
// Set to 1 by a line with the prefix "server ". Such a line is not copied to line and dont_repeat
// leaves line alone, so Return still repeats the command before it.
int server_command;
// A null stream ends command_loop, yet input_from_terminal_p counts it as the terminal unless
// in_user_command is set.
FILE* instream;
int in_user_command;
int caution = 1;
// INT_MAX stands for no limit.
int history_size;
char* history_filename;
int write_history_p;
int history_expansion_p;
int command_editing_p = 1;
// One variable serves the synchronous and the asynchronous line readers (ruling 39).
int& async_command_editing_p_ref = command_editing_p;
char* new_async_prompt;
const char* async_annotation_suffix;
int exec_done_display_p;
// Counts physical lines while source_file_name is set, so a command continued over three lines
// advances it by three.
int source_line_number;
const char* source_file_name;
prompts the_prompts;
// History position to show at the next prompt, or -1 when none is pending.
int operate_saved_history = -1;

namespace {

// The assembly buffer of command_line_input, kept between calls.
char* linebuffer;
// Allocated size of linebuffer; without meaning while linebuffer is null.
unsigned linelength;


void restore_instream(void* arg) { instream = static_cast<FILE*>(arg); }

// Like the show callbacks after it, prints the text passed as value and does not read the variable
// itself.
void show_prompt(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Dorv's prompt is \"%s\".\n"), value);
}
void show_async_command_editing_p(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Editing of command lines as they are typed is %s.\n"), value);
}
void show_write_history_p(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Saving of the history record on exit is %s.\n"), value);
}
void show_history_size(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("The size of the command history is %s.\n"), value);
}
void show_history_filename(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("The filename in which to record the command history is \"%s\".\n"), value);
}
void show_caution(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Whether to confirm potentially dangerous operations is %s.\n"), value);
}
void show_annotation_level(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Annotation_level is %s.\n"), value);
}
void show_exec_done_display_p(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Notification of completion for asynchronous execution commands is %s.\n"),
                   value);
}

// Runs after the new value is in history_size. A negative one, such as -5, is replaced by INT_MAX
// before the error, so it does not remain in the setting.
void set_history_size_command(char*, int, cmd_list_element*) {
  if (history_size == INT_MAX) {
    unstifle_history();
  } else if (history_size >= 0) {
    stifle_history(history_size);
  } else {
    history_size = INT_MAX;
    error(_("History size must be non-negative"));
  }
}

// The second half of "operate-and-get-next", run once after the prompt that follows the
// accepted line: the editor steps back from the end of the history to the saved entry.
void operate_and_get_next_completion() {
  // Example: of 10 entries the one at position 4 was accepted, so 5 was saved. With the accepted
  // line added the position is 11, and 11 - 5 = 6 steps back lead to 5.
  int delta = where_history() - operate_saved_history;
  rl_get_previous_history(delta, 0);
  operate_saved_history = -1;
  rl_redisplay();
  // Left in place, the hook would step back again after the next key, from a saved position of -1.
  after_char_processing_hook = nullptr;
}

// Control-O: accept the line like Return and show the entry after it at the next prompt.
// When the history cannot grow (limited and full) or the line was the last entry, the
// entry after it will sit at the accepted line's own position once the line is added.
int operate_and_get_next(int, int key) {
  // With a limit of 10 and 10 entries, adding the accepted line drops the oldest, so the entry at
  // 5 moves to 4 and where is saved. With room left it stays at 5, and where + 1 is saved.
  int where = where_history();
  if ((history_is_stifled() && history_length >= history_max_entries) || where >= history_length - 1)
    operate_saved_history = where;
  else
    operate_saved_history = where + 1;
  // The step back has to wait for the next prompt, because the history does not hold the accepted
  // line yet.
  after_char_processing_hook = operate_and_get_next_completion;
  return rl_newline(1, key);
}

void dont_repeat_command(char*, int) {
  // Also from files and user-defined commands: the command asks for it explicitly.
  if (line != nullptr) *line = '\0';
}

}  // namespace

bool is_blank_line(const char* p) {
  while (*p == ' ' || *p == '\t') p++;
  return *p == '\0';
}

void print_statistics(LONGEST time_at_start, long space_at_start) {
  if (display_time) {
    // Times are in microseconds: 2034500 prints as 2.034500, where %06ld keeps the leading zero of
    // the fraction.
    LONGEST cmd_time = get_run_time_us() - time_at_start;
    printf_unfiltered(_("Command execution time: %ld.%06ld\n"), static_cast<long>(cmd_time / 1000000),
                      static_cast<long>(cmd_time % 1000000));
  }
  if (display_space) {
    // Space is measured by the program break, so the difference is negative when the break has
    // moved down.
    char* lim = static_cast<char*>(sbrk(0));
    long space_now = lim - lim_at_start;
    long space_diff = space_now - space_at_start;
    printf_unfiltered(_("Space used: %ld (%s%ld for this command)\n"), space_now,
                      (space_diff >= 0 ? "+" : ""), space_diff);
  }
}

// Runs one command line and may cut the text at p in place, so p must be writable. A null p ends
// after the resets at the top; a blank line looks nothing up but still reaches the checks at the
// end. A command that leaves by an exception skips the post hook and those checks.
void execute_command(char* p, int from_tty) {
  // SIGTERM that came during the last command, or between two commands of a script or of
  // the command line, ends the session before another one runs.
  terminate_check();
  free_all_values();
  background_execution = 0;
  if (p == nullptr) return;
  target_log_command(p);

  while (*p == ' ' || *p == '\t') p++;
  if (*p != '\0') {
    // lookup_cmd moves p on to the argument; typed keeps the start of the line for the deprecation
    // warning.
    char* typed = p;
    print_command_trace(p);
    cmd_list_element* c = lookup_cmd(&p, cmdlist, "", 0, 1);

    // Every show command reads only settings, "interrupt" is the one way to stop a program
    // running in the background, and "quit" (also the end of the input) ends the session.
    if (target_can_async_p() && target_executing &&
        !(strcmp(c->name, "help") == 0 || strcmp(c->name, "pwd") == 0 ||
          strcmp(c->name, "show") == 0 || c->role == show_cmd || strcmp(c->name, "stop") == 0 ||
          strcmp(c->name, "interrupt") == 0 || strcmp(c->name, "quit") == 0))
      error(_("Cannot execute this command while the target is running."));

    char* arg = *p != '\0' ? p : nullptr;
    // Trailing blanks are cut, so "x  " reaches the command as "x". Set commands are exempt
    // because a blank can belong to the value, as in a prompt that ends with a space. If the
    // argument is blanks alone, end stops one before arg and the cut leaves an empty string, not
    // null.
    if (arg != nullptr && c->role != set_cmd && !is_complete_command(c)) {
      char* end = arg + strlen(arg) - 1;
      while (end >= arg && (*end == ' ' || *end == '\t')) end--;
      end[1] = '\0';
    }

    execute_cmd_pre_hook(c);
    if (c->flags & DEPRECATED_WARN_USER) deprecated_cmd_warning(&typed);

    // The order matters: user-defined commands and settings have their own handlers, and what
    // remains must have a function to call. from_tty & caution gives a command 0 when "confirm" is
    // off, even if the line was typed.
    if (c->cmd_class == class_user)
      execute_user_command(c, arg);
    else if (c->role == set_cmd || c->role == show_cmd)
      do_setshow_command(arg, from_tty & caution, c);
    else if (!cmd_func_p(c))
      error(_("That is not a command, just a help topic."));
    else if (deprecated_call_command_hook != nullptr)
      deprecated_call_command_hook(c, arg, from_tty & caution);
    else
      cmd_func(c, arg, from_tty & caution);

    execute_cmd_post_hook(c);
  }
  check_language_after_command();
  terminate_check();
}

// Runs lines until the stream ends, instream is null or the reader returns null. The prompt and
// the repeating of blank lines are for stdin; in a script a blank line does nothing.
void command_loop() {
  while (instream != nullptr && !feof(instream)) {
    quit_flag = 0;
    if (instream == stdin && ISATTY(stdin)) reinitialize_more_filter();
    // Marks the cleanup chain, so that do_cleanups below runs what the command added and leaves
    // older entries, such as restore_instream, in place.
    cleanup* old_chain = make_cleanup(null_cleanup, nullptr);

    char* command = command_line_input(instream == stdin ? get_prompt() : nullptr, instream == stdin,
                                       "prompt");
    if (command == nullptr) return;

    // Sampled after the line has been read, so reading and editing it are not charged to the
    // command.
    LONGEST time_at_start = get_run_time_us();
    long space_at_start = 0;
    if (display_space) space_at_start = static_cast<char*>(sbrk(0)) - lim_at_start;

    execute_command(command, instream == stdin);
    run_stop_bpstat_actions();
    do_cleanups(old_chain);
    print_statistics(time_at_start, space_at_start);
  }
}

// The loop of command_loop with reader and executor supplied by the caller, without statistics or
// run_stop_bpstat_actions. A null from read_input_func ends it.
void simplified_command_loop(char* (*read_input_func)(char*), void (*execute_command_func)(char*, int)) {
  while (instream != nullptr && !feof(instream)) {
    quit_flag = 0;
    if (instream == stdin && ISATTY(stdin)) reinitialize_more_filter();
    cleanup* old_chain = make_cleanup(null_cleanup, nullptr);
    char* command = read_input_func(instream == stdin ? get_prompt() : nullptr);
    if (command == nullptr) return;
    execute_command_func(command, instream == stdin);
    do_cleanups(old_chain);
  }
}

// The old instream goes on the cleanup chain before it is replaced, so unwinding after an error
// restores it too. stream is not closed here.
void read_command_file(FILE* stream) {
  cleanup* cleanups = make_cleanup(restore_instream, instream);
  instream = stream;
  command_loop();
  do_cleanups(cleanups);
}

// Reads a line without the editor. The result has no newline and is released by the caller with
// xfree; null means the input ended with nothing read, while a last line that lacks its newline is
// still returned.
char* dorv_readline(const char* prompt_arg) {
  if (prompt_arg != nullptr) {
    puts_unfiltered(prompt_arg);
    dorv_flush(dorv_stdout);
  }
  FILE* in = instream != nullptr ? instream : stdin;
  int result_size = 80;
  char* result = static_cast<char*>(xmalloc(result_size));
  int input_index = 0;
  for (;;) {
    int c = fgetc(in);
    if (c == EOF) {
      // A signal can break fgetc off, which also looks like EOF. Without a quit request the read
      // goes on and keeps the characters gathered so far.
      if (ferror(in) && errno == EINTR) {
        // An interrupt while waiting for the line quits at once.
        clearerr(in);
        if (quit_flag) {
          xfree(result);
          quit();
        }
        continue;
      }
      if (input_index > 0) break;
      xfree(result);
      return nullptr;
    }
    if (c == '\n') {
      // A line ending in CR LF loses both: "run\r\n" gives "run".
      if (input_index > 0 && result[input_index - 1] == '\r') input_index--;
      break;
    }
    result[input_index++] = c;
    // Growing right after the store keeps input_index below result_size, which leaves room for the
    // final zero: the 80th character raises the index to 80 and the size to 160.
    while (input_index >= result_size) {
      result_size *= 2;
      result = static_cast<char*>(xrealloc(result, result_size));
    }
  }
  result[input_index++] = '\0';
  return result;
}

// Returns 1 with new text in result, to be released with free, 0 when the line stands as typed, or
// -1 on an error. In the error case history_value holds the message, so the print below shows that
// as well as a changed line.
int expand_typed_history(char* line, char** result) {
  *result = nullptr;
  if (!history_expansion_p || instream != stdin || !ISATTY(instream)) return 0;
  char* history_value;
  int expanded = history_expand(line, &history_value);
  if (expanded != 0) printf_unfiltered("%s\n", history_value);
  if (expanded > 0) {
    *result = history_value;
    return 1;
  }
  free(history_value);
  return expanded < 0 ? -1 : 0;
}

namespace {
// Set while command_line_input_with_comments reads.
bool keep_comment_lines = false;
}  // namespace

// The flag is cleared on return and on exception alike; left set, it would make later reads hand
// comment lines on as commands.
char* command_line_input_with_comments(const char* prompt_arg, int repeat, const char* annotation_suffix) {
  keep_comment_lines = true;
  try {
    char* text = command_line_input(prompt_arg, repeat, annotation_suffix);
    keep_comment_lines = false;
    return text;
  } catch (...) {
    keep_comment_lines = false;
    throw;
  }
}

// Returns the next logical line, or null at the end of input. The result points into line or
// linebuffer, which later reads overwrite, so a caller copies what it wants to keep and does not
// free it.
char* command_line_input(const char* prompt_arg, int repeat, const char* annotation_suffix) {
  if (annotation_suffix == nullptr) annotation_suffix = "";
  char* local_prompt = nullptr;
  if (annotation_level > 1 && instream == stdin) {
    // From annotation level 2 on, a marker line follows the prompt. This text is allocated, and
    // the returns below release it through prompt_cleanup.
    local_prompt = xstrprintf("%s\n\032\032%s\n", prompt_arg != nullptr ? prompt_arg : "", annotation_suffix);
    prompt_arg = local_prompt;
  }
  cleanup* prompt_cleanup = make_cleanup(xfree, local_prompt);

  for (;;) {
    // Null on the first call and while command_line_input_copy has set the shared buffer aside.
    if (linebuffer == nullptr) {
      linelength = 80;
      linebuffer = static_cast<char*>(xmalloc(linelength));
    }
    char* p = linebuffer;
    bool at_eof = false;

    // Held while pieces are read and undone before the text is processed. Being a counter, it
    // survives a nested read.
    immediate_quit++;
    arm_stop_signal_for_input();

    const char* piece_prompt = prompt_arg;
    for (;;) {
      wrap_here("");
      dorv_flush(dorv_stdout);
      dorv_flush(dorv_stderr);
      if (source_file_name != nullptr) ++source_line_number;
      if (annotation_level > 1 && instream == stdin) {
        puts_unfiltered("\n\032\032pre-");
        puts_unfiltered(annotation_suffix);
        puts_unfiltered("\n");
      }
      char* rl;
      if (command_editing_p && input_from_terminal_p())
        rl = dorv_readline_wrapper(piece_prompt);
      else
        rl = dorv_readline(piece_prompt);
      if (annotation_level > 1 && instream == stdin) {
        puts_unfiltered("\n\032\032post-");
        puts_unfiltered(annotation_suffix);
        puts_unfiltered("\n");
      }
      if (rl == nullptr) {
        at_eof = true;
        break;
      }
      size_t piece = strlen(rl);
      // The 2 covers the final zero and one spare byte. Example: 50 of 80 bytes used and a piece
      // of 40 need 92, so the size becomes 80 + 42 = 122. p is worked out again because xrealloc
      // may move the buffer.
      if (piece + 2 + (p - linebuffer) > linelength) {
        size_t used = p - linebuffer;
        linelength += piece + 2;
        linebuffer = static_cast<char*>(xrealloc(linebuffer, linelength));
        p = linebuffer + used;
      }
      memcpy(p, rl, piece + 1);
      p += piece;
      xfree(rl);
      // The empty buffer is tested first, as p[-1] would then lie before its start.
      if (p == linebuffer || p[-1] != '\\') break;
      // A backslash at the end joins the next line; that one is read without a prompt.
      p--;
      piece_prompt = nullptr;
    }
    *p = '\0';

    disarm_stop_signal_for_input();
    immediate_quit--;
    if (at_eof) {
      do_cleanups(prompt_cleanup);
      return nullptr;
    }

    // The prefix alone is an ordinary line, hence more than 7. Returning here skips history
    // expansion, the history and the copy to line.
    if (p - linebuffer > 7 && strncmp(linebuffer, "server ", 7) == 0) {
      server_command = 1;
      do_cleanups(prompt_cleanup);
      return linebuffer + 7;
    }
    server_command = 0;

    char* history_value;
    // Comes before add_history, so the history records the expanded text.
    int expanded = expand_typed_history(linebuffer, &history_value);
    // An expansion error: the line is dropped and a fresh one read.
    if (expanded < 0) continue;
    if (expanded > 0) {
      size_t n = strlen(history_value);
      // The expansion can be longer than what was typed, as when "!!" recalls a long line.
      if (n + 1 > linelength) {
        linelength = n + 1;
        linebuffer = static_cast<char*>(xrealloc(linebuffer, linelength));
      }
      strcpy(linebuffer, history_value);
      p = linebuffer + n;
      free(history_value);
    }

    // line holds the last repeatable command. If that command called dont_repeat it is empty, and
    // Return runs nothing.
    if (repeat && is_blank_line(linebuffer)) {
      do_cleanups(prompt_cleanup);
      return line;
    }

    // Lines from scripts or from redirected input are not recorded.
    if (instream == stdin && ISATTY(stdin) && *linebuffer != '\0') add_history(linebuffer);

    // A comment line: nothing runs; it stays in the history as typed.
    char* q = linebuffer;
    while (*q == ' ' || *q == '\t') q++;
    if (*q == '#' && !keep_comment_lines) *q = '\0';

    do_cleanups(prompt_cleanup);
    if (repeat) {
      size_t n = strlen(linebuffer);
      if (static_cast<size_t>(linesize) <= n) {
        linesize = linelength > n ? linelength : n + 1;
        line = static_cast<char*>(xrealloc(line, linesize));
      }
      strcpy(line, linebuffer);
      return line;
    }
    return linebuffer;
  }
}

// Reads a line while another is still in use. The shared linebuffer is set aside so that its text
// survives, and repeat is 0, which leaves line alone. The answer is an allocated copy for the
// caller to free, or null at the end of input.
char* command_line_input_copy(const char* prompt_arg, const char* annotation_suffix) {
  char* held = linebuffer;
  unsigned held_length = linelength;
  linebuffer = nullptr;
  char* answer = nullptr;
  try {
    char* text = command_line_input(prompt_arg, 0, annotation_suffix);
    // text points into the temporary buffer, so it is copied before that is freed.
    if (text != nullptr) answer = xstrdup(text);
  } catch (...) {
    // Without this restore an exception would leave the temporary buffer in place and lose the
    // held one.
    xfree(linebuffer);
    linebuffer = held;
    linelength = held_length;
    throw;
  }
  xfree(linebuffer);
  linebuffer = held;
  linelength = held_length;
  return answer;
}

// Empties line so that Return does not run the command again. In a script or after a "server "
// line it is kept, since it then holds a line typed earlier.
void dont_repeat() {
  if (server_command) return;
  if (instream == stdin && line != nullptr) *line = '\0';
}

char* get_prompt() { return PROMPT(0); }

// The old prompt is freed before s is copied, so s must not point at it.
void set_prompt(const char* s) {
  xfree(PROMPT(0));
  PROMPT(0) = xstrdup(s);
}

int input_from_terminal_p() {
  if (dorv_has_a_terminal() && instream == stdin) return 1;
  if (instream == nullptr && !in_user_command) return 1;
  return 0;
}

// Returns 1 when quitting may go on. With "confirm" off or input that is not from a terminal,
// query answers 1 by itself, so a script is not held up.
int quit_confirm() {
  if (!ptid_equal(inferior_ptid, null_ptid) && target_has_execution()) {
    const char* s = attach_flag ? _("The program is running.  Quit anyway (and detach it)? ")
                                : _("The program is running.  Exit anyway? ");
    return query("%s", s);
  }
  return 1;
}

namespace {
struct quit_args {
  char* args;
  int from_tty;
};

// Runs under catch_errors, so an error in one step drops the later steps but not the exit. An
// attached program is detached, another one is killed.
int quit_target(void* arg) {
  quit_args* qt = static_cast<quit_args*>(arg);
  if (!ptid_equal(inferior_ptid, null_ptid) && target_has_execution()) {
    if (attach_flag)
      target_detach(qt->args, qt->from_tty);
    else
      target_kill();
  }
  target_close_all(1);
  if (write_history_p && history_filename != nullptr) {
    // write_history returns an error number, which is stored in errno for perror_with_name to
    // report.
    int err = write_history(history_filename);
    if (err != 0) {
      errno = err;
      perror_with_name(history_filename);
    }
  }
  do_final_cleanups(ALL_CLEANUPS);
  return 0;
}
}  // namespace

int quit_signal;

// The exit status is the value of args, else the child's result if return_child_result is set,
// else 0. args is evaluated before the target is closed, while an expression can still refer to
// the program.
void quit_force(char* args, int from_tty) {
  int exit_code = 0;
  if (args != nullptr)
    exit_code = static_cast<int>(parse_and_eval_long(args));
  else if (return_child_result)
    exit_code = return_child_result_value;
  quit_args qt = {args, from_tty};
  catch_errors(quit_target, &qt, "Quitting: ", RETURN_MASK_ALL);
  flush_wrapped_output();
  dorv_flush(dorv_stdout);
  dorv_flush(dorv_stderr);
  if (quit_signal != 0) {
    // With the default action restored, the signal can end the process, and the parent sees that
    // signal instead of an exit status. Output is flushed beforehand because such an end runs no
    // exit handlers.
    signal(quit_signal, SIG_DFL);
    kill(getpid(), quit_signal);
  }
  exit(exit_code);
}

void init_history() {
  const char* tmpenv = getenv("HISTSIZE");
  if (tmpenv != nullptr)
    history_size = atoi(tmpenv);
  else if (history_size == 0)
    history_size = 256;
  // Set before the file is read, so a longer file is cut to its newest entries.
  stifle_history(history_size);

  tmpenv = getenv("DORVHISTFILE");
  if (tmpenv != nullptr) {
    xfree(history_filename);
    history_filename = xstrdup(tmpenv);
  } else if (history_filename == nullptr) {
    history_filename = xstrprintf("%s/%s", current_directory, ".dorv_history");
  }
  // The result is not looked at: with no file yet, the session starts with an empty history.
  read_history(history_filename);
}

void show_history(char*, int from_tty) { cmd_show_list(showhistlist, from_tty, ""); }

void set_history(char*, int) {
  printf_unfiltered(_("\"set history\" must be followed by the name of a history subcommand.\n"));
  help_list(sethistlist, "set history ", -1, dorv_stdout);
}

// Lists up to ten entries. With base 1 and 30 entries, no argument shows 21 to 30; 15 gives num =
// 15 - 1 - 5 = 9 and shows 10 to 19; "+" then shows 20 to 29.
void show_commands(char* args, int from_tty) {
  // Where the last listing ended (relative to the history base), for "show commands +".
  static int num = 0;
  constexpr int Hist_print = 10;
  int offset = history_base;
  int length = history_length;

  if (args != nullptr) {
    if (args[0] == '+' && args[1] == '\0') {
      // Go on from where the last listing ended.
    } else {
      num = static_cast<int>(parse_and_eval_long(args)) - offset - Hist_print / 2;
    }
  } else {
    num = length - Hist_print;
  }
  if (num < 0) num = 0;
  // Near the end the window moves back to stay full: of 30 entries, argument 29 gives num 23,
  // which becomes 20. With fewer than ten entries it starts at 0.
  if (length - num < Hist_print) {
    num = length - Hist_print;
    if (num < 0) num = 0;
  }
  for (int i = num; i < num + Hist_print && i < length; i++) {
    HIST_ENTRY* entry = history_get(offset + i);
    if (entry == nullptr) continue;
    printf_filtered("%5d  %s\n", offset + i, entry->line);
  }
  num += Hist_print;

  // A typed command with an argument continues with "+" when Return repeats it.
  if (args != nullptr && from_tty && line != nullptr) {
    line[0] = '\0';
    strcat(line, "show commands +");
  }
}

void set_verbose(char*, int, cmd_list_element*) {
  const char* cmdname = "verbose";
  char* name = const_cast<char*>(cmdname);
  cmd_list_element* showcmd = lookup_cmd(&name, showlist, "", 0, 1);
  // The first lookup moved name past the word, so it is set back for the second.
  name = const_cast<char*>(cmdname);
  cmd_list_element* setcmd = lookup_cmd(&name, setlist, "", 0, 1);
  // The texts registered first stay referenced here when they are replaced.
  static const char* registered_docs[2] = {setcmd->doc, showcmd->doc};
  (void)registered_docs;
  if (info_verbose) {
    setcmd->doc = "Set verbose printing of informational messages.";
    showcmd->doc = "Show verbose printing of informational messages.";
  } else {
    setcmd->doc = "Set verbosity.";
    showcmd->doc = "Show verbosity.";
  }
}

void init_main() {
  the_prompts.top = 0;
  PREFIX(0) = xstrdup("");
  PROMPT(0) = xstrdup("(dorv) ");
  SUFFIX(0) = xstrdup("");
  async_annotation_suffix = "prompt";
  // A copy of its own: set_prompt frees PROMPT(0), which would leave a shared pointer dangling.
  new_async_prompt = xstrdup(PROMPT(0));
  if (annotation_level > 1) set_async_annotation_level(nullptr, 0, nullptr);

  write_history_p = 0;
  command_editing_p = 1;
  history_expansion_p = 0;

  rl_instream = stdin;
  rl_outstream = stdout;
  // Keeps readline from setting LINES and COLUMNS in the environment, which child processes would
  // inherit.
  rl_change_environment = 0;
  rl_readline_name = "dorv";
  rl_terminal_name = getenv("TERM");
  rl_add_defun("operate-and-get-next", operate_and_get_next, CTRL('O'));
  init_readline_completion();

  add_setshow_string_cmd("prompt", class_support, &new_async_prompt, _("Set dorv's prompt"),
                         _("Show dorv's prompt"), nullptr, set_async_prompt, show_prompt, &setlist,
                         &showlist);
  add_com("dont-repeat", class_support, dont_repeat_command,
          _("Don't repeat this command.\n"
            "Primarily used inside of user-defined commands that should not be repeated when\n"
            "hitting return."));
  add_setshow_boolean_cmd("editing", class_support, &command_editing_p,
                          _("Set editing of command lines as they are typed."),
                          _("Show editing of command lines as they are typed."),
                          _("Use \"on\" to enable the editing, and \"off\" to disable it.\n"
                            "Without an argument, command line editing is enabled.  To edit, use\n"
                            "RUVIT-like or VI-like commands like control-P or ESC."),
                          set_async_editing_command, show_async_command_editing_p, &setlist, &showlist);
  // Needs no set callback, because quit_target reads the flag when the session ends.
  add_setshow_boolean_cmd("save", no_class, &write_history_p,
                          _("Set saving of the history record on exit."),
                          _("Show saving of the history record on exit."),
                          _("Use \"on\" to enable the saving, and \"off\" to disable it.\n"
                            "Without an argument, saving is enabled."),
                          nullptr, show_write_history_p, &sethistlist, &showhistlist);
  add_setshow_integer_cmd("size", no_class, &history_size, _("Set the size of the command history,"),
                          _("Show the size of the command history,"),
                          _("ie. the number of previous commands to keep a record of."),
                          set_history_size_command, show_history_size, &sethistlist, &showhistlist);
  add_setshow_filename_cmd("filename", no_class, &history_filename,
                           _("Set the filename in which to record the command history"),
                           _("Show the filename in which to record the command history"),
                           _("(the list of previous commands of which a record is kept)."), nullptr,
                           show_history_filename, &sethistlist, &showhistlist);
  // Turning this off makes defaulted_query answer silently and masks from_tty in execute_command.
  add_setshow_boolean_cmd("confirm", class_support, &caution,
                          _("Set whether to confirm potentially dangerous operations."),
                          _("Show whether to confirm potentially dangerous operations."), nullptr,
                          nullptr, show_caution, &setlist, &showlist);
  add_setshow_zinteger_cmd("annotate", class_obscure, &annotation_level, _("Set annotation_level."),
                           _("Show annotation_level."),
                           _("0 == normal;     1 == fullname (for use when running under ruvit)\n"
                             "2 == output annotated suitably for use by programs that control DORV."),
                           set_async_annotation_level, show_annotation_level, &setlist, &showlist);
  add_setshow_boolean_cmd("exec-done-display", class_support, &exec_done_display_p,
                          _("Set notification of completion for asynchronous execution commands."),
                          _("Show notification of completion for asynchronous execution commands."),
                          _("Use \"on\" to enable the notification, and \"off\" to disable it."),
                          nullptr, show_exec_done_display_p, &setlist, &showlist);
}
