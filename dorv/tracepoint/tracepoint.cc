// The tracepoint records and the commands that set, list, enable, disable and delete them
// and set their pass counts.
#include "dorv/tracepoint/tracepoint.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "dorv/breakpoint/breakpoint.h"
#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/parse.h"
#include "dorv/lang/language.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/printcmd.h"
#include "dorv/print/valprint.h"
#include "dorv/shell/completer.h"
#include "dorv/shell/observer.h"
#include "dorv/value/value.h"
#include "dorv/shell/top.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/linespec.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"

// Tracepoints live in one singly linked chain that owns its records, and this code creates, looks
// up, changes and frees them. Setting one decodes a location into positions, appends a record for
// each, then numbers and announces it. Enable, disable and delete go through one walker that feeds
// each selected record to tracepoint_operation, while pass counts have their own argument loop;
// both find records through get_tracepoint_by_number. Changes to the enabled flag or pass count,
// and deletions, raise an event with the tracepoint's number. The commands become reachable only
// once initialize_tracepoint_commands has run.
tracepoint* tracepoint_chain = nullptr;
// The highest number given out, not how many records exist: deletion leaves it alone, so numbers
// are not reused. After setting 1, 2 and 3 and deleting 3, the next tracepoint is 4.
int tracepoint_count = 0;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The location's positions as the caller owns them.
struct DecodedSals {
  symtabs_and_lines sals{nullptr, 0};
  char** canonical = nullptr;
  ~DecodedSals() {
    // The canonical names run parallel to the positions, so nelts counts both arrays. Being a
    // destructor, this also covers trace_command's early return when no position was found.
    if (canonical != nullptr) {
      for (int i = 0; i < sals.nelts; i++) xfree(canonical[i]);
      xfree(canonical);
    }
    xfree(sals.sals);
  }
};

}  // namespace

tracepoint* set_raw_tracepoint(symtab_and_line sal) {
  // Zero-filled memory gives the fields not set below their starting state: no actions, zero pass
  // and step counts, no address string. The number stays 0 until the caller assigns one, and
  // lookup by number rejects 0.
  auto* t = static_cast<tracepoint*>(xzalloc(sizeof(tracepoint)));
  t->address = sal.pc;
  // A private copy, which tracepoint_operation frees on deletion; null marks an unknown source
  // file, and the printing code tests for that.
  t->source_file = sal.symtab != nullptr ? xstrdup(sal.symtab->filename) : nullptr;
  t->section = sal.section;
  t->language = current_language->la_language;
  t->input_radix = static_cast<int>(input_radix);
  t->line_number = sal.line;
  t->enabled_p = 1;
  // Appending at the tail keeps the chain in creation order, which is also the order of the
  // listing. Walking a pointer to the link lets an empty chain take the same path.
  tracepoint** tail = &tracepoint_chain;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = t;
  return t;
}

// Change the count through here so that the convenience variable $tpnum stays equal to it.
void set_tracepoint_count(int num) {
  tracepoint_count = num;
  set_internalvar_integer("tpnum", num);
}

void trace_command(char* arg, int from_tty) {
  if (arg == nullptr || *arg == '\0') error(_("trace command requires an argument"));
  if (from_tty && info_verbose) printf_filtered("TRACE %s\n", arg);

  char* addr_start = arg;
  DecodedSals decoded;
  decoded.sals = decode_line_1(&arg, 1, nullptr, 0, &decoded.canonical, nullptr);
  // Decoding moved arg past the location, so the text from addr_start to here is what was
  // consumed. For "main" that is 4 characters, which are saved below when there is no canonical
  // name.
  char* addr_end = arg;
  if (decoded.sals.nelts == 0) return;

  // All addresses are resolved before the first record is made, so an error raised here leaves the
  // chain and the count untouched.
  for (int i = 0; i < decoded.sals.nelts; i++) resolve_sal_pc(&decoded.sals.sals[i]);
  for (int i = 0; i < decoded.sals.nelts; i++) {
    symtab_and_line sal = decoded.sals.sals[i];
    tracepoint* t = set_raw_tracepoint(sal);
    // Raising the count first makes the first tracepoint number 1 and leaves $tpnum naming the
    // newest one.
    set_tracepoint_count(tracepoint_count + 1);
    t->number = tracepoint_count;
    if (decoded.canonical != nullptr && decoded.canonical[i] != nullptr)
      t->addr_string = xstrdup(decoded.canonical[i]);
    else
      t->addr_string = savestring(addr_start, addr_end - addr_start);
    trace_mention(t);
  }
  if (decoded.sals.nelts > 1) {
    printf_filtered("Multiple tracepoints were set.\n");
    printf_filtered("Use 'delete trace' to delete unwanted tracepoints.\n");
  }
}

void trace_mention(tracepoint* tp) {
  printf_filtered("Tracepoint %d", tp->number);
  // Without a source file the address is the only location to show, so it is printed even when
  // addressprint is off.
  if (addressprint || tp->source_file == nullptr) {
    printf_filtered(" at ");
    printf_filtered("%s", paddress(tp->address));
  }
  if (tp->source_file != nullptr) printf_filtered(": file %s, line %d.", tp->source_file, tp->line_number);
  printf_filtered("\n");
}

void tracepoints_info(char* tpnum_exp, int from_tty) {
  (void)from_tty;
  // -1 stands for no filter. The argument is evaluated as an expression, so $tpnum works as well
  // as a plain number.
  int tpnum = -1;
  if (tpnum_exp != nullptr) tpnum = static_cast<int>(parse_and_eval_long(tpnum_exp));
  bool wide = current_addr_bit() > 32;
  bool found_a_tracepoint = false;
  for (tracepoint* t = tracepoint_chain; t != nullptr; t = t->next) {
    if (tpnum != -1 && tpnum != t->number) continue;
    // The heading waits for the first match, so a search that finds nothing prints only the
    // message after the loop.
    if (!found_a_tracepoint) {
      printf_filtered("Num Enb ");
      if (addressprint) printf_filtered(wide ? "Address            " : "Address    ");
      printf_filtered("PassC StepC What\n");
      found_a_tracepoint = true;
    }
    printf_filtered("%-3d %-3s ", t->number, t->enabled_p ? "y" : "n");
    // The widths match the heading: "0x", 16 digits and a space fill 19 columns for wide
    // addresses, and 8 digits make it 11 for the others.
    if (addressprint) printf_filtered("0x%s ", wide ? phex(t->address, 8) : phex(t->address, 4));
    printf_filtered("%-5d %-5ld ", t->pass_count, t->step_count);
    if (t->source_file != nullptr) {
      if (symbol* sym = find_pc_sect_function(t->address, t->section)) {
        puts_filtered("in ");
        puts_filtered(SYMBOL_PRINT_NAME(sym));
        puts_filtered(" at ");
      }
      puts_filtered(t->source_file);
      printf_filtered(":%d", t->line_number);
    } else {
      print_address_symbolic(t->address, dorv_stdout, asm_demangle, "");
    }
    printf_filtered("\n");
    if (t->actions != nullptr) {
      printf_filtered("  Actions for tracepoint %d: \n", t->number);
      for (action_line* action = t->actions; action != nullptr; action = action->next)
        printf_filtered("\t%s\n", action->action);
    }
  }
  if (!found_a_tracepoint) {
    if (tpnum == -1)
      printf_filtered("No tracepoints.\n");
    else
      printf_filtered("No tracepoint number %d.\n", tpnum);
  }
}

tracepoint* get_tracepoint_by_number(char** arg, int multi_p, int optional_p) {
  int tpnum;
  // Parsing moves *arg, so the starting position is kept for the error message.
  char* instring = arg == nullptr ? nullptr : *arg;
  // Missing text means the newest tracepoint when optional_p is set; otherwise error_no_arg raises
  // the error and no lookup happens.
  if (arg == nullptr || *arg == nullptr || **arg == '\0') {
    if (optional_p)
      tpnum = tracepoint_count;
    else
      error_no_arg(_("tracepoint number"));
  } else {
    tpnum = multi_p ? get_number_or_range(arg) : get_number(arg);
  }
  // This catches both a number that did not parse to a positive value and the default when no
  // tracepoint was ever set, where the count is still 0. The saved text tells the two messages
  // apart.
  if (tpnum <= 0) {
    if (instring != nullptr && *instring != '\0')
      printf_filtered("bad tracepoint number at or near '%s'\n", instring);
    else
      printf_filtered("Tracepoint argument missing and no previous tracepoint\n");
    return nullptr;
  }
  for (tracepoint* t = tracepoint_chain; t != nullptr; t = t->next)
    if (t->number == tpnum) return t;
  // The range walker keeps its place in the text; the caller goes on reading.
  printf_unfiltered("No tracepoint number %d.\n", tpnum);
  // An unknown number is reported but not raised, so a caller looping over "1 9 2" still reaches 2
  // when 9 does not exist.
  return nullptr;
}

void free_actions(tracepoint* t) {
  action_line* next;
  for (action_line* line = t->actions; line != nullptr; line = next) {
    // The link must be read before its line is freed.
    next = line->next;
    xfree(line->action);
    xfree(line);
  }
  // Resetting the head leaves the tracepoint usable with no actions, and a second call then finds
  // nothing to free.
  t->actions = nullptr;
}

// The cleanup holds the bare pointer, so the tracepoint must outlive it.
cleanup* make_cleanup_free_actions(tracepoint* t) {
  return make_cleanup([](void* arg) { free_actions(static_cast<tracepoint*>(arg)); }, t);
}

void tracepoint_operation(tracepoint* t, int from_tty, tracepoint_opcode opcode) {
  (void)from_tty;
  switch (opcode) {
    case enable_op:
      t->enabled_p = 1;
      // The event follows the change, so a listener that looks the tracepoint up sees the new
      // state.
      tracepoint_modify_event(t->number);
      break;
    case disable_op:
      t->enabled_p = 0;
      tracepoint_modify_event(t->number);
      break;
    case delete_op: {
      tracepoint** link = &tracepoint_chain;
      while (*link != nullptr && *link != t) link = &(*link)->next;
      if (*link == t) *link = t->next;
      // At this point the record is out of the chain but not yet freed: listeners no longer find
      // it there, and its number can still be read.
      tracepoint_delete_event(t->number);
      xfree(t->addr_string);
      xfree(t->source_file);
      free_actions(t);
      xfree(t);
      break;
    }
  }
}

void map_args_over_tracepoints(char* args, int from_tty, tracepoint_opcode opcode) {
  if (args == nullptr || *args == '\0') {
    tracepoint* next;
    for (tracepoint* t = tracepoint_chain; t != nullptr; t = next) {
      // Deletion frees t, so its successor is taken first.
      next = t->next;
      tracepoint_operation(t, from_tty, opcode);
    }
    return;
  }
  // Each pass takes one number, and the lookup itself advances args. A null result has already
  // been explained to the user and is skipped.
  while (*args != '\0') {
    QUIT;
    if (tracepoint* t = get_tracepoint_by_number(&args, 1, 0)) tracepoint_operation(t, from_tty, opcode);
    while (is_blank(*args)) args++;
  }
}

namespace {

void enable_trace_command(char* args, int from_tty) {
  dont_repeat();
  map_args_over_tracepoints(args, from_tty, enable_op);
}

void disable_trace_command(char* args, int from_tty) {
  dont_repeat();
  map_args_over_tracepoints(args, from_tty, disable_op);
}

void delete_trace_command(char* args, int from_tty) {
  dont_repeat();
  if (args == nullptr || *args == '\0') {
    // Confirmation is asked only of an interactive user and only when there is something to
    // delete; a refusal returns before any record is touched.
    if (from_tty && tracepoint_chain != nullptr && !query("Delete all tracepoints? ")) return;
  }
  map_args_over_tracepoints(args, from_tty, delete_op);
}

void set_pass_count(tracepoint* t, int count, int from_tty) {
  t->pass_count = count;
  tracepoint_modify_event(t->number);
  if (from_tty) printf_filtered("Setting tracepoint %d's passcount to %d\n", t->number, count);
}

}  // namespace

void trace_pass_command(char* args, int from_tty) {
  if (args == nullptr || *args == '\0')
    error(_("passcount command requires an argument (count + optional TP num)"));
  // The count comes first and strtoul leaves args just after it. "3 2 5" gives count 3 and leaves
  // "2 5", so tracepoints 2 and 5 both get a pass count of 3.
  int count = static_cast<int>(strtoul(args, &args, 10));
  while (isspace(static_cast<unsigned char>(*args))) args++;

  if (strncasecmp(args, "all", 3) == 0) {
    args += 3;
    while (isspace(static_cast<unsigned char>(*args))) args++;
    // Text after "all" is refused before the loop starts, so "3 all 2" changes no tracepoint.
    if (*args != '\0') error(_("Junk at end of arguments."));
    for (tracepoint* t = tracepoint_chain; t != nullptr; t = t->next) set_pass_count(t, count, from_tty);
    return;
  }
  // No number: the last tracepoint set.
  if (*args == '\0') {
    // args points at an empty string here, so the optional lookup falls back to tracepoint_count.
    // If that tracepoint has been deleted, the lookup reports it and no count is set.
    if (tracepoint* t = get_tracepoint_by_number(&args, 1, 1)) set_pass_count(t, count, from_tty);
    return;
  }
  while (*args != '\0') {
    QUIT;
    if (tracepoint* t = get_tracepoint_by_number(&args, 1, 0)) set_pass_count(t, count, from_tty);
    while (is_blank(*args)) args++;
  }
}

cmd_list_element* lookup_action_command(char** cursor) {
  cmd_list_element* c = lookup_cmd_1(cursor, cmdlist, nullptr, 1);
  // The ambiguity marker is not a real command element, so it is folded into null and callers have
  // one failure value to test.
  return c == CMD_LIST_AMBIGUOUS ? nullptr : c;
}

void initialize_tracepoint_commands() {
  // Registered without a function: the word serves as the help topic that the text of "trace"
  // refers to.
  add_com("tracepoints", class_trace, nullptr, _("Tracing of program execution without stopping the program."));

  cmd_list_element* c =
      add_com("trace", class_trace, trace_command,
              _("Set a tracepoint at a specified line or function or address.\n"
                "Argument may be a line number, function name, or '*' plus an address.\n"
                "For a line number or function, trace at the start of its code.\n"
                "If an address is specified, trace at that exact address.\n\n"
                "Do \"help tracepoints\" for info on other tracepoint commands."));
  set_cmd_completer(c, location_completer);
  add_com_alias("tp", "trace", class_alias, 0);
  // These three abbreviations begin both "trace" and "tracepoints", so each is tied to "trace"
  // explicitly.
  add_com_alias("tr", "trace", class_alias, 1);
  add_com_alias("tra", "trace", class_alias, 1);
  add_com_alias("trac", "trace", class_alias, 1);

  add_info("tracepoints", tracepoints_info,
           _("Status of tracepoints, or tracepoint number NUMBER.\n"
             "Convenience variable \"$tpnum\" contains the number of the\n"
             "last tracepoint set."));
  add_info_alias("tp", "tracepoints", 1);

  // The same word is added to the enable, disable and delete lists, each with its own handler; the
  // handlers share the walker and differ in the opcode they pass, with delete also asking first.
  add_cmd("tracepoints", class_trace, enable_trace_command,
          _("Enable specified tracepoints.\n"
            "Arguments are tracepoint numbers, separated by spaces.\n"
            "No argument means enable all tracepoints."),
          &enablelist);
  add_cmd("tracepoints", class_trace, disable_trace_command,
          _("Disable specified tracepoints.\n"
            "Arguments are tracepoint numbers, separated by spaces.\n"
            "No argument means disable all tracepoints."),
          &disablelist);
  add_cmd("tracepoints", class_trace, delete_trace_command,
          _("Delete specified tracepoints.\n"
            "Arguments are tracepoint numbers, separated by spaces.\n"
            "No argument means delete all tracepoints."),
          &deletelist);

  add_com("passcount", class_trace, trace_pass_command,
          _("Set the passcount for a tracepoint.\n"
            "The trace will end when the tracepoint has been passed 'count' times.\n"
            "Usage: passcount COUNT TPNUM, where TPNUM may also be \"all\";\n"
            "if TPNUM is omitted, passcount refers to the last tracepoint defined."));
}
