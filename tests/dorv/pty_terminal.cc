/*
 * Runs the debugger as a child on a pseudo-terminal and plays the user from the master side. Keys
 * are written to the master; what comes back is collected in raw_, cleaned, and moved to out_,
 * from which each successful expect removes everything up to the end of its match. Matches
 * therefore have to be asked for in the order in which the text appears. Once wait_exit has reaped
 * the child, the destructor leaves the process number alone.
 */
#include "tests/dorv/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace ixo::test {

PtyTerminal::PtyTerminal(const ScratchDir& dir, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env) {
  std::vector<std::string> argv = {"dorv", "-nx", "-q"};
  argv.insert(argv.end(), args.begin(), args.end());
  // These pointers lead into the strings of argv, which must not change from here until execv.
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::string program = program_path("dorv");
  winsize ws{};
  ws.ws_row = 24;
  ws.ws_col = 80;
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ == 0) {
    // _exit keeps the child from running the exit handlers and flushing the buffers it shares with
    // the test process; 126 and 127 tell a failed chdir from a failed exec.
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    setenv("HOME", dir.path().c_str(), 1);
    setenv("TERM", "xterm", 1);
    for (const char* v : {"HISTSIZE", "DORVHISTFILE", "COLUMNS", "LINES", "INPUTRC", "SHELL", "EDITOR"}) unsetenv(v);
    // Set last, so that a test can override HOME and TERM or bring back a variable removed above.
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    execv(program.c_str(), cargv.data());
    _exit(127);
  }
}

PtyTerminal::~PtyTerminal() {
  if (pid_ > 0) {
    // A program left behind is detached by the debugger's death; the fixtures that run
    // long end themselves with an alarm.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(master_);
}

void PtyTerminal::send(const std::string& keys) {
  // A failed ASSERT leaves only this function; the caller goes on.
  ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

::testing::AssertionResult PtyTerminal::enter(const std::string& keys, const std::string& shows) {
  send(keys + "\r");
  if (!shows.empty())
    if (::testing::AssertionResult r = expect(shows); !r) return r << " (after \"" << keys << "\")";
  return expect(kPrompt) << " (after \"" << keys << "\")";
}

::testing::AssertionResult PtyOutput::expect(const std::string& text, std::string* before) {
  // One deadline covers the whole wait, so output that trickles in does not extend it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    // The search comes before any reading, so text already collected is found even after the
    // debugger has ended.
    size_t at = out_.find(text);
    if (at != std::string::npos) {
      if (before != nullptr) *before = out_.substr(0, at);
      out_.erase(0, at + text.size());
      return ::testing::AssertionSuccess();
    }
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    // The test of left must come first: poll would take a negative timeout as no limit. On failure
    // out_ is kept.
    if (left <= 0 || !read_some(left)) return ::testing::AssertionFailure() << "no \"" << text << "\" in: " << out_;
  }
}

void PtyTerminal::signal(int sig) { kill(pid_, sig); }

int PtyTerminal::wait_exit() {
  // Reading on keeps a debugger that is still printing from blocking on a full terminal.
  while (read_some(10000)) {
  }
  // A debugger that is still there 10 seconds after its output stopped has hung: it is
  // killed, and the hang is reported as status -1.
  int status = 0;
  pid_t got = 0;
  // 1000 polls of 10 ms make the 10 seconds.
  for (int i = 0; i < 1000 && (got = waitpid(pid_, &status, WNOHANG)) == 0; i++) usleep(10000);
  if (got == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // The number may be reused once the child is reaped, so the destructor must not kill it.
  pid_ = -1;
  if (got <= 0) return -1;
  // Death by a signal is given as in a shell: SIGTERM, 15, gives 143.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int PtyTerminal::terminate_after(const std::string& shows) {
  if (!expect(shows)) return -2;
  signal(SIGTERM);
  return wait_exit();
}

int PtyTerminal::quit() {
  send("quit\r");
  return wait_exit();
}

std::string PtyTerminal::slave_name() const {
  const char* name = ptsname(master_);
  return name != nullptr ? name : "";
}

// Appends what arrives, without carriage returns and bracketed-paste switches.
bool PtyOutput::read_some(int timeout_ms) {
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  char buf[4096];
  ssize_t n = read(master_, buf, sizeof buf);
  if (n <= 0) return false;
  raw_.append(buf, n);
  for (const char* seq : {"\x1b[?2004h", "\x1b[?2004l"})
    for (size_t at; (at = raw_.find(seq)) != std::string::npos;) raw_.erase(at, 8);
  // A switch may be cut in two by the read: keep an unfinished escape for next time.
  size_t keep = raw_.rfind('\x1b');
  // Both switches are 8 bytes long, so an escape with 8 or more bytes after its start is not a cut
  // one; "\x1b[?20" at the end is held back.
  if (keep == std::string::npos || raw_.size() - keep >= 8) keep = raw_.size();
  for (size_t i = 0; i < keep; i++)
    if (raw_[i] != '\r') out_ += raw_[i];
  raw_.erase(0, keep);
  return true;
}

ProgramTerminal::ProgramTerminal() {
  // O_NOCTTY keeps this from becoming the test's own controlling terminal.
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) name_ = ptsname(master_);
}

ProgramTerminal::~ProgramTerminal() {
  if (master_ >= 0) close(master_);
}

}  // namespace ixo::test
