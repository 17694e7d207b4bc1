// The "maintenance" commands that need no program: forced internal problems and core
// dumps, the demangling test, per-command time and space reports, deprecation of commands,
// and the internal settings; also the watchdog setting.
#include <sys/gmon.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/shell/init.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "support/demangle.h"

// Implements the maintenance commands and registers them, together with the watchdog setting, in
// one initialization function. Handlers reached through a bare prefix print a hint and list the
// subcommands; the others act on the debugger itself, for example by raising internal problems,
// switching usage reports or marking commands as deprecated. Profiling keeps the requested and the
// actual state in two variables, so that the set handler can tell a real change from a repeated
// request. The command lists are passed by address, which lets later registrations add to them.
int watchdog;

namespace {

// Heads of the sublists under "maintenance set" and "maintenance show". Registration fills them,
// and the profile setting is entered in both.
cmd_list_element* maintenance_set_cmdlist;
cmd_list_element* maintenance_show_cmdlist;
// The value the user asked for, written by the setting code before maintenance_set_profile_cmd
// runs.
int maintenance_profile_p;
// Whether profiling is running now. It changes just in maintenance_set_profile_cmd, and
// mcleanup_wrapper reads it at exit.
int profiling_state;

void maintenance_command(char*, int) {
  printf_unfiltered(_("\"maintenance\" must be followed by the name of a maintenance command.\n"));
  help_list(maintenancelist, "maintenance ", all_commands, dorv_stdout);
}

void maintenance_info_command(char*, int) {
  printf_unfiltered(_("\"maintenance info\" must be followed by the name of an info command.\n"));
  help_list(maintenanceinfolist, "maintenance info ", all_commands, dorv_stdout);
}

void maintenance_print_command(char*, int) {
  printf_unfiltered(_("\"maintenance print\" must be followed by the name of a print command.\n"));
  help_list(maintenanceprintlist, "maintenance print ", all_commands, dorv_stdout);
}

void maintenance_set_cmd(char*, int) {
  printf_unfiltered(_("\"maintenance set\" must be followed by the name of a set command.\n"));
  help_list(maintenance_set_cmdlist, "maintenance set ", all_commands, dorv_stdout);
}

void maintenance_show_cmd(char*, int from_tty) { cmd_show_list(maintenance_show_cmdlist, from_tty, ""); }

// Nothing happens unless the user confirms the query.
void maintenance_dump_me(char*, int) {
  if (query(_("Should DORV dump core? "))) {
    // The default action of SIGQUIT ends the process with a core dump, so any handler set earlier
    // must be removed before the signal is sent.
    signal(SIGQUIT, SIG_DFL);
    kill(getpid(), SIGQUIT);
  }
}

// The text goes in as an argument of "%s", so a percent sign typed by the user is not read as a
// format. A missing argument becomes an empty message.
void maintenance_internal_error(char* args, int) {
  internal_error(__FILE__, __LINE__, "%s", args == nullptr ? "" : args);
}

void maintenance_internal_warning(char* args, int) {
  internal_warning(__FILE__, __LINE__, "%s", args == nullptr ? "" : args);
}

void maintenance_demangle(char* args, int) {
  if (args == nullptr || *args == '\0') {
    printf_unfiltered(_("\"maintenance demangle\" takes an argument to demangle.\n"));
    return;
  }
  // The result is null when the name cannot be demangled. Otherwise it is an allocated string that
  // this function must release.
  char* demangled = cplus_demangle(args, DEMANGLE_ANSI | DEMANGLE_PARAMS);
  if (demangled != nullptr) {
    printf_unfiltered("%s\n", demangled);
    free(demangled);
  } else {
    printf_unfiltered(_("Can't demangle \"%s\"\n"), args);
  }
}

// strtol reads leading decimal digits and stops at the first other character, so "1x" gives 1 and
// a word without digits gives 0, which turns the report off.
void maintenance_time_display(char* args, int) {
  if (args == nullptr || *args == '\0')
    printf_unfiltered(_("\"maintenance time\" takes a numeric argument.\n"));
  else
    display_time = static_cast<int>(strtol(args, nullptr, 10));
}

// Parses its argument as maintenance_time_display does, but stores it in display_space.
void maintenance_space_display(char* args, int) {
  if (args == nullptr || *args == '\0')
    printf_unfiltered(_("\"maintenance space\" takes a numeric argument.\n"));
  else
    display_space = static_cast<int>(strtol(args, nullptr, 10));
}

// Shared body of deprecate and undeprecate. It resolves the command named in the text, then
// updates the flags and the replacement text on a single record.
void maintenance_do_deprecate(char* text, int deprecate) {
  if (text == nullptr || *text == '\0') {
    if (deprecate)
      printf_filtered(_("\"maintenance deprecate\" takes an argument, \n"
                        "the command you want to deprecate, and optionally the replacement command \n"
                        "enclosed in quotes.\n"));
    else
      printf_filtered(_("\"maintenance undeprecate\" takes an argument, \n"
                        "the command you want to undeprecate.\n"));
    return;
  }
  cmd_list_element* alias = nullptr;
  cmd_list_element* prefix_cmd = nullptr;
  cmd_list_element* cmd = nullptr;
  // Fills in the alias, the prefix command and the command itself. Without a match nothing has
  // been changed yet, so returning here leaves the records as they were.
  if (!lookup_cmd_composition(text, &alias, &prefix_cmd, &cmd)) {
    printf_filtered(_("Can't find command '%s' to deprecate.\n"), text);
    return;
  }
  char* replacement = nullptr;
  if (deprecate) {
    // The replacement runs from the first quote to the last one. In the text foo "info line" the
    // quotes stand at offsets 4 and 14, so 14 - 4 - 1 = 9 characters are copied. With no quote or
    // just one, the replacement stays null and the command is still deprecated.
    char* start = strchr(text, '"');
    char* end = start != nullptr ? strrchr(start + 1, '"') : nullptr;
    if (start != nullptr && end != nullptr) replacement = savestring(start + 1, end - start - 1);
  }
  // If the user typed an alias, just the alias is marked and the command behind it keeps its
  // state.
  cmd_list_element* target = alias != nullptr ? alias : cmd;
  // The flag tells whether the present replacement was allocated here. Text set in another way
  // does not carry it and must not be freed.
  if (target->flags & MALLOCED_REPLACEMENT) xfree(target->replacement);
  if (deprecate)
    target->flags |= CMD_DEPRECATED | DEPRECATED_WARN_USER;
  else
    target->flags &= ~(CMD_DEPRECATED | DEPRECATED_WARN_USER);
  target->replacement = replacement;
  // Marks the new text as owned by the record, so that the next deprecate or undeprecate of it
  // releases the string.
  target->flags |= MALLOCED_REPLACEMENT;
}

void maintenance_deprecate(char* args, int) { maintenance_do_deprecate(args, 1); }
void maintenance_undeprecate(char* args, int) { maintenance_do_deprecate(args, 0); }

void show_watchdog(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Watchdog timer is %s.\n"), value);
}

// Receives the value already formatted as text; do_show calls it as the setting's printer.
void show_maintenance_profile_p(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Internal profiling is %s.\n"), value);
}

// Linker symbols for the start and the end of the program's code. Just their addresses are used,
// never their contents.
extern "C" char _start;
extern "C" char etext;

// An exit handler cannot be withdrawn once registered, so it checks whether profiling is still on.
// After profiling was switched off, _mcleanup has already run and must not run again.
void mcleanup_wrapper() {
  if (profiling_state) _mcleanup();
}

// Runs after the setting has been stored and brings the profiler into line with it.
void maintenance_set_profile_cmd(char*, int, cmd_list_element*) {
  // Setting the same value twice must not restart a running profiler or finish one that is not
  // running. The test works because the boolean parser stores just 0 or 1.
  if (maintenance_profile_p == profiling_state) return;
  profiling_state = maintenance_profile_p;
  if (maintenance_profile_p) {
    // Turning profiling off and on again must not register the exit handler a second time.
    static bool profile_first = true;
    if (profile_first) {
      profile_first = false;
      atexit(mcleanup_wrapper);
    }
    // The whole of the debugger's own code.
    monstartup(reinterpret_cast<unsigned long>(&_start), reinterpret_cast<unsigned long>(&etext));
  } else {
    // Stops the profiler and writes out the data it has gathered.
    _mcleanup();
  }
}

// The current architecture vector, to standard output or to the named file.
void maintenance_print_architecture(char* args, int) {
  // Without a file name the dump goes to standard output, which is not closed here, unlike the
  // file opened below.
  if (args == nullptr) {
    dorvarch_dump(current_dorvarch, dorv_stdout);
    return;
  }
  ui_file* file = dorv_fopen(args, "w");
  // Reports the failed open and does not return, so the dump below has a valid file.
  if (file == nullptr) perror_with_name(_("maintenance print architecture"));
  dorvarch_dump(current_dorvarch, file);
  ui_file_delete(file);
}

}  // namespace

// Builds the command tree from the top down: the maintenance prefix goes into the main list first,
// then its sub-prefixes and commands into the lists hanging from it. The first clause of each
// documentation text is what help listings show, cut by print_doc_line at the first period, comma
// or newline.
void _initialize_maint_cmds() {
  add_prefix_cmd("maintenance", class_maintenance, maintenance_command,
                 _("Commands for use by DORV maintainers.\n"
                   "Includes commands to dump specific internal DORV structures in\n"
                   "a human readable form, to cause DORV to deliberately dump core,\n"
                   "to test internal functions such as the C++/ObjC demangler, etc."),
                 &maintenancelist, "maintenance ", 0, &cmdlist);
  // An alias refers to its command by name, and here it follows the registration of that command.
  add_com_alias("mt", "maintenance", class_maintenance, 1);
  add_prefix_cmd("info", class_maintenance, maintenance_info_command,
                 _("Commands for showing internal info about the program being debugged."),
                 &maintenanceinfolist, "maintenance info ", 0, &maintenancelist);
  add_alias_cmd("i", "info", class_maintenance, 1, &maintenancelist);
  add_prefix_cmd("print", class_maintenance, maintenance_print_command,
                 _("Maintenance command for printing DORV internal state."), &maintenanceprintlist,
                 "maintenance print ", 0, &maintenancelist);
  add_cmd("architecture", class_maintenance, maintenance_print_architecture,
          _("Print the internal architecture configuration."),
          &maintenanceprintlist);
  add_prefix_cmd("set", class_maintenance, maintenance_set_cmd,
                 _("Set DORV internal variables used by the DORV maintainer.\n"
                   "Configure variables internal to DORV that aid in DORV's maintenance"),
                 &maintenance_set_cmdlist, "maintenance set ", 0, &maintenancelist);
  add_prefix_cmd("show", class_maintenance, maintenance_show_cmd,
                 _("Show DORV internal variables used by the DORV maintainer.\n"
                   "Configure variables internal to DORV that aid in DORV's maintenance"),
                 &maintenance_show_cmdlist, "maintenance show ", 0, &maintenancelist);
  add_cmd("dump-me", class_maintenance, maintenance_dump_me,
          _("Get fatal error; make debugger dump its core.\n"
            "DORV sets its handling of SIGQUIT back to SIG_DFL and then sends\n"
            "itself a SIGQUIT signal."),
          &maintenancelist);
  add_cmd("internal-error", class_maintenance, maintenance_internal_error,
          _("Give DORV an internal error.\n"
            "Cause DORV to behave as if an internal error was detected."),
          &maintenancelist);
  add_cmd("internal-warning", class_maintenance, maintenance_internal_warning,
          _("Give DORV an internal warning.\n"
            "Cause DORV to behave as if an internal warning was reported."),
          &maintenancelist);
  add_cmd("demangle", class_maintenance, maintenance_demangle,
          _("Demangle a C++/ObjC mangled name.\n"
            "Call internal DORV demangler routine to demangle a C++ link name\n"
            "and prints the result."),
          &maintenancelist);
  add_cmd("time", class_maintenance, maintenance_time_display,
          _("Set the display of time usage.\n"
            "If nonzero, will cause the execution time for each command to be\n"
            "displayed, following the command's output."),
          &maintenancelist);
  add_cmd("space", class_maintenance, maintenance_space_display,
          _("Set the display of space usage.\n"
            "If nonzero, will cause the execution space for each command to be\n"
            "displayed, following the command's output."),
          &maintenancelist);
  add_cmd("deprecate", class_maintenance, maintenance_deprecate,
          _("Deprecate a command.  Note that this is just in here so the \n"
            "testsuite can check the command deprecator. You probably shouldn't use this,\n"
            "rather you should use the C function deprecate_cmd().  If you decide you \n"
            "want to use it: maintenance deprecate 'commandname' \"replacement\". The \n"
            "replacement is optional."),
          &maintenancelist);
  add_cmd("undeprecate", class_maintenance, maintenance_undeprecate,
          _("Undeprecate a command.  Note that this is just in here so the \n"
            "testsuite can check the command deprecator. You probably shouldn't use this,\n"
            "If you decide you want to use it: maintenance undeprecate 'commandname'"),
          &maintenancelist);
  // This setting goes into the general set and show lists, so it is used as "set watchdog" and not
  // under "maintenance set". It has no set handler; storing the number is all that happens.
  add_setshow_zinteger_cmd("watchdog", class_maintenance, &watchdog, _("Set watchdog timer."),
                           _("Show watchdog timer."),
                           _("When non-zero, this timeout is used instead of waiting forever for a target\n"
                             "to finish a low-level step or continue operation.  If the specified amount\n"
                             "of time passes without a response from the target, an error occurs."),
                           nullptr, show_watchdog, &setlist, &showlist);
  // Entered in the maintenance lists, with a handler because a change must start or stop the
  // profiler at once.
  add_setshow_boolean_cmd("profile", class_maintenance, &maintenance_profile_p, _("Set internal profiling."),
                          _("Show internal profiling."), _("When enabled DORV is profiled."),
                          maintenance_set_profile_cmd, show_maintenance_profile_p, &maintenance_set_cmdlist,
                          &maintenance_show_cmdlist);
}
