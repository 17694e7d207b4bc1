// The kernel's fork, vfork, clone and exec events: whether the kernel has them (a probe
// that forks the debugger once), the options that switch them on for each traced process,
// the events turned into wait statuses, new clones added to the LWP list, and the
// follow-fork decision carried out.
#include "dorv/linux/linux_fork.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dorv/breakpoint/breakpoint.h"
#include "dorv/shell/defs.h"
#include "dorv/errors/errors.h"
#include "dorv/infrun/infrun.h"
#include "dorv/infrun/thread.h"
#include "dorv/linux/checkpoint.h"
#include "dorv/linux/linux_nat.h"
#include "dorv/linux/thread_db.h"
#include "dorv/output/pager.h"
#include "dorv/target/target.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

#ifndef __WCLONE
#define __WCLONE 0x80000000
#endif
#ifndef __WALL
#define __WALL 0x40000000
#endif

int linux_supports_tracefork_flag = -1;
int linux_supports_tracevforkdone_flag = -1;
int linux_parent_pid;

namespace {

constexpr long kTraceFork = 2;
constexpr long kTraceVfork = 4;
constexpr long kTraceClone = 8;
constexpr long kTraceExec = 16;
constexpr long kTraceVforkDone = 32;

constexpr int kEventFork = 1;
constexpr int kEventVfork = 2;
constexpr int kEventClone = 3;
constexpr int kEventExec = 4;
constexpr int kEventVforkDone = 5;

long set_options(int pid, long options) {
  return ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(options));
}

pid_t my_waitpid(pid_t pid, int* status, int flags) {
  pid_t ret;
  do {
    ret = waitpid(pid, status, flags);
  } while (ret == -1 && errno == EINTR);
  return ret;
}

// The probe's traced child: it stops, forks once and ends. Only async-signal-safe calls.
[[noreturn]] void tracefork_child() {
  ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
  kill(getpid(), SIGSTOP);
  fork();
  _exit(0);
}

void kill_probe_child(pid_t child_pid) {
  if (ptrace(PTRACE_KILL, child_pid, nullptr, nullptr) != 0)
    warning(_("linux_test_for_tracefork: failed to kill child"));
  int status;
  my_waitpid(child_pid, &status, 0);
}

void linux_test_for_tracefork(int original_pid) {
  linux_supports_tracefork_flag = 0;
  linux_supports_tracevforkdone_flag = 0;
  if (set_options(original_pid, kTraceFork) != 0) return;

  pid_t child_pid = fork();
  if (child_pid == -1) perror_with_name("fork");
  if (child_pid == 0) tracefork_child();

  int status;
  pid_t ret = my_waitpid(child_pid, &status, 0);
  if (ret == -1) perror_with_name("waitpid");
  if (ret != child_pid) error(_("linux_test_for_tracefork: waitpid: unexpected result %d."), ret);
  if (!WIFSTOPPED(status)) error(_("linux_test_for_tracefork: waitpid: unexpected status %d."), status);

  if (set_options(child_pid, kTraceFork) != 0) {
    if (ptrace(PTRACE_KILL, child_pid, nullptr, nullptr) != 0) {
      warning(_("linux_test_for_tracefork: failed to kill child"));
      return;
    }
    ret = my_waitpid(child_pid, &status, 0);
    if (ret != child_pid)
      warning(_("linux_test_for_tracefork: failed to wait for killed child"));
    else if (!WIFSIGNALED(status))
      warning(_("linux_test_for_tracefork: unexpected wait status 0x%x from killed child"), status);
    return;
  }

  linux_supports_tracevforkdone_flag = set_options(child_pid, kTraceFork | kTraceVforkDone) == 0;

  if (ptrace(PTRACE_CONT, child_pid, nullptr, nullptr) != 0)
    warning(_("linux_test_for_tracefork: failed to resume child"));
  ret = my_waitpid(child_pid, &status, 0);
  if (ret == child_pid && WIFSTOPPED(status) && status >> 16 == kEventFork) {
    unsigned long second_pid = 0;
    if (ptrace(PTRACE_GETEVENTMSG, child_pid, nullptr, &second_pid) == 0 && second_pid != 0) {
      linux_supports_tracefork_flag = 1;
      int second_status;
      my_waitpid(static_cast<pid_t>(second_pid), &second_status, 0);
      if (ptrace(PTRACE_KILL, static_cast<pid_t>(second_pid), nullptr, nullptr) != 0)
        warning(_("linux_test_for_tracefork: failed to kill second child"));
      my_waitpid(static_cast<pid_t>(second_pid), &second_status, 0);
    }
  } else {
    warning(_("linux_test_for_tracefork: unexpected result from waitpid (%d, status 0x%x)"), ret, status);
  }
  kill_probe_child(child_pid);
}

void linux_child_post_startup_inferior(ptid_t ptid) { linux_enable_event_reporting(ptid); }

void linux_child_post_attach(int pid) { linux_enable_event_reporting(pid_to_ptid(pid)); }

void require_fork_events(int pid, const char* message) {
  if (!linux_supports_tracefork(pid)) error("%s", message);
}

void linux_child_insert_fork_catchpoint(int pid) {
  require_fork_events(pid, _("Your system does not support fork catchpoints."));
}
void linux_child_insert_vfork_catchpoint(int pid) {
  require_fork_events(pid, _("Your system does not support vfork catchpoints."));
}
void linux_child_insert_exec_catchpoint(int pid) {
  require_fork_events(pid, _("Your system does not support exec catchpoints."));
}

void announce_follow(const char* format, int pid) {
  if (!info_verbose && !debug_linux_nat) return;
  target_terminal_ours();
  fprintf_filtered(dorv_stdlog, format, pid);
}

// A process not followed, kept stopped in the fork list with the present run state.
void keep_fork(int pid) {
  fork_info* fp = find_fork_pid(pid);
  if (fp == nullptr) fp = add_fork(pid);
  fork_save_infrun_state(fp, 0);
}

// The parent goes on; the child is let go, or kept, with its copy of memory free of
// breakpoints.
void follow_parent(int parent_pid, int child_pid, bool vforked) {
  detach_breakpoints(child_pid);
  if (detach_fork) {
    announce_follow(_("Detaching after fork from child process %d.\n"), child_pid);
    ptrace(PTRACE_DETACH, child_pid, nullptr, nullptr);
  } else {
    keep_fork(child_pid);
  }
  if (vforked) {
    if (linux_supports_tracefork_flag < 0)
      internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "linux_child_follow_fork",
                     "linux_supports_tracefork_flag >= 0");
    // Until the child leaves the memory it shares with its parent, no breakpoint goes back.
    if (linux_supports_tracevforkdone(0)) {
      ptrace(PTRACE_CONT, parent_pid, nullptr, nullptr);
      int status;
      my_waitpid(parent_pid, &status, __WALL);
      if (status >> 16 != kEventVforkDone)
        warning(_("Unexpected waitpid result %06x when waiting for vfork-done"), status);
    } else {
      usleep(10000);
    }
    reattach_breakpoints(parent_pid);
  }
}

void follow_child(target_ops* ops, int parent_pid, int child_pid, bool vforked) {
  if (!vforked) detach_breakpoints(child_pid);
  remove_breakpoints();
  announce_follow(_("Attaching after fork to child process %d.\n"), child_pid);
  if (vforked)
    linux_parent_pid = parent_pid;  // let go at the child's exec
  else if (!detach_fork)
    keep_fork(parent_pid);
  else
    target_detach(nullptr, 0);
  inferior_ptid = ptid_build(child_pid, child_pid, 0);
  // Both processes are listed: the parent, kept, and the child, now current.
  if (!vforked && !detach_fork && find_fork_pid(child_pid) == nullptr) add_fork(child_pid);
  push_target(ops);
  linux_nat_switch_fork(inferior_ptid);
  // The step under way goes on in the child, with its step-resume breakpoint: the parent's
  // thread records, about to go, keep no claim on it.
  threads_forget_step_resume_breakpoint(step_resume_breakpoint);
  if (vforked)
    thread_db_follow_vfork_child();
  else
    thread_db_follow_fork_child();
  follow_inferior_reset_breakpoints();
}

int linux_child_follow_fork(target_ops* ops, int follow_child_flag) {
  ptid_t last_ptid;
  target_waitstatus last_status;
  get_last_target_status(&last_ptid, &last_status);
  bool vforked = last_status.kind == TARGET_WAITKIND_VFORKED;
  int parent_pid = static_cast<int>(ptid_get_lwp(last_ptid));
  if (parent_pid == 0) parent_pid = ptid_get_pid(last_ptid);
  int child_pid = last_status.value.related_pid;
  if (follow_child_flag)
    follow_child(ops, parent_pid, child_pid, vforked);
  else
    follow_parent(parent_pid, child_pid, vforked);
  return 0;
}

}  // namespace

int linux_supports_tracefork(int pid) {
  if (linux_supports_tracefork_flag == -1) linux_test_for_tracefork(pid);
  return linux_supports_tracefork_flag;
}

int linux_supports_tracevforkdone(int pid) {
  if (linux_supports_tracefork_flag == -1) linux_test_for_tracefork(pid);
  return linux_supports_tracevforkdone_flag;
}

void linux_enable_event_reporting(ptid_t ptid) {
  int pid = static_cast<int>(ptid_get_lwp(ptid));
  if (pid == 0) pid = ptid_get_pid(ptid);
  if (!linux_supports_tracefork(pid)) return;
  long options = kTraceFork | kTraceVfork | kTraceClone | kTraceExec;
  if (linux_supports_tracevforkdone(pid)) options |= kTraceVforkDone;
  set_options(pid, options);
}

char* linux_child_pid_to_exec_file(int pid) {
  char* name1 = static_cast<char*>(xmalloc(4096));
  make_cleanup(xfree, name1);
  char* name2 = static_cast<char*>(xzalloc(4096));
  make_cleanup(xfree, name2);
  std::snprintf(name1, 4096, "/proc/%d/exe", pid);
  if (readlink(name1, name2, 4095) > 0) return name2;
  return name1;
}

int linux_handle_extended_wait(lwp_info* lp, int status, int stopping) {
  int pid = static_cast<int>(ptid_get_lwp(lp->ptid));
  int event = status >> 16;
  if (event == kEventExec) {
    lp->pending_event.kind = TARGET_WAITKIND_EXECD;
    lp->pending_event.value.execd_pathname = xstrdup(linux_child_pid_to_exec_file(pid));
    if (linux_parent_pid != 0) {
      detach_breakpoints(linux_parent_pid);
      ptrace(PTRACE_DETACH, linux_parent_pid, nullptr, nullptr);
      linux_parent_pid = 0;
    }
    return 0;
  }
  if (event != kEventFork && event != kEventVfork && event != kEventClone)
    internal_error(__FILE__, __LINE__, _("unknown ptrace event %d"), event);

  unsigned long new_pid_word = 0;
  ptrace(PTRACE_GETEVENTMSG, pid, nullptr, &new_pid_word);
  int new_pid = static_cast<int>(new_pid_word);
  int new_status;
  if (!pull_pid_from_list(new_pid, &new_status)) {
    pid_t ret = my_waitpid(new_pid, &new_status, event == kEventClone ? __WCLONE : 0);
    if (ret == -1) perror_with_name(_("waiting for new child"));
    if (ret != new_pid) internal_error(__FILE__, __LINE__, _("wait returned unexpected PID %d"), ret);
    if (!WIFSTOPPED(new_status))
      internal_error(__FILE__, __LINE__, _("wait returned unexpected status 0x%x"), new_status);
  }
  if (event == kEventFork || event == kEventVfork) {
    lp->pending_event.kind = event == kEventFork ? TARGET_WAITKIND_FORKED : TARGET_WAITKIND_VFORKED;
    lp->pending_event.value.related_pid = new_pid;
    return 0;
  }

  // A new thread: it joins the LWP list and runs on; the event goes no further.
  if (debug_linux_nat)
    fprintf_unfiltered(dorv_stdlog, "LHEW: Got clone event from LWP %ld, resuming\n", ptid_get_lwp(lp->ptid));
  ptid_t new_ptid = ptid_build(ptid_get_pid(inferior_ptid), new_pid, 0);
  lwp_info* new_lp = add_lwp(new_ptid);
  // Without a thread layer above to name it, the LWP is the thread: listed now, so that its
  // first event (a breakpoint, say) is looked at like any other thread's.
  if (current_target.to_stratum < thread_stratum) {
    if (!in_thread_list(lp->ptid)) add_thread_silent(lp->ptid);
    add_thread(new_ptid);
  }
  new_lp->is_clone = 1;
  int first_signal = WSTOPSIG(new_status);
  // A signal numbered below SIGSTOP reached it first: its SIGSTOP is still to come.
  if (first_signal != SIGSTOP) new_lp->sigstop_pending = 1;
  if (stopping) {
    new_lp->stopped = 1;
  } else {
    new_lp->resumed = 1;
    ptrace(PTRACE_CONT, new_pid, nullptr,
           reinterpret_cast<void*>(static_cast<long>(first_signal == SIGSTOP ? 0 : first_signal)));
  }
  ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  return 1;
}

void linux_install_fork_ops(target_ops* t) {
  t->to_post_startup_inferior = linux_child_post_startup_inferior;
  t->to_post_attach = linux_child_post_attach;
  t->to_insert_fork_catchpoint = linux_child_insert_fork_catchpoint;
  t->to_insert_vfork_catchpoint = linux_child_insert_vfork_catchpoint;
  t->to_insert_exec_catchpoint = linux_child_insert_exec_catchpoint;
  t->to_follow_fork = linux_child_follow_fork;
  t->to_pid_to_exec_file = linux_child_pid_to_exec_file;
}
