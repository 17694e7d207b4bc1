// The one way to make the program run: proceed prepares a run and resume lets the target
// run or step once.
#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/infrun/infrun.h"
#include "dorv/infrun/infrun_internal.h"
#include "dorv/infrun/thread.h"
#include "dorv/shell/event_top.h"
#include "dorv/shell/interps.h"
#include "dorv/output/annotate.h"
#include "dorv/output/pager.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/overlay.h"
#include "dorv/target/dcache.h"
#include "dorv/target/target.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/regcache.h"

namespace {
void resume_cleanups(void*) { normal_stop(); }
}  // namespace

int follow_fork() { return target_follow_fork(follow_fork_child() ? 1 : 0); }

void follow_inferior_reset_breakpoints() {
  // The step-resume breakpoint belonged to the parent's thread; the others were resolved
  // in the parent's address space.
  if (step_resume_breakpoint != nullptr) breakpoint_re_set_thread(step_resume_breakpoint);
  breakpoint_re_set();
  insert_breakpoints();
}

void resume(int step, target_signal sig) {
  // A resume that fails still ends as a stop.
  cleanup* old_cleanups = make_cleanup(resume_cleanups, nullptr);
  QUIT;
  if (deprecated_interactive_hook != nullptr) deprecated_interactive_hook();
  infrun_debug("resume (step=%d, signal=%d)\n", step, sig);

  if (breakpoint_here_p(read_pc()) == permanent_breakpoint_here) {
    if (dorvarch_skip_permanent_breakpoint_p(current_dorvarch))
      dorvarch_skip_permanent_breakpoint(current_dorvarch, get_current_regcache());
    else
      error(_("The program is stopped at a permanent breakpoint, but DORV does not know\n"
              "how to step past a permanent breakpoint on this architecture.  Try using\n"
              "a command like `return' or `jump' to continue execution."));
  }

  int should_resume = 1;
  switch (pending_follow.kind) {
    case TARGET_WAITKIND_FORKED:
    case TARGET_WAITKIND_VFORKED:
      pending_follow.kind = TARGET_WAITKIND_SPURIOUS;
      if (follow_fork()) should_resume = 0;
      break;
    case TARGET_WAITKIND_EXECD: pending_follow.kind = TARGET_WAITKIND_SPURIOUS; break;
    default: break;
  }

  target_terminal_inferior();

  if (should_resume) {
    ptid_t resume_ptid = minus_one_ptid;
    // Only this thread runs while it steps over a breakpoint that is out, or when the
    // scheduler is locked.
    if ((step && breakpoint_here_p(read_pc()) != no_breakpoint_here && !breakpoint_inserted_here_p(read_pc())) ||
        scheduler_locked(step))
      resume_ptid = inferior_ptid;
    if (dorvarch_cannot_step_breakpoint(current_dorvarch) && breakpoint_inserted_here_p(read_pc())) step = 0;
    dcache_invalidate(target_dcache);
    // The program may map other overlays while it runs.
    overlay_cache_invalid = 1;
    target_resume(resume_ptid, step, sig);
  }
  discard_cleanups(old_cleanups);
}

void proceed(CORE_ADDR addr, target_signal siggnal, int step) {
  int oneproc = 0;
  if (step > 0) step_start_function = find_pc_function(read_pc());
  if (step < 0) stop_after_trap = 1;

  if (addr == static_cast<CORE_ADDR>(-1)) {
    // Continuing where it stopped: a breakpoint there is stepped over first.
    if (read_pc() == stop_pc && breakpoint_here_p(read_pc()) != no_breakpoint_here) oneproc = 1;
    if (dorvarch_single_step_through_delay_p(current_dorvarch) &&
        dorvarch_single_step_through_delay(current_dorvarch, get_current_frame()))
      oneproc = 1;
  } else {
    write_pc(addr);
  }
  infrun_debug("proceed (addr=0x%s, signal=%d, step=%d)\n", paddr_nz(addr), siggnal, step);

  // The last event was another thread's breakpoint: that thread steps over it first.
  ptid_t wait_ptid;
  target_waitstatus last;
  get_last_target_status(&wait_ptid, &last);
  if (!ptid_equal(wait_ptid, minus_one_ptid) && !ptid_equal(inferior_ptid, wait_ptid) &&
      last.kind == TARGET_WAITKIND_STOPPED && last.value.sig == TARGET_SIGNAL_TRAP) {
    if (breakpoint_here_p(read_pc_pid(wait_ptid)) != no_breakpoint_here) {
      if (step) deferred_step_ptid = inferior_ptid;
      switch_to_thread(wait_ptid);
      oneproc = 1;
    }
  }

  if (oneproc) {
    stepping_over_breakpoint = 1;
    insert_hw_watchpoints();
  } else
    insert_breakpoints();

  if (siggnal != TARGET_SIGNAL_DEFAULT)
    stop_signal = siggnal;
  else if (!signal_pass_state(stop_signal))
    stop_signal = TARGET_SIGNAL_0;

  // Without "&" an asynchronous target runs the program while the command waits.
  bool background = background_execution != 0;
  background_execution = 0;
  if (target_can_async_p() && !background && !sync_execution) async_disable_stdin();

  annotate_starting();
  dorv_flush(dorv_stdout);
  prev_pc = read_pc();
  resume(oneproc || step || bpstat_should_step(), stop_signal);

  if (!target_can_async_p()) {
    wait_for_inferior(0);
    normal_stop();
  } else if (!background) {
    wait_sync_command_done();
  }
}
