/*
 * Runs a command-line debugger as a child process and turns what it prints into text that tests
 * can compare. Table-driven cases go through expect_dorv_cases, which calls run_dorv with pipes of
 * text in and out, while run_dorv_on_terminal drives a session on a pseudo-terminal itself. The
 * remaining helpers build arguments or trim and normalise output, and share no state.
 */
#include "tests/dorv/dorv_run.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

namespace ixo::test {

namespace {
// A session that outlives this has hung. The sanitizers' build runs the debugger several
// times slower, and an Ada program's run time alone takes seconds to read there.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define IXO_DORV_SANITIZED 1
#endif
#endif
#ifdef IXO_DORV_SANITIZED
constexpr int kSessionSeconds = 90;
#else
constexpr int kSessionSeconds = 20;
#endif
}  // namespace

RunResult run_dorv(const DorvCase& c, const ScratchDir& dir) {
  for (const auto& [name, contents, mode] : c.files) {
    std::string path = dir.write(expand(name, dir), expand(contents, dir), mode);
    // chmod ignores the umask, so the file ends up with exactly the mode the case gives, execute
    // bits included.
    chmod(path.c_str(), mode);
  }
  RunSpec spec;
  spec.program = program_path(c.program);
  spec.argv0 = c.program;
  for (const auto& a : c.args) spec.args.push_back(expand(a, dir));
  spec.input = expand(c.input, dir);
  spec.cwd = dir.path();
  spec.env["HOME"] = dir.path();
  spec.env["TERM"] = "dumb";
  spec.unset_env = {"COLUMNS", "LINES", "DORVHISTFILE", "HISTSIZE", "RUVIT", "SHELL", "EDITOR"};
  // Applied after the defaults, so a case can replace HOME or TERM.
  for (const auto& [k, v] : c.env) spec.env[k] = expand(v, dir);
  spec.timeout_seconds = kSessionSeconds;
  return run(spec);
}

std::string run_dorv_on_terminal(const std::vector<std::string>& args, const std::string& input,
                                 const ScratchDir& dir) {
  std::vector<std::string> argv = {"dorv", "-nx", "-q", "-ex", "set editing off"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  // These pointers lead into argv's own strings, so argv must not grow or change between here and
  // execv.
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::string program = program_path("dorv");
  int master;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  // The child leaves only through execv or _exit; _exit skips the exit handlers and stdio buffers
  // inherited from the test process.
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    setenv("HOME", dir.path().c_str(), 1);
    setenv("TERM", "dumb", 1);
    unsetenv("HISTSIZE");
    unsetenv("DORVHISTFILE");
    execv(program.c_str(), cargv.data());
    _exit(127);
  }
  if (write(master, input.data(), input.size()) != static_cast<ssize_t>(input.size())) return "write failed";
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the debugger has exited
    out.append(buf, n);
  }
  close(master);
  int status;
  waitpid(pid, &status, 0);
  // The terminal turns each newline into a carriage return and a newline.
  std::string clean;
  for (char c : out)
    if (c != '\r') clean += c;
  return clean;
}

std::string without_final_quit(const std::string& out, const std::string& expected) {
  const std::string quit = "quit\n";
  // The sizes must match first, so extra text anywhere keeps the output whole. With "a\n"
  // expected, "a\nquit\n" (2 + 5 characters) gives "a\n", but "a\nb\nquit\n" comes back unchanged
  // and the comparison fails showing it all.
  if (out.size() == expected.size() + quit.size() && out.compare(0, expected.size(), expected) == 0 &&
      out.compare(expected.size(), quit.size(), quit) == 0)
    return expected;
  return out;
}

std::string output_from(const std::string& out, const std::string& from) {
  size_t at = out.find(from);
  return at == std::string::npos ? "(not found: " + from + ")\n" + out : out.substr(at);
}

bool fixture_built(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string shown_markers(const std::string& text) {
  // Source markers go first because this pattern needs the raw control characters, which the next
  // step replaces: "\032\032source /x/a.c:3" becomes "@@source SOURCE".
  std::string shown = std::regex_replace(text, std::regex("\032\032source [^\n]*"), "\032\032source SOURCE");
  return std::regex_replace(shown, std::regex("\032\032"), "@@");
}

void expect_dorv_cases(const std::vector<DorvCase>& cases) {
  for (const DorvCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case keeps files from leaking between cases; the expectations
    // expand against the same one.
    ScratchDir dir;
    RunResult r = run_dorv(c, dir);
    EXPECT_EQ(without_final_quit(r.out, expand(c.expect_out, dir)), expand(c.expect_out, dir));
    EXPECT_EQ(r.err, expand(c.expect_err, dir));
    EXPECT_EQ(r.status, c.expect_status);
  }
}

std::vector<std::string> dorv_batch(std::initializer_list<std::string> commands) {
  std::vector<std::string> args = {"-nx", "-batch"};
  // Each command gets its own -ex: {"p 1", "p 2"} gives -nx -batch -ex "p 1" -ex "p 2".
  for (const std::string& c : commands) {
    args.push_back("-ex");
    args.push_back(c);
  }
  return args;
}

}  // namespace ixo::test
