// The inferior terminal. Signal handlers here only set a flag (the native wait forwards an
// interrupt to the program after it returns).
#include "dorv/infrun/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/frame/frame.h"
#include "dorv/infrun/environ.h"
#include "dorv/infrun/infrun.h"
#include "dorv/infrun/stack.h"
#include "dorv/infrun/thread.h"
#include "dorv/output/pager.h"
#include "dorv/serial/serial.h"
#include "dorv/target/target.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "zel/zel.h"

int inferior_process_group;

namespace {

serial* stdin_serial;
// 0 yes, 1 no, 2 not yet known.
int dorv_has_a_terminal_flag = 2;
serial_ttystate our_ttystate;
serial_ttystate inferior_ttystate;
int tflags_ours;
int tflags_inferior;
int our_process_group;
int terminal_is_ours = 1;
const char* inferior_thisrun_terminal;
void (*sigint_ours)(int);
void (*sigquit_ours)(int);
struct sigaction osig;
// The process an interrupt typed at our terminal goes to while the program is waited for.
volatile sig_atomic_t interrupt_target;

// Sent from the handler itself: a flag looked at by the wait loop could be set just before
// the loop goes to sleep, and the interrupt would wait for the program's next event.
void pass_signal(int) {
  int saved = errno;
  if (interrupt_target > 0) kill(static_cast<pid_t>(interrupt_target), SIGINT);
  errno = saved;
}

void report_failure(const char* what, int err) {
  fprintf_unfiltered(dorv_stderr, "[%s failed in terminal_inferior: %s]\n", what, safe_strerror(err));
}

void kill_command(char*, int from_tty) {
  if (ptid_equal(inferior_ptid, null_ptid)) error(_("The program is not being run."));
  if (!query(_("Kill the program being debugged? "))) error(_("Not confirmed."));
  target_kill();
  init_thread_list();
  if (target_has_stack()) {
    printf_filtered(_("In %s,\n"), current_target.to_longname);
    print_stack_frame(get_selected_frame(nullptr), 1, SRC_AND_LOC);
  }
  zel_cache_close_all();
  (void)from_tty;
}

}  // namespace

void initialize_stdin_serial() { stdin_serial = serial_fdopen(0); }

int dorv_has_a_terminal() {
  switch (dorv_has_a_terminal_flag) {
    case 0: return 1;
    case 1: return 0;
    default: break;
  }
  dorv_has_a_terminal_flag = 1;
  tflags_ours = fcntl(0, F_GETFL, 0);
  if (stdin_serial != nullptr && isatty(0)) {
    our_ttystate = serial_get_tty_state(stdin_serial);
    if (our_ttystate != nullptr) {
      dorv_has_a_terminal_flag = 0;
      our_process_group = tcgetpgrp(0);
    }
  }
  return dorv_has_a_terminal_flag == 0;
}

void terminal_init_inferior_with_pgrp(int pgrp) {
  if (!dorv_has_a_terminal()) return;
  xfree(inferior_ttystate);
  inferior_ttystate = serial_get_tty_state(stdin_serial);
  inferior_process_group = pgrp;
  terminal_is_ours = 1;
}

void terminal_init_inferior() { terminal_init_inferior_with_pgrp(ptid_get_pid(inferior_ptid)); }

void terminal_save_ours() {
  if (!dorv_has_a_terminal()) return;
  xfree(our_ttystate);
  our_ttystate = serial_get_tty_state(stdin_serial);
}

void terminal_inferior() {
  if (dorv_has_a_terminal() && terminal_is_ours && inferior_ttystate != nullptr &&
      inferior_thisrun_terminal == nullptr) {
    if (fcntl(0, F_SETFL, tflags_inferior) < 0) report_failure("fcntl F_SETFL", errno);
    if (serial_set_tty_state(stdin_serial, inferior_ttystate) < 0) report_failure("setting tty state", errno);
    if (!job_control) {
      sigint_ours = signal(SIGINT, SIG_IGN);
      sigquit_ours = signal(SIGQUIT, SIG_IGN);
    }
    if (job_control && tcsetpgrp(0, inferior_process_group) < 0 && !attach_flag) report_failure("tcsetpgrp", errno);
  }
  terminal_is_ours = 0;
}

void terminal_ours_for_output() { terminal_ours(); }

void terminal_ours() {
  if (inferior_thisrun_terminal != nullptr || !dorv_has_a_terminal() || terminal_is_ours) return;
  terminal_is_ours = 1;
  void (*osigttou)(int) = nullptr;
  if (job_control) osigttou = signal(SIGTTOU, SIG_IGN);
  xfree(inferior_ttystate);
  inferior_ttystate = serial_get_tty_state(stdin_serial);
  inferior_process_group = tcgetpgrp(0);
  serial_noflush_set_tty_state(stdin_serial, our_ttystate, inferior_ttystate);
  if (job_control) {
    tcsetpgrp(0, our_process_group);
    signal(SIGTTOU, osigttou);
  } else {
    signal(SIGINT, sigint_ours);
    signal(SIGQUIT, sigquit_ours);
  }
  tflags_inferior = fcntl(0, F_GETFL, 0);
  fcntl(0, F_SETFL, tflags_ours);
}

void child_terminal_info(char*, int) {
  if (!dorv_has_a_terminal()) {
    printf_filtered(_("This DORV does not control a terminal.\n"));
    return;
  }
  printf_filtered(_("Inferior's terminal status (currently saved by DORV):\n"));
  int flags = tflags_inferior;
  printf_filtered("File descriptor flags = ");
  switch (flags & O_ACCMODE) {
    case O_RDONLY: printf_filtered("O_RDONLY"); break;
    case O_WRONLY: printf_filtered("O_WRONLY"); break;
    case O_RDWR: printf_filtered("O_RDWR"); break;
  }
  flags &= ~O_ACCMODE;
  if (flags & O_NONBLOCK) printf_filtered(" | O_NONBLOCK");
  flags &= ~O_NONBLOCK;
  if (flags & O_APPEND) printf_filtered(" | O_APPEND");
  flags &= ~O_APPEND;
  if (flags) printf_filtered(" | 0x%x", flags);
  printf_filtered("\n");
  printf_filtered("Process group = %d\n", inferior_process_group);
  // Before the first run no state of the program's has been saved.
  if (inferior_ttystate != nullptr) serial_print_tty_state(stdin_serial, inferior_ttystate, dorv_stdout);
}

void new_tty_prefork(const char* ttyname) { inferior_thisrun_terminal = ttyname; }

void new_tty() {
  if (inferior_thisrun_terminal == nullptr) return;
  // Leave the debugger's controlling terminal first.
  int tty = open("/dev/tty", O_RDWR);
  if (tty > 0) {
    void (*osigttou)(int) = signal(SIGTTOU, SIG_IGN);
    ioctl(tty, TIOCNOTTY, 0);
    close(tty);
    signal(SIGTTOU, osigttou);
  }
  tty = open(inferior_thisrun_terminal, O_RDWR | O_NOCTTY);
  if (tty == -1) {
    const char* text = strerrordesc_np(errno);
    if (write(2, inferior_thisrun_terminal, std::strlen(inferior_thisrun_terminal)) < 0) _exit(1);
    if (write(2, ": ", 2) < 0) _exit(1);
    if (text != nullptr && write(2, text, std::strlen(text)) < 0) _exit(1);
    if (write(2, ".\n", 2) < 0) _exit(1);
    _exit(1);
  }
  if (tty != 0) {
    close(0);
    dup(tty);
  }
  if (tty != 1) {
    close(1);
    dup(tty);
  }
  if (tty != 2) {
    close(2);
    dup(tty);
  }
  if (tty > 2) close(tty);
}

int dorv_setpgid() {
  if (!job_control) return 0;
  return setpgid(0, 0);
}

// Without SA_RESTART, so that the wait returns and forwards the interrupt.
void set_sigint_trap() {
  if (!attach_flag && inferior_thisrun_terminal == nullptr) return;
  interrupt_target = ptid_get_pid(inferior_ptid);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = pass_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &osig);
  // An interrupt typed after the program was resumed but before this wait began met the
  // debugger's own handler, which only raised the quit flag: it was meant for the program.
  if (quit_flag) {
    quit_flag = 0;
    if (interrupt_target > 0) kill(static_cast<pid_t>(interrupt_target), SIGINT);
  }
}

void clear_sigint_trap() {
  if (attach_flag || inferior_thisrun_terminal != nullptr) sigaction(SIGINT, &osig, nullptr);
}

namespace {

// What is saved depends on the target: only a program the native target runs has modes of
// its own.
void term_info(char* arg, int from_tty) { target_terminal_info(arg, from_tty); }

}  // namespace

void set_sigio_trap() {}
void clear_sigio_trap() {}

const char* get_inferior_io_terminal_name() { return get_inferior_io_terminal(); }

void _initialize_inflow() {
  add_info("terminal", term_info, _("Print inferior's saved terminal status."));
  add_com("kill", class_run, kill_command, _("Kill execution of program being debugged."));
  inferior_ptid = null_ptid;
  terminal_is_ours = 1;
  job_control = 1;
}
