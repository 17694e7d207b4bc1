// The backtrace settings and frame debugging.
#include <climits>

#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/frame/frame.h"
#include "dorv/shell/observer.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"

// Holds the limits on a backtrace and the frame debugging switch, and registers the commands that
// set and show them. The settings are bound to the variables by address, so a new value is there
// for the frame code to read on its next step, with no flush of the chain. The start-up function
// at the end does all the wiring, and also makes a change of target drop the cached frames.
int backtrace_past_main = 0;
int backtrace_past_entry = 0;
// Starts at the largest int, so in effect unlimited. The user asks for no limit with 0, and a
// limit of 2 leaves levels 0 and 1 in the backtrace.
int backtrace_limit = INT_MAX;
int frame_debug = 0;

namespace {

// Both lists start empty and are passed by address below, because adding a command may change the
// head of a list.
cmd_list_element* set_backtrace_cmdlist = nullptr;
cmd_list_element* show_backtrace_cmdlist = nullptr;

// The prefix alone sets nothing, so it lists the settings found under it at the time of the call.
void set_backtrace_cmd(char*, int) { help_list(set_backtrace_cmdlist, "set backtrace ", -1, dorv_stdout); }
void show_backtrace_cmd(char*, int from_tty) { cmd_show_list(show_backtrace_cmdlist, from_tty, ""); }

void show_past_main(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Whether backtraces should continue past \"main\" is %s.\n"), value);
}
void show_past_entry(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Whether backtraces should continue past the entry point of a program is %s.\n"), value);
}
// The value arrives already as text, so a limit of 0 is shown as "unlimited" rather than as a
// number.
void show_limit(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("An upper bound on the number of backtrace levels is %s.\n"), value);
}
void show_frame_debug(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Frame debugging is %s.\n"), value);
}

// A change of the target stack may change every register and byte.
void frame_observer_target_changed(target_ops*) { reinit_frame_cache(); }

}  // namespace

// The frame cache is set up before the observer is attached, so a target change cannot ask for a
// flush of a cache not yet built.
void _initialize_frame() {
  frame_cache_init();
  observer_attach_target_changed(frame_observer_target_changed);
  add_prefix_cmd("backtrace", class_maintenance, set_backtrace_cmd,
                 _("Set backtrace specific variables.\nConfigure backtrace variables such as the backtrace limit"),
                 &set_backtrace_cmdlist, "set backtrace ", 0, &setlist);
  add_prefix_cmd("backtrace", class_maintenance, show_backtrace_cmd,
                 _("Show backtrace specific variables\nShow backtrace variables such as the backtrace limit"),
                 &show_backtrace_cmdlist, "show backtrace ", 0, &showlist);
  add_setshow_boolean_cmd(
      "past-main", class_obscure, &backtrace_past_main, _("Set whether backtraces should continue past \"main\"."),
      _("Show whether backtraces should continue past \"main\"."),
      _("Normally the caller of \"main\" is not of interest, so DORV will terminate\nthe backtrace at \"main\".  Set "
        "this variable if you need to see the rest\nof the stack trace."),
      nullptr, show_past_main, &set_backtrace_cmdlist, &show_backtrace_cmdlist);
  add_setshow_boolean_cmd(
      "past-entry", class_obscure, &backtrace_past_entry,
      _("Set whether backtraces should continue past the entry point of a program."),
      _("Show whether backtraces should continue past the entry point of a program."),
      _("Normally there are no callers beyond the entry point of a program, so DORV\nwill terminate the backtrace "
        "there.  Set this variable if you need to see \nthe rest of the stack trace."),
      nullptr, show_past_entry, &set_backtrace_cmdlist, &show_backtrace_cmdlist);
  add_setshow_integer_cmd("limit", class_obscure, &backtrace_limit,
                          _("Set an upper bound on the number of backtrace levels."),
                          _("Show the upper bound on the number of backtrace levels."),
                          _("No more than the specified number of frames can be displayed or examined.\nZero is unlimited."),
                          nullptr, show_limit, &set_backtrace_cmdlist, &show_backtrace_cmdlist);
  // This kind of setting keeps 0 as a plain 0, which here means off, while the kind used for the
  // limit takes 0 as unlimited. It goes on the debug lists, so the command is "set debug frame".
  add_setshow_zinteger_cmd("frame", class_maintenance, &frame_debug, _("Set frame debugging."), _("Show frame debugging."),
                           _("When non-zero, frame specific internal debugging is enabled."), nullptr, show_frame_debug,
                           &setdebuglist, &showdebuglist);
}
