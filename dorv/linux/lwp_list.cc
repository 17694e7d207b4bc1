// The list of the program's lightweight processes, the processes seen stopping before the
// event that announced them, and the signal sets of a process as /proc shows them.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

#include "dorv/errors/errors.h"
#include "dorv/linux/linux_nat.h"
#include "dorv/text/utils.h"

// Keeps one record per traced LWP in a singly linked list, newest first, with num_lwps as its
// length. Records enter through add_lwp and are freed by delete_lwp or init_lwp_list, so a pointer
// from a lookup is good only until then. Early stops wait in stopped_pids, apart from the list,
// and clearing the list leaves them there. The functions that report signals and zombies use none
// of this state: they read /proc/PID/status anew at each call.
lwp_info* lwp_list;
int num_lwps;
std::vector<stopped_pid> stopped_pids;

namespace {

// Null until linux_nat_set_new_thread installs a hook; add_lwp checks for that.
void (*linux_nat_new_thread)(ptid_t);
bool tkill_failed;

// One "SigPnd:"-style line: hexadecimal digits, the last one holding signals 1-4.
void add_line_to_sigset(const char* line, sigset_t* sigs) {
  // Digits are taken from the right, four signals each. In "a00\n" the third digit covers signals
  // 9 to 12, and a is binary 1010, so 10 and 12 are added.
  size_t len = std::strlen(line);
  if (len == 0 || line[len - 1] != '\n') error(_("Could not parse signal set: %s"), line);
  int signum = 1;
  for (const char* p = line + len - 2; p >= line; p--) {
    int digit;
    if (*p >= '0' && *p <= '9')
      digit = *p - '0';
    else if (*p >= 'a' && *p <= 'f')
      digit = *p - 'a' + 10;
    else
      error(_("Could not parse signal set: %s"), line);
    for (int bit = 0; bit < 4; bit++, signum++)
      if ((digit & (1 << bit)) != 0 && signum < NSIG) sigaddset(sigs, signum);
  }
}

}  // namespace

lwp_info* add_lwp(ptid_t ptid) {
  if (ptid_get_lwp(ptid) == 0)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "add_lwp", "is_lwp (ptid)");
  auto* lp = static_cast<lwp_info*>(xzalloc(sizeof(lwp_info)));
  lp->pending_event.kind = TARGET_WAITKIND_IGNORE;
  lp->ptid = ptid;
  lp->next = lwp_list;
  lwp_list = lp;
  ++num_lwps;
  // The record is linked and counted before the call, so the hook can look it up. The first LWP on
  // the list gets no call.
  if (num_lwps > 1 && linux_nat_new_thread != nullptr) linux_nat_new_thread(ptid);
  return lp;
}

void delete_lwp(ptid_t ptid) {
  lwp_info* lpprev = nullptr;
  lwp_info* lp = lwp_list;
  // The whole ptid must match here, unlike in find_lwp_pid; an unknown one is ignored.
  for (; lp != nullptr; lpprev = lp, lp = lp->next)
    if (ptid_equal(lp->ptid, ptid)) break;
  if (lp == nullptr) return;
  num_lwps--;
  if (lpprev != nullptr)
    lpprev->next = lp->next;
  else
    lwp_list = lp->next;
  xfree(lp);
}

lwp_info* find_lwp_pid(ptid_t ptid) {
  long lwp = ptid_get_lwp(ptid) != 0 ? ptid_get_lwp(ptid) : ptid_get_pid(ptid);
  for (lwp_info* lp = lwp_list; lp != nullptr; lp = lp->next)
    if (lwp == ptid_get_lwp(lp->ptid)) return lp;
  return nullptr;
}

lwp_info* iterate_over_lwps(int (*callback)(lwp_info*, void*), void* data) {
  lwp_info* lpnext;
  for (lwp_info* lp = lwp_list; lp != nullptr; lp = lpnext) {
    // Read before the callback, which may free its own record. It must not free the next one, and
    // must return 0 after freeing its own, or the caller would receive a dangling pointer.
    lpnext = lp->next;
    if (callback(lp, data)) return lp;
  }
  return nullptr;
}

void init_lwp_list() {
  lwp_info* lpnext;
  for (lwp_info* lp = lwp_list; lp != nullptr; lp = lpnext) {
    lpnext = lp->next;
    xfree(lp);
  }
  lwp_list = nullptr;
  num_lwps = 0;
}

void linux_nat_switch_fork(ptid_t new_ptid) {
  // Emptying the list first brings the count to 0, so add_lwp does not run the new-thread hook for
  // this LWP.
  init_lwp_list();
  lwp_info* lp = add_lwp(new_ptid);
  lp->stopped = 1;
}

void linux_nat_set_new_thread(target_ops*, void (*new_thread)(ptid_t)) { linux_nat_new_thread = new_thread; }

const unsigned char* linux_nat_get_siginfo(ptid_t ptid) {
  lwp_info* lp = find_lwp_pid(ptid);
  if (lp == nullptr)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "linux_nat_get_siginfo", "lp != NULL");
  return lp->last_siginfo;
}

void add_to_pid_list(int pid, int status) { stopped_pids.push_back({pid, status}); }

bool pull_pid_from_list(int pid, int* status) {
  for (auto it = stopped_pids.begin(); it != stopped_pids.end(); ++it)
    if (it->pid == pid) {
      *status = it->status;
      // Erasing invalidates the iterator, so the loop has to end here.
      stopped_pids.erase(it);
      return true;
    }
  return false;
}

int kill_lwp(int lwpid, int signo) {
  if (!tkill_failed) {
    errno = 0;
    int ret = static_cast<int>(syscall(SYS_tkill, lwpid, signo));
    // ENOSYS means the kernel has no tkill. The flag then sends this signal and later ones through
    // kill, which addresses a process rather than one thread.
    if (errno != ENOSYS) return ret;
    errno = 0;
    tkill_failed = true;
  }
  return kill(lwpid, signo);
}

void linux_proc_pending_signals(int pid, sigset_t* pending, sigset_t* blocked, sigset_t* ignored) {
  sigemptyset(pending);
  sigemptyset(blocked);
  sigemptyset(ignored);
  char fname[64];
  snprintf(fname, sizeof fname, "/proc/%d/status", pid);
  FILE* procfile = fopen(fname, "r");
  if (procfile == nullptr) error(_("Could not open %s"), fname);
  char* line = nullptr;
  size_t cap = 0;
  // Lines of any length: the sets may be wide on other kernels.
  try {
    while (getline(&line, &cap, procfile) != -1) {
      // Signals pending for the thread and for its whole process end up in the same set.
      if (std::strncmp(line, "SigPnd:\t", 8) == 0 || std::strncmp(line, "ShdPnd:\t", 8) == 0)
        add_line_to_sigset(line + 8, pending);
      else if (std::strncmp(line, "SigBlk:\t", 8) == 0)
        add_line_to_sigset(line + 8, blocked);
      else if (std::strncmp(line, "SigIgn:\t", 8) == 0)
        add_line_to_sigset(line + 8, ignored);
    }
  } catch (...) {
    // A malformed line makes add_line_to_sigset raise an error through this loop, so the buffer
    // and the file are released before it travels on.
    free(line);
    fclose(procfile);
    throw;
  }
  free(line);
  fclose(procfile);
}

bool linux_proc_pid_is_zombie(int pid) {
  char fname[64];
  snprintf(fname, sizeof fname, "/proc/%d/status", pid);
  FILE* procfile = fopen(fname, "r");
  // A process that is already collected has no /proc entry and counts as no zombie.
  if (procfile == nullptr) return false;
  char* line = nullptr;
  size_t cap = 0;
  bool zombie = false;
  while (getline(&line, &cap, procfile) != -1) {
    if (std::strncmp(line, "State:\t", 7) == 0) {
      zombie = line[7] == 'Z';
      break;
    }
  }
  free(line);
  fclose(procfile);
  return zombie;
}

bool linux_nat_has_pending(int pid, sigset_t* pending, const sigset_t* flush_mask) {
  // PENDING is not written on this path, so the caller must not read it.
  if (flush_mask == nullptr) return false;
  sigset_t blocked, ignored;
  linux_proc_pending_signals(pid, pending, &blocked, &ignored);
  bool any = false;
  for (int sig = 1; sig <= 64 && sig < NSIG; sig++) {
    if (!sigismember(pending, sig)) continue;
    if (!sigismember(flush_mask, sig) || sigismember(&blocked, sig) || sigismember(&ignored, sig))
      sigdelset(pending, sig);
    else
      any = true;
  }
  return any;
}
