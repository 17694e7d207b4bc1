// Names of processes and threads.
#include "dorv/target/ptid.h"

#include "dorv/errors/exceptions.h"
#include "dorv/text/utils.h"

// Builds, takes apart and compares process and thread names, and holds the current one,
// inferior_ptid, which callers can save on the cleanup chain before changing it.
const ptid_t null_ptid = {0, 0, 0};
const ptid_t minus_one_ptid = {-1, 0, 0};
ptid_t inferior_ptid = {0, 0, 0};

ptid_t ptid_build(int pid, long lwp, long tid) { return ptid_t{pid, lwp, tid}; }
ptid_t pid_to_ptid(int pid) { return ptid_build(pid, 0, 0); }
int ptid_get_pid(ptid_t ptid) { return ptid.pid; }
long ptid_get_lwp(ptid_t ptid) { return ptid.lwp; }
long ptid_get_tid(ptid_t ptid) { return ptid.tid; }
int ptid_equal(ptid_t a, ptid_t b) { return a.pid == b.pid && a.lwp == b.lwp && a.tid == b.tid; }

namespace {
void restore_inferior_ptid(void* arg) {
  auto* saved = static_cast<ptid_t*>(arg);
  inferior_ptid = *saved;
  xfree(saved);
}
}  // namespace

cleanup* save_inferior_ptid() {
  // The copy lives on the heap because the cleanup runs after this function has returned;
  // restore_inferior_ptid frees it.
  auto* saved = static_cast<ptid_t*>(xmalloc(sizeof(ptid_t)));
  *saved = inferior_ptid;
  return make_cleanup(restore_inferior_ptid, saved);
}
