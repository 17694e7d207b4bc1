// Starting the program through the user's shell, so that the shell expands wildcards and
// performs the redirections of the argument string. Between the fork and the exec the
// child calls only async-signal-safe functions; between the shell's exec and the
// program's own exec the debugger only waits and resumes (the shell may be a program of
// another word size).
#include "dorv/infrun/fork_child.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "dorv/errors/errors.h"
#include "dorv/infrun/infrun.h"
#include "dorv/infrun/infrun_internal.h"
#include "dorv/infrun/terminal.h"
#include "dorv/infrun/thread.h"
#include "dorv/output/pager.h"
#include "dorv/target/exec.h"
#include "dorv/target/target.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

namespace {

bool ends_with(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The shell's path, searched along PATH in the debugger, so that the child only execs.
std::string resolve_shell(const char* shell_file) {
  if (std::strchr(shell_file, '/') != nullptr) return shell_file;
  const char* path = getenv("PATH");
  std::string dirs = path != nullptr ? path : "/bin:/usr/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + shell_file;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return shell_file;
}

void write_stderr(const char* text) {
  size_t len = std::strlen(text);
  while (len > 0) {
    ssize_t n = write(2, text, len);
    if (n <= 0) return;
    text += n;
    len -= static_cast<size_t>(n);
  }
}

}  // namespace

std::string shell_command_line(const char* exec_file, const char* allargs, const char* shell_file) {
  // The file name always goes between apostrophes: an apostrophe inside is closed, escaped
  // and reopened, and a csh-family shell also needs its history character escaped.
  bool csh = ends_with(shell_file, "csh");
  std::string line = "exec '";
  for (const char* p = exec_file; *p; p++) {
    if (*p == '\'')
      line += "'\\''";
    else if (*p == '!' && csh)
      line += "\\!";
    else
      line += *p;
  }
  line += "' ";
  line += allargs;
  return line;
}

void fork_inferior(char* exec_file_arg, char* allargs, char** env, void (*traceme_fun)(),
                   void (*init_trace_fun)(int), void (*pre_trace_fun)(), const char* shell_file) {
  const char* exec_file = exec_file_arg != nullptr ? exec_file_arg : get_exec_file(1);
  if (shell_file == nullptr) {
    shell_file = getenv("SHELL");
    if (shell_file == nullptr) shell_file = "/bin/sh";
  }
  std::string shell_path = resolve_shell(shell_file);
  std::string shell_command = shell_command_line(exec_file, allargs, shell_file);

  // Everything the child needs is prepared here: it only calls async-signal-safe functions.
  const char* argv[4] = {shell_file, "-c", shell_command.c_str(), nullptr};
  std::string exec_failed_prefix = std::string("Cannot exec ") + shell_file + ": ";
  new_tty_prefork(get_inferior_io_terminal_name());

  dorv_flush(dorv_stdout);
  dorv_flush(dorv_stderr);
  if (pre_trace_fun != nullptr) pre_trace_fun();
  int pid = fork();
  if (pid < 0) perror_with_name("vfork");

  if (pid == 0) {
    if (dorv_setpgid() == -1) write_stderr("setpgrp failed in child\n");
    new_tty();
    traceme_fun();
    execve(shell_path.c_str(), const_cast<char**>(argv), env);
    int err = errno;
    write_stderr(exec_failed_prefix.c_str());
    const char* text = strerrordesc_np(err);
    write_stderr(text != nullptr ? text : "Unknown error");
    write_stderr(".\n");
    _exit(127);
  }

  init_thread_list();
  inferior_ptid = pid_to_ptid(pid);
  init_trace_fun(pid);
}

void startup_inferior(int ntraps) {
  int pending_execs = ntraps;
  int terminal_initted = 0;
  clear_proceed_status();
  init_wait_for_inferior();
  inferior_ignoring_leading_exec_events = target_reported_exec_events_per_exec_call() - 1;
  while (true) {
    stop_soon = STOP_QUIETLY;
    wait_for_inferior(1);
    if (!target_has_execution()) break;  // the shell or the program went away
    if (stop_signal != TARGET_SIGNAL_TRAP) {
      // A signal before the program's exec (SIGCHLD from the shell, say) is delivered.
      target_resume(pid_to_ptid(-1), 0, stop_signal);
      continue;
    }
    if (!terminal_initted) {
      target_terminal_init();
      target_terminal_inferior();
      terminal_initted = 1;
    }
    if (--pending_execs == 0) break;
    target_resume(pid_to_ptid(-1), 0, TARGET_SIGNAL_0);
  }
  stop_soon = NO_STOP_QUIETLY;
}
