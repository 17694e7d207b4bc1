// The Linux lightweight-process layer: every LWP of the program traced, stopped, resumed
// and waited for; one event reported at a time, the others kept pending.
#pragma once

#include <csignal>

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

lwp_info* add_lwp(ptid_t ptid);
void delete_lwp(ptid_t ptid);
lwp_info* find_lwp_pid(ptid_t ptid);
lwp_info* iterate_over_lwps(int (*callback)(lwp_info*, void*), void* data);
void init_lwp_list();
int kill_lwp(int lwpid, int signo);

// Copies t as the layer below, installs this layer's operations in t and registers it.
void linux_nat_add_target(target_ops* t);
void linux_nat_set_new_thread(target_ops* t, void (*new_thread)(ptid_t));
// The ptrace target with the Linux operations.
target_ops* linux_target();
