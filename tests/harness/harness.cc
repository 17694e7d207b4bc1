/*
 * Starts programs in child processes, collects what they print and how they end, and checks that
 * against expected results. A table of cases goes through expect_cases, which gives each row a new
 * scratch directory, and expect_case, which expands placeholders, calls run and compares. run
 * feeds input and drains both outputs in one poll loop under a deadline, then reaps the child.
 * run_to_core is a separate, simpler path that captures nothing and has no deadline.
 */
#include "tests/harness/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

extern char** environ;

namespace ixo::test {

// A name with a slash is used as it stands, and PATH is never searched: "sh" means the build's own
// bin/sh.
std::string program_path(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  return std::string(IXO_BIN_DIR) + "/" + name;
}

std::string fixture_path(const std::string& name) {
  return std::string(IXO_FIXTURE_DIR) + "/" + name;
}

namespace {

// Removals come before additions, so a name in both unset_env and env ends up set. Values split at
// the first '=', so "A=b=c" keeps "b=c".
std::vector<std::string> build_environment(const RunSpec& spec) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (!eq) continue;
    vars[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
  }
  for (const auto& name : spec.unset_env) vars.erase(name);
  for (const auto& [k, v] : spec.env) vars[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
  return out;
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The monotonic clock keeps deadlines right when the system time is changed.
double now_seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

}  // namespace

RunResult run(const RunSpec& spec) {
  // A program may leave before reading all of its input: the write to its closed pipe
  // must fail with EPIPE, not end the test program.
  signal(SIGPIPE, SIG_IGN);
  RunResult result;
  std::string path = program_path(spec.program);
  std::vector<std::string> argv_s;
  argv_s.push_back(spec.argv0.empty() ? path : spec.argv0);
  for (const auto& a : spec.args) argv_s.push_back(a);
  std::vector<std::string> env_s = build_environment(spec);

  // These arrays point into argv_s and env_s, which must stay unchanged until execve.
  std::vector<char*> argv, envp;
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : env_s) envp.push_back(s.data());
  envp.push_back(nullptr);

  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec drops the child's spare pipe ends. If it kept the write end of its own input, it
  // would never see end of file there.
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A process group of its own lets the timeout kill the program's children too.
    setpgid(0, 0);
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The directory changes before execve, so a relative program path is resolved against cwd.
    if (!spec.cwd.empty() && chdir(spec.cwd.c_str()) != 0) _exit(126);
    if (spec.address_space_kb != 0) {
      rlimit limit{spec.address_space_kb * 1024, spec.address_space_kb * 1024};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    // An ignored signal stays ignored across execve, so the default is restored for the program.
    signal(SIGPIPE, SIG_DFL);
    execve(path.c_str(), argv.data(), envp.data());
    // Descriptor 2 is already the pipe, so this message appears in result.err.
    dprintf(2, "harness: cannot run %s: %s\n", path.c_str(), std::strerror(errno));
    _exit(127);
  }
  // The parent must drop its copies of the child's ends, or the outputs would never report end of
  // file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // A blocking write of large input could deadlock with a program that is itself waiting for its
  // output to be read.
  set_nonblocking(in_pipe[1]);
  set_nonblocking(out_pipe[0]);
  set_nonblocking(err_pipe[0]);

  size_t written = 0;
  int in_fd = in_pipe[1];
  if (spec.input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  double deadline = now_seconds() + spec.timeout_seconds;
  char buf[65536];
  // End of file on both outputs ends the loop, not the program's exit; a descendant holding a pipe
  // open keeps it going until the deadline.
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    double left = deadline - now_seconds();
    if (left <= 0) {
      result.timed_out = true;
      kill(-pid, SIGKILL);
      break;
    }
    // Adding 1 rounds up: with 0.4 ms left the wait is 1 ms, not a busy loop of zero waits.
    int r = poll(fds, n, static_cast<int>(left * 1000) + 1);
    if (r < 0 && errno == EINTR) continue;
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      int fd = fds[i].fd;
      if (fd == in_fd) {
        ssize_t w = write(in_fd, spec.input.data() + written, spec.input.size() - written);
        if (w > 0) written += w;
        // On an error such as EPIPE the rest of the input is given up as if written, and the pipe
        // is closed below.
        if (w < 0 && errno != EAGAIN) written = spec.input.size();
        if (written >= spec.input.size()) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      ssize_t got = read(fd, buf, sizeof buf);
      if (got > 0) {
        (fd == out_fd ? result.out : result.err).append(buf, got);
      } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        close(fd);
        if (fd == out_fd) out_fd = -1; else err_fd = -1;
      }
    }
  }
  // Descriptors can still be open here after a timeout, or when the program left input unread.
  if (in_fd >= 0) close(in_fd);
  if (out_fd >= 0) close(out_fd);
  if (err_fd >= 0) close(err_fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signaled = true;
    // SIGKILL, 9, gives 137, as a shell reports it.
    result.status = 128 + WTERMSIG(status);
  }
  return result;
}

ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/ixo-test-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, terminated buffer.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string ScratchDir::write(const std::string& name, const std::string& contents, int mode) const {
  std::string p = file(name);
  std::filesystem::create_directories(std::filesystem::path(p).parent_path());
  write_file(p, contents);
  // An explicit chmod sets the exact mode, whatever the umask took away at creation.
  chmod(p.c_str(), mode);
  return p;
}

std::string ScratchDir::read(const std::string& name) const { return read_file(file(name)); }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << contents;
}

// The search resumes after the inserted text, so a replacement containing `from` is not expanded
// again. `from` must not be empty.
static void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
    s.replace(pos, from.size(), to);
}

std::string expand(const std::string& text, const ScratchDir& dir) {
  std::string s = text;
  replace_all(s, "{dir}", dir.path());
  replace_all(s, "{fixtures}", IXO_FIXTURE_DIR);
  return s;
}

// Placeholders are expanded in arguments, input and expected texts, but env values are passed as
// written.
void expect_case(const std::string& program, const ProgramCase& c, const ScratchDir& dir,
                 const CaseOptions& options) {
  RunSpec spec;
  spec.program = program;
  spec.argv0 = options.argv0;
  for (const auto& a : c.args) spec.args.push_back(expand(a, dir));
  spec.input = expand(c.input, dir);
  spec.env = c.env;
  spec.cwd = dir.path();
  RunResult r = run(spec);
  SCOPED_TRACE("case: " + c.name);
  EXPECT_FALSE(r.timed_out);
  // A status of 128 or more may come from a signal or from a plain exit with that number, so only
  // lower ones rule a signal out.
  if (c.expect_status < 128) EXPECT_FALSE(r.signaled);
  EXPECT_EQ(r.out, expand(c.expect_out, dir));
  EXPECT_EQ(r.err, expand(c.expect_err, dir));
  EXPECT_EQ(r.status, c.expect_status);
}

void expect_cases(const std::string& program, const std::vector<ProgramCase>& cases,
                  const CaseOptions& options) {
  for (const auto& c : cases) {
    ScratchDir dir;
    if (options.prepare != nullptr) options.prepare(dir);
    expect_case(program, c, dir, options);
  }
}

bool run_to_core(const ScratchDir& dir, const std::string& program, const std::string& name,
                 const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(name.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_CORE, &unlimited);
    if (chdir(dir.path().c_str()) != 0) _exit(100);
    // The path is used directly, without program_path, and after the chdir. A failed exec exits
    // with 101, which is no signal, so the answer is false.
    execv(program.c_str(), argv.data());
    _exit(101);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFSIGNALED(status);
}

}  // namespace ixo::test
