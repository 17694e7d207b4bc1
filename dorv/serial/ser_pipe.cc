// The "pipe" serial interface: a command run by the shell, talked to over a socket pair,
// with a second pair carrying the command's error output. Children are reaped once they
// end, so none is left a zombie.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include "dorv/shell/init.h"
#include "dorv/serial/serial.h"
#include "dorv/text/utils.h"

namespace {

struct pipe_state {
  int pid;
};

// Collects the children whose pipes were closed earlier and have ended since.
std::vector<int>* pending_children;

void reap_finished_children() {
  if (pending_children == nullptr) return;
  std::vector<int>& v = *pending_children;
  for (size_t i = 0; i < v.size();) {
    if (waitpid(v[i], nullptr, WNOHANG) != 0) {
      v[i] = v.back();
      v.pop_back();
    } else {
      i++;
    }
  }
}

int pipe_open(serial* scb, const char* name) {
  reap_finished_children();
  int pdes[2];
  int err_pdes[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pdes) < 0) return -1;
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, err_pdes) < 0) {
    close(pdes[0]);
    close(pdes[1]);
    return -1;
  }
  // The debugger's ends must not leak into the command or into later children.
  fcntl(pdes[0], F_SETFD, FD_CLOEXEC);
  fcntl(err_pdes[0], F_SETFD, FD_CLOEXEC);
  if (fcntl(err_pdes[0], F_SETFL, O_NONBLOCK) == -1) {
    close(err_pdes[0]);
    close(err_pdes[1]);
    err_pdes[0] = err_pdes[1] = -1;
  }
  // fork rather than vfork: the child sets up descriptors before it runs the shell.
  int pid = fork();
  if (pid < 0) {
    close(pdes[0]);
    close(pdes[1]);
    if (err_pdes[0] != -1) {
      close(err_pdes[0]);
      close(err_pdes[1]);
    }
    return -1;
  }
  if (pid == 0) {
    close(pdes[0]);
    if (pdes[1] != STDOUT_FILENO) {
      dup2(pdes[1], STDOUT_FILENO);
      close(pdes[1]);
    }
    dup2(STDOUT_FILENO, STDIN_FILENO);
    if (err_pdes[0] != -1) {
      close(err_pdes[0]);
      dup2(err_pdes[1], STDERR_FILENO);
      close(err_pdes[1]);
    }
    execl("/bin/sh", "sh", "-c", name, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pdes[1]);
  if (err_pdes[1] != -1) close(err_pdes[1]);
  auto* state = static_cast<pipe_state*>(xmalloc(sizeof(pipe_state)));
  state->pid = pid;
  scb->fd = pdes[0];
  scb->error_fd = err_pdes[0];
  scb->state = state;
  signal(SIGPIPE, SIG_IGN);
  return 0;
}

void pipe_close(serial* scb) {
  auto* state = static_cast<pipe_state*>(scb->state);
  if (state == nullptr) return;
  close(scb->fd);
  scb->fd = -1;
  if (scb->error_fd != -1) close(scb->error_fd);
  scb->error_fd = -1;
  int pid = state->pid;
  xfree(state);
  scb->state = nullptr;
  kill(pid, SIGTERM);
  // Reaped now if it has already ended, else at the next pipe open or close.
  if (pending_children == nullptr) pending_children = new std::vector<int>;
  pending_children->push_back(pid);
  reap_finished_children();
}

serial_ops pipe_ops = ser_base_stream_ops("pipe", pipe_open, pipe_close, ser_unix_read_prim, ser_unix_write_prim);

}  // namespace

void _initialize_ser_pipe() { serial_add_interface(&pipe_ops); }
