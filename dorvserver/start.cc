// Starting and attaching the program to debug, for the command line and for the
// extended protocol's restart, vRun and vAttach.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "dorv/signals/signals.h"
#include "dorvserver/errors.h"
#include "dorvserver/linux_low.h"
#include "dorvserver/server.h"
#include "dorvserver/target.h"

int terminal_fd = -1;

namespace {

pid_t old_foreground_pgrp;

void restore_terminal() {
  if (terminal_fd >= 0) {
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(terminal_fd, old_foreground_pgrp);
  }
}

}  // namespace

unsigned char start_inferior(char** argv, char* statusp) {
  attached = 0;
  signal(SIGTTOU, SIG_DFL);
  signal(SIGTTIN, SIG_DFL);
  int pid = the_target->create_inferior(argv[0], argv);
  std::fprintf(stderr, "Process %s created; pid = %ld\n", argv[0], static_cast<long>(pid));
  std::fflush(stderr);
  signal(SIGTTOU, SIG_IGN);
  signal(SIGTTIN, SIG_IGN);
  static bool exit_handler = false;
  if (isatty(2)) {
    pid_t group = tcgetpgrp(2);
    if (group > 0 && tcsetpgrp(2, pid) == 0) {
      if (terminal_fd < 0) old_foreground_pgrp = group;
      terminal_fd = 2;
      if (!exit_handler) std::atexit(restore_terminal);
      exit_handler = true;
    }
  }
  unsigned char sig = mywait(statusp, 0);
  if (*statusp == 'T' && linux_process_is_64bit(static_cast<unsigned long>(pid))) {
    the_target->kill();
    *statusp = 'X';
    error("Cannot debug %s: it is a 64-bit program", argv[0]);
  }
  return sig;
}

int attach_inferior(unsigned long pid, char* statusp, unsigned char* sigp) {
  if (linux_process_is_64bit(pid))
    error("Cannot attach to process %ld: it is a 64-bit process", static_cast<long>(pid));
  if (the_target->attach(pid) != 0) return -1;
  attached = 1;
  std::fprintf(stderr, "Attached; pid = %d\n", static_cast<int>(pid));
  std::fflush(stderr);
  signal_pid = pid;
  *sigp = mywait(statusp, 0);
  // The attach's own SIGSTOP is reported as a trap, as if the program had just started.
  if (*statusp == 'T' && *sigp == TARGET_SIGNAL_STOP) *sigp = TARGET_SIGNAL_TRAP;
  return 0;
}

