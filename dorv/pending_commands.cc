// Commands that the framework needs in place before their owners exist: the "set" prefix
// (its assignment form belongs to the expression commands) and the "set print"/"show print"
// prefixes (owned by the value printers). Each is the weak default of its owner's
// initialiser, so the owner's own registration replaces it.
#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors.h"
#include "dorv/pager.h"
#include "dorv/ui_file.h"

namespace {

void set_command(char* exp, int) {
  // Assigning needs an expression evaluator with symbols; with none, the expression names
  // nothing that can be assigned.
  (void)exp;
  error(_("No symbol table is loaded.  Use the \"file\" command."));
}

void set_print(char*, int) {
  printf_unfiltered("\"set print\" must be followed by the name of a print subcommand.\n");
  help_list(setprintlist, "set print ", -1, dorv_stdout);
}

void show_print(char*, int from_tty) { cmd_show_list(showprintlist, from_tty, ""); }

}  // namespace

__attribute__((weak)) void _initialize_printcmd() {
  add_prefix_cmd("set", class_vars, set_command,
                 _("Evaluate expression EXP and assign result to variable VAR, using assignment\n"
                   "syntax appropriate for the current language (VAR = EXP or VAR := EXP for\n"
                   "example).  VAR may be a debugger \"convenience\" variable (names starting\n"
                   "with $), a register (a few standard names starting with $), or an actual\n"
                   "variable in the program being debugged.  EXP is any valid expression.\n"
                   "Use \"set variable\" for variables with names identical to set subcommands.\n\n"
                   "With a subcommand, this command modifies parts of the dorv environment.\n"
                   "You can see these environment settings with the \"show\" command."),
                 &setlist, "set ", 1, &cmdlist);
}

__attribute__((weak)) void _initialize_valprint() {
  add_prefix_cmd("print", no_class, set_print, _("Generic command for setting how things print."),
                 &setprintlist, "set print ", 0, &setlist);
  add_alias_cmd("p", "print", no_class, 1, &setlist);
  add_alias_cmd("pr", "print", no_class, 1, &setlist);
  add_prefix_cmd("print", no_class, show_print, _("Generic command for showing print settings."),
                 &showprintlist, "show print ", 0, &showlist);
  add_alias_cmd("p", "print", no_class, 1, &showlist);
  add_alias_cmd("pr", "print", no_class, 1, &showlist);
}
