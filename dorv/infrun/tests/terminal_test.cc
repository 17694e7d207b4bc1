// The interrupt typed while a program on a terminal of its own runs: one that reached the
// debugger before its wait began is still the program's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dorv/infrun/infrun.h"
#include "dorv/infrun/terminal.h"
#include "dorv/shell/defs.h"

namespace {

TEST(InterruptForwarding, AnInterruptCaughtBeforeTheWaitGoesToTheProgram) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(30);  // Ends a failing run with SIGALRM instead of a hang.
    for (;;) pause();
  }
  ptid_t saved = inferior_ptid;
  inferior_ptid = pid_to_ptid(child);
  new_tty_prefork("/dev/null");
  quit_flag = 1;
  set_sigint_trap();
  clear_sigint_trap();
  new_tty_prefork(nullptr);
  inferior_ptid = saved;
  EXPECT_EQ(quit_flag, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
}

}  // namespace
