/*
 * Runs the debugger, the compiler, crashing programs and lldb as child processes, and picks the
 * results out of their text. A core test first asks whether the kernel will leave a core in the
 * current directory, then builds a fixture in a scratch directory, runs it there to get the core,
 * and compares the debugger's output on it with lldb's. All of these steps must share one scratch
 * directory, because the programs are started by relative name.
 */
#include "tests/dorv_core/core_test_util.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>

namespace ixo::test {

namespace {

// Closes the quotes around each single quote: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

}  // namespace

RunResult run_dorv_batch(const ScratchDir& dir, const std::vector<std::string>& commands,
                         const std::vector<std::string>& args, const std::string& shell_prefix) {
  // The prefix goes in unquoted, so it must end with its own separator, as in "ulimit -c 0; ".
  // With exec the debugger replaces the shell and keeps the limits set there.
  std::string line = shell_prefix + "exec " + shell_quote(program_path("dorv")) + " -batch -nx";
  for (const std::string& c : commands) line += " -ex " + shell_quote(c);
  for (const std::string& a : args) line += " " + shell_quote(a);
  RunSpec spec{"/bin/sh", {"-c", line}, {}, {}, "", dir.path()};
  spec.env = {{"HOME", dir.path()}, {"SHELL", "/bin/sh"}, {"PATH", "/usr/bin:/bin"}};
  spec.unset_env = {"IXOTARGET", "LINES", "COLUMNS"};
  spec.timeout_seconds = 120;
  RunResult r = run(spec);
  EXPECT_FALSE(r.timed_out);
  return r;
}

void build_program(const ScratchDir& dir, const std::string& source, const std::string& program,
                   const std::vector<std::string>& linking) {
  dir.write(source, read_file(std::string(IXO_SOURCE_DIR) + "/tests/dorv_core/fixtures/" + source));
  std::vector<std::string> args = {"-m32", "-gdwarf-3", "-gno-column-info", "-O0"};
  args.insert(args.end(), linking.begin(), linking.end());
  args.insert(args.end(), {"-fuse-ld=lld", "-Wno-unused-command-line-argument", source, "-o", program});
  RunResult r = run({"/usr/bin/clang",
                     args,
                     {},
                     {},
                     "",
                     dir.path()});
  // A failed ASSERT returns from this function only; the caller goes on without a program.
  ASSERT_EQ(r.status, 0) << r.err;
}

std::string kernel_core_unavailable() {
  std::string pattern = read_file("/proc/sys/kernel/core_pattern");
  // The file ends in a newline, so the comparison includes it.
  if (pattern != "core\n") return "core_pattern is not \"core\": " + pattern;
  return "";
}

std::string make_kernel_core(const ScratchDir& dir, const std::string& program) {
  RunSpec spec{"/bin/sh", {"-c", "ulimit -c unlimited; exec ./" + program}, {}, {}, "", dir.path()};
  RunResult r = run(spec);
  EXPECT_TRUE(r.signaled) << r.err;
  struct stat st;
  if (stat(dir.file("core").c_str(), &st) == 0) return dir.file("core");
  // With core_uses_pid the kernel appends the process id.
  RunResult ls = run({"/bin/sh", {"-c", "ls core.* 2>/dev/null | head -1"}, {}, {}, "", dir.path()});
  // If ls found nothing the name is empty, and so is the returned path.
  std::string name = ls.out.substr(0, ls.out.find('\n'));
  return name.empty() ? "" : dir.file(name);
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
  return out;
}

std::string lldb_on_core(const std::string& core, const std::string& executable,
                         const std::vector<std::string>& commands) {
  std::vector<std::string> args = {"-b", "-x", "-c", core, executable};
  for (const std::string& c : commands) {
    args.push_back("-o");
    args.push_back(c);
  }
  RunSpec spec{"/usr/bin/lldb-14", args};
  spec.timeout_seconds = 120;
  return run(spec).out;
}

std::vector<unsigned long> peer_stack_pcs(const std::string& core, const std::string& executable) {
  std::vector<unsigned long> pcs;
  std::istringstream in(lldb_on_core(core, executable, {"thread backtrace"}));
  std::string line;
  while (std::getline(in, line)) {
    size_t frame = line.find("frame #");
    // The search starts at the frame mark, so an earlier ": 0x" in the line is not taken for the
    // pc. Adding 2 skips the colon and the blank.
    size_t hex = line.find(": 0x", frame == std::string::npos ? 0 : frame);
    if (frame != std::string::npos && hex != std::string::npos)
      pcs.push_back(std::stoul(line.substr(hex + 2), nullptr, 16));
  }
  return pcs;
}


std::string last_line(const std::string& text) {
  std::string t = text;
  // One final newline is dropped first, so "a\nb\n" gives "b" and not an empty line.
  if (!t.empty() && t.back() == '\n') t.pop_back();
  size_t nl = t.rfind('\n');
  return nl == std::string::npos ? t : t.substr(nl + 1);
}

}  // namespace ixo::test
