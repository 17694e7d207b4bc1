// The catch and tcatch commands: catchpoints on the program's forks, vforks and execs, on
// C++ exceptions thrown or caught, and on Ada exceptions and failed assertions
// (breakpoints at the run time's entries with reports of their own).
#include <cctype>
#include <cstring>

#include "dorv/ada/ada_exceptions.h"
#include "dorv/output/annotate.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/symtab/linespec.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"

// Turns the text after catch or tcatch into a breakpoint record, or into an error. catch_command_1
// matches the first word against catch_keywords and hands the rest to the creator for processes,
// C++ exceptions or Ada events. A creator reads its arguments before it makes a breakpoint, so a
// malformed command adds nothing. It then takes the next number from the shared breakpoint_count,
// fills the fields and calls mention last. C++ and Ada catchpoints are of type bp_breakpoint and
// get their own reports from an ops table, while process catchpoints have types of their own and
// no address.
extern int addressprint;

namespace {

// Where the argument text of an event begins: blanks skipped.
char* skip_blanks(char* p) {
  while (*p == ' ' || *p == '\t') p++;
  return p;
}

// An optional "if" condition, the whole rest of the text; null without one. *ARG is left
// after what was read.
char* parse_condition(char** arg) {
  char* p = skip_blanks(*arg);
  // A blank must follow the two letters, so a word such as "iffy" is not taken for a condition and
  // is left for the caller to reject.
  if (p[0] == 'i' && p[1] == 'f' && (p[2] == ' ' || p[2] == '\t')) {
    // The result points into the caller's text, so whoever keeps it must copy it. For " if x > 1"
    // it is "x > 1", and *ARG ends on the closing null, which then satisfies
    // check_end_of_arguments.
    char* cond = skip_blanks(p + 2);
    *arg = cond + std::strlen(cond);
    return cond;
  }
  *arg = p;
  return nullptr;
}

// Raises an error if more than blanks remain. The creators run it after parse_condition and before
// a breakpoint is made.
void check_end_of_arguments(char* arg) {
  if (*skip_blanks(arg) != '\0') error(_("Junk at end of arguments."));
}

// Makes the catchpoint for a fork, vfork or exec, told apart by KIND alone. COND_STRING may be
// null; otherwise it is copied, since it points into the command's text.
void create_process_catchpoint(bptype kind, int tempflag, const char* cond_string) {
  symtab_and_line sal;
  init_sal(&sal);
  // These events are not tied to a place in the code, so the address is zero and there is no
  // location text.
  sal.pc = 0;
  breakpoint* b = set_raw_breakpoint(sal, kind);
  // The count goes up first and the number is read back from it: with a count of 4, the new
  // breakpoint becomes number 5.
  set_breakpoint_count(breakpoint_count + 1);
  b->number = breakpoint_count;
  b->condition_text = cond_string != nullptr ? xstrdup(cond_string) : nullptr;
  // Minus one stands for no particular thread.
  b->thread = -1;
  b->location_text = nullptr;
  b->enable_state = bp_enabled;
  b->disposition = tempflag ? disp_del : disp_donttouch;
  b->forked_pid = 0;
  mention(b);
}

void catch_process_event(bptype kind, char* arg, int tempflag) {
  char* cond = parse_condition(&arg);
  check_end_of_arguments(arg);
  create_process_catchpoint(kind, tempflag, cond);
}

// Ends in an error on every path. The arguments are still read, so that trailing junk is reported
// first: "libm.so junk" gives the junk error, while "libm.so" alone gives the message chosen by
// LOAD.
void catch_library_event(bool load, char* arg) {
  char* p = skip_blanks(arg);
  while (*p != '\0' && *p != ' ' && *p != '\t') p++;
  // The returned condition is dropped; the call only moves p past it.
  parse_condition(&p);
  check_end_of_arguments(p);
  error(load ? _("catch of library loads not yet implemented on this platform")
             : _("catch of library unloads not yet implemented on this platform"));
}

// C++ exceptions: the operations choose throw or catch by the location text.
bool is_throw(const breakpoint* b) {
  // Depends on the two names catch_exception stores: "__cxa_throw" contains "throw" and
  // "__cxa_begin_catch" does not. Other text in location_text could change what the reports below
  // say.
  return b->location_text != nullptr && std::strstr(b->location_text, "throw") != nullptr;
}

print_stop_action print_exception_catchpoint(breakpoint* b) {
  annotate_catchpoint(b->number);
  printf_filtered(is_throw(b) ? _("\nCatchpoint %d (exception thrown)\n") : _("\nCatchpoint %d (exception caught)\n"),
                  b->number);
  // The banner above names only the event; this value asks for the source line and the location to
  // be printed after it.
  return PRINT_SRC_AND_LOC;
}

// Writes the address and description columns of the table row. The address column depends on
// addressprint, but *LAST_ADDR is updated either way.
void print_one_exception_catchpoint(breakpoint* b, CORE_ADDR* last_addr) {
  if (addressprint) {
    annotate_field(4);
    ui_out_field_core_addr(uiout, "addr", b->loc->address);
  }
  // The description keeps field number 5 even when the address column is left out.
  annotate_field(5);
  *last_addr = b->loc->address;
  ui_out_field_string(uiout, "what", is_throw(b) ? "exception throw" : "exception catch");
}

void print_mention_exception_catchpoint(breakpoint* b) {
  printf_filtered(is_throw(b) ? _("Catchpoint %d (throw)") : _("Catchpoint %d (catch)"), b->number);
}

// Filled by position, so the order must follow the members of breakpoint_ops: stop report, table
// row, mention. The address of this one object is also the mark cplus_exception_catchpoint_p
// tests, so a copy of the table would not be recognized.
const breakpoint_ops exception_catchpoint_ops = {print_exception_catchpoint, print_one_exception_catchpoint,
                                                 print_mention_exception_catchpoint};

// Sets a breakpoint on the C++ run time's own function for the event. If the lookup gives no
// location, the result is a warning and no breakpoint, not an error.
void catch_exception(bool thrown, char* arg, int tempflag) {
  char* cond = parse_condition(&arg);
  check_end_of_arguments(arg);
  // Entry points of the Itanium C++ ABI: the first starts a throw, the second is called on entry
  // to a handler.
  const char* function = thrown ? "__cxa_throw" : "__cxa_begin_catch";
  // decode_line_1 may move the pointer it is given, so it works through p while text keeps the
  // start of the block for xfree.
  char* text = xstrdup(function);
  // Registered before the lookup, so that the copy is freed even if decode_line_1 raises an error.
  cleanup* chain = make_cleanup(xfree, text);
  char* p = text;
  symtabs_and_lines sals = decode_line_1(&p, 1, nullptr, 0, nullptr, nullptr);
  make_cleanup(xfree, sals.sals);
  if (sals.nelts == 0) {
    warning(_("Unsupported with this platform/compiler combination."));
    // Runs both cleanups, since chain marks the first one registered here.
    do_cleanups(chain);
    return;
  }
  breakpoint* b = set_raw_breakpoint(sals.sals[0], bp_breakpoint);
  set_breakpoint_count(breakpoint_count + 1);
  b->number = breakpoint_count;
  b->condition_text = cond != nullptr ? xstrdup(cond) : nullptr;
  b->thread = -1;
  // A copy of its own, because text is freed below while the breakpoint lives on.
  b->location_text = xstrdup(function);
  b->enable_state = bp_enabled;
  b->disposition = tempflag ? disp_del : disp_donttouch;
  // Without this table the result would be reported as an ordinary breakpoint. It is set before
  // mention, so that the announcement can use it.
  b->ops = &exception_catchpoint_ops;
  mention(b);
  do_cleanups(chain);
}

}  // namespace

// Compares the table's address, so it is nonzero only for what catch_exception made; Ada and
// process catchpoints give 0.
int cplus_exception_catchpoint_p(const breakpoint* b) { return b->ops == &exception_catchpoint_ops; }

// An Ada catchpoint from what the Ada support decoded: an ordinary breakpoint at the run
// time's routine, whose location text finds the routine again when symbols change.
void create_ada_exception_breakpoint(symtab_and_line sal, char* addr_string, char* exp_string, char* cond_string,
                                     expression* cond, const breakpoint_ops* ops, int tempflag, int from_tty) {
  // Runs before the new breakpoint exists, so the note cannot include it. The -1 agrees with the
  // thread set below.
  if (from_tty) describe_other_breakpoints(sal.pc, sal.section, -1);
  breakpoint* b = set_raw_breakpoint(sal, bp_breakpoint);
  set_breakpoint_count(breakpoint_count + 1);
  b->enable_state = bp_enabled;
  b->disposition = tempflag ? disp_del : disp_donttouch;
  b->number = breakpoint_count;
  b->ignore_count = 0;
  // The parsed condition belongs to the location and its text to the breakpoint. condition_command
  // later releases both with xfree, so each must be null or come from the heap.
  b->loc->condition = cond;
  // This string, COND_STRING and EXP_STRING are stored without copying: they pass to the
  // breakpoint, and the caller must not free or reuse them.
  b->location_text = addr_string;
  b->language = language_ada;
  b->condition_text = cond_string;
  b->expression_text = exp_string;
  b->thread = -1;
  b->ops = ops;
  mention(b);
}

// ARGS is what follows the event word: possibly empty, but not null when it comes from
// catch_command_1. The outputs start as null, so a part the decoder does not set is stored as
// null.
void catch_ada_exception_command(char* args, int tempflag, int from_tty) {
  char* addr_string = nullptr;
  char* exp_string = nullptr;
  char* cond_string = nullptr;
  expression* cond = nullptr;
  const breakpoint_ops* ops = nullptr;
  symtab_and_line sal = ada_decode_exception_location(args, &addr_string, &exp_string, &cond_string, &cond, &ops);
  create_ada_exception_breakpoint(sal, addr_string, exp_string, cond_string, cond, ops, tempflag, from_tty);
}

// This decoder yields only a location and a report table, hence the nulls for the exception
// expression, the condition text and the parsed condition.
void catch_assert_command(char* args, int tempflag, int from_tty) {
  char* addr_string = nullptr;
  const breakpoint_ops* ops = nullptr;
  symtab_and_line sal = ada_decode_assert_location(args, &addr_string, &ops);
  create_ada_exception_breakpoint(sal, addr_string, nullptr, nullptr, nullptr, ops, tempflag, from_tty);
}

namespace {

// catch_ and throw_ carry an underscore because the plain words are C++ keywords.
enum class catch_event {
  signal, catch_, throw_, thread_start, thread_exit, thread_join, start, exit, fork, vfork, exec, load, unload,
  stop, exception, assert_
};

struct catch_keyword {
  const char* name;
  catch_event event;
};

// In this order: a prefix selects the first keyword it abbreviates.
const catch_keyword catch_keywords[] = {
    {"signal", catch_event::signal},           {"catch", catch_event::catch_},
    {"throw", catch_event::throw_},            {"thread_start", catch_event::thread_start},
    {"thread_exit", catch_event::thread_exit}, {"thread_join", catch_event::thread_join},
    {"start", catch_event::start},             {"exit", catch_event::exit},
    {"fork", catch_event::fork},               {"vfork", catch_event::vfork},
    {"exec", catch_event::exec},               {"load", catch_event::load},
    {"unload", catch_event::unload},           {"stop", catch_event::stop},
    {"exception", catch_event::exception},     {"assert", catch_event::assert_},
};

// TEMPFLAG is 0 for catch and 1 for tcatch, and ends up as the breakpoint's disposition. FROM_TTY
// matters only to the Ada events.
void catch_command_1(char* arg, int tempflag, int from_tty) {
  if (arg == nullptr) error(_("Catch requires an event name."));
  char* start = skip_blanks(arg);
  char* end = start;
  while (std::isalnum(static_cast<unsigned char>(*end)) || *end == '_') end++;
  // An empty word must be refused here: strncmp over zero characters reports a match, so the loop
  // below would pick "signal".
  if (end == start) error(_("catch requires an event"));
  size_t len = static_cast<size_t>(end - start);
  const catch_keyword* found = nullptr;
  // Only the typed characters are compared: "ex" stops at "exit", "exe" reaches "exec" and "exc"
  // reaches "exception". A longer word such as "forks" matches nothing, because the keyword's
  // closing null differs from the "s".
  for (const catch_keyword& k : catch_keywords)
    if (std::strncmp(k.name, start, len) == 0) {
      found = &k;
      break;
    }
  if (found == nullptr) error(_("Unknown event kind specified for catch"));
  char* rest = end;
  // The cases that only call error have no break because error does not return. A case that can
  // return needs one.
  switch (found->event) {
    case catch_event::signal: error(_("Catch of signal not yet implemented"));
    case catch_event::catch_: catch_exception(false, rest, tempflag); break;
    case catch_event::throw_: catch_exception(true, rest, tempflag); break;
    case catch_event::thread_start: error(_("Catch of thread_start not yet implemented"));
    case catch_event::thread_exit: error(_("Catch of thread_exit not yet implemented"));
    case catch_event::thread_join: error(_("Catch of thread_join not yet implemented"));
    case catch_event::start: error(_("Catch of start not yet implemented"));
    case catch_event::exit: error(_("Catch of exit not yet implemented"));
    case catch_event::fork: catch_process_event(bp_catch_fork, rest, tempflag); break;
    case catch_event::vfork: catch_process_event(bp_catch_vfork, rest, tempflag); break;
    case catch_event::exec: catch_process_event(bp_catch_exec, rest, tempflag); break;
    case catch_event::load: catch_library_event(true, rest); break;
    case catch_event::unload: catch_library_event(false, rest); break;
    case catch_event::stop: error(_("Catch of stop not yet implemented"));
    case catch_event::exception: catch_ada_exception_command(rest, tempflag, from_tty); break;
    case catch_event::assert_: catch_assert_command(rest, tempflag, from_tty); break;
  }
}

// Command handlers take just the text and FROM_TTY, so these two wrappers supply the temporary
// flag.
void catch_command(char* arg, int from_tty) { catch_command_1(arg, 0, from_tty); }
void tcatch_command(char* arg, int from_tty) { catch_command_1(arg, 1, from_tty); }

const char catch_help[] =
    "Set catchpoints to catch events.\n"
    "Raised signals may be caught:\n"
    "\tcatch signal              - all signals\n"
    "Raised exceptions may be caught:\n"
    "\tcatch catch               - C++ exceptions, when caught\n"
    "\tcatch throw               - C++ exceptions, when thrown\n"
    "\tcatch exception           - all Ada exceptions, when raised\n"
    "\tcatch exception <name>    - a particular Ada exception, when raised\n"
    "\tcatch exception unhandled - all unhandled Ada exceptions, when raised\n"
    "\tcatch assert              - all failed Ada assertions, when raised\n"
    "Thread or process events may be caught:\n"
    "\tcatch thread_start        - any threads, just after creation\n"
    "\tcatch thread_exit         - any threads, just before expiration\n"
    "\tcatch thread_join         - any threads, just after joins\n"
    "\tcatch start               - any processes, just after creation\n"
    "\tcatch exit                - any processes, just before expiration\n"
    "\tcatch fork                - calls to fork()\n"
    "\tcatch vfork               - calls to vfork()\n"
    "\tcatch exec                - calls to exec()\n"
    "Dynamically-linked library events may be caught:\n"
    "\tcatch load [LIBNAME]      - loads of any library, or of a particular one\n"
    "\tcatch unload [LIBNAME]    - unloads of any library, or of a particular one\n"
    "The act of your program's execution stopping may also be caught:\n"
    "\tcatch stop\n"
    "An optional \"if CONDITION\" may follow the arguments.\n"
    "\n"
    "Do \"help set follow-fork-mode\" for info on debugging your program\n"
    "after a fork or vfork is caught.\n\n"
    "Do \"help breakpoints\" for info on other commands dealing with breakpoints.";

}  // namespace

void _initialize_catch() {
  add_com("catch", class_breakpoint, catch_command, _(catch_help));
  add_com("tcatch", class_breakpoint, tcatch_command,
          _("Set temporary catchpoints to catch events.\n"
            "Args like \"catch\" command.\n"
            "Like \"catch\" except the catchpoint is only temporary,\n"
            "so it will be deleted when hit.  Equivalent to \"catch\" followed\n"
            "by using \"enable delete\" on the catchpoint number."));
}
