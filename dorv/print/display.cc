// Automatic displays: expressions shown (printed or examined) each time the program
// stops, their list, and enabling, disabling and deleting them.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/output/pager.h"
#include "dorv/infrun/stack.h"
#include "dorv/output/annotate.h"
#include "dorv/print/printcmd.h"
#include "dorv/print/valprint.h"
#include "dorv/target/target.h"
#include "dorv/shell/top.h"
#include "dorv/symtab/block.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/tui/tui.h"
#include "dorv/tui/tui_layout.h"
#include "dorv/value/value.h"

namespace {

// Keeps the list of expressions the user asked to see at every stop and shows them.
// display_command parses an expression once and links a node at the head of display_chain;
// do_displays walks that chain, and do_one_display evaluates each enabled node that is in scope
// afresh, either examining memory through do_examine or printing the value through
// print_formatted. The node's format.size picks between the two: nonzero means examine.
// current_display_number, shared by do_one_display and disable_current_display, names the display
// begun and not yet finished. A node owns its expression, and free_display releases both.
struct display {
  display* next;
  expression* exp;
  // Counts up from 1 and is not given out again after a deletion, so a number the user noted never
  // comes to mean another display.
  int number;
  format_data format;
  const block* block;
  // Kept to 0 or 1, since display_info uses it as an index into "ny".
  int enabled_p;
};

// Newest first, so displays are shown and listed in the reverse of the order they were made.
display* display_chain;
int display_number;
int current_display_number = -1;

void free_display(display* d) {
  xfree(d->exp);
  xfree(d);
}

bool display_in_scope(const display* d) {
  if (d->block == nullptr) return true;
  const block* selected = get_selected_block(nullptr);
  return selected != nullptr && contained_in(selected, d->block);
}

void do_one_display(display* d) {
  if (!d->enabled_p) return;
  if (!display_in_scope(d)) return;
  // Set before anything is evaluated and put back to -1 only at the end, so
  // disable_current_display can switch off this display if it is called in between.
  current_display_number = d->number;
  annotate_display_begin();
  printf_filtered("%d", d->number);
  annotate_display_number_end();
  printf_filtered(": ");
  // The heading repeats the request in the syntax of "x": count 4, format x and size w come out as
  // "1: x/4xw EXP". A count of 1 is left out, and so is the size for i and s, where
  // display_command has put a filler 'b'.
  if (d->format.size) {
    annotate_display_format();
    printf_filtered("x/");
    if (d->format.count != 1) printf_filtered("%d", d->format.count);
    printf_filtered("%c", d->format.format);
    if (d->format.format != 'i' && d->format.format != 's') printf_filtered("%c", d->format.size);
    printf_filtered(" ");
    annotate_display_expression();
    print_expression(d->exp, dorv_stdout);
    annotate_display_expression_end();
    if (d->format.count != 1 || d->format.format == 'i')
      printf_filtered("\n");
    else
      printf_filtered("  ");
    CORE_ADDR addr = value_as_address(evaluate_expression(d->exp));
    annotate_display_value();
    do_examine(d->format, addr);
  } else {
    annotate_display_format();
    if (d->format.format) printf_filtered("/%c ", d->format.format);
    annotate_display_expression();
    print_expression(d->exp, dorv_stdout);
    annotate_display_expression_end();
    printf_filtered(" = ");
    // Front ends find the value after a second display-expression marker.
    annotate_display_expression();
    // The size is 0 on this branch, so print_formatted formats the value itself and does not take
    // its address for the start of a string or an instruction.
    print_formatted(evaluate_expression(d->exp), d->format.format, d->format.size, dorv_stdout);
    printf_filtered("\n");
  }
  annotate_display_end();
  dorv_flush(dorv_stdout);
  current_display_number = -1;
}

void display_command(char* exp, int from_tty) {
  if (exp == nullptr) {
    do_displays();
    return;
  }
  // With the text windows on, a "$" name may name a layout instead.
  if (tui_active && *exp == '$' && tui_set_layout_for_display_command(exp) == 0) return;
  format_data fmt{0, 0, 0};
  if (*exp == '/') {
    exp++;
    // With 0 as both defaults, the size stays 0 unless a size letter was typed: "/x" gives size 0
    // and prints the value, while "/w" gives size w with format 0, which then becomes x and
    // examines a word.
    fmt = decode_format(&exp, 0, 0);
    if (fmt.size && fmt.format == 0) fmt.format = 'x';
    // Instructions and strings are examined here, so a nonzero size is forced to take that branch
    // in do_one_display even for a plain "/i".
    if (fmt.format == 'i' || fmt.format == 's') fmt.size = 'b';
  }
  // Cleared so that the block read back after the parse belongs to this expression and is not one
  // left over from an earlier parse.
  innermost_block = nullptr;
  expression* expr = parse_expression(exp);
  auto* d = static_cast<display*>(xzalloc(sizeof(display)));
  d->exp = expr;
  d->block = innermost_block;
  d->next = display_chain;
  d->number = ++display_number;
  d->format = fmt;
  d->enabled_p = 1;
  display_chain = d;
  // The node is already linked, so if this first evaluation raises an error the display still
  // exists and is tried again at later stops.
  if (from_tty && target_has_execution()) do_one_display(d);
  dont_repeat();
}

// The numbers of the argument, each handed to the action; false when one is no number.
template <typename Action>
void for_each_number(char* args, Action action) {
  char* p = args;
  while (*p != '\0') {
    char* p1 = p;
    while (*p1 >= '0' && *p1 <= '9') p1++;
    // Each word is checked just before it is acted on: with "1 2 x", displays 1 and 2 are already
    // handled when x raises the error, while "3x" is refused before anything happens to 3.
    if (*p1 != '\0' && *p1 != ' ' && *p1 != '\t') error(_("Arguments must be display numbers."));
    action(atoi(p));
    p = p1;
    while (*p == ' ' || *p == '\t') p++;
  }
}

void delete_display(int num) {
  // d points at the link that leads to the node, so removing the head needs no separate case.
  for (display** d = &display_chain; *d != nullptr; d = &(*d)->next) {
    if ((*d)->number == num) {
      display* gone = *d;
      *d = gone->next;
      free_display(gone);
      return;
    }
  }
  // This error ends the whole command, so numbers after an unknown one are not deleted; enabling
  // and disabling print a message instead and go on.
  error(_("No display number %d."), num);
}

void undisplay_command(char* args, int) {
  if (args == nullptr) {
    if (query(_("Delete all auto-display expressions? "))) clear_displays();
    dont_repeat();
    return;
  }
  for_each_number(args, delete_display);
  dont_repeat();
}

void enable_disable_display(char* args, int flag) {
  if (args == nullptr) {
    for (display* d = display_chain; d != nullptr; d = d->next) d->enabled_p = flag;
    return;
  }
  for_each_number(args, [&](int num) {
    for (display* d = display_chain; d != nullptr; d = d->next)
      if (d->number == num) {
        d->enabled_p = flag;
        return;
      }
    printf_unfiltered(_("No display number %d.\n"), num);
  });
}

void enable_display(char* args, int) { enable_disable_display(args, 1); }
void disable_display_command(char* args, int) { enable_disable_display(args, 0); }

void display_info(char*, int) {
  if (display_chain == nullptr) {
    printf_unfiltered(_("There are no auto-display expressions now.\n"));
    return;
  }
  printf_filtered(_("Auto-display expressions now in effect:\nNum Enb Expression\n"));
  for (display* d = display_chain; d != nullptr; d = d->next) {
    printf_filtered("%d:   %c  ", d->number, "ny"[d->enabled_p]);
    if (d->format.size)
      printf_filtered("/%d%c%c ", d->format.count, d->format.size, d->format.format);
    else if (d->format.format)
      printf_filtered("/%c ", d->format.format);
    print_expression(d->exp, dorv_stdout);
    if (d->block != nullptr && !display_in_scope(d))
      printf_filtered(_(" (cannot be evaluated in the current context)"));
    printf_filtered("\n");
  }
}

}  // namespace

void do_displays() {
  for (display* d = display_chain; d != nullptr; d = d->next) do_one_display(d);
}

void clear_displays() {
  while (display_chain != nullptr) {
    display* d = display_chain;
    // Moved on before the node is freed, so the chain never points at released memory.
    display_chain = d->next;
    free_display(d);
  }
}

void disable_current_display() {
  if (current_display_number < 0) return;
  // Looked up by number, so the chain is left as it is if that display has been deleted in the
  // meantime.
  for (display* d = display_chain; d != nullptr; d = d->next)
    if (d->number == current_display_number) d->enabled_p = 0;
  fprintf_unfiltered(dorv_stderr, "Disabling display %d to avoid infinite recursion.\n", current_display_number);
  current_display_number = -1;
}

void register_display_commands() {
  add_info("display", display_info, _("Expressions to display when program stops, with code numbers."));
  add_cmd("undisplay", class_vars, undisplay_command,
          _("Cancel some expressions to be displayed when program stops.\n"
            "Arguments are the code numbers of the expressions to stop displaying.\n"
            "No argument means cancel all automatic-display expressions.\n"
            "\"delete display\" has the same effect as this command.\n"
            "Do \"info display\" to see current list of code numbers."),
          &cmdlist);
  add_com("display", class_vars, display_command,
          _("Print value of expression EXP each time the program stops.\n"
            "/FMT may be used before EXP as in the \"print\" command.\n"
            "/FMT \"i\" or \"s\" or including a size-letter is allowed,\n"
            "as in the \"x\" command, and then EXP is used to get the address to examine\n"
            "and examining is done as in the \"x\" command.\n\n"
            "With no argument, display all currently requested auto-display expressions.\n"
            "Use \"undisplay\" to cancel display requests previously made."));
  add_cmd("display", class_vars, enable_display,
          _("Enable some expressions to be displayed when program stops.\n"
            "Arguments are the code numbers of the expressions to resume displaying.\n"
            "No argument means enable all automatic-display expressions.\n"
            "Do \"info display\" to see current list of code numbers."),
          &enablelist);
  add_cmd("display", class_vars, disable_display_command,
          _("Disable some expressions to be displayed when program stops.\n"
            "Arguments are the code numbers of the expressions to stop displaying.\n"
            "No argument means disable all automatic-display expressions.\n"
            "Do \"info display\" to see current list of code numbers."),
          &disablelist);
  add_cmd("display", class_vars, undisplay_command,
          _("Cancel some expressions to be displayed when program stops.\n"
            "Arguments are the code numbers of the expressions to stop displaying.\n"
            "No argument means cancel all automatic-display expressions.\n"
            "Do \"info display\" to see current list of code numbers."),
          &deletelist);
}
