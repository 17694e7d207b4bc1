// The ptrace process target: starting the program through the shell, attaching,
// detaching, resuming, waiting, killing, and memory a machine word at a time.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dorv/errors/errors.h"
#include "dorv/infrun/fork_child.h"
#include "dorv/infrun/terminal.h"
#include "dorv/linux/inf_child.h"
#include "dorv/output/pager.h"
#include "dorv/target/exec.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

// Controls one process, named by inferior_ptid, through ptrace and waitpid. Creating or attaching
// pushes the vector held in ptrace_ops_hack, and mourning or detaching pops it, so
// inf_ptrace_target must run before any of them. In between, the process is resumed, waited for,
// and its memory read or written by the entries installed at the end.
target_ops* ptrace_ops_hack;

namespace {

// The child's side, before the exec: async-signal-safe only.
void inf_ptrace_me() { ptrace(PTRACE_TRACEME, 0, nullptr, nullptr); }

// The debugger's half of process creation, handed to fork_inferior beside inf_ptrace_me. The
// vector is pushed first so that the target calls after it can reach its entries. The post-startup
// hook comes after startup_inferior; the Linux layer uses it to switch on event reporting.
void inf_ptrace_him(int pid) {
  push_target(ptrace_ops_hack);
  target_acknowledge_created_inferior(pid);
  // The shell's exec and the program's.
  startup_inferior(2);
  target_post_startup_inferior(pid_to_ptid(pid));
}

void inf_ptrace_create_inferior(char* exec_file, char* allargs, char** env, int) {
  fork_inferior(exec_file, allargs, env, inf_ptrace_me, inf_ptrace_him, nullptr, nullptr);
}

// Needs inferior_ptid to name the dead process still. After inf_ptrace_kill has reaped it, this
// waitpid fails, which does no harm because the result is ignored.
void inf_ptrace_mourn_inferior() {
  int status;
  // The process is gone; reap it if it is still a zombie.
  waitpid(ptid_get_pid(inferior_ptid), &status, 0);
  unpush_target(ptrace_ops_hack);
  generic_mourn_inferior();
}

void inf_ptrace_attach(char* args, int from_tty) {
  if (args == nullptr) error_no_arg(_("process-id to attach"));
  char* end;
  errno = 0;
  // Base 0 lets the prefix pick the radix: 1234, 0x4d2 and 02322 all name the same process.
  // Without any digits, end stays equal to args and the error below is raised.
  long pid = std::strtol(args, &end, 0);
  if (end == args || (pid == 0 && errno != 0)) error(_("Illegal process-id: %s."), args);
  if (pid == getpid()) error(_("I refuse to debug myself!"));
  if (from_tty) {
    char* exec_file = get_exec_file(0);
    if (exec_file != nullptr)
      printf_unfiltered(_("Attaching to program: %s, %s\n"), exec_file,
                        target_pid_to_str(pid_to_ptid(static_cast<int>(pid))));
    else
      printf_unfiltered(_("Attaching to %s\n"), target_pid_to_str(pid_to_ptid(static_cast<int>(pid))));
    dorv_flush(dorv_stdout);
  }
  errno = 0;
  ptrace(PTRACE_ATTACH, static_cast<pid_t>(pid), nullptr, nullptr);
  if (errno != 0) perror_with_name("ptrace");
  // Reached only when ptrace succeeded, since perror_with_name does not return; a refused attach
  // leaves the flag, inferior_ptid and target stack as they were. The stop that the attach causes
  // is not collected here.
  attach_flag = 1;
  inferior_ptid = pid_to_ptid(static_cast<int>(pid));
  push_target(ptrace_ops_hack);
}

void inf_ptrace_detach(char* args, int from_tty) {
  int pid = ptid_get_pid(inferior_ptid);
  if (from_tty) {
    char* exec_file = get_exec_file(0);
    printf_unfiltered(_("Detaching from program: %s, %s\n"), exec_file != nullptr ? exec_file : "",
                      target_pid_to_str(pid_to_ptid(pid)));
    dorv_flush(dorv_stdout);
  }
  // The optional argument is a signal number to deliver on detaching: "15" lets the process go on
  // with signal 15, while no argument gives 0, which delivers none.
  int sig = args != nullptr ? std::atoi(args) : 0;
  // The LWP layer names the LWP to detach when the process's own has gone.
  int lwp = ptid_get_lwp(inferior_ptid) != 0 ? static_cast<int>(ptid_get_lwp(inferior_ptid)) : pid;
  errno = 0;
  ptrace(PTRACE_DETACH, lwp, reinterpret_cast<void*>(1), reinterpret_cast<void*>(static_cast<long>(sig)));
  if (errno != 0) perror_with_name("ptrace");
  attach_flag = 0;
  inferior_ptid = null_ptid;
  unpush_target(ptrace_ops_hack);
}

// A zero pid means there is nothing to kill. The process is reaped before mourning, which goes
// through the target call so that a layer that replaced the mourn entry gets its turn.
void inf_ptrace_kill() {
  int pid = ptid_get_pid(inferior_ptid);
  if (pid == 0) return;
  int status;
  ptrace(PTRACE_KILL, pid, nullptr, nullptr);
  waitpid(pid, &status, 0);
  target_mourn_inferior();
}

// A negative pid makes kill signal a whole group, so group 4321 becomes kill(-4321). The test
// against 1 matters: -1 would signal every process the debugger may signal, and 0 the debugger's
// own group.
void inf_ptrace_stop() {
  // The program's own process group when it is known, never the debugger's.
  if (inferior_process_group > 1)
    kill(-inferior_process_group, SIGINT);
  else
    kill(ptid_get_pid(inferior_ptid), SIGINT);
}

// A pid of -1 in ptid stands for the current process. The signal is converted to the host's
// numbering before it is passed on. The address 1 is the traditional request to continue from
// where the process stopped.
void inf_ptrace_resume(ptid_t ptid, int step, target_signal signal) {
  int pid = ptid_get_pid(ptid);
  if (pid == -1) pid = ptid_get_pid(inferior_ptid);
  errno = 0;
  ptrace(step ? PTRACE_SINGLESTEP : PTRACE_CONT, pid, reinterpret_cast<void*>(1),
         reinterpret_cast<void*>(static_cast<long>(target_signal_to_host(signal))));
  if (errno != 0) perror_with_name("ptrace");
}

// Blocks until there is an event to report. With process 500 current, the exit of 480 starts
// another wait, but a stop of 480 or any status from 500 ends the loop.
ptid_t inf_ptrace_wait(ptid_t ptid, target_waitstatus* ourstatus) {
  int status = 0;
  pid_t pid;
  while (true) {
    set_sigint_trap();
    set_sigio_trap();
    // A signal handled by the debugger interrupts waitpid with EINTR, which is no event of the
    // child, so the call is repeated.
    while ((pid = waitpid(ptid_get_pid(ptid), &status, 0)) == -1 && errno == EINTR) {
    }
    clear_sigio_trap();
    clear_sigint_trap();
    // A failed wait is reported as death by an unknown signal, with ourstatus filled in, instead
    // of being thrown as an error.
    if (pid == -1) {
      fprintf_unfiltered(dorv_stderr, _("Child process unexpectedly missing: %s.\n"), safe_strerror(errno));
      ourstatus->kind = TARGET_WAITKIND_SIGNALLED;
      ourstatus->value.sig = TARGET_SIGNAL_UNKNOWN;
      return minus_one_ptid;
    }
    // A detached child that terminated does not end the wait.
    if (pid != ptid_get_pid(inferior_ptid) && !WIFSTOPPED(status)) continue;
    break;
  }
  store_waitstatus(ourstatus, status);
  return pid_to_ptid(pid);
}

// Signal 0 delivers nothing and only checks that the process can be signalled; a zombie still
// counts as alive.
int inf_ptrace_thread_alive(ptid_t ptid) { return kill(ptid_get_pid(ptid), 0) != -1; }

void inf_ptrace_files_info(target_ops*) {
  printf_filtered(_("\tUsing the running image of %s %s.\n"), attach_flag ? "attached" : "child",
                  target_pid_to_str(inferior_ptid));
}

// Returns the number of bytes moved, which may be less than len, so a caller must repeat from the
// next offset. A failed transfer gives 0, and an object other than memory gives -1.
LONGEST inf_ptrace_xfer_partial(target_ops*, target_object object, const char*, unsigned char* readbuf,
                                const unsigned char* writebuf, ULONGEST offset, LONGEST len) {
  if (object != TARGET_OBJECT_MEMORY) return -1;
  pid_t pid = ptid_get_pid(inferior_ptid);
  // One aligned word at most.
  ULONGEST rounded_offset = offset & ~static_cast<ULONGEST>(sizeof(long) - 1);
  // With an eight-byte long, offset 0x1003 rounds down to 0x1000 and leaves 5 bytes in the word; a
  // len of 20 is cut to 5, and a len of 2 stays 2.
  ULONGEST partial_len = (rounded_offset + sizeof(long)) - offset;
  if (partial_len > static_cast<ULONGEST>(len)) partial_len = static_cast<ULONGEST>(len);
  union {
    long word;
    unsigned char byte[sizeof(long)];
  } buffer;
  void* addr = reinterpret_cast<void*>(static_cast<uintptr_t>(rounded_offset));
  if (writebuf != nullptr) {
    // ptrace writes whole words, so a partial write first fetches the word to keep the
    // neighbouring bytes; a full word needs no fetch.
    if (partial_len < sizeof(long)) {
      errno = 0;
      buffer.word = ptrace(PTRACE_PEEKTEXT, pid, addr, nullptr);
    }
    std::memcpy(buffer.byte + (offset - rounded_offset), writebuf, partial_len);
    errno = 0;
    ptrace(PTRACE_POKEDATA, pid, addr, reinterpret_cast<void*>(buffer.word));
    if (errno != 0) {
      errno = 0;
      ptrace(PTRACE_POKETEXT, pid, addr, reinterpret_cast<void*>(buffer.word));
      if (errno != 0) return 0;
    }
  }
  if (readbuf != nullptr) {
    // The peek returns the data itself, and -1 can be a genuine word. Only errno, cleared
    // beforehand, tells failure apart.
    errno = 0;
    buffer.word = ptrace(PTRACE_PEEKTEXT, pid, addr, nullptr);
    if (errno != 0) return 0;
    std::memcpy(readbuf, buffer.byte + (offset - rounded_offset), partial_len);
  }
  return static_cast<LONGEST>(partial_len);
}

}  // namespace

target_ops* inf_ptrace_target() {
  target_ops* t = inf_child_target();
  t->to_attach = inf_ptrace_attach;
  t->to_detach = inf_ptrace_detach;
  t->to_resume = inf_ptrace_resume;
  t->to_wait = inf_ptrace_wait;
  t->to_files_info = inf_ptrace_files_info;
  t->to_kill = inf_ptrace_kill;
  t->to_create_inferior = inf_ptrace_create_inferior;
  t->to_mourn_inferior = inf_ptrace_mourn_inferior;
  t->to_thread_alive = inf_ptrace_thread_alive;
  t->to_pid_to_str = normal_pid_to_str;
  t->to_stop = inf_ptrace_stop;
  t->to_xfer_partial = inf_ptrace_xfer_partial;
  // Records the same pointer that is returned, so entries a caller overrides later also take
  // effect in the vector that is pushed.
  ptrace_ops_hack = t;
  return t;
}
