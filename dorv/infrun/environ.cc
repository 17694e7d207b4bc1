// The program's environment, arguments and terminal, and the commands that edit them.
#include "dorv/infrun/environ.h"

#include <cstring>
#include <string>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/shell/completer.h"
#include "dorv/symtab/source.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

// Keeps what the next run of the program is given: an environment table, an argument list and a
// terminal name, with the commands that show and change them. The table starts as a copy of the
// debugger's own environ and is a null-terminated array of heap strings of the form NAME=value,
// searched from the front. Arguments exist as one shell-quoted string or as a vector of words;
// inferior_argc tells which is current, and get_inferior_args turns the vector into the string on
// demand. initialize_inferior_environment_commands has to run before the commands, since it
// creates the table they work on.
extern char** environ;

// Do not hold this pointer across commands: unsetting the whole environment frees the table and
// puts a new one here.
environment* inferior_environ;

namespace {

// Heap string owned here. The "args" setting is registered with its address and stores into it
// directly, without going through set_inferior_args.
char* inferior_args;
// Nonzero means that inferior_argv holds newer arguments than inferior_args, which then still has
// to be rebuilt from it.
int inferior_argc;
char** inferior_argv;
char* inferior_io_terminal;

// The count leaves out the terminating null. It is recounted each time because the table stores
// only its capacity.
size_t entry_count(const environment* e) {
  size_t n = 0;
  while (e->vector[n] != nullptr) n++;
  return n;
}

bool entry_names(const char* entry, const char* var, size_t len) {
  // The '=' check keeps PATH from matching PATHEXT=x, whose fifth character is 'E'. Reading
  // entry[len] stays within the string, because a match of len characters means the entry is at
  // least that long.
  return std::strncmp(entry, var, len) == 0 && entry[len] == '=';
}

void show_paths_line() {
  printf_filtered(_("Executable and object file path: "));
  const char* path = get_in_environ(inferior_environ, "PATH");
  puts_filtered(path != nullptr ? path : "");
  puts_filtered("\n");
}

void environment_info(char* var, int) {
  if (var != nullptr) {
    char* val = get_in_environ(inferior_environ, var);
    if (val != nullptr) {
      puts_filtered(var);
      puts_filtered(" = ");
      puts_filtered(val);
      puts_filtered("\n");
    } else {
      puts_filtered("Environment variable \"");
      puts_filtered(var);
      puts_filtered("\" not defined.\n");
    }
    return;
  }
  for (char** vector = environ_vector(inferior_environ); *vector != nullptr; vector++) {
    puts_filtered(*vector);
    puts_filtered("\n");
  }
}

// Splits the text into a name and a value, with p ending up on the separator and val on the start
// of the value. A name without a value is set to the empty string, and the user is told so.
void set_environment_command(char* arg, int) {
  if (arg == nullptr) error_no_arg(_("environment variable and value"));
  // The separator: the first '=', or else the first blank; "NAME  VALUE=X" keeps the whole
  // value, "NAME  = VALUE" sets VALUE.
  char* p = std::strchr(arg, '=');
  char* val = std::strchr(arg, ' ');
  if (p != nullptr && val != nullptr) {
    // A blank comes before the first '='. In "A  B=C" the scan stops at B, so p moves to the blank
    // before it and the value is "B=C". In "A  = C" the scan stops at the '=' itself, so p stays
    // there and the value is "C".
    if (val < p) {
      while (*val == ' ') val++;
      if (*val != '=') p = val - 1;
    }
  } else if (val != nullptr && p == nullptr) {
    p = val;
  }
  // Text such as "=x" has an empty name, which is refused.
  if (p == arg) error_no_arg(_("environment variable to set"));
  bool nullset = false;
  if (p == nullptr || p[1] == '\0') {
    nullset = true;
    // With no separator the whole text is the name, so p goes to its end and the cut below takes
    // everything.
    if (p == nullptr) p = arg + std::strlen(arg);
  } else {
    val = p + 1;
    while (*val == ' ' || *val == '\t') val++;
  }
  while (p != arg && (p[-1] == ' ' || p[-1] == '\t')) p--;
  std::string var(arg, static_cast<size_t>(p - arg));
  if (nullset) {
    printf_filtered(_("Setting environment variable \"%s\" to null value.\n"), var.c_str());
    set_in_environ(inferior_environ, var.c_str(), "");
  } else {
    set_in_environ(inferior_environ, var.c_str(), val);
  }
}

void unset_environment_command(char* var, int from_tty) {
  if (var == nullptr) {
    // Only a user at the terminal is asked; a script goes straight on. The new table is empty and
    // is not filled again from the debugger's environ.
    if (!from_tty || query(_("Delete all environment variables? "))) {
      free_environ(inferior_environ);
      inferior_environ = make_environ();
    }
    return;
  }
  unset_in_environ(inferior_environ, var);
}

void path_info(char*, int) { show_paths_line(); }

void path_command(char* dirname, int from_tty) {
  dont_repeat();
  const char* env = get_in_environ(inferior_environ, "PATH");
  // mod_path takes the address of the pointer and may replace the string, so it works on a heap
  // copy and not on the text inside the table. A missing PATH starts out as an empty one.
  char* exec_path = xstrdup(env != nullptr ? env : "");
  mod_path(dirname, &exec_path);
  set_in_environ(inferior_environ, "PATH", exec_path);
  xfree(exec_path);
  if (from_tty) show_paths_line();
}

// With the count at zero, get_inferior_args no longer rebuilds the string from the vector and so
// cannot overwrite the new text. The vector itself is freed by the next call that replaces the
// arguments.
void set_args_command(char*, int, cmd_list_element*) {
  // The setting has already stored the text; the vector form is dropped.
  inferior_argc = 0;
}

// Ignores the value passed in and asks get_inferior_args, so that arguments still in vector form
// are shown too.
void show_args_command(ui_file* file, int, cmd_list_element*, const char*) {
  fprintf_filtered(file, _("Argument list to give program being debugged when it is started is \"%s\".\n"),
                   get_inferior_args());
}

void show_inferior_tty_command(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Terminal for future runs of program being debugged is \"%s\".\n"), value);
}

void unset_command(char*, int) {
  printf_filtered(_("\"unset\" must be followed by the name of an unset subcommand.\n"));
  help_list(unsetlist, "unset ", -1, dorv_stdout);
}

// Whether a character needs a backslash before it in a word of the argument string.
bool shell_special(char c) { return std::strchr("\"!#$&*()\\|[]{}<>?'`~^; \t\n", c) != nullptr; }

}  // namespace

// allocated counts entries without the terminating null, so the array always has one pointer more:
// 10 entries take 11 pointers.
environment* make_environ() {
  auto* e = static_cast<environment*>(xmalloc(sizeof(environment)));
  e->allocated = 10;
  e->vector = static_cast<char**>(xmalloc((e->allocated + 1) * sizeof(char*)));
  e->vector[0] = nullptr;
  return e;
}

void free_environ(environment* e) {
  for (char** vector = e->vector; *vector != nullptr; vector++) xfree(*vector);
  xfree(e->vector);
  xfree(e);
}

// Fills a table with copies of the debugger's own variables. The old strings are not freed, so it
// is meant for an empty table fresh from make_environ.
void init_environ(environment* e) {
  int i = 0;
  while (environ[i] != nullptr) i++;
  if (e->allocated < i) {
    // Grows by at least ten entries, and by more when the environment needs it: from 10, 14
    // variables give max(14, 20) = 20, and 25 give max(25, 20) = 25.
    e->allocated = std::max(i, e->allocated + 10);
    e->vector = static_cast<char**>(xrealloc(e->vector, (e->allocated + 1) * sizeof(char*)));
  }
  for (int j = 0; j < i; j++) e->vector[j] = xstrdup(environ[j]);
  e->vector[i] = nullptr;
}

char** environ_vector(environment* e) { return e->vector; }

// Returns a pointer into the stored entry, just past the '='; for "PATH=/bin" that is index 5. It
// belongs to the table and is good only until that variable is set again or unset. Null means not
// defined, while an empty value gives an empty string.
char* get_in_environ(const environment* e, const char* var) {
  size_t len = std::strlen(var);
  for (char** vector = e->vector; *vector != nullptr; vector++)
    if (entry_names(*vector, var, len)) return &(*vector)[len + 1];
  return nullptr;
}

// Replaces the variable in place or appends it, so each name set this way keeps a single entry.
// Both strings are copied into the new entry, and the caller keeps its own.
void set_in_environ(environment* e, const char* var, const char* value) {
  size_t len = std::strlen(var);
  char** vector = e->vector;
  int i = 0;
  for (; vector[i] != nullptr; i++)
    if (entry_names(vector[i], var, len)) break;
  if (vector[i] == nullptr) {
    // At this point i is the number of entries in use. When the table is full, the last pointer
    // holds the terminator, so the array must grow before vector[i + 1] can be written.
    if (i == e->allocated) {
      e->allocated += 10;
      vector = static_cast<char**>(xrealloc(vector, (e->allocated + 1) * sizeof(char*)));
      e->vector = vector;
    }
    vector[i + 1] = nullptr;
  } else {
    xfree(vector[i]);
  }
  std::string entry = std::string(var) + "=" + value;
  vector[i] = xstrdup(entry.c_str());
}

void unset_in_environ(environment* e, const char* var) {
  size_t len = std::strlen(var);
  for (char** vector = e->vector; *vector != nullptr; vector++)
    if (entry_names(*vector, var, len)) {
      xfree(*vector);
      // Closes the gap and moves the terminating null along with the later entries. With 3 entries
      // and the one at index 1 removed, 3 - 1 = 2 pointers move: the last entry and the null.
      std::memmove(vector, vector + 1, (entry_count(e) - static_cast<size_t>(vector - e->vector)) * sizeof(char*));
      return;
    }
}

// The words joined by blanks with the shell's special characters escaped; an empty word
// is '', and a word holding a newline goes between apostrophes, because the shell drops a
// backslash-newline pair.
char* construct_inferior_arguments(dorvarch*, int argc, char** argv) {
  std::string result;
  for (int i = 0; i < argc; i++) {
    if (i > 0) result += ' ';
    const char* word = argv[i];
    if (*word == '\0') {
      result += "''";
    } else if (std::strchr(word, '\n') != nullptr) {
      result += '\'';
      for (const char* cp = word; *cp; cp++) {
        // An apostrophe cannot be escaped inside apostrophes, so the quoting is closed, an escaped
        // apostrophe is added and the quoting is opened again.
        if (*cp == '\'')
          result += "'\\''";
        else
          result += *cp;
      }
      result += '\'';
    } else {
      for (const char* cp = word; *cp; cp++) {
        if (shell_special(*cp)) result += '\\';
        result += *cp;
      }
    }
  }
  return xstrdup(result.c_str());
}

// Returns the arguments as one string that stays owned here; the caller must not free it. Words in
// vector form are joined by the architecture's method first, and set_inferior_args then drops the
// vector, so the next call returns the same string without building it again.
char* get_inferior_args() {
  if (inferior_argc != 0) {
    char* n = dorvarch_construct_inferior_arguments(current_dorvarch, inferior_argc, inferior_argv);
    char* old = set_inferior_args(n);
    xfree(old);
  }
  // Replaces a null with an allocated empty string, so callers never see null and the result can
  // be freed later like any other.
  if (inferior_args == nullptr) inferior_args = xstrdup("");
  return inferior_args;
}

// Takes ownership of newargs and hands the previous string, which may be null, to the caller to
// free. Any word vector is dropped, because the string is now the current form.
char* set_inferior_args(char* newargs) {
  char* saved_args = inferior_args;
  inferior_args = newargs;
  inferior_argc = 0;
  if (inferior_argv != nullptr) freeargv(inferior_argv);
  inferior_argv = nullptr;
  return saved_args;
}

// The words are copied: the start-up code frees its own vector after handing it over.
void set_inferior_args_vector(int argc, char** argv) {
  if (inferior_argv != nullptr) freeargv(inferior_argv);
  // One extra pointer holds the terminating null that freeargv uses to find the end. The old
  // string stays in inferior_args until get_inferior_args replaces it.
  inferior_argv = static_cast<char**>(xmalloc((argc + 1) * sizeof(char*)));
  for (int i = 0; i < argc; i++) inferior_argv[i] = xstrdup(argv[i]);
  inferior_argv[argc] = nullptr;
  inferior_argc = argc;
}

const char* get_inferior_io_terminal() { return inferior_io_terminal; }

void set_inferior_io_terminal(const char* terminal_name) {
  xfree(inferior_io_terminal);
  // An empty name is stored as null, just like no name, so readers of the terminal have one case
  // to test for.
  inferior_io_terminal = terminal_name != nullptr && *terminal_name != '\0' ? xstrdup(terminal_name) : nullptr;
}

void tty_command(char* file, int) {
  if (file == nullptr) error_no_arg(_("terminal name for running target process"));
  set_inferior_io_terminal(file);
}

void initialize_inferior_environment_commands() {
  // The table must exist before init_environ can fill it, and both come before the commands that
  // use it are registered.
  inferior_environ = make_environ();
  init_environ(inferior_environ);

  // The setting stores the text in inferior_args before it calls set_args_command, which is why
  // that hook only has to reset the count.
  add_setshow_optional_filename_cmd("args", class_run, &inferior_args,
                                    _("Set argument list to give program being debugged when it is started."),
                                    _("Show argument list to give program being debugged when it is started."),
                                    _("Follow this command with any number of args, to be passed to the program."),
                                    set_args_command, show_args_command, &setlist, &showlist);
  add_setshow_filename_cmd("inferior-tty", class_run, &inferior_io_terminal,
                           _("Set terminal for future runs of program being debugged."),
                           _("Show terminal for future runs of program being debugged."),
                           _("Usage: set inferior-tty /dev/pts/1"), nullptr, show_inferior_tty_command, &setlist,
                           &showlist);
  add_com_alias("tty", "set inferior-tty", class_alias, 0);
  cmd_list_element* c = add_cmd("environment", no_class, environment_info,
                                _("The environment to give the program, or one variable's value.\n"
                                  "With an argument VAR, prints the value of environment variable VAR to\n"
                                  "give the program being debugged.  With no arguments, prints the entire\n"
                                  "environment to be given to the program."),
                                &showlist);
  bool have_unset = false;
  // The "unset" prefix is added only if the command list does not have it yet, so the order in
  // which initializers run does not matter and no second prefix is made.
  for (cmd_list_element* u = cmdlist; u != nullptr; u = u->next)
    if (std::strcmp(u->name, "unset") == 0) have_unset = true;
  if (!have_unset)
    add_prefix_cmd("unset", no_class, unset_command, _("Complement to certain \"set\" commands."), &unsetlist,
                   "unset ", 0, &cmdlist);
  c = add_cmd("environment", class_run, unset_environment_command,
              _("Cancel environment variable VAR for the program.\n"
                "This does not affect the program until the next \"run\" command."),
              &unsetlist);
  c = add_cmd("environment", class_run, set_environment_command,
              _("Set environment variable value to give the program.\n"
                "Arguments are VAR VALUE where VAR is variable name and VALUE is value.\n"
                "VALUES of environment variables are uninterpreted strings.\n"
                "This does not affect the program until the next \"run\" command."),
              &setlist);
  c = add_com("path", class_files, path_command,
              _("Add directory DIR(s) to beginning of search path for object files.\n"
                "$cwd in the path means the current working directory.\n"
                "This path is equivalent to the $PATH shell variable.  It is a list of\n"
                "directories, separated by colons.  These directories are searched to find\n"
                "fully linked executable files and separately compiled object files as needed."));
  // Arguments of "path" are directories, so they complete as file names.
  set_cmd_completer(c, filename_completer);
  add_cmd("paths", no_class, path_info,
          _("Current search path for finding object files.\n"
            "$cwd in the path means the current working directory.\n"
            "This path is equivalent to the $PATH shell variable.  It is a list of\n"
            "directories, separated by colons.  These directories are searched to find\n"
            "fully linked executable files and separately compiled object files as needed."),
          &showlist);
}
