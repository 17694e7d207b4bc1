// The per-signal stop, print and pass tables, and the "handle" and "info signals" commands.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/infrun/infrun.h"
#include "dorv/infrun/infrun_internal.h"
#include "dorv/output/pager.h"
#include "dorv/expr/parse.h"
#include "dorv/target/target.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

namespace {

// Keeps three byte tables, indexed by signal number, that say whether a signal stops the program,
// is printed and is passed on to it. init_signal_tables allocates and fills them and has to run
// first, because the readers check the index but not the pointers. The handle command collects
// signals from its words and applies each action word to those collected so far, then notifies the
// target. The xdb form looks up the current setting, picks the opposite action word and goes
// through the same command. The state functions read the tables, and the update functions replace
// one entry and return the old one.
constexpr int NSIGS = TARGET_SIGNAL_LAST;  // 0-150
unsigned char* signal_stop;
unsigned char* signal_print;
unsigned char* signal_program;

// The upper bound is exclusive: each table has NSIGS entries, so NSIGS itself is already outside.
bool valid(int signo) { return signo >= 0 && signo < NSIGS; }

void sig_print_header() {
  printf_filtered(_("Signal        Stop\tPrint\tPass to program\tDescription\n"));
}

void sig_print_info(target_signal oursig) {
  const char* name = target_signal_to_name(oursig);
  // Name, padding and one space fill the 14 columns that "Signal" and its blanks take in the
  // header: SIGINT has 6 letters, so 7 blanks and the space follow.
  int name_padding = 13 - static_cast<int>(std::strlen(name));
  // The padding is also the precision below, and printf takes a negative precision as none at all,
  // which would print the whole blank string after a long name.
  if (name_padding <= 0) name_padding = 0;
  printf_filtered("%s", name);
  printf_filtered("%*.*s ", name_padding, name_padding, "                 ");
  printf_filtered("%s\t", signal_stop[oursig] ? "Yes" : "No");
  printf_filtered("%s\t", signal_print[oursig] ? "Yes" : "No");
  printf_filtered("%s\t\t", signal_program[oursig] ? "Yes" : "No");
  printf_filtered("%s\n", target_signal_to_string(oursig));
}

// A word matches an action when it is a prefix of at least the given length.
bool action_word(const char* word, size_t wordlen, const char* action, size_t minlen) {
  // A word longer than the action fails too, since the comparison then reaches the action's
  // terminating null. The minimum lengths keep abbreviations distinct: "p" fits neither "print"
  // nor "pass", while "pr" and "pa" each fit one.
  return wordlen >= minlen && std::strncmp(action, word, wordlen) == 0;
}

// Words are taken from left to right, and an action changes the tables at once for the signals
// marked before it. "handle SIGALRM stop SIGURG nopass" makes SIGALRM stop, then turns passing off
// for both signals; an action placed before the first signal changes nothing.
void handle_command(char* args, int from_tty) {
  if (args == nullptr) error_no_arg(_("signal to handle"));
  // One mark per signal named so far. The marks are never cleared within a command, and they also
  // choose the rows printed at the end.
  std::vector<unsigned char> sigs(NSIGS, 0);
  char** argv = buildargv(args);
  if (argv == nullptr) nomem(0);
  cleanup* old_chain = make_cleanup_freeargv(argv);

  for (char** word = argv; *word != nullptr; word++) {
    const char* arg = *word;
    size_t wordlen = std::strlen(arg);
    int allsigs = 0;
    int sigfirst = -1;
    int siglast = -1;
    if (wordlen >= 1 && std::strncmp(arg, "all", wordlen) == 0) {
      allsigs = 1;
      sigfirst = 0;
      siglast = NSIGS - 1;
    } else if (action_word(arg, wordlen, "stop", 1)) {
      // Stopping implies printing, so both entries are set; "noprint" below clears both for the
      // same reason. "nostop" leaves the print entry alone.
      for (int s = 0; s < NSIGS; s++)
        if (sigs[s]) signal_stop[s] = signal_print[s] = 1;
      continue;
    } else if (action_word(arg, wordlen, "ignore", 1)) {
      for (int s = 0; s < NSIGS; s++)
        if (sigs[s]) signal_program[s] = 0;
      continue;
    } else if (action_word(arg, wordlen, "print", 2)) {
      for (int s = 0; s < NSIGS; s++)
        if (sigs[s]) signal_print[s] = 1;
      continue;
    } else if (action_word(arg, wordlen, "pass", 2)) {
      for (int s = 0; s < NSIGS; s++)
        if (sigs[s]) signal_program[s] = 1;
      continue;
    } else if (action_word(arg, wordlen, "nostop", 3)) {
      for (int s = 0; s < NSIGS; s++)
        if (sigs[s]) signal_stop[s] = 0;
      continue;
    } else if (action_word(arg, wordlen, "noignore", 3)) {
      for (int s = 0; s < NSIGS; s++)
        if (sigs[s]) signal_program[s] = 1;
      continue;
    } else if (action_word(arg, wordlen, "noprint", 4)) {
      for (int s = 0; s < NSIGS; s++)
        if (sigs[s]) signal_print[s] = signal_stop[s] = 0;
      continue;
    } else if (action_word(arg, wordlen, "nopass", 4)) {
      for (int s = 0; s < NSIGS; s++)
        if (sigs[s]) signal_program[s] = 0;
      continue;
    } else if (std::isdigit(static_cast<unsigned char>(*arg))) {
      char* end;
      // Both ends start as the same signal, so a plain number is a range of one. The numbers go
      // through target_signal_from_command because the tables use the debugger's own numbering.
      sigfirst = siglast = target_signal_from_command(static_cast<int>(std::strtol(arg, &end, 10)));
      if (*end == '-') siglast = target_signal_from_command(static_cast<int>(std::strtol(end + 1, &end, 10)));
      // A range may be given backwards: 5-1 marks the same signals as 1-5.
      if (sigfirst > siglast) std::swap(sigfirst, siglast);
    } else {
      target_signal oursig = target_signal_from_name(arg);
      if (oursig == TARGET_SIGNAL_UNKNOWN) error(_("Unrecognized or ambiguous flag word: \"%s\"."), arg);
      sigfirst = siglast = oursig;
    }

    // A range whose low end is negative marks nothing, as the loop stops at its first test.
    for (int signum = sigfirst; signum >= 0 && signum <= siglast; signum++) {
      switch (signum) {
        case TARGET_SIGNAL_TRAP:
        case TARGET_SIGNAL_INT:
          // With "all" these two are passed over without a question. Named directly or within a
          // numeric range they need a confirmation, but only once per command, because a marked
          // signal is not asked about again.
          if (!allsigs && !sigs[signum]) {
            if (query(_("%s is used by the debugger.\nAre you sure you want to change it? "),
                      target_signal_to_name(static_cast<target_signal>(signum))))
              sigs[signum] = 1;
            else
              printf_unfiltered(_("Not confirmed, unchanged.\n"));
          }
          break;
        case TARGET_SIGNAL_0:
        case TARGET_SIGNAL_DEFAULT:
        case TARGET_SIGNAL_UNKNOWN: break;  // never changed
        default: sigs[signum] = 1; break;
      }
    }
  }

  // The target is told once, after the last word, when the tables hold the final result.
  target_notice_signals(inferior_ptid);
  if (from_tty) {
    sig_print_header();
    for (int s = 0; s < NSIGS; s++)
      if (sigs[s]) sig_print_info(static_cast<target_signal>(s));
  }
  do_cleanups(old_chain);
}

// The argument is tried as a signal name first and only then evaluated as an expression, so a
// number or a computed value works too. Without an argument the whole table is listed, from 1
// because entry 0 stands for no signal.
void signals_info(char* signum_exp, int) {
  sig_print_header();
  if (signum_exp != nullptr) {
    target_signal oursig = target_signal_from_name(signum_exp);
    if (oursig == TARGET_SIGNAL_UNKNOWN)
      oursig = target_signal_from_command(static_cast<int>(parse_and_eval_long(signum_exp)));
    sig_print_info(oursig);
    return;
  }
  printf_filtered("\n");
  for (int s = 1; s < NSIGS; s++) {
    QUIT;
    if (s != TARGET_SIGNAL_UNKNOWN && s != TARGET_SIGNAL_DEFAULT) sig_print_info(static_cast<target_signal>(s));
  }
  printf_filtered(_("\nUse the \"handle\" command to change these tables.\n"));
}

// The xdb form: "z SIGNAL LETTER".
void xdb_handle_command(char* args, int from_tty) {
  if (args == nullptr) error_no_arg(_("xdb command"));
  char** argv = buildargv(args);
  if (argv == nullptr) nomem(0);
  cleanup* old_chain = make_cleanup_freeargv(argv);
  // With fewer than two words nothing happens and no message appears.
  if (argv[0] != nullptr && argv[1] != nullptr) {
    // The letters s, i and r are toggles: each reads the current entry and picks the opposite
    // word. With SIGALRM at its initial no-stop setting, "z SIGALRM s" becomes "SIGALRM stop",
    // which also turns printing on. Q is no toggle and picks "noprint" each time.
    target_signal oursig = target_signal_from_name(argv[0]);
    const char* action = nullptr;
    if (std::strcmp(argv[1], "Q") == 0)
      action = "noprint";
    else if (std::strcmp(argv[1], "s") == 0)
      action = signal_stop[oursig] ? "nostop" : "stop";
    else if (std::strcmp(argv[1], "i") == 0)
      action = signal_program[oursig] ? "nopass" : "pass";
    else if (std::strcmp(argv[1], "r") == 0)
      action = signal_print[oursig] ? "noprint" : "print";
    else
      printf_filtered(_("Invalid signal handling flag.\n"));
    if (action != nullptr) {
      // handle_command takes a writable char pointer, so the line is built in a string that
      // outlives the call.
      std::string line = std::string(argv[0]) + " " + action;
      handle_command(line.data(), from_tty);
    }
  }
  do_cleanups(old_chain);
}

}  // namespace

void init_signal_tables() {
  // Every signal starts with stop, print and pass set, and the exceptions are cleared afterwards,
  // so the fills must come first.
  signal_stop = static_cast<unsigned char*>(xmalloc(NSIGS));
  signal_print = static_cast<unsigned char*>(xmalloc(NSIGS));
  signal_program = static_cast<unsigned char*>(xmalloc(NSIGS));
  std::memset(signal_stop, 1, NSIGS);
  std::memset(signal_print, 1, NSIGS);
  std::memset(signal_program, 1, NSIGS);
  // The debugger's own signals are not passed.
  signal_program[TARGET_SIGNAL_TRAP] = 0;
  signal_program[TARGET_SIGNAL_INT] = 0;
  // Signals that programs use normally do not stop or print.
  for (target_signal sig : {TARGET_SIGNAL_ALRM, TARGET_SIGNAL_URG, TARGET_SIGNAL_CHLD, TARGET_SIGNAL_IO,
                            TARGET_SIGNAL_VTALRM, TARGET_SIGNAL_PROF, TARGET_SIGNAL_WINCH, TARGET_SIGNAL_POLL,
                            TARGET_SIGNAL_WAITING, TARGET_SIGNAL_LWP, TARGET_SIGNAL_CANCEL}) {
    // The pass entry stays 1 for these signals: the program still receives them, without a stop or
    // a message.
    signal_stop[sig] = 0;
    signal_print[sig] = 0;
  }
}

// A number outside the tables reads as 0 in all three functions, so such a signal neither stops,
// prints nor passes.
int signal_stop_state(int signo) { return valid(signo) ? signal_stop[signo] : 0; }
int signal_print_state(int signo) { return valid(signo) ? signal_print[signo] : 0; }
int signal_pass_state(int signo) { return valid(signo) ? signal_program[signo] : 0; }

// Returns the previous entry, with which a caller can restore the setting later. Unlike the state
// functions the three updates do not check signo, which must lie between 0 and NSIGS - 1.
int signal_stop_update(int signo, int state) {
  int ret = signal_stop[signo];
  signal_stop[signo] = static_cast<unsigned char>(state);
  return ret;
}
int signal_print_update(int signo, int state) {
  int ret = signal_print[signo];
  signal_print[signo] = static_cast<unsigned char>(state);
  return ret;
}
int signal_pass_update(int signo, int state) {
  int ret = signal_program[signo];
  signal_program[signo] = static_cast<unsigned char>(state);
  return ret;
}

// "info handle" is another name for "info signals". The short xdb commands are added only when
// xdb_commands is set at the time of this call.
void register_signal_commands() {
  add_info("signals", signals_info,
           _("What debugger does when program gets various signals.\n"
             "Specify a signal as argument to print info on that signal only."));
  add_info_alias("handle", "signals", 0);
  add_com("handle", class_run, handle_command,
          _("Specify how to handle a signal.\n"
            "Args are signals and actions to apply to those signals.\n"
            "Symbolic signals (e.g. SIGSEGV) are recommended but numeric signals\n"
            "from 1-15 are allowed for compatibility with old versions of the debugger.\n"
            "Numeric ranges may be specified with the form LOW-HIGH (e.g. 1-5).\n"
            "The special arg \"all\" is recognized to mean all signals except those\n"
            "used by the debugger, typically SIGTRAP and SIGINT.\n"
            "Recognized actions include \"stop\", \"nostop\", \"print\", \"noprint\",\n"
            "\"pass\", \"nopass\", \"ignore\", or \"noignore\".\n"
            "Stop means reenter debugger if this signal happens (implies print).\n"
            "Print means print a message if this signal happens.\n"
            "Pass means let program see this signal; otherwise program doesn't know.\n"
            "Ignore is a synonym for nopass and noignore is a synonym for pass.\n"
            "Pass and Stop may be combined."));
  if (xdb_commands) {
    add_com("lz", class_info, signals_info, _("What debugger does when program gets various signals."));
    add_com("z", class_run, xdb_handle_command, _("Specify how to handle a signal."));
  }
}
