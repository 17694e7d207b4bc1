// The LWP list and the pending signals read from /proc.
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include "dorv/linux/linux_nat.h"

namespace {

TEST(LwpList, NewestFirstFoundByLwpOrPid) {
  init_lwp_list();
  add_lwp(ptid_build(100, 100, 0));
  add_lwp(ptid_build(100, 101, 0));
  add_lwp(ptid_build(100, 102, 0));
  EXPECT_EQ(num_lwps, 3);
  EXPECT_EQ(ptid_get_lwp(lwp_list->ptid), 102);
  EXPECT_EQ(find_lwp_pid(ptid_build(100, 101, 0)), lwp_list->next);
  // A ptid without an LWP id names the LWP of that number.
  EXPECT_EQ(find_lwp_pid(pid_to_ptid(100)), lwp_list->next->next);
  EXPECT_EQ(lwp_list->pending_event.kind, TARGET_WAITKIND_IGNORE);
  delete_lwp(ptid_build(100, 101, 0));
  EXPECT_EQ(num_lwps, 2);
  EXPECT_EQ(find_lwp_pid(ptid_build(100, 101, 0)), nullptr);
  // The callback may delete its own record.
  iterate_over_lwps([](lwp_info* lp, void*) {
    delete_lwp(lp->ptid);
    return 0;
  }, nullptr);
  EXPECT_EQ(num_lwps, 0);
  EXPECT_EQ(lwp_list, nullptr);
}

TEST(LwpList, PendingBlockedAndIgnoredSignalsFromProc) {
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR2);
  sigaddset(&block, 40);
  sigprocmask(SIG_BLOCK, &block, &old_mask);
  void (*old_usr1)(int) = signal(SIGUSR1, SIG_IGN);
  raise(SIGUSR2);
  raise(40);
  sigset_t pending, blocked, ignored;
  linux_proc_pending_signals(getpid(), &pending, &blocked, &ignored);
  EXPECT_TRUE(sigismember(&pending, SIGUSR2));
  EXPECT_TRUE(sigismember(&pending, 40));
  EXPECT_FALSE(sigismember(&pending, SIGUSR1));
  EXPECT_TRUE(sigismember(&blocked, SIGUSR2));
  EXPECT_TRUE(sigismember(&ignored, SIGUSR1));
  // Drop the pending signals before unblocking them.
  signal(SIGUSR2, SIG_IGN);
  signal(40, SIG_IGN);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  signal(SIGUSR2, SIG_DFL);
  signal(40, SIG_DFL);
  signal(SIGUSR1, old_usr1);
}

}  // namespace
