// The commands of the value module: the history listing and the convenience variables.
#include "dorv/cli/command.h"
#include "dorv/text/utils.h"
#include "dorv/value/value.h"

void _initialize_values() {
  add_cmd("convenience", no_class, show_convenience,
          _("Debugger convenience (\"$foo\") variables.\n"
            "These variables are created when you assign them values;\n"
            "thus, \"print $foo=1\" gives \"$foo\" the value 1.  Values may be any type.\n\n"
            "A few convenience variables are given values automatically:\n"
            "\"$_\"holds the last address examined with \"x\" or \"info lines\",\n"
            "\"$__\" holds the contents of the last address examined with \"x\"."),
          &showlist);
  add_cmd("values", no_class, show_values, _("Elements of value history around item number IDX (or last ten)."),
          &showlist);
  add_com("init-if-undefined", class_vars, init_if_undefined_command,
          _("Initialize a convenience variable if necessary.\n"
            "init-if-undefined VARIABLE = EXPRESSION\n"
            "Set an internal VARIABLE to the result of the EXPRESSION if it does not\n"
            "exist or does not contain a value.  The EXPRESSION is not evaluated if the\n"
            "VARIABLE is already initialized."));
}
