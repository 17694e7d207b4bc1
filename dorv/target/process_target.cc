// What every process target shares: forgetting a process that has gone, and finding
// thread-local storage through the dynamic linker's load-module list.
#include <cstring>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/solib.h"
#include "dorv/frame/frame.h"
#include "dorv/target/exec.h"
#include "dorv/target/target.h"
#include "dorv/value/regcache.h"

void generic_mourn_inferior() {
  inferior_ptid = null_ptid;
  attach_flag = 0;
  breakpoint_init_inferior(inf_exited);
  registers_changed();
  reopen_exec_file();
  reinit_frame_cache();
  // Ignore counts last for one run unless the user watches the hit counts.
  if (!show_breakpoint_hit_counts) breakpoint_clear_ignore_counts();
}

void target_mourn_inferior() {
  current_target.to_mourn_inferior();
  // A position-independent program's file holds its own addresses (its data's pointers
  // among them): with the process gone, and no core or process target left to read
  // memory from, its symbols go back to them. This waits until every layer has mourned,
  // so that what the breakpoints read when they are re-set comes from the file.
  for (target_ops* t = target_stack; t != nullptr; t = t->beneath)
    if (t->to_stratum == core_stratum || t->to_stratum == process_stratum) return;
  solib_unrelocate_main_executable();
}

CORE_ADDR target_translate_tls_address(objfile* objfile, CORE_ADDR offset) {
  dorvarch* arch = current_dorvarch;
  if (current_target.to_get_thread_local_address == nullptr || arch == nullptr ||
      !dorvarch_fetch_tls_load_module_address_p(arch))
    error(_("Cannot find thread-local variables on this target"));

  bool shared = (objfile->flags & OBJF_SHARED) != 0;
  CORE_ADDR addr = 0;
  dorv_exception ex = try_catch(RETURN_MASK_ALL, [&] {
    CORE_ADDR lm_addr = dorvarch_fetch_tls_load_module_address(arch, objfile);
    if (lm_addr == 0) throw_error(ERROR_TLS_LOAD_MODULE_NOT_FOUND, _("TLS load module not found"));
    addr = current_target.to_get_thread_local_address(inferior_ptid, lm_addr, offset);
  });
  if (ex.reason >= 0) return addr;
  if (ex.reason != REASON_ERROR) throw_exception(ex);
  switch (ex.error) {
    case ERROR_TLS_NO_LIBRARY_SUPPORT: error(_("Cannot find thread-local variables in this thread library."));
    case ERROR_TLS_LOAD_MODULE_NOT_FOUND:
      if (shared)
        error(_("Cannot find shared library `%s' in dynamic linker's load module list"), objfile->name);
      error(_("Cannot find executable file `%s' in dynamic linker's load module list"), objfile->name);
    case ERROR_TLS_NOT_ALLOCATED_YET:
      if (shared)
        error(_("The inferior has not yet allocated storage for thread-local variables in\n"
                "the shared library `%s'\nfor %s"),
              objfile->name, target_pid_to_str(inferior_ptid));
      error(_("The inferior has not yet allocated storage for thread-local variables in\n"
              "the executable `%s'\nfor %s"),
            objfile->name, target_pid_to_str(inferior_ptid));
    case ERROR_TLS_GENERIC:
      if (shared)
        error(_("Cannot find thread-local storage for %s, shared library %s:\n%s"), target_pid_to_str(inferior_ptid),
              objfile->name, ex.message);
      error(_("Cannot find thread-local storage for %s, executable file %s:\n%s"), target_pid_to_str(inferior_ptid),
            objfile->name, ex.message);
    default: throw_exception(ex);
  }
}
