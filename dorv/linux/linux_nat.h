// The Linux lightweight-process layer: every LWP of the program traced, stopped, resumed
// and waited for; one event reported at a time, the others kept pending.
#pragma once

#include <csignal>
#include <vector>

#include "dorv/target/target.h"

struct lwp_info {
  ptid_t ptid;
  int is_clone;
  int sigstop_pending;
  int stopped;
  int resumed;
  int status;  // a host wait status not yet reported, 0 for none
  int stepping;
  unsigned char last_siginfo[128];
  target_waitstatus pending_event;
  lwp_info* next;
};

extern lwp_info* lwp_list;
extern int num_lwps;
extern ptid_t trap_ptid;
extern int debug_linux_nat;

// A new process whose first stop was collected before the fork or clone event that
// announced it.
struct stopped_pid {
  int pid;
  int status;
};
extern std::vector<stopped_pid> stopped_pids;
void add_to_pid_list(int pid, int status);
// Takes PID's recorded status off the list: false when there is none.
bool pull_pid_from_list(int pid, int* status);

lwp_info* add_lwp(ptid_t ptid);
void delete_lwp(ptid_t ptid);
lwp_info* find_lwp_pid(ptid_t ptid);
lwp_info* iterate_over_lwps(int (*callback)(lwp_info*, void*), void* data);
void init_lwp_list();
// The LWP list becomes the one stopped LWP of another fork.
void linux_nat_switch_fork(ptid_t new_ptid);
// The signal information of the LWP's last SIGTRAP stop (128 bytes).
const unsigned char* linux_nat_get_siginfo(ptid_t ptid);
int kill_lwp(int lwpid, int signo);
// Traces one more LWP of the program: 0, or -1 (with a warning) when it could not be.
int lin_lwp_attach_lwp(ptid_t ptid);
// The pending (and shared pending), blocked and ignored signals of a process, from /proc.
void linux_proc_pending_signals(int pid, sigset_t* pending, sigset_t* blocked, sigset_t* ignored);
// Whether the process or LWP PID has ended and waits to be collected (its /proc state).
bool linux_proc_pid_is_zombie(int pid);
// Whether a signal of FLUSH_MASK is pending for PID, neither blocked nor ignored; PENDING
// keeps those signals. None without a flush mask.
bool linux_nat_has_pending(int pid, sigset_t* pending, const sigset_t* flush_mask);
// The thread library's restart and cancel signals (32 and 33 unless the program says
// otherwise); the cancel signal wakes the wait as SIGCHLD does.
void lin_thread_get_thread_signals(sigset_t* set);

// The general registers in the kernel's block layout (the i386 native code).
struct regcache;
void supply_gregset(regcache* regcache, const long* regp);
void fill_gregset(const regcache* regcache, long* regp, int regno);

// Copies t as the layer below, installs this layer's operations in t and registers it.
void linux_nat_add_target(target_ops* t);
void linux_nat_set_new_thread(target_ops* t, void (*new_thread)(ptid_t));
// The ptrace target with the Linux operations.
target_ops* linux_target();
