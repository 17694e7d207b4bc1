// The "macro" commands: expanding expression text and showing where a macro is defined,
// in the scope of the selected frame or the listing position. The commands for macros of
// the user's own are registered but refuse to run.
#include <cstdlib>
#include <memory>

#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/macro/macroexp.h"
#include "dorv/macro/macroscope.h"
#include "dorv/macro/macrotab.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

namespace {

// Reserved for the user's own definitions.
macro_table* user_macros;
// Holds the subcommands of "macro". Its address is given to the prefix command and to each
// subcommand registered below, and macro_command lists it as help.
cmd_list_element* macrolist;

// Kept as plain text and translated where it is used. The expand commands print it as ordinary
// output, while "info macro" raises it as an error.
const char no_information[] = "DORV has no preprocessor macro information for that code.";

// The scope and the expanded text are released with free rather than delete, since the expander's
// buffers come from xrealloc. Holding them in smart pointers frees them also when an error is
// thrown halfway.
struct free_deleter {
  void operator()(void* p) const { free(p); }
};
using scope_ptr = std::unique_ptr<macro_scope, free_deleter>;
using text_ptr = std::unique_ptr<char, free_deleter>;

// Runs when "macro" is given without a subcommand; the arguments are ignored.
void macro_command(char*, int) {
  printf_unfiltered("\"macro\" must be followed by the name of a macro command.\n");
  help_list(macrolist, "macro ", all_commands, dorv_stdout);
}

// The signature shared by macro_expand and macro_expand_once, which lets one function serve both
// commands.
typedef char* expand_ftype(const char* source, macro_lookup_ftype* lookup_func, void* lookup_baton);

// Expands exp in the default scope and prints the result; without a scope says so.
void expand_command(const char* exp, const char* missing, expand_ftype* expand) {
  // A command without arguments may pass null or an empty string, and both are refused. The
  // message goes through "%s" so that it is not read as a format.
  if (exp == nullptr || *exp == '\0') error("%s", missing);
  scope_ptr scope(default_macro_scope());
  if (scope == nullptr) {
    printf_filtered("%s\n", _(no_information));
    return;
  }
  // The scope is the baton that the lookup function receives for each name, so it has to live
  // until the expansion returns. An expansion error leaves from here, before any output has been
  // started.
  text_ptr expanded(expand(exp, standard_macro_lookup, scope.get()));
  fputs_filtered("expands to: ", dorv_stdout);
  // The text is written as it is, so a % operator in the expression is not mistaken for a format
  // directive.
  fputs_filtered(expanded.get(), dorv_stdout);
  fputs_filtered("\n", dorv_stdout);
}

// The message is for a missing expression; the rest of the work is in expand_command.
void macro_expand_command(char* exp, int) {
  expand_command(exp, _("You must follow the `macro expand' command with the expression you\nwant to expand."),
                 macro_expand);
}

void macro_expand_once_command(char* exp, int) {
  expand_command(exp, _("You must follow the `macro expand-once' command with the expression\nyou want to expand."),
                 macro_expand_once);
}

// The position, then each inclusion that leads to it from the main file.
void show_pp_source_pos(ui_file* stream, macro_source_file* file, int line) {
  fprintf_filtered(stream, "%s:%d\n", file->filename, line);
  for (; file->included_by != nullptr; file = file->included_by)
    fprintf_filtered(stream, "  included at %s:%d\n", file->included_by->filename, file->included_at_line);
}

void info_macro_command(char* name, int) {
  if (name == nullptr || *name == '\0')
    error(_("You must follow the `info macro' command with the name of the macro\nwhose definition you want to "
            "see."));
  scope_ptr scope(default_macro_scope());
  if (scope == nullptr) error("%s", _(no_information));
  // The lookup is made for the scope's own line, because a name can be defined, redefined or
  // undefined as the file goes on.
  macro_definition* def = macro_lookup_definition(scope->file, scope->line, name);
  if (def == nullptr) {
    // A name without a definition is an ordinary answer, not an error, and the position shows
    // where the lookup was made.
    fprintf_filtered(dorv_stdout, "The symbol `%s' has no definition as a C/C++ preprocessor macro\nat ", name);
    show_pp_source_pos(dorv_stdout, scope->file, scope->line);
    return;
  }
  int line = 0;
  // Takes the same file, line and name as the lookup above, so that the position belongs to the
  // definition already found. The line comes back through the last argument.
  macro_source_file* file = macro_definition_location(scope->file, scope->line, name, &line);
  fputs_filtered("Defined at ", dorv_stdout);
  show_pp_source_pos(dorv_stdout, file, line);
  fprintf_filtered(dorv_stdout, "#define %s", name);
  // The parentheses depend on the kind, not on the count: a function-like macro of no parameters
  // still shows "()", and one of two shows "(x, y)".
  if (def->kind == macro_function_like) {
    fputs_filtered("(", dorv_stdout);
    for (int i = 0; i < def->argc; i++) fprintf_filtered(dorv_stdout, "%s%s", i > 0 ? ", " : "", def->argv[i]);
    fputs_filtered(")", dorv_stdout);
  }
  // The space separates the name from the body. Without it, an object-like PI with the body (3.14)
  // would read as a macro with a parameter list.
  fprintf_filtered(dorv_stdout, " %s\n", def->replacement);
}

void macro_define_command(char*, int) { error(_("Command not implemented yet.")); }
void macro_undef_command(char*, int) { error(_("Command not implemented yet.")); }
void macro_list_command(char*, int) { error(_("Command not implemented yet.")); }

}  // namespace

void _initialize_macrocmd() {
  user_macros = new_macro_table(nullptr, nullptr);

  // The prefix string ends in a space because it is put directly before the subcommand names;
  // macro_command passes the same string to help_list.
  add_prefix_cmd("macro", class_status, macro_command, _("Prefix for commands dealing with C preprocessor macros."),
                 &macrolist, "macro ", 0, &cmdlist);
  add_cmd("expand", class_none, macro_expand_command,
          _("Fully expand any C/C++ preprocessor macro invocations in EXPRESSION.\nShow the expanded expression."),
          &macrolist);
  // The alias refers to its target by name, so "expand" is registered first.
  add_alias_cmd("exp", "expand", class_none, 1, &macrolist);
  add_cmd("expand-once", class_none, macro_expand_once_command,
          _("Expand C/C++ preprocessor macro invocations appearing directly in EXPRESSION.\n"
            "Show the expanded expression.\n\n"
            "This command differs from `macro expand' in that it only expands macro\n"
            "invocations that appear directly in EXPRESSION; if expanding a macro\n"
            "introduces further macro invocations, those are left unexpanded.\n\n"
            "`macro expand-once' helps you see how a particular macro expands,\n"
            "whereas `macro expand' shows you how all the macros involved in an\n"
            "expression work together to yield a pre-processed expression."),
          &macrolist);
  add_alias_cmd("exp1", "expand-once", class_none, 1, &macrolist);
  // This one goes into infolist rather than macrolist, which makes it "info macro" and not a
  // subcommand of "macro".
  add_cmd("macro", class_none, info_macro_command, _("Show the definition of MACRO, and its source location."),
          &infolist);
  add_cmd("define", class_none, macro_define_command,
          _("Define a new C/C++ preprocessor macro.\n"
            "The DORV command `macro define DEFINITION' is equivalent to placing a\n"
            "preprocessor directive of the form `#define DEFINITION' such that the\n"
            "definition is visible in all the inferior's source files.\n"
            "For example:\n"
            "  (dorv) macro define PI (3.1415926)\n"
            "  (dorv) macro define MIN(x,y) ((x) < (y) ? (x) : (y))"),
          &macrolist);
  add_cmd("undef", class_none, macro_undef_command,
          _("Remove the definition of the C/C++ preprocessor macro with the given name."), &macrolist);
  add_cmd("list", class_none, macro_list_command, _("List all the macros defined using the `macro define' command."),
          &macrolist);
}
