// Showing what a trace frame holds ("tdump") and writing the tracepoints out as a script
// that recreates them ("save-tracepoints").
#include <readline/tilde.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/printcmd.h"
#include "dorv/shell/top.h"
#include "dorv/text/utils.h"
#include "dorv/tracepoint/tracepoint.h"
#include "dorv/value/regcache.h"

namespace {

// The action command at the start of TEXT; raises for an unknown one.
cmd_list_element* action_command_of(const char* text) {
  // The lookup moves a pointer through writable text, so it works on a copy and the stored action
  // line stays as it is.
  std::string copy = text;
  char* cursor = copy.data();
  cmd_list_element* c = lookup_action_command(&cursor);
  if (c == nullptr) error(_("Bad action list item: %s"), text);
  return c;
}

// The command line is passed as writable text, so a string literal cannot be handed over directly.
void run_command(const char* text, int from_tty) {
  std::string copy = text;
  execute_command(copy.data(), from_tty);
}

// One item of a collect line shown for the selected frame.
void dump_collect_item(const std::string& item, int from_tty) {
  switch (collect_keyword(item.c_str())) {
    case 'R':
      run_command("info registers", from_tty);
      return;
    case 'L':
      run_command("info locals", from_tty);
      return;
    case 'A':
      run_command("info args", from_tty);
      return;
    default:
      break;
  }
  // The item's text is printed before it is evaluated, so a value that cannot be read raises its
  // error after the name has been shown. Such an error also ends the rest of the dump.
  printf_filtered("%s = ", item.c_str());
  expression* expr = parse_expression(item.c_str());
  cleanup* old_chain = make_cleanup_free_expression(expr);
  print_formatted(evaluate_expression(expr), 0, 0, dorv_stdout);
  do_cleanups(old_chain);
  printf_filtered("\n");
}

}  // namespace

// Shows a frame by going through the tracepoint's action lines again and evaluating what they
// name, not by listing the raw contents of the frame. It therefore depends on the actions as they
// stand now.
void trace_dump_command(char* args, int from_tty) {
  (void)args;
  if (!target_is_remote()) error(_("Trace can only be run on remote targets."));
  if (tracepoint_number == -1) {
    warning(_("No current trace frame."));
    return;
  }
  tracepoint* t = tracepoint_chain;
  while (t != nullptr && t->number != tracepoint_number) t = t->next;
  if (t == nullptr) error(_("No known tracepoint matches 'current' tracepoint #%d."), tracepoint_number);

  printf_filtered("Data collected at tracepoint %d, trace frame %d:\n", tracepoint_number, traceframe_number);
  // A frame whose pc is not the tracepoint's (as it is, or as the break left it) was
  // recorded while stepping.
  CORE_ADDR pc = read_pc();
  // With the tracepoint at 0x1000 and a break adjustment of 1, a pc of 0x1000 or 0x1001 belongs to
  // the tracepoint itself and 0x1004 to a step.
  bool stepping_frame = t->address != pc && t->address != pc - dorvarch_decr_pc_after_break(current_dorvarch);
  bool stepping_actions = false;
  for (action_line* action = t->actions; action != nullptr; action = action->next) {
    QUIT;
    const char* action_exp = action->action;
    while (isspace(static_cast<unsigned char>(*action_exp))) action_exp++;
    if (*action_exp == '#') continue;
    cmd_list_element* cmd = action_command_of(action_exp);
    if (cmd_cfunc_eq(cmd, while_stepping_pseudocommand)) {
      stepping_actions = true;
    } else if (cmd_cfunc_eq(cmd, end_actions_pseudocommand)) {
      // Clears the flag at the "end" of the stepping part; at the final "end" it is already false.
      stepping_actions = false;
    } else if (cmd_cfunc_eq(cmd, collect_pseudocommand) && stepping_actions == stepping_frame) {
      // The items follow the command word.
      std::string copy = action_exp;
      // The lookup leaves rest after the command word, and what remains is the item list.
      char* rest = copy.data();
      lookup_action_command(&rest);
      std::string items = rest;
      size_t at = 0;
      // For " a,$loc" the first pass skips the blank and takes "a" up to index 2, and the second
      // starts at 3 and takes "$loc". After a trailing comma, at equals the size, which substr
      // accepts and returns as an empty item that is skipped.
      while (at <= items.size()) {
        QUIT;
        while (at < items.size() && isspace(static_cast<unsigned char>(items[at]))) at++;
        size_t comma = items.find(',', at);
        std::string item = items.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (!item.empty()) dump_collect_item(item, from_tty);
        if (comma == std::string::npos) break;
        at = comma + 1;
      }
    }
  }
}

void tracepoint_save_command(char* args, int from_tty) {
  if (args == nullptr || *args == '\0') error(_("Argument required (file name in which to save tracepoints)"));
  // Returning here leaves an existing file of that name untouched.
  if (tracepoint_chain == nullptr) {
    warning(_("save-tracepoints: no tracepoints to save."));
    return;
  }
  // The script is made whole before the file is touched, so an action the debugger no
  // longer knows leaves no half-written file.
  std::string script;
  for (tracepoint* tp = tracepoint_chain; tp != nullptr; tp = tp->next) {
    // The location text as the user gave it is preferred, so it is looked up afresh when the
    // script runs; the numeric address is used when there is none.
    if (tp->addr_string != nullptr)
      script += std::string("trace ") + tp->addr_string + "\n";
    else
      script += std::string("trace *0x") + phex(tp->address, 4) + "\n";
    if (tp->pass_count != 0) script += "  passcount " + std::to_string(tp->pass_count) + "\n";
    if (tp->actions == nullptr) continue;
    script += "  actions\n";
    const char* indent = "    ";
    // No "end" is added here, because read_actions stores the closing "end" lines along with the
    // others.
    for (action_line* line = tp->actions; line != nullptr; line = line->next) {
      const char* actionline = line->action;
      while (isspace(static_cast<unsigned char>(*actionline))) actionline++;
      // The line is written before its command is examined, so while-stepping keeps the outer
      // indent and its "end" the inner one. read_actions strips the indent when the script is read
      // back.
      script += std::string(indent) + actionline + "\n";
      // A comment has no command word, and action_command_of would raise an error for it.
      if (*actionline == '#') continue;
      cmd_list_element* cmd = action_command_of(actionline);
      if (cmd_cfunc_eq(cmd, while_stepping_pseudocommand))
        indent = "      ";
      else if (cmd_cfunc_eq(cmd, end_actions_pseudocommand))
        indent = "    ";
    }
  }

  // The expanded name is newly allocated and is freed by the cleanup, including when an error
  // below is raised. Messages show the name as it was typed.
  char* pathname = tilde_expand(args);
  cleanup* old_chain = make_cleanup(xfree, pathname);
  FILE* fp = fopen(pathname, "w");
  if (fp == nullptr) error(_("Unable to open file '%s' for saving tracepoints (%s)"), args, safe_strerror(errno));
  bool written = fwrite(script.data(), 1, script.size(), fp) == script.size();
  // The write's error number is saved at once because fclose may change it.
  int saved_errno = errno;
  // Buffered data may reach the disk only at the close, so a full disk can show up here first. An
  // earlier write error is kept in preference to one from the close.
  if (fclose(fp) != 0 && written) {
    written = false;
    saved_errno = errno;
  }
  if (!written) error(_("Unable to write tracepoints to file '%s' (%s)"), args, safe_strerror(saved_errno));
  do_cleanups(old_chain);
  if (from_tty) printf_filtered("Tracepoints saved to file '%s'.\n", args);
}
