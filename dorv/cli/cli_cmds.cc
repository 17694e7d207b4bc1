// Registration and behaviour of the general commands: help classes, help, apropos, the
// info/show prefixes, working directory, shell and make, source, echo, quit and more.
#include "dorv/cli/cli_cmds.h"

#include <readline/readline.h>
#include <readline/tilde.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/cli/command.h"
#include "dorv/cli/script.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/frame/frame.h"
#include "dorv/shell/completer.h"
#include "dorv/shell/main.h"
#include "dorv/output/pager.h"
#include "dorv/expr/parse.h"
#include "dorv/symtab/source.h"
#include "dorv/print/disasm.h"
#include "dorv/print/valprint.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/shell/top.h"
#include "dorv/tui/tui.h"
#include "dorv/output/ui_out.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

// Implements the general commands and enters them, with their completers, aliases and settings, in
// the command lists when init_cli_cmds runs. A handler gets the text after the command name, which
// may be null, and a from-terminal flag. Bad input leaves a handler through error or
// perror_with_name, so the code after such a call relies on the check having passed. cd_command
// maintains current_directory, which pwd_command reports and script_path uses to complete relative
// script names. Shell commands, make included, go through shell_escape, which forks and then waits
// in wait_for_shell.
int remote_debug;

// The source-location commands (cli_list.cc).
void edit_command(char* arg, int from_tty);
void list_command(char* arg, int from_tty);

namespace {

// Receives getcwd's answer in pwd_command, to be compared with current_directory.
char dirbuf[1024];

// Answers the bare prefix; the subcommands in infolist have handlers of their own.
void info_command(char*, int) {
  printf_unfiltered(_("\"info\" must be followed by the name of an info command.\n"));
  help_list(infolist, "info ", -1, dorv_stdout);
}

// Also registered as "info set", so that command and a bare "show" print the same list.
void show_command(char*, int from_tty) { cmd_show_list(showlist, from_tty, ""); }

void help_command(char* command, int) { help_cmd(command, dorv_stdout); }

void show_version(char*, int) {
  // A count rather than a flag: it goes up by one here and down by one below, so a caller that had
  // already raised it finds its own value again.
  immediate_quit++;
  print_dorv_version(dorv_stdout);
  printf_filtered("\n");
  immediate_quit--;
}

void set_debug(char*, int) {
  printf_unfiltered(_("\"set debug\" must be followed by the name of a print subcommand.\n"));
  help_list(setdebuglist, "set debug ", -1, dorv_stdout);
}

void show_debug(char*, int from_tty) { cmd_show_list(showdebuglist, from_tty, ""); }

// Prints the text with its backslash escapes interpreted and adds no newline. Null text prints
// nothing but still reaches the flush at the end.
void echo_command(char* text, int) {
  if (text != nullptr) {
    const char* p = text;
    int c;
    while ((c = *p++) != '\0') {
      if (c == '\\') {
        // A backslash at the end ends the text, so that it may end in blanks.
        if (*p == '\0') return;
        // parse_escape moves p past the whole escape, so the loop goes on with the character after
        // it. A negative result stands for no character, and nothing is printed for it.
        c = parse_escape(&p);
        if (c >= 0) printf_filtered("%c", c);
      } else {
        printf_filtered("%c", c);
      }
    }
  }
  // The text may well end without a newline, so it is pushed out here instead of waiting in the
  // buffer for later output.
  wrap_here("");
  dorv_flush(dorv_stdout);
}

void make_command(char* arg, int from_tty) {
  if (arg == nullptr) {
    // An array, because shell_escape takes a writable char* and a string literal is not one.
    char make[] = "make";
    shell_escape(make, from_tty);
  } else {
    // The argument is pasted in as typed, so the shell expands it: "-k all" runs as "make -k all".
    std::string text = std::string("make ") + arg;
    shell_escape(text.data(), from_tty);
  }
}

void apropos_command(char* searchstr, int) {
  if (searchstr == nullptr) error(_("REGEXP string is empty"));
  regex_t pattern;
  int code = regcomp(&pattern, searchstr, REG_ICASE);
  if (code != 0) {
    // The message is built in a local buffer because a pattern that failed to compile gives
    // nothing to keep or free; regfree is due only after regcomp succeeds.
    char errorbuffer[512];
    regerror(code, &pattern, errorbuffer, sizeof errorbuffer);
    error(_("Error in regular expression:%s"), errorbuffer);
  }
  // Everything thrown while the matches are printed, a quit included, is caught here so that the
  // compiled pattern can be freed first. A negative reason marks such an exception, and it is then
  // thrown on unchanged.
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { apropos_cmd(dorv_stdout, cmdlist, &pattern, ""); });
  regfree(&pattern);
  if (e.reason < 0) throw_exception(e);
}

// Completes only the last word of the line and prints each candidate with the untouched text
// before it. With a blank among the break characters, "info br" splits into the prefix "info " and
// the word "br", so a candidate "breakpoints" is printed as "info breakpoints".
void complete_command(char* arg, int) {
  dont_repeat();
  // An empty string keeps the pointer steps below valid: point equals arg, the prefix is empty and
  // the whole line counts as the word.
  if (arg == nullptr) arg = const_cast<char*>("");
  int argpoint = strlen(arg);
  // Uses readline's own set of break characters when there is one, so that words split here as
  // they do in interactive completion.
  const char* breaks = rl_completer_word_break_characters != nullptr ? rl_completer_word_break_characters
                                                                     : " \t\n\"\\'`@$><=;|&{(";
  char* point = arg + argpoint;
  while (point > arg && strchr(breaks, point[-1]) == nullptr) point--;
  std::string prefix(arg, point - arg);

  // The result is null or an array ended by a null pointer. The array and its strings are this
  // function's to free: each string is copied into items and released, then the array itself.
  char** completions = complete_line(point, arg, argpoint);
  if (completions == nullptr) return;
  std::vector<std::string> items;
  for (char** c = completions; *c != nullptr; c++) {
    items.emplace_back(*c);
    xfree(*c);
  }
  xfree(completions);
  // std::unique drops only neighbouring duplicates, so the sort has to come first.
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
  for (const std::string& item : items) printf_unfiltered("%s%s\n", prefix.c_str(), item.c_str());
}

// No argument: the selected frame's function; one: the function around an address; two
// (split at the first blank): the range between two addresses.
void disassemble_command(char* arg, int) {
  // Stays null when a range is given, which is how the heading below tells a function from a pair
  // of addresses.
  const char* name = nullptr;
  CORE_ADDR low = 0, high = 0;
  char* space_index = arg != nullptr ? strchr(arg, ' ') : nullptr;
  if (arg == nullptr || space_index == nullptr) {
    CORE_ADDR pc = arg == nullptr ? get_frame_address_in_block(get_selected_frame(_("No frame selected.")))
                                  : parse_and_eval_address(arg);
    // Sets the name and both bounds of the function around pc; a zero result means there is none.
    // The two messages differ because without an argument the pc came from the selected frame.
    if (find_pc_partial_function(pc, &name, &low, &high) == 0) {
      if (arg == nullptr) error(_("No function contains program counter for selected frame."));
      error(_("No function contains specified address."));
    }
    // The windows start a little before the pc, so that it sits in their middle.
    if (tui_active) low = tui_get_low_disassembly_address(low, pc);
    low += arch_function_start_offset();
  } else {
    *space_index = '\0';
    // The blank is now a terminator, so arg holds only the first expression and the second starts
    // just after it: "0x100 0x140" gives low 0x100 and high 0x140. Hence the first expression
    // cannot contain a blank itself.
    low = parse_and_eval_address(arg);
    high = parse_and_eval_address(space_index + 1);
  }
  // With the assembly window visible the listing goes there instead of to the console. Only the
  // start address is passed on; high plays no part.
  if (tui_is_window_visible(WINTYPE_DISASSEMBLY)) {
    tui_show_assembly(low);
    return;
  }
  printf_filtered("Dump of assembler code ");
  if (name != nullptr)
    printf_filtered("for function %s:\n", object_name_text(name).c_str());
  else
    printf_filtered("from %s to %s:\n", paddress(low), paddress(high));
  dorv_disassembly(uiout, nullptr, 0, 0, -1, low, high);
  printf_filtered("End of assembler dump.\n");
  dorv_flush(dorv_stdout);
}

// Show hooks receive the value already turned into text. This one also reads the flag itself, to
// pick the longer sentence when verbosity is on.
void show_info_verbose(ui_file* file, int, cmd_list_element*, const char* value) {
  if (info_verbose)
    fprintf_filtered(file, _("Verbose printing of informational messages is %s.\n"), value);
  else
    fprintf_filtered(file, _("Verbosity is %s.\n"), value);
}
void show_history_expansion_p(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("History expansion on command input is %s.\n"), value);
}
void show_baud_rate(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Baud rate for remote serial I/O is %s.\n"), value);
}
void show_remote_debug(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Debugging of remote protocol is %s.\n"), value);
}
void show_remote_timeout(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Timeout limit to wait for target to respond is %s.\n"), value);
}
void show_max_user_call_depth(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("The max call depth for user-defined commands is %s.\n"), value);
}

// Simplifies "/." and "/.." components of a path in place, left to right.
void simplify_path(char* dir) {
  // Set once an ordinary character has been passed. Until then there is no component that a "/.."
  // could take back.
  bool found_real_path = false;
  char* p = dir;
  while (*p != '\0') {
    if (p[0] == '/' && p[1] == '.' && (p[2] == '\0' || p[2] == '/')) {
      // Drops the two characters "/." and leaves p in place, so what moved up is examined next:
      // "/a/./b" becomes "/a/b". The extra 1 in the length carries the terminator along, and
      // memmove is needed because the two ranges overlap.
      memmove(p, p + 2, strlen(p + 2) + 1);
    } else if (p[0] == '/' && p[1] == '.' && p[2] == '.' && (p[3] == '\0' || p[3] == '/')) {
      if (found_real_path) {
        // Back over the component before this one.
        char* q = p;
        while (q != dir && q[-1] != '/') --q;
        if (q == dir) {
          // The component before starts the string: it stays.
          ++p;
        } else {
          // Removes the previous component together with the "/..": in "/a/b/../c", p is at index
          // 4 and q at 3, so "/c" moves to index 2 and gives "/a/c".
          memmove(q - 1, p + 3, strlen(p + 3) + 1);
          // Back to the slash where the tail now starts, so that a following "/.." is seen as
          // well: "/a/b/../../c" becomes "/a/../c" and then "/c".
          p = q - 1;
        }
      } else {
        // Leading "/.." components stay.
        p += 3;
      }
    } else {
      // Any other character counts, including the slash that opens an ordinary component.
      found_real_path = true;
      ++p;
    }
  }
  // Removing the last component of "/a" or the "/." of "/." leaves the root.
  if (dir[0] == '\0') strcpy(dir, "/");
}

// Makes a script name absolute: the tilde is expanded first, and a result without a leading slash
// is put under current_directory. With "/home/u" current, "init" gives "/home/u/init". If
// expanded_out is given, it receives the expanded name, which the caller must release with free;
// otherwise the name is freed here.
std::string script_path(const char* file, char** expanded_out) {
  char* expanded = tilde_expand(file);
  std::string full = expanded;
  if (full[0] != '/') full = std::string(current_directory) + "/" + full;
  if (expanded_out != nullptr)
    *expanded_out = expanded;
  else
    free(expanded);
  return full;
}

}  // namespace

// Compares the handler rather than the name. The test has to live in this file, since
// complete_command is visible only here.
int is_complete_command(cmd_list_element* c) { return cmd_cfunc_eq(c, complete_command); }

// A refusal raises an error, so quit_force is reached only after quit_confirm has agreed.
void quit_command(char* args, int from_tty) {
  if (!quit_confirm()) error(_("Not confirmed."));
  quit_force(args, from_tty);
}

void pwd_command(char* args, int) {
  if (args != nullptr) error(_("The \"pwd\" command does not take an argument: %s"), args);
  // getcwd gives the directory with symbolic links resolved, while current_directory keeps the
  // path as cd_command put it together. Both are printed when they differ.
  if (getcwd(dirbuf, sizeof dirbuf) == nullptr) perror_with_name(_("getcwd"));
  if (strcmp(dirbuf, current_directory) != 0)
    printf_unfiltered(_("Working directory %s\n (canonically %s).\n"), current_directory, dirbuf);
  else
    printf_unfiltered(_("Working directory %s.\n"), current_directory);
}

// Moves the process first and updates current_directory only after chdir has succeeded, so a
// directory that cannot be entered leaves the recorded one as it was.
void cd_command(char* dir, int from_tty) {
  // Otherwise an empty line after "cd .." could climb one more level.
  dont_repeat();
  if (dir == nullptr) error_no_arg(_("new working directory"));

  char* expanded = tilde_expand(dir);
  // Copied so that the expanded name can be freed at once, before perror_with_name might leave the
  // function.
  std::string path = expanded;
  free(expanded);
  if (chdir(path.c_str()) < 0) perror_with_name(path.c_str());

  // Takes off one trailing slash, so "src/" is recorded as "src"; the size test keeps the root "/"
  // whole.
  if (path.size() > 1 && path.back() == '/') path.pop_back();

  std::string result;
  if (path[0] == '/') {
    result = path;
  } else {
    result = current_directory;
    // Adds a separator only where one is missing: from "/", "tmp" gives "/tmp" and not "//tmp".
    if (result.empty() || result.back() != '/') result += '/';
    result += path;
  }
  // simplify_path edits its argument in place, so it gets a heap copy, which then becomes
  // current_directory. The old string is freed only now because result may have been built from
  // it.
  char* simplified = xstrdup(result.c_str());
  simplify_path(simplified);
  xfree(current_directory);
  current_directory = simplified;

  // Source files looked up by relative name may resolve differently from the new directory, so
  // what was remembered about them is dropped.
  forget_cached_source_info();
  if (from_tty) pwd_command(nullptr, 1);
}

bool source_script_exists(const char* file) {
  if (file == nullptr || *file == '\0') return true;  // the error is source_script's to give
  // Uses the same path rule as source_script, so both look at the same file. The test is an actual
  // open for reading: a file that exists but may not be read counts as absent.
  std::string full = script_path(file, nullptr);
  FILE* stream = fopen(full.c_str(), "r");
  if (stream == nullptr) return false;
  fclose(stream);
  return true;
}

// Runs the commands of a file. If the file cannot be opened, that is an error only when the
// request came from the terminal; otherwise the function returns without a word.
void source_script(char* file, int from_tty) {
  if (file == nullptr || *file == '\0') error(_("source command requires file name of file to source."));
  char* expanded;
  std::string full = script_path(file, &expanded);
  // old marks the cleanup chain as it was before either name was registered. One do_cleanups(old)
  // therefore frees both, and an error raised by the running script has them freed as well.
  cleanup* old = make_cleanup(free, expanded);
  FILE* stream = fopen(full.c_str(), "r");
  if (stream == nullptr) {
    if (from_tty) perror_with_name(expanded);
    do_cleanups(old);
    return;
  }
  // The name stays valid while the file runs: its messages name it.
  char* name = xstrdup(full.c_str());
  make_cleanup(xfree, name);
  script_from_file(stream, name);
  do_cleanups(old);
}

namespace {
// Puts back the saved value and frees the block that held it, so each saved block serves for one
// call only.
void restore_source_verbose(void* arg) {
  source_verbose = *static_cast<int*>(arg);
  xfree(arg);
}
}  // namespace

void source_command(char* args, int from_tty) {
  // On the heap, not in a local variable, because after an error the cleanup may run when this
  // function's frame is already gone.
  int* saved = static_cast<int*>(xmalloc(sizeof(int)));
  *saved = source_verbose;
  cleanup* old = make_cleanup(restore_source_verbose, saved);
  char* file = args;
  if (args != nullptr) {
    char* p = args;
    while (isspace(static_cast<unsigned char>(*p))) p++;
    // The option needs a blank after it: "-v init" echoes and runs init, whereas "-verbose" or a
    // lone "-v" is taken as a file name. If only blanks follow, the name is empty and
    // source_script reports it.
    if (p[0] == '-' && p[1] == 'v' && isspace(static_cast<unsigned char>(p[2]))) {
      // Stays on while the file runs, so a "source" inside it without -v echoes too. The cleanup
      // restores the earlier value at the end or on an error.
      source_verbose = 1;
      p += 3;
      while (isspace(static_cast<unsigned char>(*p))) p++;
      file = p;
    }
  }
  source_script(file, from_tty);
  do_cleanups(old);
}

namespace {

// Has nothing to do but exist: sigsuspend returns only after a signal handler has run.
void wake_only(int) {}

// Waits for the shell to end. SIGTERM ends the session meanwhile, the shell being left to
// finish on its own: the wait sleeps until SIGCHLD or SIGTERM comes, both held back from
// the test to the sleep so that neither is missed.
void wait_for_shell(int pid) {
  sigset_t hold, before;
  sigemptyset(&hold);
  sigaddset(&hold, SIGCHLD);
  sigaddset(&hold, SIGTERM);
  sigprocmask(SIG_BLOCK, &hold, &before);
  // The caller's mask with both signals let through, even if the caller had them blocked;
  // otherwise the sleep could not end.
  sigset_t sleep_mask = before;
  sigdelset(&sleep_mask, SIGCHLD);
  sigdelset(&sleep_mask, SIGTERM);
  // A SIGCHLD left to its default disposition would never end the sleep.
  struct sigaction wake = {}, previous;
  sigaction(SIGCHLD, nullptr, &previous);
  // Only the default disposition is replaced. Whatever else the program has installed for SIGCHLD
  // stays in force and needs no restoring.
  bool own_handler = previous.sa_handler == SIG_DFL;
  if (own_handler) {
    wake.sa_handler = wake_only;
    sigaction(SIGCHLD, &wake, nullptr);
  }
  for (;;) {
    int status;
    // Asks without blocking. The shell's pid means it has ended and been reaped, 0 that it is
    // still running, and an error other than EINTR that there is nothing left to wait for. The
    // status is not looked at, so a failing shell command raises no error here.
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid || (got < 0 && errno != EINTR)) break;
    // Tested on each pass, because SIGTERM ends the sleep just as the end of the shell does.
    if (terminate_requested) {
      sigprocmask(SIG_SETMASK, &before, nullptr);
      terminate_check();
    }
    // Swaps the mask and sleeps as one step, so a signal that became pending since the waitpid
    // call ends the sleep immediately. Both signals are blocked again on return, before the loop
    // repeats its tests.
    if (got == 0) sigsuspend(&sleep_mask);
  }
  // The old disposition returns before the mask is lifted, so a SIGCHLD still pending is handled
  // by it and not by wake_only.
  if (own_handler) sigaction(SIGCHLD, &previous, nullptr);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

// Runs ARG through the user's shell, or an interactive shell when ARG is null, and comes back once
// wait_for_shell has seen it end. The child never returns from here: it either becomes the shell
// or exits.
void shell_escape(char* arg, int) {
  // A full fork rather than vfork: the child formats and prints its own failure, which
  // must not touch the debugger's memory.
  int pid = fork();
  if (pid < 0) error(_("Fork failed"));
  if (pid == 0) {
    const char* user_shell = getenv("SHELL");
    if (user_shell == nullptr) user_shell = "/bin/sh";
    // The shell is given the last part of its path as its own name: "/bin/bash" is started as
    // "bash". A SHELL value without a slash is used whole.
    const char* p = strrchr(user_shell, '/');
    p = p != nullptr ? p + 1 : user_shell;
    if (arg == nullptr)
      execl(user_shell, p, static_cast<char*>(nullptr));
    else
      execl(user_shell, p, "-c", arg, static_cast<char*>(nullptr));
    // Reached only when execl has failed, since on success it does not return.
    fprintf(stderr, "Cannot execute %s: %s\n", user_shell, safe_strerror(errno));
    fflush(stderr);
    // _exit skips the exit handlers and buffered output the child inherited from the debugger,
    // which exit would run and write a second time. 127 is the status shells use for a command
    // that was not found.
    _exit(127);
  }
  wait_for_shell(pid);
}

// Fills the command lists. An alias names its target by text, so each is added after the command
// it stands for; keep that order when moving entries.
void init_cli_cmds() {
  // The entries from here to "running" have no handler. They describe the classes under which help
  // groups the commands.
  add_cmd("internals", class_maintenance, nullptr,
          _("Maintenance commands.\n"
            "Some dorv commands are provided just for use by dorv maintainers.\n"
            "These commands are subject to frequent change, and may not be as\n"
            "well documented as user commands."),
          &cmdlist);
  add_cmd("obscure", class_obscure, nullptr, _("Obscure features."), &cmdlist);
  add_cmd("aliases", class_alias, nullptr, _("Aliases of other commands."), &cmdlist);
  add_cmd("user-defined", class_user, nullptr,
          _("User-defined commands.\n"
            "The commands in this class are those defined by the user.\n"
            "Use the \"define\" command to define a command."),
          &cmdlist);
  add_cmd("support", class_support, nullptr, _("Support facilities."), &cmdlist);
  // Under dbx_commands the name "status" is not taken by this class entry.
  if (!dbx_commands) add_cmd("status", class_info, nullptr, _("Status inquiries."), &cmdlist);
  add_cmd("files", class_files, nullptr, _("Specifying and examining files."), &cmdlist);
  add_cmd("breakpoints", class_breakpoint, nullptr, _("Making program stop at certain points."), &cmdlist);
  add_cmd("data", class_vars, nullptr, _("Examining data."), &cmdlist);
  add_cmd("stack", class_stack, nullptr,
          _("Examining the stack.\n"
            "The stack is made up of stack frames.  Dorv assigns numbers to stack frames\n"
            "counting from zero for the innermost (currently executing) frame.\n\n"
            "At any time dorv identifies one frame as the \"selected\" frame.\n"
            "Variable lookups are done with respect to the selected frame.\n"
            "When the program being debugged stops, dorv selects the innermost frame.\n"
            "The commands below can be used to select other frames by number or address."),
          &cmdlist);
  add_cmd("running", class_run, nullptr, _("Running the program."), &cmdlist);

  add_com("pwd", class_files, pwd_command,
          _("Print working directory.  This is used for your program as well."));
  // The returned element is kept just long enough to attach a completer; c is reused in the same
  // way below.
  cmd_list_element* c = add_cmd("cd", class_files, cd_command,
                                _("Set working directory to DIR for debugger and program being debugged.\n"
                                  "The change does not take effect for the program being debugged\n"
                                  "until the next time it is started."),
                                &cmdlist);
  set_cmd_completer(c, filename_completer);

  add_com("echo", class_support, echo_command,
          _("Print a constant string.  Give string as argument.\n"
            "C escape sequences may be used in the argument.\n"
            "No newline is added at the end of the argument;\n"
            "use \"\\n\" if you want a newline to be printed.\n"
            "Since leading and trailing whitespace are ignored in command arguments,\n"
            "if you want to print some you must use \"\\\" before leading whitespace\n"
            "to be printed or after trailing whitespace."));
  add_com("document", class_support, document_command,
          _("Document a user-defined command.\n"
            "Give command name as argument.  Give documentation on following lines.\n"
            "End with a line of just \"end\"."));
  add_com("define", class_support, define_command,
          _("Define a new command name.  Command name is argument.\n"
            "Definition appears on following lines, one command per line.\n"
            "End with a line of just \"end\".\n"
            "Use the \"document\" command to give documentation for the new command.\n"
            "Commands defined in this way may have up to ten arguments."));

  // Built at run time because it quotes the name in dorvinit. The string is never freed, so the
  // help text stays valid for the whole session.
  static char* source_help_text = xstrprintf(
      _("Read commands from a file named FILE.\n"
        "Optional -v switch (before the filename) causes each command in\n"
        "FILE to be echoed as it is executed.\n"
        "Note that the file \"%s\" is read automatically in this way\n"
        "when DORV is started."),
      dorvinit);
  c = add_cmd("source", class_support, source_command, source_help_text, &cmdlist);
  set_cmd_completer(c, filename_completer);

  add_com("quit", class_support, quit_command, _("Exit dorv."));
  c = add_com("help", class_support, help_command, _("Print list of commands."));
  set_cmd_completer(c, command_completer);
  add_com_alias("q", "quit", class_support, 1);
  add_com_alias("h", "help", class_support, 1);

  add_setshow_boolean_cmd("verbose", class_support, &info_verbose, _("Set verbosity."), _("Show verbosity."),
                          nullptr, set_verbose, show_info_verbose, &setlist, &showlist);

  // "history" is added twice, once under "set" and once under "show", each with its own sublist.
  // The expansion setting below goes into both, giving "set history expansion" and "show history
  // expansion".
  add_prefix_cmd("history", class_support, set_history,
                 _("Generic command for setting command history parameters."), &sethistlist,
                 "set history ", 0, &setlist);
  add_prefix_cmd("history", class_support, show_history,
                 _("Generic command for showing command history parameters."), &showhistlist,
                 "show history ", 0, &showlist);
  add_setshow_boolean_cmd("expansion", no_class, &history_expansion_p,
                          _("Set history expansion on command input."),
                          _("Show history expansion on command input."),
                          _("Without an argument, history expansion is enabled."), nullptr,
                          show_history_expansion_p, &sethistlist, &showhistlist);

  add_prefix_cmd("info", class_info, info_command,
                 _("Generic command for showing things about the program being debugged."), &infolist,
                 "info ", 0, &cmdlist);
  add_com_alias("i", "info", class_info, 1);

  add_com("complete", class_obscure, complete_command,
          _("List the completions for the rest of the line as a command."));

  add_prefix_cmd("show", class_info, show_command,
                 _("Generic command for showing things about the debugger."), &showlist, "show ", 0,
                 &cmdlist);
  // The list decides the full name: placed in infolist this is "info set", while the two entries
  // after it, in showlist, are "show commands" and "show version".
  add_cmd("set", no_class, show_command, _("Show all DORV settings."), &infolist);
  add_cmd("commands", no_class, show_commands, _("Show the history of commands you typed.\n"
                                                  "You can supply a command number to start with, or a `+' to list\n"
                                                  "the ten commands after the commands shown last."),
          &showlist);
  add_cmd("version", no_class, show_version, _("Show what version of DORV this is."), &showlist);

  add_com("while", class_support, while_command,
          _("Execute nested commands WHILE the conditional expression is non zero.\n"
            "The conditional expression must follow the word `while' and must in turn be\n"
            "followed by a new line.  The nested commands must be entered one per line,\n"
            "and should be terminated by the word `end'."));
  add_com("if", class_support, if_command,
          _("Execute nested commands once IF the conditional expression is non zero.\n"
            "The conditional expression must follow the word `if' and must in turn be\n"
            "followed by a new line.  The nested commands must be entered one per line,\n"
            "and should be terminated by the word 'else' or `end'.  If an else clause\n"
            "is used, the same rules apply to its nested commands as to the first ones."));

  add_setshow_zinteger_cmd("remotebaud", no_class, &baud_rate, _("Set baud rate for remote serial I/O."),
                           _("Show baud rate for remote serial I/O."),
                           _("This value is used to set the speed of the serial port when debugging\n"
                             "using remote targets."),
                           nullptr, show_baud_rate, &setlist, &showlist);
  add_setshow_zinteger_cmd("remote", no_class, &remote_debug, _("Set debugging of remote protocol."),
                           _("Show debugging of remote protocol."),
                           _("When enabled, each packet sent or received with the remote target\n"
                             "is displayed."),
                           nullptr, show_remote_debug, &setdebuglist, &showdebuglist);
  add_setshow_integer_cmd("remotetimeout", no_class, &remote_timeout,
                          _("Set timeout limit to wait for target to respond."),
                          _("Show timeout limit to wait for target to respond."),
                          _("This value is used to set the time limit for dorv to wait for a response\n"
                            "from the target."),
                          nullptr, show_remote_timeout, &setlist, &showlist);

  // Ties setdebuglist to the word "debug". The "remote" setting was put in that list above, and it
  // is through this prefix that it is typed as "set debug remote".
  add_prefix_cmd("debug", no_class, set_debug, _("Generic command for setting dorv debugging flags"),
                 &setdebuglist, "set debug ", 0, &setlist);
  add_prefix_cmd("debug", no_class, show_debug, _("Generic command for showing dorv debugging flags"),
                 &showdebuglist, "show debug ", 0, &showlist);

  c = add_com("shell", class_support, shell_escape,
              _("Execute the rest of the line as a shell command.\n"
                "With no arguments, run an inferior shell."));
  set_cmd_completer(c, filename_completer);

  c = add_com("edit", class_files, edit_command,
              _("Edit specified file or function.\n"
                "With no argument, edits file containing most recent line listed.\n"
                "Editing targets can be specified in these ways:\n"
                "  LINENUM, to edit around that line in current file,\n"
                "  FILE:LINENUM, to edit around that line in that file,\n"
                "  FUNCTION, to edit around the beginning of that function,\n"
                "  FILE:FUNCTION, to distinguish among like-named static functions.\n"
                "  *ADDRESS, to edit around the line containing that address.\n"
                "Uses EDITOR environment variable contents as editor (or ex as default)."));
  set_cmd_completer(c, location_completer);

  c = add_com("list", class_files, list_command,
          _("List specified function or line.\n"
            "With no argument, lists ten more lines after or around previous listing.\n"
            "\"list -\" lists the ten lines before a previous ten-line listing.\n"
            "One argument specifies a line, and ten lines are listed around that line.\n"
            "Two arguments with comma between specify starting and ending lines to list.\n"
            "Lines can be specified in these ways:\n"
            "  LINENUM, to list around that line in current file,\n"
            "  FILE:LINENUM, to list around that line in that file,\n"
            "  FUNCTION, to list around beginning of that function,\n"
            "  FILE:FUNCTION, to distinguish among like-named static functions.\n"
            "  *ADDRESS, to list around the line containing that address.\n"
            "With two args if one is empty it stands for ten lines away from the other arg."));
  set_cmd_completer(c, location_completer);
  // The one-letter alias depends on the command set: "v" under xdb_commands, "l" otherwise, never
  // both from here.
  if (!xdb_commands)
    add_com_alias("l", "list", class_files, 1);
  else
    add_com_alias("v", "list", class_files, 1);
  if (dbx_commands) add_com_alias("file", "list", class_files, 1);

  c = add_com("disassemble", class_vars, disassemble_command,
              _("Disassemble a specified section of memory.\n"
                "Default is the function surrounding the pc of the selected frame.\n"
                "With a single argument, the function surrounding that address is dumped.\n"
                "Two arguments are taken as a range of memory to dump."));
  set_cmd_completer(c, location_completer);
  // These two extra names exist only under xdb_commands; "!" leads to the same handler as "shell".
  if (xdb_commands) add_com_alias("va", "disassemble", class_xdb, 0);
  if (xdb_commands) add_com_alias("!", "shell", class_support, 0);

  c = add_com("make", class_support, make_command,
              _("Run the ``make'' program using the rest of the line as arguments."));
  set_cmd_completer(c, filename_completer);
  add_cmd("user", no_class, show_user,
          _("Show definitions of user defined commands.\n"
            "Argument is the name of the user defined command.\n"
            "With no argument, show definitions of all user defined commands."),
          &showlist);
  add_com("apropos", class_support, apropos_command, _("Search for commands matching a REGEXP"));

  // The two nulls are the longer help text and the set hook, in the argument order "verbose" uses
  // above.
  add_setshow_integer_cmd("max-user-call-depth", no_class, &max_user_call_depth,
                          _("Set the max call depth for user-defined commands."),
                          _("Show the max call depth for user-defined commands."), nullptr, nullptr,
                          show_max_user_call_depth, &setlist, &showlist);
  // Here both hooks are null: no function of this file runs when the value is set or shown.
  add_setshow_boolean_cmd("trace-commands", no_class, &trace_commands,
                          _("Set tracing of DORV CLI commands."), _("Show state of DORV CLI command tracing."),
                          _("When 'on', each command is displayed as it is executed."), nullptr, nullptr,
                          &setlist, &showlist);
}
