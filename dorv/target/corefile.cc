// The "core-file" command, the registered core readers, the check of the executable
// against the core, and the "ixotarget" setting.
#include <cstdlib>
#include <cstring>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/output/pager.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/shell/completer.h"
#include "dorv/target/core.h"
#include "dorv/target/exec.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

core_fns* core_file_fns;
char* ixotarget_string;
const char* ixotarget;

void core_file_command(char* filename, int from_tty) {
  dont_repeat();
  target_ops* t = find_core_target();
  if (t == nullptr) error(_("DORV can't read core files on this machine."));
  if (filename == nullptr)
    t->to_detach(filename, from_tty);
  else
    t->to_open(filename, from_tty);
}

void validate_files() {
  if (exec_zel == nullptr || core_zel == nullptr) return;
  if (!core_file_matches_executable_p(core_zel, exec_zel))
    warning(_("core file may not match specified executable file."));
  else if (zel_get_mtime(exec_zel) > zel_get_mtime(core_zel))
    warning(_("exec file is newer than core file."));
}

void deprecated_add_core_fns(core_fns* cf) {
  cf->next = core_file_fns;
  core_file_fns = cf;
}

int default_core_sniffer(core_fns* our_fns, zel* file) {
  return file->target->flavour == our_fns->core_flavour;
}

int default_check_format(zel*) { return 0; }

int dorv_check_format(zel* file) {
  for (core_fns* cf = core_file_fns; cf != nullptr; cf = cf->next)
    if (cf->check_format(file)) return 1;
  return 0;
}

core_fns* sniff_core_zel(zel* file) {
  dorvarch* core_arch = dorvarch_from_zel(file);
  if (core_arch != nullptr && dorvarch_regset_from_core_section_p(core_arch)) return nullptr;
  core_fns* yummy = nullptr;
  int matches = 0;
  for (core_fns* cf = core_file_fns; cf != nullptr; cf = cf->next)
    if (cf->core_sniffer(cf, file)) {
      yummy = cf;
      matches++;
    }
  if (matches > 1) {
    warning(_("\"%s\": ambiguous core format, %d handlers match"), file->filename, matches);
  } else if (matches == 0) {
    warning(_("\"%s\": no core file handler recognizes format, using default"), file->filename);
    yummy = core_file_fns;
  }
  return yummy;
}

void set_ixotarget(const char* name) {
  char* copy = xstrdup(name);
  xfree(ixotarget_string);
  ixotarget_string = copy;
  ixotarget = std::strcmp(ixotarget_string, "auto") == 0 ? nullptr : ixotarget_string;
}

const char* ixotarget_for_open() { return ixotarget; }

namespace {

void set_ixotarget_command(char*, int, cmd_list_element*) { set_ixotarget(ixotarget_string); }

void show_ixotarget(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("The current ZEL target is \"%s\".\n"), value);
}

}  // namespace

void _initialize_core() {
  cmd_list_element* c =
      add_cmd("core-file", class_files, core_file_command,
              _("Use FILE as core dump for examining memory and registers.\n"
                "No arg means have no core file.  This command has been superseded by the\n"
                "`target core' and `detach' commands."),
              &cmdlist);
  set_cmd_completer(c, filename_completer);
  const char* from_env = std::getenv("IXOTARGET");
  set_ixotarget(from_env != nullptr ? from_env : "auto");
  add_setshow_string_noescape_cmd("ixotarget", class_files, &ixotarget_string,
                                  _("(Set the current ZEL target."), _("Show the current ZEL target."),
                                  _("Use `set ixotarget auto' to specify automatic detection."),
                                  set_ixotarget_command, show_ixotarget, &setlist, &showlist);
}
