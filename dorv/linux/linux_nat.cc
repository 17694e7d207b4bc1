// The Linux lightweight-process layer over the ptrace target. SIGCHLD stays blocked from
// the first wait until the program is gone, so that no child event is lost between a
// polling waitpid and the sigsuspend that sleeps until the next one.
#include "dorv/linux/linux_nat.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/infrun/infrun.h"
#include "dorv/infrun/terminal.h"
#include "dorv/infrun/thread.h"
#include "dorv/linux/checkpoint.h"
#include "dorv/linux/inf_child.h"
#include "dorv/linux/linux_fork.h"
#include "dorv/output/pager.h"
#include "dorv/linux/linux_proc.h"
#include "dorv/linux/thread_db.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/target/memory.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/findvar.h"
#include "dorv/value/regcache.h"

#ifndef __WCLONE
#define __WCLONE 0x80000000
#endif

ptid_t trap_ptid;
int debug_linux_nat;

namespace {

target_ops linux_ops_saved;
target_ops* linux_ops = &linux_ops_saved;
sigset_t normal_mask;
sigset_t suspend_mask;
sigset_t blocked_mask;

void lwp_debug(const char* format, ...) ATTRIBUTE_PRINTF(1, 2);
void lwp_debug(const char* format, ...) {
  if (!debug_linux_nat) return;
  va_list args;
  va_start(args, format);
  vfprintf_unfiltered(dorv_stdlog, format, args);
  va_end(args);
}

bool is_lwp(ptid_t ptid) { return ptid_get_lwp(ptid) != 0; }
int lwp_of(ptid_t ptid) { return static_cast<int>(ptid_get_lwp(ptid)); }

[[noreturn]] void lwp_assert(const char* function, const char* condition) {
  internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), function, condition);
}

int linux_nat_thread_alive(ptid_t ptid);

void block_sigchld() {
  if (!sigismember(&blocked_mask, SIGCHLD)) {
    sigaddset(&blocked_mask, SIGCHLD);
    sigprocmask(SIG_BLOCK, &blocked_mask, nullptr);
  }
}

void restore_signal_mask() {
  sigprocmask(SIG_SETMASK, &normal_mask, nullptr);
  sigemptyset(&blocked_mask);
}

// Passes a request down as (lwp, 0, 0).
ptid_t lwp_as_pid(lwp_info* lp) { return pid_to_ptid(lwp_of(lp->ptid)); }

void save_siginfo(lwp_info* lp) {
  errno = 0;
  ptrace(PTRACE_GETSIGINFO, lwp_of(lp->ptid), nullptr, lp->last_siginfo);
  if (errno != 0) std::memset(lp->last_siginfo, 0, sizeof lp->last_siginfo);
}

// The thread of an LWP that went away leaves the thread list (at the next resume when it
// is the current one).
std::vector<ptid_t>& threads_to_delete() {
  static std::vector<ptid_t> list;
  return list;
}

void exit_lwp(lwp_info* lp) {
  if (in_thread_list(lp->ptid)) {
    if (ptid_equal(lp->ptid, inferior_ptid))
      threads_to_delete().push_back(lp->ptid);
    else
      delete_thread(lp->ptid);
    if (print_thread_events) printf_unfiltered(_("[%s exited]\n"), target_pid_to_str(lp->ptid));
  }
  delete_lwp(lp->ptid);
}

void prune_lwps() {
  auto& list = threads_to_delete();
  std::vector<ptid_t> keep;
  for (ptid_t p : list) {
    if (ptid_equal(p, inferior_ptid))
      keep.push_back(p);
    else
      delete_thread(p);
  }
  list = keep;
}

// waitpid for one LWP. The main LWP that has ended while other LWPs live is a zombie whose
// exit the kernel holds back until they have all gone, so a blocking wait for it would
// never return: it is polled instead, and 0 is the answer once it is a zombie. SIGTERM
// ends the debugger during that wait.
pid_t waitpid_lwp(lwp_info* lp, int* status, int options) {
  int lwpid = lwp_of(lp->ptid);
  if (lwpid != ptid_get_pid(lp->ptid) || num_lwps < 2 || (options & WNOHANG) != 0)
    return waitpid(lwpid, status, options);
  sigset_t chld;
  sigemptyset(&chld);
  sigaddset(&chld, SIGCHLD);
  while (true) {
    pid_t pid = waitpid(lwpid, status, options | WNOHANG);
    if (pid != 0) return pid;
    if (linux_proc_pid_is_zombie(lwpid)) {
      lwp_debug("WL: %s is a zombie.\n", target_pid_to_str(lp->ptid));
      return 0;
    }
    terminate_check();
    // Another LWP's event or a short while, whichever comes first: the main LWP's own
    // end sends no signal.
    timespec pause{0, 20 * 1000 * 1000};
    sigtimedwait(&chld, nullptr, &pause);
    terminate_check();
  }
}

// Waits for one LWP's next status; 0 when it has gone.
int wait_lwp(lwp_info* lp) {
  if (lp->stopped || lp->status != 0) lwp_assert("wait_lwp", "!lp->stopped");
  while (true) {
    int status = 0;
    pid_t pid = waitpid_lwp(lp, &status, 0);
    if (pid == 0) {
      exit_lwp(lp);
      return 0;
    }
    if (pid == -1 && errno == ECHILD) {
      pid = waitpid(lwp_of(lp->ptid), &status, __WCLONE);
      if (pid == -1 && errno == ECHILD) {
        lwp_debug("WL: %s vanished.\n", target_pid_to_str(lp->ptid));
        exit_lwp(lp);
        return 0;
      }
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      lwp_debug("WL: %s exited.\n", target_pid_to_str(lp->ptid));
      exit_lwp(lp);
      return 0;
    }
    if (WIFSTOPPED(status) && WSTOPSIG(status) == SIGTRAP && status >> 16 != 0) {
      lwp_debug("WL: Handling extended status 0x%06x\n", status);
      if (linux_handle_extended_wait(lp, status, 1)) continue;
    }
    return status;
  }
}

int stop_callback(lwp_info* lp, void*) {
  if (!lp->stopped && !lp->sigstop_pending) {
    lwp_debug("SC: kill %s **<SIGSTOP>**\n", target_pid_to_str(lp->ptid));
    kill_lwp(lwp_of(lp->ptid), SIGSTOP);
    lp->sigstop_pending = 1;
  }
  return 0;
}

// Continues a stopped LWP with no signal.
void continue_lwp(lwp_info* lp, const char* tag) {
  errno = 0;
  ptrace(PTRACE_CONT, lwp_of(lp->ptid), nullptr, nullptr);
  lwp_debug("%sPTRACE_CONT %s, 0, 0 (%s)\n", tag, target_pid_to_str(lp->ptid), errno ? safe_strerror(errno) : "OK");
  lp->stopped = 0;
}

const char* status_to_str(int status) {
  static char buf[64];
  if (WIFSTOPPED(status))
    snprintf(buf, sizeof buf, "%s (stopped%s)", strsignal(WSTOPSIG(status)), status >> 16 != 0 ? ", event" : "");
  else if (WIFSIGNALED(status))
    snprintf(buf, sizeof buf, "%s (terminated)", strsignal(WTERMSIG(status)));
  else
    snprintf(buf, sizeof buf, "%d (exited)", WEXITSTATUS(status));
  return buf;
}

bool lwp_still_listed(lwp_info* lp, ptid_t ptid) { return find_lwp_pid(ptid) == lp; }

// Collects the SIGSTOP this layer sent; other events that come first are kept for later
// (or sent back to the LWP when one is kept already). Signals of the flush set are dropped.
int stop_wait_callback(lwp_info* lp, void* data) {
  auto* flush_mask = static_cast<sigset_t*>(data);
  ptid_t ptid = lp->ptid;
  while (!lp->stopped) {
    int status = wait_lwp(lp);
    if (status == 0) return 0;  // gone: the record is freed
    int sig = WSTOPSIG(status);
    if (flush_mask != nullptr && sigismember(flush_mask, sig)) {
      if (!lp->sigstop_pending) {
        lp->stopped = 1;
        return 0;
      }
      continue_lwp(lp, "SWC: ");
      continue;
    }
    if (sig == SIGSTOP) {
      lp->stopped = 1;
      lp->sigstop_pending = 0;
      return 0;
    }
    if (sig == SIGTRAP) save_siginfo(lp);
    lwp_debug("SWC: Pending event %s in %s\n", strsignal(sig), target_pid_to_str(lp->ptid));
    continue_lwp(lp, "SWC: ");
    stop_wait_callback(lp, data);
    if (!lwp_still_listed(lp, ptid)) return 0;
    if (sig == SIGTRAP) {
      // The trap is the event to keep; a signal saved meanwhile goes back to the LWP.
      if (lp->status != 0) kill_lwp(lwp_of(lp->ptid), WSTOPSIG(lp->status));
      lp->status = status;
    } else if (lp->status == 0) {
      lp->status = status;
    } else {
      kill_lwp(lwp_of(lp->ptid), sig);
    }
    return 0;
  }
  return 0;
}

// Drops the signals of the flush set that the LWP has pending or saved, one stop at a time.
int flush_callback(lwp_info* lp, void* data) {
  auto* flush_mask = static_cast<sigset_t*>(data);
  // Nothing to flush is the usual case: no /proc reads then.
  if (flush_mask == nullptr || sigisemptyset(flush_mask)) return 0;
  if (num_lwps == 1 && !linux_nat_thread_alive(lp->ptid)) return 0;
  if (lp->status != 0) {
    if (!WIFSTOPPED(lp->status) || !sigismember(flush_mask, WSTOPSIG(lp->status))) return 0;
    lp->status = 0;
  }
  ptid_t ptid = lp->ptid;
  sigset_t pending;
  while (lp->status == 0 && linux_nat_has_pending(lwp_of(lp->ptid), &pending, flush_mask)) {
    continue_lwp(lp, "FC: ");
    stop_wait_callback(lp, flush_mask);
    if (!lwp_still_listed(lp, ptid)) return 0;
  }
  return 0;
}

// Stops an LWP and lets it go on, which shows whether it is still there.
int stop_and_resume_callback(lwp_info* lp, void*) {
  if (!lp->stopped && !lp->sigstop_pending) {
    ptid_t ptid = lp->ptid;
    stop_callback(lp, nullptr);
    stop_wait_callback(lp, nullptr);
    if (lwp_still_listed(lp, ptid) && lp->stopped && lp->status == 0) {
      linux_ops->to_resume(lwp_as_pid(lp), lp->stepping, TARGET_SIGNAL_0);
      lp->stopped = 0;
      lp->resumed = 1;
    }
  }
  return 0;
}

// An LWP that runs, or holds a status to report later.
int running_callback(lwp_info* lp, void*) { return !lp->stopped || (lp->resumed && lp->status != 0); }

int resumed_callback(lwp_info* lp, void*) { return lp->resumed; }

int resume_callback(lwp_info* lp, void*) {
  if (lp->stopped && lp->status == 0) {
    linux_ops->to_resume(lwp_as_pid(lp), 0, TARGET_SIGNAL_0);
    lp->stopped = 0;
    lp->stepping = 0;
    std::memset(lp->last_siginfo, 0, sizeof lp->last_siginfo);
  }
  return 0;
}

int resume_clear_callback(lwp_info* lp, void*) {
  lp->resumed = 0;
  return 0;
}
int resume_set_callback(lwp_info* lp, void*) {
  lp->resumed = 1;
  return 0;
}

bool status_is_passed_and_ignored(int status) {
  if (!WIFSTOPPED(status)) return false;
  target_signal sig = target_signal_from_host(WSTOPSIG(status));
  return !signal_stop_state(sig) && !signal_print_state(sig) && signal_pass_state(sig);
}

// Other LWPs that hit an inserted breakpoint forget the hit and back up, so that they hit
// it again when resumed.
int cancel_breakpoints_callback(lwp_info* lp, void* data) {
  auto* event_lp = static_cast<lwp_info*>(data);
  if (lp == event_lp) return 0;
  if (lp->status != 0 && WIFSTOPPED(lp->status) && WSTOPSIG(lp->status) == SIGTRAP) {
    CORE_ADDR decr = dorvarch_decr_pc_after_break(current_dorvarch);
    CORE_ADDR pc = read_pc_pid(lp->ptid) - decr;
    if (breakpoint_inserted_here_p(pc)) {
      lwp_debug("CBC: Push back breakpoint for %s\n", target_pid_to_str(lp->ptid));
      if (decr != 0) write_pc_pid(pc, lp->ptid);
      lp->status = 0;
    }
  }
  return 0;
}

// The event LWP: a stepping one first, else one of the SIGTRAPs at random.
lwp_info* select_event_lwp(lwp_info* event_lp, int* status) {
  event_lp->status = *status;
  lwp_info* chosen = nullptr;
  for (lwp_info* lp = lwp_list; lp != nullptr; lp = lp->next)
    if (lp->stepping && lp->status != 0) {
      lwp_debug("SEL: Select single-step %s\n", target_pid_to_str(lp->ptid));
      chosen = lp;
      break;
    }
  if (chosen == nullptr) {
    int count = 0;
    for (lwp_info* lp = lwp_list; lp != nullptr; lp = lp->next)
      if (lp->status != 0 && WIFSTOPPED(lp->status) && WSTOPSIG(lp->status) == SIGTRAP) count++;
    if (count > 0) {
      int r = static_cast<int>(static_cast<double>(count) * rand() / (RAND_MAX + 1.0));
      if (count > 1) lwp_debug("SEL: Found %d SIGTRAP events, selecting #%d\n", count, r);
      for (lwp_info* lp = lwp_list; lp != nullptr; lp = lp->next)
        if (lp->status != 0 && WIFSTOPPED(lp->status) && WSTOPSIG(lp->status) == SIGTRAP && r-- == 0) {
          chosen = lp;
          break;
        }
    }
  }
  if (chosen == nullptr) chosen = event_lp;
  *status = chosen->status;
  chosen->status = 0;
  return chosen;
}

void linux_nat_resume(ptid_t ptid, int step, target_signal signo) {
  prune_lwps();
  bool resume_all = ptid_get_pid(ptid) == -1;
  iterate_over_lwps(resume_all ? resume_set_callback : resume_clear_callback, nullptr);
  if (resume_all) ptid = inferior_ptid;
  lwp_info* lp = find_lwp_pid(ptid);
  if (lp == nullptr && resume_all) {
    // The current LWP has exited: the others go on.
    iterate_over_lwps(resume_callback, nullptr);
    return;
  }
  if (lp == nullptr) lwp_assert("linux_nat_resume", "lp != NULL");
  lp->stepping = step;
  lp->resumed = 1;
  if (lp->status != 0 && status_is_passed_and_ignored(lp->status)) {
    lwp_debug("LLR: Not short circuiting for ignored status 0x%x\n", lp->status);
    signo = target_signal_from_host(WSTOPSIG(lp->status));
    lp->status = 0;
  }
  if (lp->status != 0) {
    // The next wait reports it at once.
    lwp_debug("LLR: Short circuiting for status 0x%x\n", lp->status);
    return;
  }
  lp->stopped = 0;
  if (resume_all) iterate_over_lwps(resume_callback, nullptr);
  linux_ops->to_resume(lwp_as_pid(lp), step, signo);
  std::memset(lp->last_siginfo, 0, sizeof lp->last_siginfo);
  lwp_debug("LLR: %s %s, %s (resume event thread)\n", step ? "PTRACE_SINGLESTEP" : "PTRACE_CONT",
            target_pid_to_str(ptid), target_signal_to_name(signo));
}

// Sleeps until a signal comes: SIGCHLD, the thread library's wakeup, or SIGTERM. SIGTERM
// is held back from the test to the sleep, so that one arriving just before it ends the
// sleep at once instead of being noticed only at the next event of a program that may
// never have one.
void sleep_until_signal() {
  sigset_t term, before;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigprocmask(SIG_BLOCK, &term, &before);
  if (!terminate_requested) sigsuspend(&suspend_mask);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// What wait_for_status returns when the LWPs that were stopped have been let run: their
// statuses kept from earlier are reported before anything new is waited for.
constexpr int kWaitAgainForAny = -2;

// Waits for the next status worth reporting of the LWP asked for (PID -1: any LWP, with
// OPTIONS) and sets LP to its record; LP is null when the asked LWP went away without one.
// Statuses this layer makes itself, those of LWPs that are gone and those of processes
// not yet announced are taken care of here. Returns the status, -1 when the last LWP
// exited (STATUS_OUT then holds its exit, GONE_OUT its ptid), or kWaitAgainForAny.
int wait_for_status(pid_t pid, int options, lwp_info*& lp, int* status_out, ptid_t* gone_out) {
  int status = 0;
  while (status == 0) {
    lwp_info* asked = pid != -1 ? find_lwp_pid(pid_to_ptid(pid)) : nullptr;
    pid_t lwpid = asked != nullptr ? waitpid_lwp(asked, &status, options) : waitpid(pid, &status, options);
    if (lwpid == 0 && asked != nullptr && (options & WNOHANG) == 0) {
      // The main LWP has ended before the others: as if it had gone without a status.
      lwpid = -1;
      errno = ECHILD;
    }
    if (lwpid > 0) lwp_debug("LLW: waitpid %ld received %s\n", static_cast<long>(lwpid), status_to_str(status));
    if (lwpid > 0) {
      if (pid != -1 && lwpid != pid) lwp_assert("linux_nat_wait", "pid == -1 || lwpid == pid");
      lp = find_lwp_pid(pid_to_ptid(lwpid));
      if (lp == nullptr) {
        // A new child whose fork or clone event is still to come; or a stranger gone.
        if (WIFSTOPPED(status)) add_to_pid_list(lwpid, status);
        status = 0;
        continue;
      }
      if (WIFSTOPPED(status) && WSTOPSIG(status) == SIGTRAP) save_siginfo(lp);
      if (WIFSTOPPED(status) && WSTOPSIG(status) == SIGTRAP && status >> 16 != 0) {
        lwp_debug("LLW: Handling extended status 0x%06x\n", status);
        if (linux_handle_extended_wait(lp, status, 0)) {
          // A new thread, running already.
          status = 0;
          continue;
        }
      }
      bool gone = false;
      if (num_lwps > 1 && (WIFEXITED(status) || WIFSIGNALED(status))) {
        lwp_debug("LLW: %s exited.\n", target_pid_to_str(lp->ptid));
        if (lwp_of(lp->ptid) == ptid_get_pid(lp->ptid)) {
          // The main LWP: the others may have gone silently; stopping them shows it.
          lp->stopped = 1;
          iterate_over_lwps(stop_and_resume_callback, nullptr);
        }
        gone = true;
      } else if (num_lwps > 1 && WIFSTOPPED(status) && !linux_nat_thread_alive(lp->ptid)) {
        lwp_debug("LLW: %s exited.\n", target_pid_to_str(lp->ptid));
        gone = true;
      }
      if (gone) {
        ptid_t ptid = lp->ptid;
        exit_lwp(lp);
        lp = nullptr;
        if (num_lwps == 0) {
          *status_out = status;
          *gone_out = ptid;
          return -1;
        }
        if (iterate_over_lwps(running_callback, nullptr) == nullptr) {
          // The only LWP let run (scheduler locking) has gone, and nothing else could
          // ever report: the others go on, as a resume of an LWP that is gone lets them.
          iterate_over_lwps(resume_set_callback, nullptr);
          iterate_over_lwps(resume_callback, nullptr);
          return kWaitAgainForAny;
        }
        status = 0;
        // The LWP asked for is gone: any other one's event will do.
        pid = -1;
        options = __WCLONE | WNOHANG;
        continue;
      }
      if (WIFSTOPPED(status) && WSTOPSIG(status) == SIGSTOP && lp->sigstop_pending) {
        lwp_debug("LLW: Delayed SIGSTOP caught for %s.\n", target_pid_to_str(lp->ptid));
        lp->sigstop_pending = 0;
        linux_ops->to_resume(lwp_as_pid(lp), lp->stepping, TARGET_SIGNAL_0);
        lp->stopped = 0;
        status = 0;
        continue;
      }
      break;
    }
    if (lwpid == -1 && errno == EINTR) continue;
    if (pid == -1) {
      // Both kinds polled: sleep until the next SIGCHLD.
      if (options & __WCLONE) {
        options &= ~__WCLONE;
      } else {
        options |= __WCLONE;
        sleep_until_signal();
        terminate_check();
      }
      continue;
    }
    // The LWP asked for is not there any more, with no status: it exited.
    lwp_info* gone = find_lwp_pid(pid_to_ptid(pid));
    lp = nullptr;
    if (gone != nullptr && num_lwps > 1) {
      exit_lwp(gone);
      pid = -1;
      options = __WCLONE | WNOHANG;
      continue;
    }
    break;
  }
  return status;
}

ptid_t linux_nat_wait(ptid_t ptid, target_waitstatus* ourstatus) {
  if (lwp_list == nullptr) {
    // The first wait after the program was created: its main LWP.
    if (is_lwp(inferior_ptid)) lwp_assert("linux_nat_wait", "!is_lwp (inferior_ptid)");
    inferior_ptid = ptid_build(ptid_get_pid(inferior_ptid), ptid_get_pid(inferior_ptid), 0);
    lwp_info* lp = add_lwp(inferior_ptid);
    lp->resumed = 1;
  }
  block_sigchld();
  bool any = ptid_get_pid(ptid) == -1;

  lwp_info* lp = nullptr;
  int status = 0;
  sigset_t flush_mask;
  while (true) {
    sigemptyset(&flush_mask);
    if (iterate_over_lwps(resumed_callback, nullptr) == nullptr)
      lwp_assert("linux_nat_wait", "iterate_over_lwps (resumed_callback, NULL)");
    int options = 0;
    pid_t pid = -1;
    lp = nullptr;
    status = 0;
    if (any) {
      for (lwp_info* l = lwp_list; l != nullptr; l = l->next)
        if (l->resumed && l->status != 0) {
          lp = l;
          break;
        }
      if (lp != nullptr) {
        status = lp->status;
        lp->status = 0;
      }
      options = __WCLONE | WNOHANG;
    } else {
      lp = find_lwp_pid(ptid);
      if (lp == nullptr) lwp_assert("linux_nat_wait", "lp != NULL");
      status = lp->status;
      lp->status = 0;
      options = lp->is_clone ? __WCLONE : 0;
      pid = lwp_of(lp->ptid);
    }
    if (status != 0 && lp->sigstop_pending) {
      // Collect the owed SIGSTOP now, so that it is not taken later for a real event.
      ptid_t kept = lp->ptid;
      linux_ops->to_resume(lwp_as_pid(lp), lp->stepping, TARGET_SIGNAL_0);
      lp->stopped = 0;
      stop_wait_callback(lp, nullptr);
      if (!lwp_still_listed(lp, kept)) continue;
    }

    if (status == 0) {
      set_sigint_trap();
      set_sigio_trap();
      int last_status = 0;
      ptid_t last_ptid = null_ptid;
      status = wait_for_status(pid, options, lp, &last_status, &last_ptid);
      clear_sigio_trap();
      clear_sigint_trap();
      if (status == kWaitAgainForAny) {
        any = true;
        continue;
      }
      if (status == -1) {
        // Every LWP has gone: the program's exit.
        trap_ptid = null_ptid;
        store_waitstatus(ourstatus, last_status);
        return last_ptid;
      }
    }
    if (lp == nullptr) {
      ourstatus->kind = TARGET_WAITKIND_SIGNALLED;
      ourstatus->value.sig = TARGET_SIGNAL_UNKNOWN;
      return minus_one_ptid;
    }

    // A signal nobody watches goes straight back to the program.
    if (!lp->stepping && status_is_passed_and_ignored(status)) {
      lwp_debug("LLW: Delivering %s to %s (preempt 'handle')\n", strsignal(WSTOPSIG(status)),
                target_pid_to_str(lp->ptid));
      linux_ops->to_resume(lwp_as_pid(lp), 0, target_signal_from_host(WSTOPSIG(status)));
      lp->stopped = 0;
      continue;
    }
    // The terminal sends SIGINT to every LWP; it is reported once.
    if (WIFSTOPPED(status) && WSTOPSIG(status) == SIGINT && !signal_pass_state(TARGET_SIGNAL_INT))
      sigaddset(&flush_mask, SIGINT);

    lp->stopped = 1;
    ptid_t event_ptid = lp->ptid;
    iterate_over_lwps(stop_callback, nullptr);
    iterate_over_lwps(stop_wait_callback, &flush_mask);
    iterate_over_lwps(flush_callback, &flush_mask);
    if (lwp_still_listed(lp, event_ptid)) break;
    // The event's LWP went away while the others were stopped: let them go and wait again.
    iterate_over_lwps(resume_callback, nullptr);
  }

  if (any) lp = select_event_lwp(lp, &status);
  iterate_over_lwps(cancel_breakpoints_callback, lp);
  trap_ptid = WIFSTOPPED(status) && WSTOPSIG(status) == SIGTRAP ? lp->ptid : null_ptid;

  if (lp->pending_event.kind == TARGET_WAITKIND_EXECD) {
    // The exec left one LWP, the process's main one (the kernel gives the execing thread
    // the process's id); the others ended with the old program.
    *ourstatus = lp->pending_event;
    ptid_t main_lwp = ptid_build(ptid_get_pid(lp->ptid), ptid_get_pid(lp->ptid), 0);
    linux_nat_switch_fork(main_lwp);
    trap_ptid = main_lwp;
    return main_lwp;
  }
  if (lp->pending_event.kind != TARGET_WAITKIND_IGNORE) {
    *ourstatus = lp->pending_event;
    lp->pending_event.kind = TARGET_WAITKIND_IGNORE;
  } else {
    store_waitstatus(ourstatus, status);
  }
  return lp->ptid;
}

int kill_callback(lwp_info* lp, void*) {
  errno = 0;
  ptrace(PTRACE_KILL, lwp_of(lp->ptid), nullptr, nullptr);
  lwp_debug("KC: PTRACE_KILL %s, 0, 0 (%s)\n", target_pid_to_str(lp->ptid), errno ? safe_strerror(errno) : "OK");
  return 0;
}

int kill_wait_callback(lwp_info* lp, void*) {
  pid_t pid;
  if (lp->is_clone) {
    do {
      pid = waitpid(lwp_of(lp->ptid), nullptr, __WCLONE);
      if (pid == lwp_of(lp->ptid)) lwp_debug("KWC: wait %s received unknown.\n", target_pid_to_str(lp->ptid));
    } while (pid == lwp_of(lp->ptid));
  }
  do {
    pid = waitpid(lwp_of(lp->ptid), nullptr, 0);
    if (pid == lwp_of(lp->ptid)) lwp_debug("KWC: wait %s received unknown.\n", target_pid_to_str(lp->ptid));
  } while (pid == lwp_of(lp->ptid));
  if (!(pid == -1 && errno == ECHILD)) lwp_assert("kill_wait_callback", "pid == -1 && errno == ECHILD");
  return 0;
}

void linux_nat_kill() {
  // A child of a fork not followed yet is still traced: it goes too.
  ptid_t last_ptid;
  target_waitstatus last;
  get_last_target_status(&last_ptid, &last);
  if ((last.kind == TARGET_WAITKIND_FORKED || last.kind == TARGET_WAITKIND_VFORKED) &&
      last.value.related_pid != ptid_get_pid(inferior_ptid) &&
      ptrace(PTRACE_KILL, last.value.related_pid, nullptr, nullptr) == 0) {
    int status;
    waitpid(last.value.related_pid, &status, 0);
  }
  if (forks_exist_p()) {
    linux_fork_killall();
  } else {
    iterate_over_lwps(kill_callback, nullptr);
    iterate_over_lwps(kill_wait_callback, nullptr);
  }
  target_mourn_inferior();
}

void linux_nat_mourn_inferior() {
  trap_ptid = null_ptid;
  init_lwp_list();
  restore_signal_mask();
  // Another process of the fork list takes over from the one that has gone.
  if (forks_exist_p())
    linux_fork_mourn_inferior();
  else
    linux_ops->to_mourn_inferior();
}

void linux_nat_attach(char* args, int from_tty) {
  linux_ops->to_attach(args, from_tty);
  int status;
  int pid = ptid_get_pid(inferior_ptid);
  int cloned = 0;
  pid_t got = waitpid(pid, &status, 0);
  if (got == -1 && errno == ECHILD) {
    warning(_("%s is a cloned process"), target_pid_to_str(inferior_ptid));
    got = waitpid(pid, &status, __WCLONE);
    cloned = 1;
  }
  lwp_debug("LLA: waitpid %ld received %s\n", static_cast<long>(got), status_to_str(status));
  if (!(got == pid && WIFSTOPPED(status) && WSTOPSIG(status) == SIGSTOP))
    lwp_assert("linux_nat_attach",
               "pid == GET_PID (inferior_ptid) && WIFSTOPPED (status) && WSTOPSIG (status) == SIGSTOP");
  inferior_ptid = ptid_build(pid, pid, 0);
  lwp_info* lp = add_lwp(inferior_ptid);
  lp->is_clone = cloned;
  lp->stopped = 1;
  lp->resumed = 1;
  // The core's first wait reports this stop at once.
  lp->status = 0x137f;
}

// DATA is the LWP that stands for the process when its main LWP has gone; it is left to the
// layer beneath, as the main one would be.
int detach_callback(lwp_info* lp, void* data) {
  if (lp->status != 0 && !WIFSTOPPED(lp->status)) lwp_assert("detach_callback", "lp->status == 0 || WIFSTOPPED (lp->status)");
  if (lp->stopped && lp->sigstop_pending) {
    errno = 0;
    ptrace(PTRACE_CONT, lwp_of(lp->ptid), nullptr,
           reinterpret_cast<void*>(static_cast<long>(lp->status != 0 ? WSTOPSIG(lp->status) : 0)));
    if (errno != 0) error(_("Can't continue %s: %s"), target_pid_to_str(lp->ptid), safe_strerror(errno));
    lp->stopped = 0;
    lp->sigstop_pending = 0;
    lp->status = 0;
    stop_wait_callback(lp, nullptr);
  }
  if (ptid_get_lwp(lp->ptid) != ptid_get_pid(lp->ptid) && lp != data) {
    errno = 0;
    ptrace(PTRACE_DETACH, lwp_of(lp->ptid), nullptr,
           reinterpret_cast<void*>(static_cast<long>(lp->status != 0 ? WSTOPSIG(lp->status) : 0)));
    if (errno != 0) error(_("Can't detach %s: %s"), target_pid_to_str(lp->ptid), safe_strerror(errno));
    delete_lwp(lp->ptid);
  }
  return 0;
}

void linux_nat_detach(char* args, int from_tty) {
  int pid = ptid_get_pid(inferior_ptid);
  // A main LWP that has left with pthread_exit while others run on is no longer listed, and
  // ptrace can no longer detach it (a zombie): another LWP is detached last in its place.
  lwp_info* stand_in = nullptr;
  if (find_lwp_pid(pid_to_ptid(pid)) == nullptr)
    for (lwp_info* lp = lwp_list; lp != nullptr && stand_in == nullptr; lp = lp->next)
      if (ptid_get_pid(lp->ptid) == pid) stand_in = lp;
  int stand_in_lwp = stand_in != nullptr ? lwp_of(stand_in->ptid) : 0;
  iterate_over_lwps(detach_callback, stand_in);
  if (num_lwps != 1) lwp_assert("linux_nat_detach", "num_lwps == 1");
  trap_ptid = null_ptid;
  init_lwp_list();
  restore_signal_mask();
  inferior_ptid = stand_in_lwp != 0 ? ptid_build(pid, stand_in_lwp, 0) : pid_to_ptid(pid);
  linux_ops->to_detach(args, from_tty);
}

LONGEST linux_nat_xfer_partial(target_ops* ops, target_object object, const char* annex, unsigned char* readbuf,
                               const unsigned char* writebuf, ULONGEST offset, LONGEST len) {
  ptid_t old_ptid = inferior_ptid;
  int pid = ptid_get_pid(inferior_ptid);
  int lwp = is_lwp(inferior_ptid) ? lwp_of(inferior_ptid) : pid;
  if (lwp_list != nullptr && find_lwp_pid(pid_to_ptid(lwp)) == nullptr) {
    // That LWP has gone (the main one, after its pthread_exit, before the others): the
    // memory is the process's, reached through any LWP of it that is left.
    for (lwp_info* lp = lwp_list; lp != nullptr; lp = lp->next)
      if (ptid_get_pid(lp->ptid) == pid) {
        lwp = lwp_of(lp->ptid);
        break;
      }
  }
  inferior_ptid = pid_to_ptid(lwp);
  LONGEST xfer = linux_ops->to_xfer_partial(ops, object, annex, readbuf, writebuf, offset, len);
  inferior_ptid = old_ptid;
  return xfer;
}

int linux_nat_thread_alive(ptid_t ptid) {
  if (!is_lwp(ptid)) lwp_assert("linux_nat_thread_alive", "is_lwp (ptid)");
  errno = 0;
  ptrace(PTRACE_PEEKUSER, lwp_of(ptid), nullptr, nullptr);
  lwp_debug("LLTA: PTRACE_PEEKUSER %s, 0, 0 (%s)\n", target_pid_to_str(ptid), errno ? safe_strerror(errno) : "OK");
  return !(errno == ESRCH || errno == EPERM);
}

char* linux_nat_pid_to_str(ptid_t ptid) {
  static char buf[64];
  if (is_lwp(ptid) && num_lwps > 1) {
    snprintf(buf, sizeof buf, "LWP %ld", ptid_get_lwp(ptid));
    return buf;
  }
  return normal_pid_to_str(ptid);
}

void sigchld_handler(int) {}

// A handler that does nothing but end the wait's sigsuspend; other system calls go on.
void install_wakeup_handler(int sig) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = sigchld_handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(sig, &action, nullptr);
}

void show_debug_linux_nat(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Debugging of Ixo/Linux lwp module is %s.\n"), value);
}

}  // namespace

int lin_lwp_attach_lwp(ptid_t ptid) {
  if (!is_lwp(ptid)) lwp_assert("lin_lwp_attach_lwp", "is_lwp (ptid)");
  block_sigchld();
  lwp_info* lp = find_lwp_pid(ptid);
  // The main LWP is stopped already.
  if (ptid_get_lwp(ptid) == ptid_get_pid(ptid) || lp != nullptr) {
    if (lp == nullptr) lp = add_lwp(ptid);
    lp->stopped = 1;
    return 0;
  }
  if (ptrace(PTRACE_ATTACH, lwp_of(ptid), nullptr, nullptr) < 0) {
    warning(_("Can't attach %s: %s"), target_pid_to_str(ptid), safe_strerror(errno));
    return -1;
  }
  lwp_debug("LLAL: PTRACE_ATTACH %s, 0, 0 (OK)\n", target_pid_to_str(ptid));
  int status;
  int is_clone = 0;
  pid_t pid = waitpid(lwp_of(ptid), &status, 0);
  if (pid == -1 && errno == ECHILD) {
    pid = waitpid(lwp_of(ptid), &status, __WCLONE);
    is_clone = 1;
  }
  lwp_debug("LLAL: waitpid %s received %s\n", target_pid_to_str(ptid), status_to_str(status));
  if (!(pid == lwp_of(ptid) && WIFSTOPPED(status))) lwp_assert("lin_lwp_attach_lwp", "pid == GET_LWP (ptid) && WIFSTOPPED (status)");
  lp = add_lwp(ptid);
  lp->is_clone = is_clone;
  target_post_attach(pid);
  lp->stopped = 1;
  return 0;
}

namespace {

// A thread-library signal number from the program's variable NAME; 0 when unknown.
int thread_signal_of(const char* name) {
  minimal_symbol* msym = lookup_minimal_symbol(name, nullptr, nullptr);
  if (msym == nullptr) return 0;
  unsigned char buf[4];
  if (target_read_memory(SYMBOL_VALUE_ADDRESS(msym), buf, sizeof buf) != 0) return 0;
  return static_cast<int>(extract_signed_integer(buf, sizeof buf));
}

// The C library refuses its own signals in sigaddset: their bits are set directly.
void add_signal_bit(sigset_t* set, int sig) {
  if (sigaddset(set, sig) == 0) return;
  constexpr int bits = 8 * sizeof(unsigned long);
  if (sig >= 1 && static_cast<size_t>(sig - 1) / bits < sizeof(sigset_t) / sizeof(unsigned long))
    reinterpret_cast<unsigned long*>(set)[(sig - 1) / bits] |= 1UL << ((sig - 1) % bits);
}

}  // namespace

void lin_thread_get_thread_signals(sigset_t* set) {
  int restart = thread_signal_of("__pthread_sig_restart");
  int cancel = thread_signal_of("__pthread_sig_cancel");
  if (restart <= 0) restart = 32;
  if (cancel <= 0) cancel = 33;
  sigemptyset(set);
  add_signal_bit(set, restart);
  add_signal_bit(set, cancel);
  // The cancel signal wakes the wait as SIGCHLD does; the C library may refuse to let it
  // be handled or blocked, which leaves SIGCHLD alone in charge.
  install_wakeup_handler(cancel);
  sigaddset(&blocked_mask, cancel);
  sigprocmask(SIG_BLOCK, &blocked_mask, nullptr);
  sigdelset(&suspend_mask, cancel);
}

void linux_nat_add_target(target_ops* t) {
  linux_ops_saved = *t;
  linux_ops = &linux_ops_saved;
  t->to_attach = linux_nat_attach;
  t->to_detach = linux_nat_detach;
  t->to_resume = linux_nat_resume;
  t->to_wait = linux_nat_wait;
  t->to_xfer_partial = linux_nat_xfer_partial;
  t->to_kill = linux_nat_kill;
  t->to_mourn_inferior = linux_nat_mourn_inferior;
  t->to_thread_alive = linux_nat_thread_alive;
  t->to_pid_to_str = linux_nat_pid_to_str;
  t->to_has_thread_control = 1;
  add_target(t);
  thread_db_init(t);
}

target_ops* linux_target() {
  target_ops* t = inf_ptrace_target();
  linux_target_install_ops(t);
  return t;
}

void _initialize_linux_nat() {
  linux_proc_add_commands();
  sigprocmask(SIG_SETMASK, nullptr, &normal_mask);
  install_wakeup_handler(SIGCHLD);
  sigprocmask(SIG_SETMASK, nullptr, &suspend_mask);
  sigdelset(&suspend_mask, SIGCHLD);
  sigemptyset(&blocked_mask);
  add_setshow_zinteger_cmd("lin-lwp", no_class, &debug_linux_nat, _("Set debugging of Ixo/Linux lwp module."),
                           _("Show debugging of Ixo/Linux lwp module."), _("Enables printf debugging output."),
                           nullptr, show_debug_linux_nat, &setdebuglist, &showdebuglist);
}
