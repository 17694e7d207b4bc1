// Taking over a running process and letting it go: attach, detach and disconnect.
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/frame/frame.h"
#include "dorv/infrun/infrun.h"
#include "dorv/infrun/infrun_internal.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/output/pager.h"
#include "dorv/shell/interps.h"
#include "dorv/objfiles/solib.h"
#include "dorv/symtab/source.h"
#include "dorv/target/exec.h"
#include "dorv/target/target.h"
#include "dorv/shell/top.h"
#include "dorv/text/utils.h"

namespace {

// The target is let go first, while the library list still describes it, and the list is dropped
// afterwards. If target_detach raises an error, the list is kept.
void detach_command(char* args, int from_tty) {
  dont_repeat();
  target_detach(args, from_tty);
  no_shared_libraries(nullptr, from_tty);
  // The hook is optional and runs last, when the detach is complete.
  if (deprecated_detach_hook != nullptr) deprecated_detach_hook();
}

// Takes the same course as detach, without the hook, but asks the target to end the connection.
void disconnect_command(char* args, int from_tty) {
  dont_repeat();
  target_disconnect(args, from_tty);
  no_shared_libraries(nullptr, from_tty);
}

}  // namespace

// Takes over a process in a fixed order: drop the old one, attach, wait for the stop, find
// executable and symbols, then report the stop as if the program had been run from here.
void attach_command(char* args, int from_tty) {
  dont_repeat();
  if (target_has_execution()) {
    if (query(_("A program is being debugged already.  Kill it? ")))
      target_kill();
    else
      error(_("Not killed."));
  }
  // What is known of the previous process and its libraries must go before the new one is
  // attached.
  target_pre_inferior(from_tty);
  no_shared_libraries(nullptr, from_tty);
  target_attach(args, from_tty);
  target_terminal_init();

  // The process stops with the SIGSTOP of the attach; it is not reported as a signal.
  init_wait_for_inferior();
  clear_proceed_status();
  // Set for the length of this one wait and put back right after it, so that later stops are
  // reported in the usual way.
  stop_soon = STOP_QUIETLY_NO_SIGSTOP;
  wait_for_inferior(0);
  stop_soon = NO_STOP_QUIETLY;

  // The executable: the known one reopened, else the one the process runs.
  char* exec_file = get_exec_file(0);
  if (exec_file != nullptr) {
    reopen_exec_file();
    reread_symbols();
  } else {
    // The file is needed to read symbols, so the target is asked which one the process is running.
    // It may not know; the attach then goes on without an executable.
    exec_file = target_pid_to_exec_file(ptid_get_pid(inferior_ptid));
    if (exec_file != nullptr) {
      char* full_exec_path = nullptr;
      // If the name cannot be found along the source path, it is copied as given. Either way
      // full_exec_path is a string of our own, which the xfree below releases.
      if (!source_full_path_of(exec_file, &full_exec_path)) full_exec_path = xstrdup(exec_file);
      exec_file_attach(full_exec_path, from_tty);
      // The same path serves as executable and as symbol file, so that both describe the one
      // program.
      symbol_file_add_main(full_exec_path, from_tty);
      xfree(full_exec_path);
    }
  }

  target_post_attach(ptid_get_pid(inferior_ptid));
  // Needs the executable found above, since libraries are added just when there is one.
  post_create_inferior(&current_target, from_tty);
  // post_create_inferior took the terminal for the debugger, so it is given back to the program
  // before normal_stop handles the stop.
  target_terminal_inferior();
  normal_stop();
}

void register_attach_commands() {
  add_com("attach", class_run, attach_command,
          _("Attach to a process or file outside of DORV.\n"
            "This command attaches to another target, of the same type as your last\n"
            "\"target\" command (\"info files\" will show your target stack).\n"
            "The command may take as argument a process id or a device file.\n"
            "For a process id, you must have permission to send the process a signal,\n"
            "and it must have the same effective uid as the debugger.\n"
            "When using \"attach\" with a process id, the debugger finds the\n"
            "program running in the process, looking first in the current working\n"
            "directory, or (if not found there) using the source file search path\n"
            "(see the \"directory\" command).  You can also use the \"file\" command\n"
            "to specify the program, and to load its symbol table."));
  // A prefix command, so that subcommands can be added to detachlist. The 1 lets "detach" take
  // other arguments too, which then reach detach_command.
  add_prefix_cmd("detach", class_run, detach_command,
                 _("Detach a process or file previously attached.\n"
                   "If a process, it is no longer traced, and it continues its execution.  If\n"
                   "you were debugging a file, the file is closed and DORV no longer accesses it."),
                 &detachlist, "detach ", 1, &cmdlist);
  add_com("disconnect", class_run, disconnect_command,
          _("Disconnect from a target.\n"
            "The target will wait for another debugger to connect.  Not available for\n"
            "all targets."));
}
