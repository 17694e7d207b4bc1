// The child process target: what every process target that runs a child of the debugger
// shares, with harmless defaults.
#include "dorv/linux/inf_child.h"

#include "dorv/objfiles/load.h"

#include "dorv/arch/dorvarch.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/errors/errors.h"
#include "dorv/infrun/terminal.h"
#include "dorv/text/utils.h"
#include "dorv/value/regcache.h"

namespace {

// Builds a target vector whose entries are either shared breakpoint, terminal and load routines or
// small stubs that ignore their arguments. A layer above takes the vector from inf_child_target
// and overwrites the entries it implements, as inf_ptrace_target does for attaching, resuming and
// waiting. Opening this target directly only raises an error.
[[noreturn]] void inf_child_open(char*, int) { error(_("Use the \"run\" command to start a Unix child process.")); }

// Reads nothing from a process: it supplies a null buffer for one register, or for each register
// of the cache's architecture when regnum is -1. The loop reuses regnum as its counter, so the -1
// is gone once it starts.
void inf_child_fetch_inferior_registers(regcache* regcache, int regnum) {
  if (regnum == -1) {
    for (regnum = 0; regnum < dorvarch_num_regs(get_regcache_arch(regcache)); regnum++)
      regcache_raw_supply(regcache, regnum, nullptr);
  } else {
    regcache_raw_supply(regcache, regnum, nullptr);
  }
}

void ignore_regcache_int(regcache*, int) {}
void ignore_regcache(regcache*) {}
void ignore_int(int) {}
void ignore_ptid(ptid_t) {}
int zero_int(int) { return 0; }
int zero_follow(target_ops*, int) { return 0; }
char* no_exec_file(int) { return nullptr; }

}  // namespace

target_ops* inf_child_target() {
  // The zero fill matters: entries not assigned below, such as to_attach and to_wait, stay null
  // until another layer sets them.
  auto* t = static_cast<target_ops*>(xzalloc(sizeof(target_ops)));
  t->to_shortname = "child";
  t->to_longname = "Unix child process";
  t->to_doc = "Unix child process (started by the \"run\" command).";
  t->to_open = inf_child_open;
  t->to_post_attach = ignore_int;
  t->to_fetch_registers = inf_child_fetch_inferior_registers;
  t->to_store_registers = ignore_regcache_int;
  t->to_prepare_to_store = ignore_regcache;
  t->to_insert_breakpoint = memory_insert_breakpoint;
  t->to_remove_breakpoint = memory_remove_breakpoint;
  t->to_terminal_init = terminal_init_inferior;
  t->to_terminal_inferior = terminal_inferior;
  t->to_terminal_ours_for_output = terminal_ours_for_output;
  t->to_terminal_ours = terminal_ours;
  t->to_terminal_save_ours = terminal_save_ours;
  t->to_terminal_info = child_terminal_info;
  // The process's memory takes an object file's sections as a board's would.
  t->to_load = generic_load;
  t->to_post_startup_inferior = ignore_ptid;
  t->to_acknowledge_created_inferior = ignore_int;
  // The insert stubs accept a catchpoint without acting on it. linux_install_fork_ops replaces the
  // three inserters and to_follow_fork, but leaves the removers returning zero.
  t->to_insert_fork_catchpoint = ignore_int;
  t->to_remove_fork_catchpoint = zero_int;
  t->to_insert_vfork_catchpoint = ignore_int;
  t->to_remove_vfork_catchpoint = zero_int;
  t->to_follow_fork = zero_follow;
  t->to_insert_exec_catchpoint = ignore_int;
  t->to_remove_exec_catchpoint = zero_int;
  t->to_reported_exec_events_per_exec_call = return_one;
  t->to_can_run = return_one;
  t->to_pid_to_exec_file = no_exec_file;
  t->to_stratum = process_stratum;
  t->to_has_all_memory = 1;
  t->to_has_memory = 1;
  t->to_has_stack = 1;
  t->to_has_registers = 1;
  t->to_has_execution = 1;
  t->to_magic = OPS_MAGIC;
  return t;
}
