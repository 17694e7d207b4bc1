// Start-up: options, streams, module initialisation, interpreter, init files, command files
// and commands from the command line, history, then the command loop for ever.
#include "dorv/shell/main.h"

#include <fcntl.h>
#include <getopt.h>
#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/cli/cli_cmds.h"
#include "dorv/cli/command.h"
#include "dorv/cli/script.h"
#include "dorv/errors/errors.h"
#include "dorv/shell/event_top.h"
#include "dorv/errors/exceptions.h"
#include "dorv/shell/init.h"
#include "dorv/shell/interps.h"
#include "dorv/output/pager.h"
#include "dorv/infrun/environ.h"
#include "dorv/symtab/source.h"
#include "dorv/target/exec.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/target/core.h"
#include "dorv/infrun/infrun.h"
#include "dorv/arch/registry.h"
#include "dorv/infrun/terminal.h"
#include "dorv/lang/language.h"
#include "dorv/target/target.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

// Takes the debugger from its command line to its command loop. dorv_main opens any closed
// standard descriptors and runs captured_main under a catcher; captured_main sets up the streams,
// parses the options, calls dorv_init to register the modules and selects the interpreter. It then
// reads the init files, loads the program, core file or process, and runs the start-up commands,
// catching errors step by step so that one failure does not stop the rest. A batch run ends there;
// otherwise the command loop is entered again after each error.
int batch_flag;
int batch_silent;
int inhibit_dorvinit;
int readnow_symbol_files;
int write_files;
int epoch_interface;
int xdb_commands;
int dbx_commands;
int return_child_result;
int return_child_result_value = -1;
int display_time;
int display_space;
int use_windows;
int annotation_level;
int baud_rate = -1;
// In seconds; -l replaces the default.
int remote_timeout = 2;
int info_verbose;
char* current_directory;
char* dorv_sysroot;
char* debug_file_directory;
char* lim_at_start;
// A bare file name, used alone for the current directory's file, joined to HOME for the home one,
// and printed in the help text.
char dorvinit[4097] = ".dorvinit";

extern "C" char** environ;

namespace {

constexpr const char* kLocaleDir = "/opt/velto/share/locale";
constexpr const char* kSysroot = "";
constexpr const char* kBinDir = "/opt/velto/bin";
constexpr const char* kDebugDir = "/opt/velto/lib/debug";
constexpr const char* kBugAddress = "https://ixo.invalid/bugs";

// current_directory points into this buffer until dorv_init gives it a heap copy, so it must not
// be freed before then.
char dorv_dirbuf[1024];

// Start-up steps run each under its own catcher; these wrap them as commands.
struct startup_entry {
  enum kind { file, command } kind;
  // Points into argv and is not owned by the entry.
  char* text;
};

// A command file named with -x that cannot be read is reported, also in batch mode, where
// it makes the exit status 1 (ruling 33).
int startup_file_failed;

void execute_startup_file(char* file, int from_tty) {
  if (!source_script_exists(file)) {
    // Set before the report, so that it holds however perror_with_name leaves. A file that can be
    // read but whose commands fail does not set it.
    startup_file_failed = 1;
    perror_with_name(file);
  }
  source_script(file, from_tty);
}

void cd_startup(char* dir, int) { cd_command(dir, 0); }

int captured_command_loop(void*) {
  // Returns here only when the loop itself ends; an error inside it unwinds to the catcher in
  // captured_main, which calls this function again.
  current_interp_command_loop();
  // End of input: leave as "quit" does.
  do_cleanups(ALL_CLEANUPS);
  // The second argument tells whether the commands were being read from standard input.
  quit_command(nullptr, instream == stdin);
  return 1;
}

// Compares the owner with the real user id and tests the write bits for group and others, 022 in
// octal. Mode 0644 gives 0 and passes; mode 0664 gives 020 and is refused with a warning.
bool init_file_is_trusted(const char* name, const struct stat* st) {
  if (st->st_uid != getuid() || (st->st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    warning(_("not reading \"%s\": it is not owned by you or is writable by group or others"), name);
    return false;
  }
  return true;
}

void print_banner(bool symbol_file) {
  print_dorv_version(dorv_stdout);
  if (symbol_file) printf_filtered("..");
  wrap_here("");
  printf_filtered("\n");
  dorv_flush(dorv_stdout);
}

// The old string is freed, so the variable must hold a heap string or null, and name must not be
// that same string. Each call overrides the last: --tui followed by -i mi1 selects mi1.
void set_interpreter(char** interpreter, const char* name) {
  xfree(*interpreter);
  *interpreter = xstrdup(name);
}

// The number in an option's argument, with C base prefixes; false when nothing was read.
bool read_number_arg(const char* text, int* value) {
  char* end;
  // Base 0 reads "0x10" as 16 and "010" as 8. Testing end as well as the value lets a plain "0"
  // through while "abc" is refused.
  long v = strtol(text, &end, 0);
  if (v == 0 && end == text) return false;
  *value = static_cast<int>(v);
  return true;
}

// Does not return in normal use: it exits, quits at the end of a batch run, or stays in the
// command loop. An error raised outside the inner catchers unwinds to dorv_main.
int captured_main(void* data) {
  captured_main_args* context = static_cast<captured_main_args*>(data);
  int argc = context->argc;
  char** argv = context->argv;
  // Static because the static option table below keeps the addresses of these flags and getopt
  // stores through them.
  static int quiet = 0;
  static int set_args = 0;
  static int print_help = 0;
  static int print_version = 0;

  char* symarg = nullptr;
  char* execarg = nullptr;
  char* corearg = nullptr;
  char* pidarg = nullptr;
  char* pid_or_core_arg = nullptr;
  char* cdarg = nullptr;
  char* ttyarg = nullptr;

  // Taken first, so that the time printed for --statistics covers the whole start-up.
  LONGEST time_at_startup = get_run_time_us();
  bindtextdomain("dorv", kLocaleDir);
  textdomain("dorv");
  lim_at_start = static_cast<char*>(sbrk(0));

  std::vector<startup_entry> cmdarg;
  std::vector<char*> dirarg;
  cmdarg.reserve(1);
  dirarg.reserve(1);

  // The shared command line buffer starts as an empty string.
  line = static_cast<char*>(xmalloc(linesize));
  line[0] = '\0';
  quit_flag = 0;
  instream = stdin;
  current_directory = dorv_dirbuf;
  // A directory that cannot be read, or whose name does not fit in 1024 bytes with its terminator,
  // is left as an empty string.
  if (getcwd(dorv_dirbuf, sizeof dorv_dirbuf) == nullptr) dorv_dirbuf[0] = '\0';

  // The streams must exist before the options are parsed, since bad options are reported on
  // dorv_stderr and --batch-silent replaces dorv_stdout.
  dorv_stdout = stdio_fileopen(stdout);
  dorv_stderr = stdio_fileopen(stderr);
  // The log and target streams share the dorv_stderr object itself; assigning a new dorv_stderr
  // later would not redirect them.
  dorv_stdlog = dorv_stderr;
  dorv_stdtarg = dorv_stderr;
  dorv_stdin = stdio_fileopen(stdin);
  dorv_stdtargerr = dorv_stderr;
  dorv_stdtargin = dorv_stdin;

  dorv_sysroot = xstrdup(kSysroot);
  if (*dorv_sysroot != '\0') {
    // lrealpath returns a new heap string, so the old one is freed and replaced.
    char* canon = lrealpath(dorv_sysroot);
    xfree(dorv_sysroot);
    dorv_sysroot = canon;
  }
  {
    // The configured directory rebased on where the program was found; the configured
    // directory itself when that names no directory.
    struct stat s;
    // Works from the relative path between the two configured directories: a program found in
    // /tmp/v/bin gives /tmp/v/bin/../lib/debug. A null result means the program could not be
    // located or is in the configured place, and the configured directory is used.
    debug_file_directory = make_relative_prefix(argv[0], kBinDir, kDebugDir);
    if (debug_file_directory == nullptr || stat(debug_file_directory, &s) != 0 || !S_ISDIR(s.st_mode)) {
      xfree(debug_file_directory);
      debug_file_directory = xstrdup(kDebugDir);
    }
    if (*debug_file_directory != '\0') {
      // Resolves symbolic links and the ".." steps that the rebasing leaves in the path.
      char* canon = lrealpath(debug_file_directory);
      xfree(debug_file_directory);
      debug_file_directory = canon;
    }
  }

  // A heap copy, because set_interpreter and interp_set free the old value when they replace it.
  interpreter_p = xstrdup(context->interpreter_p);

  {
    // The codes run from 10 to 19, clear of the 0 that getopt returns for flag options, the 1 for
    // plain words, and the character codes such as '?' (63) and 'b' (98).
    enum {
      OPT_SE = 10, OPT_CD, OPT_ANNOTATE, OPT_STATISTICS, OPT_TUI, OPT_NOWINDOWS, OPT_WINDOWS,
      OPT_FULLNAME, OPT_BATCH_SILENT, OPT_EVAL,
    };
    // An entry with a variable has its value stored there by getopt, which returns 0; an entry
    // with a null pointer returns its code, so several spellings can share one case. Short forms
    // such as "x" are listed here as well, because the option string names no letters and
    // getopt_long_only accepts long names after a single dash.
    static struct option long_options[] = {
        {"tui", no_argument, nullptr, OPT_TUI},
        {"xdb", no_argument, &xdb_commands, 1},
        {"dbx", no_argument, &dbx_commands, 1},
        {"readnow", no_argument, &readnow_symbol_files, 1},
        {"r", no_argument, &readnow_symbol_files, 1},
        {"quiet", no_argument, &quiet, 1},
        {"q", no_argument, &quiet, 1},
        {"silent", no_argument, &quiet, 1},
        {"nx", no_argument, &inhibit_dorvinit, 1},
        {"n", no_argument, &inhibit_dorvinit, 1},
        {"batch-silent", no_argument, nullptr, OPT_BATCH_SILENT},
        {"batch", no_argument, &batch_flag, 1},
        {"epoch", no_argument, &epoch_interface, 1},
        {"fullname", no_argument, nullptr, OPT_FULLNAME},
        {"f", no_argument, nullptr, OPT_FULLNAME},
        {"annotate", required_argument, nullptr, OPT_ANNOTATE},
        {"help", no_argument, &print_help, 1},
        {"se", required_argument, nullptr, OPT_SE},
        {"symbols", required_argument, nullptr, 's'},
        {"s", required_argument, nullptr, 's'},
        {"exec", required_argument, nullptr, 'e'},
        {"e", required_argument, nullptr, 'e'},
        {"core", required_argument, nullptr, 'c'},
        {"c", required_argument, nullptr, 'c'},
        {"pid", required_argument, nullptr, 'p'},
        {"p", required_argument, nullptr, 'p'},
        {"command", required_argument, nullptr, 'x'},
        {"eval-command", required_argument, nullptr, OPT_EVAL},
        {"version", no_argument, &print_version, 1},
        {"x", required_argument, nullptr, 'x'},
        {"ex", required_argument, nullptr, OPT_EVAL},
        {"ui", required_argument, nullptr, 'i'},
        {"interpreter", required_argument, nullptr, 'i'},
        {"i", required_argument, nullptr, 'i'},
        {"directory", required_argument, nullptr, 'd'},
        {"d", required_argument, nullptr, 'd'},
        {"cd", required_argument, nullptr, OPT_CD},
        {"tty", required_argument, nullptr, 't'},
        {"baud", required_argument, nullptr, 'b'},
        {"b", required_argument, nullptr, 'b'},
        {"nw", no_argument, nullptr, OPT_NOWINDOWS},
        {"nowindows", no_argument, nullptr, OPT_NOWINDOWS},
        {"w", no_argument, nullptr, OPT_WINDOWS},
        {"windows", no_argument, nullptr, OPT_WINDOWS},
        {"statistics", no_argument, nullptr, OPT_STATISTICS},
        {"write", no_argument, &write_files, 1},
        {"args", no_argument, &set_args, 1},
        {"l", required_argument, nullptr, 'l'},
        {"return-child-result", no_argument, &return_child_result, 1},
        {nullptr, no_argument, nullptr, 0},
    };

    // Words that are not options are collected in order ("-" in the option string) rather
    // than permuted, so that everything after --args stays in place.
    std::vector<char*> positional;
    for (;;) {
      int option_index;
      int c = getopt_long_only(argc, argv, "-", long_options, &option_index);
      // Once --args has set its flag the loop stops, before any later word can be taken as an
      // option. For "dorv --args prog -x 1" optind is then at prog, and the words prog, -x and 1
      // are collected after the loop.
      if (c == EOF || set_args) break;
      switch (c) {
        case 0:
          break;
        case 1:
          // Code 1 is how getopt hands over a plain word in this mode.
          positional.push_back(optarg);
          break;
        case OPT_TUI:
          set_interpreter(&interpreter_p, "tui");
          break;
        case OPT_NOWINDOWS:
          set_interpreter(&interpreter_p, "console");
          use_windows = 0;
          break;
        case OPT_WINDOWS:
          use_windows = 1;
          break;
        case OPT_FULLNAME:
          annotation_level = 1;
          use_windows = 0;
          break;
        case OPT_BATCH_SILENT:
          batch_flag = batch_silent = 1;
          // Only dorv_stdout is replaced; errors still reach dorv_stderr.
          dorv_stdout = ui_file_new();
          break;
        case OPT_ANNOTATE:
          annotation_level = atoi(optarg);
          break;
        case OPT_STATISTICS:
          display_time = 1;
          display_space = 1;
          break;
        case OPT_SE:
          // Both names are the same string, so the loading step further down treats them as one
          // file.
          symarg = optarg;
          execarg = optarg;
          break;
        case OPT_CD:
          cdarg = optarg;
          break;
        case 's':
          symarg = optarg;
          break;
        case 'e':
          execarg = optarg;
          break;
        case 'c':
          corearg = optarg;
          break;
        case 'p':
          pidarg = optarg;
          break;
        case 'x':
          // Files and single commands share one list, so that -x and -ex take effect in the order
          // given.
          cmdarg.push_back({startup_entry::file, optarg});
          break;
        case OPT_EVAL:
          cmdarg.push_back({startup_entry::command, optarg});
          break;
        case 'i':
          set_interpreter(&interpreter_p, optarg);
          break;
        case 'd':
          dirarg.push_back(optarg);
          break;
        case 't':
          ttyarg = optarg;
          break;
        case 'b':
          // On a bad number baud_rate keeps its earlier value and start-up goes on; -l works the
          // same way.
          if (!read_number_arg(optarg, &baud_rate))
            fprintf_unfiltered(dorv_stderr, _("warning: could not set baud rate to `%s'.\n"), optarg);
          break;
        case 'l':
          if (!read_number_arg(optarg, &remote_timeout))
            fprintf_unfiltered(dorv_stderr, _("warning: could not set timeout limit to `%s'.\n"), optarg);
          break;
        case '?':
          // getopt has already printed what was wrong, so only the hint is added. It also returns
          // '?' for an ambiguous option or a missing argument.
          fprintf_unfiltered(dorv_stderr, _("Use `%s --help' for a complete list of options.\n"), argv[0]);
          dorv_flush(dorv_stderr);
          exit(1);
      }
    }
    // Takes what the loop left unread: the words after --args or after a bare "--".
    for (int i = optind; i < argc; i++) positional.push_back(argv[i]);

    // Done after the loop, so that the order of --batch and the quiet options does not matter.
    if (batch_flag) quiet = 1;

    size_t next = 0;
    if (set_args) {
      if (positional.empty()) {
        fprintf_unfiltered(dorv_stderr, _("%s: `--args' specified but no program specified\n"), argv[0]);
        dorv_flush(dorv_stderr);
        exit(1);
      }
      // The first word is the program and the rest are its arguments. For "prog a b" the vector
      // holds a, b and a closing null, so its size is 3 and the count passed on is 2.
      symarg = execarg = positional[0];
      std::vector<char*> inferior_args(positional.begin() + 1, positional.end());
      inferior_args.push_back(nullptr);
      set_inferior_args_vector(static_cast<int>(inferior_args.size()) - 1, inferior_args.data());
    } else {
      if (next < positional.size()) {
        // A plain program name replaces the names given by --se, --exec or --symbols.
        symarg = execarg = positional[next++];
      }
      // The second word is taken only when neither --core nor --pid was given; otherwise it counts
      // as excess.
      if (next < positional.size() && corearg == nullptr && pidarg == nullptr) {
        pid_or_core_arg = positional[next++];
      }
      if (next < positional.size()) {
        // Names just the first excess word, with " ..." after it when more follow.
        fprintf_unfiltered(dorv_stderr, _("Excess command line arguments ignored. (%s%s)\n"), positional[next],
                           next + 1 == positional.size() ? "" : " ...");
      }
    }
  }

  // Has to come after the options, whose variables are then set for the module initialisers, and
  // before interp_lookup, since the interpreters are registered in it.
  dorv_init(argv[0]);

  // --version and --help exit with status 0 before an interpreter is started or an init file is
  // read; --version wins when both are given.
  if (print_version) {
    print_dorv_version(dorv_stdout);
    wrap_here("");
    printf_filtered("\n");
    dorv_flush(dorv_stdout);
    exit(0);
  }
  if (print_help) {
    print_dorv_help(dorv_stdout);
    fputs_unfiltered("\n", dorv_stdout);
    dorv_flush(dorv_stdout);
    exit(0);
  }

  // For mi1 the banner goes out before that interpreter takes over the output; for the others it
  // follows the switch. The two tests exclude each other, so the banner is printed at most once.
  if (!quiet && strcmp(interpreter_p, "mi1") == 0) print_banner(symarg != nullptr);

  {
    interp* i = interp_lookup(interpreter_p);
    // Raised outside the inner catchers, so it ends in dorv_main, which returns 1.
    if (i == nullptr) error(_("Interpreter `%s' unrecognized"), interpreter_p);
    if (!interp_set(i)) {
      fprintf_unfiltered(dorv_stderr, "Interpreter `%s' failed to initialize.\n", interpreter_p);
      dorv_flush(dorv_stderr);
      exit(1);
    }
  }

  if (!quiet && !current_interp_named_p("mi1")) print_banner(symarg != nullptr);

  // Warnings start on a new line while files are being loaded; the plain prefix is set once that
  // is done.
  warning_pre_print = _("\nwarning: ");

  struct stat homebuf, cwdbuf;
  // Zeroed because a failed stat leaves its buffer alone: two missing files then compare equal. It
  // also gives the padding bytes, which memcmp compares too, a known value.
  memset(&homebuf, 0, sizeof homebuf);
  memset(&cwdbuf, 0, sizeof cwdbuf);
  char* homedir = getenv("HOME");
  if (homedir != nullptr) {
    char* homeinit = xstrprintf("%s/%s", homedir, dorvinit);
    if (!inhibit_dorvinit) catch_command_errors(source_script, homeinit, 0, RETURN_MASK_ALL);
    // Stat the home file and the one in the current directory, to avoid reading it twice.
    stat(homeinit, &homebuf);
    // Both stats come after the home file has been read, so a change of its access time shows in
    // both buffers and one and the same file still compares equal.
    stat(dorvinit, &cwdbuf);
    xfree(homeinit);
  }

  // Comes before the program and core files are opened, so that relative names given for them are
  // taken from the new directory.
  if (cdarg != nullptr) catch_command_errors(cd_startup, cdarg, 0, RETURN_MASK_ALL);
  for (char* dir : dirarg) catch_command_errors(directory_switch, dir, 0, RETURN_MASK_ALL);

  // With one name for both, symbols are read only if the program file could be attached, so a
  // missing file is reported once. With two names, each is tried whatever happens to the other.
  if (execarg != nullptr && symarg != nullptr && strcmp(execarg, symarg) == 0) {
    if (catch_command_errors(exec_file_attach, execarg, !batch_flag, RETURN_MASK_ALL))
      catch_command_errors(symbol_file_add_main, symarg, 0, RETURN_MASK_ALL);
  } else {
    if (execarg != nullptr) catch_command_errors(exec_file_attach, execarg, !batch_flag, RETURN_MASK_ALL);
    if (symarg != nullptr) catch_command_errors(symbol_file_add_main, symarg, 0, RETURN_MASK_ALL);
  }

  // Not caught here: it ends start-up, although the program file has been loaded by this point.
  if (corearg != nullptr && pidarg != nullptr)
    error(_("Can't attach to process and specify a core file at the same time."));
  if (corearg != nullptr) {
    catch_command_errors(core_file_command, corearg, !batch_flag, RETURN_MASK_ALL);
  } else if (pidarg != nullptr) {
    catch_command_errors(attach_command, pidarg, !batch_flag, RETURN_MASK_ALL);
  } else if (pid_or_core_arg != nullptr) {
    // A name that starts with a digit is first tried as a process id, then as a core file if
    // attaching fails, so "1234" may be either while "core.1234" is a core file at once. The cast
    // is needed because isdigit is undefined for negative character values.
    if (isdigit(static_cast<unsigned char>(pid_or_core_arg[0]))) {
      if (catch_command_errors(attach_command, pid_or_core_arg, !batch_flag, RETURN_MASK_ALL) == 0)
        catch_command_errors(core_file_command, pid_or_core_arg, !batch_flag, RETURN_MASK_ALL);
    } else {
      catch_command_errors(core_file_command, pid_or_core_arg, !batch_flag, RETURN_MASK_ALL);
    }
  }
  if (ttyarg != nullptr) catch_command_errors(tty_command, ttyarg, !batch_flag, RETURN_MASK_ALL);

  warning_pre_print = _("warning: ");

  // The current directory's init file, unless it is the home one (or both are missing),
  // and only when it is the user's own and not writable by others (ruling 31).
  if (!inhibit_dorvinit && (homedir == nullptr || memcmp(&homebuf, &cwdbuf, sizeof homebuf) != 0)) {
    struct stat st;
    // A missing file fails the stat and is passed over without a message; the check sees the owner
    // and mode of the file in the directory that is current now.
    if (stat(dorvinit, &st) == 0 && init_file_is_trusted(dorvinit, &st))
      catch_command_errors(source_script, dorvinit, 0, RETURN_MASK_ALL);
  }

  // Each entry has its own catcher, so one that fails does not stop those after it. The last
  // argument is 0 in batch mode and 1 otherwise.
  for (startup_entry& entry : cmdarg) {
    if (entry.kind == startup_entry::file)
      catch_command_errors(execute_startup_file, entry.text, !batch_flag, RETURN_MASK_ALL);
    else
      catch_command_errors(execute_command, entry.text, !batch_flag, RETURN_MASK_ALL);
  }
  cmdarg.clear();

  // History starts after the init files and start-up commands, so that what they set is in effect
  // by then.
  init_history();

  if (batch_flag) {
    // A command file that could not be read makes the batch run fail.
    char failed_status[] = "1";
    // Only an unreadable -x file is counted here; a failing -ex command does not change the status
    // passed. The status is a writable array because a string literal does not convert to char*.
    quit_force(startup_file_failed ? failed_status : nullptr, 0);
  }

  if (display_time) {
    LONGEST t = get_run_time_us() - time_at_startup;
    // Microseconds are split into seconds and a six-digit fraction: 1000050 prints as 1.000050,
    // where without the zero padding it would read 1.50.
    printf_unfiltered(_("Startup time: %ld.%06ld\n"), static_cast<long>(t / 1000000),
                      static_cast<long>(t % 1000000));
  }
  if (display_space) {
    // Measures from the address of a variable in the data segment to the current program break, so
    // the heap grown through sbrk is included.
    char* lim = static_cast<char*>(sbrk(0));
    printf_unfiltered(_("Startup size: data size %ld\n"),
                      static_cast<long>(lim - reinterpret_cast<char*>(&environ)));
  }

  // An error in a command unwinds to this catcher and the loop starts again; the way out is the
  // quit command, which is also called at end of input.
  for (;;) catch_errors(captured_command_loop, nullptr, "", RETURN_MASK_ALL);
}

// A standard descriptor that is closed when the debugger starts is opened on /dev/null,
// so that no descriptor the debugger opens itself (its signal pipe, a program file, a log)
// takes that number and is then read as commands or written over as output. A closed
// standard input therefore reads as an empty one.
void open_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    // errno is looked at only when fcntl has failed, and EBADF is the failure that means the
    // descriptor is not open.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // open returns the lowest free number, and the descriptors below fd have been dealt with, so
    // null_fd normally is fd already and nothing needs moving. If open fails, the -1 is passed
    // over as well.
    if (null_fd > fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
}

}  // namespace

int dorv_main(captured_main_args* args) {
  // Must precede everything that opens a descriptor, or that descriptor could take a free number
  // from 0 to 2.
  open_closed_standard_descriptors();
  // The caller's default, set before parsing so that -w, --nw and --fullname can override it.
  use_windows = args->use_windows;
  // Comes back only when an error escapes captured_main, which is why the result is 1. The flushes
  // bring out what was still buffered.
  catch_errors(captured_main, args, "", RETURN_MASK_ALL);
  dorv_flush(dorv_stdout);
  dorv_flush(dorv_stderr);
  return 1;
}

void dorv_init(char* argv0) {
  (void)argv0;
  if (getcwd(dorv_dirbuf, sizeof dorv_dirbuf) == nullptr) dorv_dirbuf[0] = '\0';
  // A heap copy takes the place of the pointer into the static buffer.
  current_directory = xstrdup(dorv_dirbuf);

  // The command lists come first because the module initialisers add commands to them, as
  // _initialize_interpreter does with "interpreter-exec".
  init_cmd_lists();
  initialize_targets();
  initialize_utils();
  initialize_all_files();
  initialize_current_architecture();
  init_cli_cmds();
  init_main();
  initialize_stdin_serial();
  async_init_signals();
  set_language_c_at_startup();
}

// Ends without a newline, so callers add their own; print_banner can put ".." in front of it.
void print_dorv_version(ui_file* stream) {
  fprintf_filtered(stream, "Ixo dorv %s\n", DORV_VERSION);
  fprintf_filtered(stream, "Copyright (C) 2026 The Ixo developers.\n");
  fprintf_filtered(stream,
                   "This is free software, covered by the MIT licence; you are welcome to change it\n"
                   "and/or distribute copies of it under certain conditions.\n"
                   "Type \"show copying\" to see the conditions.\n"
                   "There is absolutely no warranty for DORV.  Type \"show warranty\" for details.\n");
  fprintf_filtered(stream, "This DORV was configured as \"");
  // One name is printed when host and target are the same, and both with their labels when they
  // differ.
  if (strcmp(DORV_HOST_TRIPLET, DORV_TARGET_TRIPLET) != 0)
    fprintf_filtered(stream, "--host=%s --target=%s", DORV_HOST_TRIPLET, DORV_TARGET_TRIPLET);
  else
    fprintf_filtered(stream, "%s", DORV_HOST_TRIPLET);
  fprintf_filtered(stream, "\".");
}

// The text goes out in separately translated pieces and without paging.
void print_dorv_help(ui_file* stream) {
  fputs_unfiltered(_("This is the Ixo debugger.  Usage:\n\n"
                     "    dorv [options] [executable-file [core-file or process-id]]\n"
                     "    dorv [options] --args executable-file [inferior-arguments ...]\n\n"
                     "Options:\n\n"),
                   stream);
  fputs_unfiltered(_("  --args             Arguments after executable-file are passed to inferior\n"), stream);
  fputs_unfiltered(_("  -b BAUDRATE        Set serial port baud rate used for remote debugging.\n"
                     "  --batch            Exit after processing options.\n"
                     "  --batch-silent     As for --batch, but suppress all dorv stdout output.\n"
                     "  --return-child-result\n"
                     "                     DORV exit code will be the child's exit code.\n"
                     "  --cd=DIR           Change current directory to DIR.\n"
                     "  --command=FILE, -x Execute DORV commands from FILE.\n"
                     "  --eval-command=COMMAND, -ex\n"
                     "                     Execute a single DORV command.\n"
                     "                     May be used multiple times and in conjunction\n"
                     "                     with --command.\n"
                     "  --core=COREFILE    Analyze the core dump COREFILE.\n"
                     "  --pid=PID          Attach to running process PID.\n"),
                   stream);
  fputs_unfiltered(_("  --dbx              DBX compatibility mode.\n"
                     "  --directory=DIR    Search for source files in DIR.\n"
                     "  --epoch            Output information used by epoch ruvit-DORV interface.\n"
                     "  --exec=EXECFILE    Use EXECFILE as the executable.\n"
                     "  --fullname         Output information used by ruvit-DORV interface.\n"
                     "  --help             Print this message.\n"),
                   stream);
  fputs_unfiltered(_("  --interpreter=INTERP\n"
                     "                     Select a specific interpreter / user interface\n"),
                   stream);
  fputs_unfiltered(_("  -l TIMEOUT         Set timeout in seconds for remote debugging.\n"
                     "  --nw\t\t     Do not use a window interface.\n"
                     "  --nx               Do not read "),
                   stream);
  // The init file name is printed between two pieces, so the help shows the current value of
  // dorvinit and translations need not contain it.
  fputs_unfiltered(dorvinit, stream);
  fputs_unfiltered(_(" file.\n"
                     "  --quiet            Do not print version number on startup.\n"
                     "  --readnow          Fully read symbol files on first access.\n"),
                   stream);
  fputs_unfiltered(_("  --se=FILE          Use FILE as symbol file and executable file.\n"
                     "  --symbols=SYMFILE  Read symbols from SYMFILE.\n"
                     "  --tty=TTY          Use TTY for input/output by the program being debugged.\n"),
                   stream);
  fputs_unfiltered(_("  --tui              Use a terminal user interface.\n"), stream);
  fputs_unfiltered(_("  --version          Print version information and then exit.\n"
                     "  -w                 Use a window interface.\n"
                     "  --write            Set writing into executable and core files.\n"
                     "  --xdb              XDB compatibility mode.\n"),
                   stream);
  fputs_unfiltered(_("\nFor more information, type \"help\" from within DORV, or consult the\n"
                     "DORV manual (available as on-line info or a printed manual).\n"),
                   stream);
  // No newline at the end; the --help branch of captured_main adds it.
  fprintf_unfiltered(stream, _("Report bugs to \"%s\"."), kBugAddress);
}
