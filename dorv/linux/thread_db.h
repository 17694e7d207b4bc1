// The thread layer over the C library's thread-debugging library: user-level threads of
// the program as (pid, lwp, thread id) ptids above the LWP layer, their creation and
// death events, and thread-local storage.
#pragma once

#include <thread_db.h>

#include "dorv/target/target.h"

// The process target below the layer; called by the LWP layer when it registers.
void thread_db_init(target_ops* target);
// Pushes the layer when the program, now running, uses the thread library.
void check_for_thread_db();
// After the LWP layer switched to another process of the fork list (inferior_ptid its
// LWP ptid): the library's agent and the thread list follow, and inferior_ptid becomes
// the thread running that LWP.
void thread_db_switch_fork();
// After a fork was followed into the child (inferior_ptid its LWP ptid): the threads
// listed were the parent's; the child's are found afresh, with the layer for the child.
void thread_db_follow_fork_child();
// The same for the child of a vfork, which leaves the library alone until its exec.
void thread_db_follow_vfork_child();
// The library's text for a result code.
const char* thread_db_err_str(td_err_e err);
// A thread ptid from an LWP ptid ((-1, 0, 0) when the thread is gone), and back.
ptid_t thread_from_lwp(ptid_t ptid);
ptid_t lwp_from_thread(ptid_t ptid);
