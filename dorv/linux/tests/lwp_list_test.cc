// The LWP list and the pending signals read from /proc.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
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

// The debugger switching to another fork starts the list afresh; a new process seen
// stopping before the event that announced it is remembered until the event comes.
TEST(LwpList, SwitchingForksAndEarlyStops) {
  init_lwp_list();
  add_lwp(ptid_build(100, 100, 0));
  add_lwp(ptid_build(100, 101, 0));
  linux_nat_switch_fork(ptid_build(200, 200, 0));
  ASSERT_EQ(num_lwps, 1);
  EXPECT_EQ(ptid_get_pid(lwp_list->ptid), 200);
  EXPECT_TRUE(lwp_list->stopped);
  EXPECT_EQ(linux_nat_get_siginfo(ptid_build(200, 200, 0)), lwp_list->last_siginfo);
  init_lwp_list();

  add_to_pid_list(300, 0x137f);
  add_to_pid_list(301, 0x57f);
  int status = 0;
  EXPECT_TRUE(pull_pid_from_list(301, &status));
  EXPECT_EQ(status, 0x57f);
  EXPECT_FALSE(pull_pid_from_list(301, &status));
  EXPECT_TRUE(pull_pid_from_list(300, &status));
  EXPECT_EQ(status, 0x137f);
  EXPECT_TRUE(stopped_pids.empty());
}

// A signal sent to a stopped process stays pending: only the signals of the flush set
// count.
TEST(LwpList, PendingSignalsOfTheFlushSet) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    raise(SIGSTOP);
    _exit(0);
  }
  int status;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  kill(child, SIGUSR2);
  sigset_t flush, pending;
  sigemptyset(&flush);
  sigaddset(&flush, SIGINT);
  // The pending set is read once more until the kernel shows the signal.
  bool seen = false;
  for (int i = 0; i < 100 && !seen; i++) {
    sigset_t p, b, ign;
    linux_proc_pending_signals(child, &p, &b, &ign);
    seen = sigismember(&p, SIGUSR2);
    if (!seen) usleep(10000);
  }
  EXPECT_TRUE(seen);
  EXPECT_FALSE(linux_nat_has_pending(child, &pending, &flush));
  EXPECT_FALSE(linux_nat_has_pending(child, &pending, nullptr));
  sigaddset(&flush, SIGUSR2);
  EXPECT_TRUE(linux_nat_has_pending(child, &pending, &flush));
  EXPECT_TRUE(sigismember(&pending, SIGUSR2));
  EXPECT_FALSE(sigismember(&pending, SIGINT));
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
}

// Without the thread library's variables the restart and cancel signals are 32 and 33,
// which the C library keeps for itself: their bits are set all the same.
TEST(LwpList, ThreadLibrarySignalsDefault) {
  sigset_t set;
  lin_thread_get_thread_signals(&set);
  const auto* words = reinterpret_cast<const unsigned long*>(&set);
  constexpr int bits = 8 * sizeof(unsigned long);
  for (int sig : {32, 33}) EXPECT_NE(words[(sig - 1) / bits] & (1UL << ((sig - 1) % bits)), 0u) << sig;
  EXPECT_FALSE(sigismember(&set, SIGCHLD));
}

}  // namespace
