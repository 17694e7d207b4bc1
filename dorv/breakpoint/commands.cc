// The commands that set and change breakpoints: break and its variants, delete, clear,
// enable and disable, condition, ignore and commands; the breakpoint settings; and the
// module's start-up.
#include "dorv/breakpoint/commands.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "dorv/output/annotate.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/breakpoint/numbers.h"
#include "dorv/breakpoint/watchpoint.h"
#include "dorv/cli/command.h"
#include "dorv/cli/script.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/shell/completer.h"
#include "dorv/shell/interps.h"
#include "dorv/shell/observer.h"
#include "dorv/output/pager.h"
#include "dorv/expr/parse.h"
#include "dorv/expr/expression.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/linespec.h"
#include "dorv/symtab/overlay.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

namespace {

// Parses the text of the breakpoint commands, finds the breakpoints meant and changes them in
// place on breakpoint_chain. Number lists go through map_breakpoint_numbers with a callback for
// one breakpoint, single numbers through get_number and find_breakpoint, and clear matches by
// place. A handler that edits a breakpoint's own fields then calls breakpoints_changed and sends a
// modify event, so that the rest of the debugger learns of it. _initialize_breakpoint ties the
// handlers to command names and must run before the first breakpoint is made, because it empties
// the chain and resets the count.
cmd_list_element* breakpoint_set_cmdlist = nullptr;
// This list and the one above hold the subcommands of "show breakpoint" and "set breakpoint". Both
// start empty, and each setting is added to the two together.
cmd_list_element* breakpoint_show_cmdlist = nullptr;

// A range test, so it depends on the order of the bptype enumerators: a type placed between these
// two counts as internal, and delete without arguments then passes over it.
bool internal_event_kind(const breakpoint* b) { return b->type >= bp_call_dummy && b->type <= bp_overlay_event; }

// Tells both listeners of a change: the hook, which may be null, and then the event, which gets
// only the number. Call it after the fields have their new values.
void modified(breakpoint* b) {
  if (deprecated_modify_breakpoint_hook != nullptr) deprecated_modify_breakpoint_hook(b);
  breakpoint_modify_event(b->number);
}

// A linear search that returns null when no breakpoint has the number; the callers turn that into
// an error of their own.
breakpoint* find_breakpoint(int num) {
  for (breakpoint* b = breakpoint_chain; b != nullptr; b = b->next)
    if (b->number == num) return b;
  return nullptr;
}

void delete_command(char* arg, int from_tty) {
  // Keeps an empty line typed next from running the deletion again.
  dont_repeat();
  if (arg != nullptr) {
    map_breakpoint_numbers(arg, delete_breakpoint);
    return;
  }
  // Looks for at least one breakpoint the user could delete, so that the question is not asked
  // over internal ones alone. Negative numbers are passed over here and in the deleting loop.
  bool some = false;
  for (breakpoint* b = breakpoint_chain; b != nullptr; b = b->next)
    if (!internal_event_kind(b) && b->number >= 0) some = true;
  // The question is asked only at a terminal; a script's plain "delete" goes ahead without it.
  // With nothing to delete, the test of some ends the command before query is reached.
  if (from_tty && (!some || !query(_("Delete all breakpoints? ")))) return;
  breakpoint* b;
  breakpoint* tmp;
  // delete_breakpoint takes the current element away, so this form of the loop fetches the next
  // one beforehand into tmp.
  ALL_BREAKPOINTS_SAFE(b, tmp) {
    if (!internal_event_kind(b) && b->number >= 0) delete_breakpoint(b);
  }
}

// Works in two passes: first collects the breakpoints that match a location, then deletes them.
// Without an argument the location is the default breakpoint position, and a match by line is then
// allowed besides the match by address.
void clear_command(char* arg, int from_tty) {
  std::vector<symtab_and_line> sals;
  bool default_match;
  // decode_line_1 may move arg, so the start is kept for the error message.
  char* arg_start = arg;
  if (arg != nullptr) {
    symtabs_and_lines decoded = default_breakpoint_valid
                                    ? decode_line_1(&arg, 1, default_breakpoint_symtab, default_breakpoint_line,
                                                    nullptr, nullptr)
                                    : decode_line_1(&arg, 1, nullptr, 0, nullptr, nullptr);
    // The locations are copied into the vector, after which the decoder's array can be freed at
    // once.
    sals.assign(decoded.sals, decoded.sals + decoded.nelts);
    xfree(decoded.sals);
    default_match = false;
  } else {
    symtab_and_line sal;
    init_sal(&sal);
    sal.line = default_breakpoint_line;
    sal.symtab = default_breakpoint_symtab;
    sal.pc = default_breakpoint_address;
    if (sal.symtab == nullptr) error(_("No source file specified."));
    sals.push_back(sal);
    default_match = true;
  }

  std::vector<breakpoint*> found;
  for (const symtab_and_line& sal : sals) {
    for (breakpoint* b = breakpoint_chain; b != nullptr; b = b->next) {
      // Watchpoints watch data and not a place in the code, so a location does not select them.
      if (b->type == bp_none || is_watchpoint(b)) continue;
      bool match = false;
      // One matching location is enough to select the whole breakpoint. Overlays can share an
      // address, so with overlay debugging on, a location in an overlay section must also be in
      // the same section.
      if (sal.pc != 0)
        for (bp_location* loc = b->loc; loc != nullptr && !match; loc = loc->next)
          match = loc->address == sal.pc &&
                  (!overlay_debugging || !section_is_overlay(loc->section) || loc->section == sal.section);
      if (!match && (sal.pc == 0 || default_match) && b->source_file != nullptr && sal.symtab != nullptr &&
          strcmp(b->source_file, sal.symtab->filename) == 0 && b->line == sal.line)
        match = true;
      // Two locations can select the same breakpoint. It must be listed once, or the loop below
      // would delete it a second time through a stale pointer.
      if (match && std::find(found.begin(), found.end(), b) == found.end()) found.push_back(b);
    }
  }
  if (found.empty()) {
    if (arg_start != nullptr) error(_("No breakpoint at %s."), arg_start);
    error(_("No breakpoint at this line."));
  }
  // More than one deletion is listed even when the command came from a script.
  if (found.size() > 1) from_tty = 1;
  if (from_tty) printf_unfiltered(found.size() == 1 ? _("Deleted breakpoint ") : _("Deleted breakpoints "));
  breakpoints_changed();
  for (breakpoint* b : found) {
    // The number is printed first because b must not be read after delete_breakpoint.
    if (from_tty) printf_unfiltered("%d ", b->number);
    delete_breakpoint(b);
  }
  if (from_tty) putchar_unfiltered('\n');
}

// Common end of the enable commands; DISPOSITION says what becomes of the breakpoint after a hit.
// A watchpoint that cannot be refreshed is left wholly unchanged, since the test comes before the
// first assignment.
void do_enable_breakpoint(breakpoint* bpt, bpdisp disposition) {
  if (is_watchpoint(bpt) && !refresh_watchpoint_for_enable(bpt)) return;
  // A permanent breakpoint keeps its state, but still takes the new disposition.
  if (bpt->enable_state != bp_permanent) bpt->enable_state = bp_enabled;
  bpt->disposition = disposition;
  // Comes after the state change, because which of several breakpoints at one address counts as
  // the duplicate depends on which are enabled.
  check_duplicates(bpt);
  breakpoints_changed();
  modified(bpt);
}

// This function and the next fix the disposition, since map_breakpoint_numbers calls back with the
// breakpoint alone.
void enable_once_breakpoint(breakpoint* bpt) { do_enable_breakpoint(bpt, disp_disable); }
void enable_delete_breakpoint(breakpoint* bpt) { do_enable_breakpoint(bpt, disp_del); }

// "enable" and "disable": all user breakpoints, one location N.M, or numbers.
void change_enable(char* args, bool enable) {
  if (args == nullptr) {
    for (breakpoint* b = breakpoint_chain; b != nullptr; b = b->next) {
      // A breakpoint marked as deleted but still on the chain gets a warning and is passed over.
      if (b->type == bp_none) {
        warning(enable ? _("attempted to enable apparently deleted breakpoint #%d?")
                       : _("attempted to disable apparently deleted breakpoint #%d?"),
                b->number);
        continue;
      }
      if (!user_settable_breakpoint(b)) continue;
      if (enable)
        enable_breakpoint(b);
      else
        disable_breakpoint(b);
    }
  } else if (strchr(args, '.') != nullptr) {
    // A dot anywhere sends the whole text here as one location. Only that location's flag changes:
    // "disable 2.1" leaves the enable state of breakpoint 2 and its other locations as they were.
    bp_location* loc = find_location_by_number(args);
    loc->enabled = enable;
    check_duplicates(loc->owner);
  } else {
    map_breakpoint_numbers(args, enable ? enable_breakpoint : disable_breakpoint);
  }
}

void enable_command(char* args, int) { change_enable(args, true); }
void disable_command(char* args, int) { change_enable(args, false); }
void enable_once_command(char* args, int) { map_breakpoint_numbers(args, enable_once_breakpoint); }
void enable_delete_command(char* args, int) { map_breakpoint_numbers(args, enable_delete_breakpoint); }

// Replaces the condition of one breakpoint; a number with nothing after it removes the condition.
// get_number leaves p after the number, so for "condition 3 x > 5" bnum is 3 and the rest is the
// expression.
void condition_command(char* arg, int from_tty) {
  if (arg == nullptr) error_no_arg(_("breakpoint number"));
  char* p = arg;
  int bnum = get_number(&p);
  if (bnum == 0) error(_("Bad breakpoint argument: '%s'"), arg);
  breakpoint* b = find_breakpoint(bnum);
  if (b == nullptr) error(_("No breakpoint number %d."), bnum);

  // Each pointer is cleared as soon as it is freed, so that an error from the parser below leaves
  // no location pointing at released memory.
  for (bp_location* loc = b->loc; loc != nullptr; loc = loc->next) {
    xfree(loc->condition);
    loc->condition = nullptr;
  }
  xfree(b->condition_text);
  b->condition_text = nullptr;
  if (*p == '\0') {
    if (from_tty) printf_filtered(_("Breakpoint %d now unconditional.\n"), bnum);
  } else {
    b->condition_text = xstrdup(p);
    b->condition_pending = 0;
    // The expression is parsed anew for each location, because the same name can mean different
    // variables in the blocks around different addresses.
    for (bp_location* loc = b->loc; loc != nullptr; loc = loc->next) {
      // parse_exp_1 moves the pointer it is given. A fresh copy lets the next location start from
      // the beginning of the expression, and what is left in text shows whether all of it was
      // used.
      char* text = p;
      loc->condition = parse_exp_1(&text, block_for_pc(loc->address), 0);
      if (*text != '\0') error(_("Junk at end of expression"));
    }
  }
  breakpoints_changed();
  breakpoint_modify_event(b->number);
}

// The count is evaluated as an expression, so "ignore 2 3*4" passes 12 to set_ignore_count for
// breakpoint 2.
void ignore_command(char* args, int from_tty) {
  char* p = args;
  if (p == nullptr) error_no_arg(_("a breakpoint number"));
  int num = get_number(&p);
  if (num == 0) error(_("bad breakpoint number: '%s'"), args);
  if (*p == '\0') error(_("Second argument (specified ignore-count) is missing."));
  set_ignore_count(num, static_cast<int>(parse_and_eval_long(p)), from_tty);
  // set_ignore_count prints its message without a newline, so the line is ended here.
  if (from_tty) printf_filtered("\n");
}

// Reads a new command list from the user and puts it in place of the breakpoint's old one.
void commands_command(char* arg, int from_tty) {
  // Replacing a list frees it, which must not happen while a breakpoint's list may be executing.
  if (executing_breakpoint_commands)
    error(_("Can't use the \"commands\" command among a breakpoint's commands."));
  char* p = arg;
  int bnum = get_number(&p);
  // Without an argument p is null, so it must be tested before it is read.
  if (p != nullptr && *p != '\0') error(_("Unexpected extra arguments following breakpoint number."));
  breakpoint* b = find_breakpoint(bnum);
  if (b == nullptr) error(_("No breakpoint number %d."), bnum);
  char* prompt = xstrprintf("Type commands for when breakpoint %d is hit, one per line.", bnum);
  // Frees the prompt even if reading the lines is broken off by an error.
  cleanup* chain = make_cleanup(xfree, prompt);
  // The new lines are read before the old ones are freed, so if reading fails the breakpoint keeps
  // its commands.
  command_line* l = read_command_lines(prompt, from_tty);
  do_cleanups(chain);
  free_command_lines(&b->commands);
  b->commands = l;
  breakpoints_changed();
  breakpoint_modify_event(b->number);
}

void show_pending_break_support(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Debugger's behavior regarding pending breakpoints is %s.\n"), value);
}

void show_automatic_hardware_breakpoints(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Automatic usage of hardware breakpoints is %s.\n"), value);
}

// The dbx forms: "stop in FUNCTION|*ADDRESS" and "stop at LINE".
void stop_command(char*, int) {
  printf_filtered(_("Specify the type of breakpoint to set.\n"
                    "Usage: stop in <function | address>\n"
                    "       stop at <line>\n"));
}

// The first colon of the text when it is not part of "::".
const char* lone_colon(const char* arg) {
  const char* p = strchr(arg, ':');
  while (p != nullptr && p[1] == ':') p = strchr(p + 2, ':');
  // Pairs of colons are stepped over two characters at a time: "A::f" gives null, while "A::f:3"
  // and "f.c:3" give the colon before the 3.
  return p;
}

// Turns away what looks like a line, a leading digit or a FILE:LINE colon, and passes the rest to
// break_command unchanged. C++ names with "::" get through.
void stopin_command(char* arg, int from_tty) {
  bool bad = arg == nullptr || isdigit(static_cast<unsigned char>(*arg)) || lone_colon(arg) != nullptr;
  if (bad) {
    printf_filtered(_("Usage: stop in <function | address>\n"));
    return;
  }
  break_command(arg, from_tty);
}

void stopat_command(char* arg, int from_tty) {
  // Accepts "*" and an address, a leading digit, or a text whose first colon is not doubled, such
  // as "f.c:10". Reading the character after the colon stays inside the string, since at least the
  // closing null follows.
  bool good = arg != nullptr &&
              (*arg == '*' || isdigit(static_cast<unsigned char>(*arg)) ||
               (strchr(arg, ':') != nullptr && strchr(arg, ':')[1] != ':'));
  if (!good) {
    printf_filtered(_("Usage: stop at <line>\n"));
    return;
  }
  break_command(arg, from_tty);
}

void status_command(char*, int) { breakpoint_1(-1, 0); }

// A prefix command needs a handler even if it has nothing to do by itself: a bare "set breakpoint"
// or "show breakpoint" has no effect and prints nothing here.
void set_breakpoint_cmd(char*, int) {}
void show_breakpoint_cmd(char*, int) {}

}  // namespace

// Passes the current disposition back in, so a temporary breakpoint is still temporary after being
// disabled and enabled again.
void enable_breakpoint(breakpoint* bpt) { do_enable_breakpoint(bpt, bpt->disposition); }

// Watchpoint scope breakpoints and permanent ones are left as they are, with no message. The
// disposition is not touched, which lets enable_breakpoint restore the earlier behavior.
void disable_breakpoint(breakpoint* bpt) {
  if (bpt->type == bp_watchpoint_scope || bpt->enable_state == bp_permanent) return;
  bpt->enable_state = bp_disabled;
  check_duplicates(bpt);
  breakpoints_changed();
  modified(bpt);
}

// COUNT is the number of hits to pass over before a stop; a negative one is taken as zero. The
// message ends without a newline, which is left to the caller.
void set_ignore_count(int bptnum, int count, int from_tty) {
  if (count < 0) count = 0;
  breakpoint* b = find_breakpoint(bptnum);
  if (b == nullptr) error(_("No breakpoint number %d."), bptnum);
  b->ignore_count = count;
  if (from_tty) {
    if (count == 0)
      printf_filtered(_("Will stop next time breakpoint %d is reached."), bptnum);
    else if (count == 1)
      printf_filtered(_("Will ignore next crossing of breakpoint %d."), bptnum);
    else
      printf_filtered(_("Will ignore next %d crossings of breakpoint %d."), count, bptnum);
  }
  breakpoints_changed();
  breakpoint_modify_event(b->number);
}

// Counterpart of commands_command for a "commands" block inside a script, whose body has already
// been read into CMD. A missing or empty ARG means the breakpoint numbered breakpoint_count, the
// last number given out.
command_control_type commands_from_control_command(char* arg, command_line* cmd) {
  if (executing_breakpoint_commands)
    error(_("Can't use the \"commands\" command among a breakpoint's commands."));
  int bnum;
  if (arg == nullptr || *arg == '\0') {
    bnum = breakpoint_count;
  } else {
    char* p = arg;
    bnum = get_number(&p);
    if (*p != '\0') error(_("Unexpected extra arguments following breakpoint number."));
  }
  breakpoint* b = find_breakpoint(bnum);
  if (b == nullptr) error(_("No breakpoint number %d."), bnum);
  free_command_lines(&b->commands);
  // A block has exactly one body; this test must come before bodies[0] is read.
  if (cmd->nbodies != 1) error(_("Invalid \"commands\" block structure."));
  // Copied, because the script keeps its own lines while the breakpoint's list is freed whenever
  // it is replaced.
  b->commands = copy_command_lines(cmd->bodies[0]);
  breakpoints_changed();
  breakpoint_modify_event(b->number);
  return control_simple;
}

// Run once at start-up. Commands are registered before their aliases, since an alias names its
// target by text, and a prefix command before the entries of its own list.
void _initialize_breakpoint() {
  observer_attach_solib_unloaded(disable_breakpoints_in_unloaded_shlib);
  breakpoint_chain = nullptr;
  // Creators add one before they assign a number, so the first user breakpoint is number 1.
  breakpoint_count = 0;

  cmd_list_element* c;
  c = add_com("break", class_breakpoint, break_command,
              _("Set breakpoint at specified line or function.\n"
                "Argument may be a line number, a function name, FILE:LINE or FILE:FUNCTION,\n"
                "\"*\" and an address, or +OFFSET and -OFFSET from the last line listed.\n"
                "Without an argument the breakpoint goes at the current line of the selected\n"
                "frame.  \"thread N\" after the location limits it to one thread; \"if COND\"\n"
                "makes it stop only when COND is true.\n"
                "Several breakpoints at one place are allowed; each stops the program."));
  // Applies to the command last stored in c, so each such call must directly follow the add_com it
  // is meant for.
  set_cmd_completer(c, location_completer);
  add_com_alias("b", "break", class_run, 1);
  add_com_alias("br", "break", class_run, 1);
  add_com_alias("bre", "break", class_run, 1);
  add_com_alias("brea", "break", class_run, 1);
  // The short names under this flag exist only when xdb_commands is already set at this point;
  // setting it later does not add them.
  if (xdb_commands) add_com_alias("ba", "break", class_breakpoint, 1);

  c = add_com("tbreak", class_breakpoint, tbreak_command,
              _("Set a temporary breakpoint.\n"
                "Like \"break\", but the breakpoint is deleted when the program stops at it."));
  set_cmd_completer(c, location_completer);
  c = add_com("hbreak", class_breakpoint, hbreak_command,
              _("Set a hardware assisted breakpoint.\n"
                "Like \"break\", but the breakpoint uses a debug register of the processor."));
  set_cmd_completer(c, location_completer);
  c = add_com("thbreak", class_breakpoint, thbreak_command,
              _("Set a temporary hardware assisted breakpoint.\n"
                "Like \"hbreak\", but the breakpoint is deleted when the program stops at it."));
  set_cmd_completer(c, location_completer);

  // The 1 before &cmdlist lets words that are not subcommands through to the handler. "delete 3"
  // needs this, as "3" is not in deletelist.
  c = add_prefix_cmd("delete", class_breakpoint, delete_command,
                     _("Delete some breakpoints or auto-display expressions.\n"
                       "Arguments are breakpoint numbers with spaces in between.\n"
                       "To delete all breakpoints, give no argument.\n\n"
                       "Also a prefix command for deletion of other DORV objects.\n"
                       "The \"unset\" command is also an alias for \"delete\"."),
                     &deletelist, "delete ", 1, &cmdlist);
  add_com_alias("d", "delete", class_breakpoint, 1);
  add_com_alias("del", "delete", class_breakpoint, 1);
  if (xdb_commands) add_com_alias("db", "delete", class_breakpoint, 1);
  // The same handler under the prefix, so "delete breakpoints 3" and "delete 3" act alike.
  add_cmd("breakpoints", class_alias, delete_command,
          _("Delete some breakpoints.\n"
            "Arguments are breakpoint numbers with spaces in between.\n"
            "To delete all breakpoints, give no argument.\n"
            "The same as \"delete\" followed by the numbers."),
          &deletelist);

  c = add_com("clear", class_breakpoint, clear_command,
              _("Clear breakpoint at specified line or function.\n"
                "Argument may be line number, function name, or \"*\" and an address.\n"
                "If line number is specified, all breakpoints in that line are cleared.\n"
                "If function is specified, breakpoints at beginning of function are cleared.\n"
                "If an address is specified, breakpoints at that address are cleared.\n\n"
                "With no argument, clears all breakpoints in the line that the selected frame\n"
                "is executing in.\n\n"
                "See also the \"delete\" command which clears breakpoints by number."));
  set_cmd_completer(c, location_completer);

  add_prefix_cmd("enable", class_breakpoint, enable_command,
                 _("Enable some breakpoints.\n"
                   "Give breakpoint numbers (separated by spaces) as arguments.\n"
                   "With no subcommand, breakpoints are enabled until you command otherwise.\n"
                   "This is used to cancel the effect of the \"disable\" command.\n"
                   "With a subcommand you can enable temporarily."),
                 &enablelist, "enable ", 1, &cmdlist);
  add_com_alias("en", "enable", class_breakpoint, 1);
  if (xdb_commands) add_com_alias("ab", "enable", class_breakpoint, 1);
  // A prefix inside the enable prefix: its own list lets "enable breakpoints once 2" work as well
  // as "enable once 2".
  add_abbrev_prefix_cmd("breakpoints", class_breakpoint, enable_command,
                        _("Enable some breakpoints.\n"
                          "Give breakpoint numbers (separated by spaces) as arguments.\n"
                          "The same as \"enable\" followed by the numbers."),
                        &enablebreaklist, "enable breakpoints ", 1, &enablelist);
  const char* once_doc =
      _("Enable breakpoints for one hit.  Give breakpoint numbers.\n"
        "If a breakpoint is hit while enabled in this fashion, it becomes disabled.");
  const char* delete_doc =
      _("Enable breakpoints and delete when hit.  Give breakpoint numbers.\n"
        "If a breakpoint is hit while enabled in this fashion, it is deleted.");
  // once and delete are entered in both lists with the same handlers and texts; a new way of
  // enabling has to be added to both as well.
  add_cmd("once", no_class, enable_once_command, once_doc, &enablebreaklist);
  add_cmd("delete", no_class, enable_delete_command, delete_doc, &enablebreaklist);
  add_cmd("delete", no_class, enable_delete_command, delete_doc, &enablelist);
  add_cmd("once", no_class, enable_once_command, once_doc, &enablelist);

  const char* disable_doc =
      _("Disable some breakpoints.\n"
        "Arguments are breakpoint numbers with spaces in between.\n"
        "To disable all breakpoints, give no argument.\n"
        "A disabled breakpoint is not forgotten, but has no effect until reenabled.");
  // Without subcommands for the ways of enabling, disable needs just one list, and its
  // "breakpoints" entry shares both the handler and the help text.
  add_prefix_cmd("disable", class_breakpoint, disable_command, disable_doc, &disablelist, "disable ", 1, &cmdlist);
  add_com_alias("dis", "disable", class_breakpoint, 1);
  add_com_alias("disa", "disable", class_breakpoint, 1);
  if (xdb_commands) add_com_alias("sb", "disable", class_breakpoint, 1);
  add_cmd("breakpoints", class_alias, disable_command, disable_doc, &disablelist);

  add_com("condition", class_breakpoint, condition_command,
          _("Specify breakpoint number N to break only if COND is true.\n"
            "Usage is `condition N COND', where N is an integer and COND is an\n"
            "expression to be evaluated whenever breakpoint N is reached."));
  add_com("ignore", class_breakpoint, ignore_command,
          _("Set ignore-count of breakpoint number N to COUNT.\n"
            "Usage is `ignore N COUNT'."));
  if (xdb_commands) add_com_alias("bc", "ignore", class_breakpoint, 0);
  add_com("commands", class_breakpoint, commands_command,
          _("Set commands to be executed when a breakpoint is hit.\n"
            "Give breakpoint number as argument after \"commands\".\n"
            "With no argument, the targeted breakpoint is the last one set.\n"
            "The commands themselves follow starting on the next line.\n"
            "Type a line containing \"end\" to indicate the end of them.\n"
            "Give \"silent\" as the first line to make the breakpoint silent;\n"
            "then no output is printed when it is hit, except what the commands print."));

  register_breakpoint_table_commands();
  // The dbx names are registered only when dbx_commands is set by the time this runs. The "stop"
  // prefix accepts unknown words, so "stop foo" reaches stop_command and prints the usage.
  if (dbx_commands) {
    add_prefix_cmd("stop", class_breakpoint, stop_command,
                   _("Break in function/address or break at a line in the current file."), &stoplist, "stop ", 1,
                   &cmdlist);
    add_cmd("in", class_breakpoint, stopin_command, _("Break in function or address."), &stoplist);
    add_cmd("at", class_breakpoint, stopat_command, _("Break at a line in the current file."), &stoplist);
    add_com("status", class_info, status_command, _("Status of user-settable breakpoints."));
  }

  const char* prefix_doc =
      _("Breakpoint specific settings\n"
        "Configure various breakpoint-specific variables such as\n"
        "pending breakpoint behavior");
  // The 0 refuses unknown subcommands here, unlike the prefixes above, since there are no bare
  // arguments to pass on.
  add_prefix_cmd("breakpoint", class_maintenance, set_breakpoint_cmd, prefix_doc, &breakpoint_set_cmdlist,
                 "set breakpoint ", 0, &setlist);
  add_prefix_cmd("breakpoint", class_maintenance, show_breakpoint_cmd, prefix_doc, &breakpoint_show_cmdlist,
                 "show breakpoint ", 0, &showlist);
  // A setting with three values: auto leaves the choice to a question each time, which a plain
  // boolean could not express. The one call adds both the set and the show form.
  add_setshow_auto_boolean_cmd("pending", no_class, &pending_break_support,
                               _("Set debugger's behavior regarding pending breakpoints."),
                               _("Show debugger's behavior regarding pending breakpoints."),
                               _("If on, an unrecognized breakpoint location will cause a pending breakpoint\n"
                                 "to be made.  If off, an unrecognized breakpoint location results in an\n"
                                 "error.  If auto, the user is asked whether a pending breakpoint is wanted."),
                               nullptr, show_pending_break_support, &breakpoint_set_cmdlist,
                               &breakpoint_show_cmdlist);
  add_setshow_boolean_cmd("auto-hw", no_class, &automatic_hardware_breakpoints,
                          _("Set automatic usage of hardware breakpoints."),
                          _("Show automatic usage of hardware breakpoints."),
                          _("If set, the debugger uses a hardware breakpoint where a software one\n"
                            "cannot be written, such as in memory marked read-only."),
                          nullptr, show_automatic_hardware_breakpoints, &breakpoint_set_cmdlist,
                          &breakpoint_show_cmdlist);
  initialize_watchpoint_commands();
}
