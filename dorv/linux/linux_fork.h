// The Linux kernel's fork, vfork, clone and exec events.
#pragma once

#include "dorv/linux/linux_nat.h"
#include "dorv/target/target.h"

// -1 until the probe has run, then 0 or 1.
extern int linux_supports_tracefork_flag;
extern int linux_supports_tracevforkdone_flag;
// A vfork parent held while the debugger follows its child, until the child's exec.
extern int linux_parent_pid;

// Whether the kernel reports forks (and vfork-done): the probe runs on PID the first time.
int linux_supports_tracefork(int pid);
int linux_supports_tracevforkdone(int pid);
// Switches the events on for one traced process or LWP.
void linux_enable_event_reporting(ptid_t ptid);
// The program file of a process: the target of /proc/PID/exe, or that name itself.
char* linux_child_pid_to_exec_file(int pid);
// The event of a SIGTRAP stop whose status names one: 1 when it was a clone, taken care
// of here (the wait goes on); 0 when the stop is reported with the LWP's pending event.
// STOPPING is set while every LWP is being stopped.
int linux_handle_extended_wait(lwp_info* lp, int status, int stopping);
// The event operations of the ptrace target.
void linux_install_fork_ops(target_ops* t);
