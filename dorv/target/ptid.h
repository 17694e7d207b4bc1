// Names of processes, lightweight processes and threads: three signed words compared
// word by word. The lwp and tid words are 0 when the target has none.
#pragma once

struct ptid_t {
  int pid;
  long lwp;
  long tid;
};

// No program, and "any thread".
extern const ptid_t null_ptid;
extern const ptid_t minus_one_ptid;
// The thread the debugger currently looks at; null_ptid without a program.
extern ptid_t inferior_ptid;

ptid_t ptid_build(int pid, long lwp, long tid);
ptid_t pid_to_ptid(int pid);
int ptid_get_pid(ptid_t ptid);
long ptid_get_lwp(ptid_t ptid);
long ptid_get_tid(ptid_t ptid);
int ptid_equal(ptid_t a, ptid_t b);
// Pushes a cleanup that puts inferior_ptid back to its present value.
struct cleanup;
cleanup* save_inferior_ptid();
