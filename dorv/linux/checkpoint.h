// The fork list: processes of the program kept under control beside the current one,
// the children of forks kept attached and the checkpoints, with what switching back to
// each needs (its registers and pc, and for a checkpoint its descriptors' offsets).
#pragma once

#include <vector>

#include "dorv/shell/defs.h"
#include "dorv/target/ptid.h"

struct regcache;

struct fork_info {
  fork_info* next;
  ptid_t ptid;  // (pid, pid, 0)
  int num;      // the id shown to the user; 0 is the main process
  regcache* savedregs;
  int clobber_regs;  // switching back restores the saved registers
  CORE_ADDR pc;
  // A checkpoint's offset of each descriptor, -1 for one not open; empty otherwise.
  std::vector<long> filepos;
  int maxfd;
};

extern fork_info* fork_list;
// The setting "detach-on-fork": off keeps the process not followed in the fork list.
extern int detach_fork;

fork_info* add_fork(int pid);
void delete_fork(ptid_t ptid);
fork_info* find_fork_ptid(ptid_t ptid);
fork_info* find_fork_id(int num);
fork_info* find_fork_pid(int pid);
ptid_t fork_id_to_ptid(int num);
int forks_exist_p();
void init_fork_list();

void fork_save_infrun_state(fork_info* fp, int clobber_regs);
void fork_load_infrun_state(fork_info* fp);
// Kills every process of the list and empties it.
void linux_fork_killall();
// The current process has exited: the next one of the list becomes current.
void linux_fork_mourn_inferior();
