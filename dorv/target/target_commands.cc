// The "target" prefix and its sub-commands, "info target"/"info files", "monitor",
// "maintenance print target-stack" and the settings of the stack.
#include <cstring>

#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/output/pager.h"
#include "dorv/target/memory.h"
#include "dorv/target/target.h"
#include "dorv/target/target_debug.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

// Registers the commands that open, list and talk to targets, and holds the setting for reads of
// readonly sections. The reports walk target_stack downwards through beneath, so they show the
// real layers, while "monitor" goes through the flattened current_target. A back end that can be
// opened by name passes its record to add_target_subcommand; the other commands are registered
// together by initialize_target_commands.
int trust_readonly;

namespace {

cmd_list_element* targetlist;

void target_command(char*, int) {
  fputs_filtered(_("Argument required (target name).  Try `help target'\n"), dorv_stdout);
}

void target_info(char*, int) {
  if (symfile_objfile != nullptr) printf_unfiltered(_("Symbols from \"%s\".\n"), symfile_objfile->name);
  int has_all_mem = 0;
  for (target_ops* t = target_stack; t != nullptr; t = t->beneath) {
    if (!t->to_has_memory) continue;
    if (static_cast<int>(t->to_stratum) <= static_cast<int>(dummy_stratum)) continue;
    // The flag comes from the last layer printed, not from the one about to be printed. With a
    // process that has all memory stacked over an executable file, the process is listed, then
    // this notice, then the file.
    if (has_all_mem) printf_unfiltered(_("\tWhile running this, DORV does not access memory from...\n"));
    printf_unfiltered("%s:\n", t->to_longname);
    // This calls the layer's own slot with no null check, so a layer above the dummy one that sets
    // to_has_memory must also supply to_files_info.
    t->to_files_info(t);
    has_all_mem = t->to_has_all_memory;
  }
}

void do_monitor_command(char* cmd, int) {
  // The test comes first so that an unsupported target gives an error naming the command, not the
  // complaint of the default operation.
  if (target_rcmd_is_unsupported()) error(_("\"monitor\" command not supported by this target."));
  target_rcmd(cmd, dorv_stdtarg);
}

void maintenance_print_target_stack(char*, int) {
  printf_filtered(_("The current target stack is:\n"));
  for (target_ops* t = target_stack; t != nullptr; t = t->beneath)
    printf_filtered("  - %s (%s)\n", t->to_shortname, t->to_longname);
}

void show_targetdebug(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Target debugging is %s.\n"), value);
}

void show_trust_readonly(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Mode for reading from readonly sections is %s.\n"), value);
}

}  // namespace

void add_target_subcommand(target_ops* t) {
  // The list is empty until the first target is added, so the prefix is created once and later
  // targets only gain an entry under it.
  if (targetlist == nullptr)
    add_prefix_cmd("target", class_run, target_command,
                   _("Connect to a target machine or process.\n"
                     "The first argument is the type or protocol of the target machine.\n"
                     "Remaining arguments are interpreted by the target protocol.  For more\n"
                     "information on the arguments for a particular protocol, type\n"
                     "`help target ' followed by the protocol name."),
                   &targetlist, "target ", 0, &cmdlist);
  // The command is bound to the target's own to_open, since the target need not be on the stack
  // yet; such an open bypasses the tracing wrapper in current_target.
  add_cmd(t->to_shortname, no_class, t->to_open, t->to_doc, &targetlist);
}

void initialize_target_commands() {
  add_info("target", target_info,
           _("Names of targets and files being debugged.\n"
             "Shows the entire stack of targets currently in use (including the exec-file,\n"
             "core-file, and process, if any), as well as the symbol file name."));
  add_info("files", target_info,
           _("Names of targets and files being debugged.\n"
             "Shows the entire stack of targets currently in use (including the exec-file,\n"
             "core-file, and process, if any), as well as the symbol file name."));
  // No set hook is given, so changing the number does not itself install or remove wrappers; code
  // that reads targetdebug directly, such as the byte dump, sees it at once.
  add_setshow_zinteger_cmd("target", class_maintenance, &targetdebug, _("Set target debugging."),
                           _("Show target debugging."),
                           _("When non-zero, target debugging is enabled.  Higher numbers are more\n"
                             "verbose.  Changes do not take effect until the next \"run\" or \"target\"\n"
                             "command."),
                           nullptr, show_targetdebug, &setdebuglist, &showdebuglist);
  add_setshow_boolean_cmd("trust-readonly-sections", class_support, &trust_readonly,
                          _("Set mode for reading from readonly sections."),
                          _("Show mode for reading from readonly sections."),
                          _("When this mode is on, memory reads from readonly sections (such as .text)\n"
                            "will be read from the object file instead of from the target.  This will\n"
                            "result in significant performance improvement for remote targets."),
                          nullptr, show_trust_readonly, &setlist, &showlist);
  add_com("monitor", class_obscure, do_monitor_command,
          _("Send a command to the remote monitor (remote targets only)."));
  add_cmd("target-stack", class_maintenance, maintenance_print_target_stack,
          _("Print the name of each layer of the internal target stack."), &maintenanceprintlist);
}
