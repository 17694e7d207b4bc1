/*
 * Compiles fixture sources into 32-bit programs and runs the debugger on them, handing its output
 * and status back to the test. A test builds into a ScratchDir first and then runs in the same
 * directory, where relative program names resolve. The files there are the only state that passes
 * from one step to the next.
 */
#include "tests/dorv_target/program_run.h"

#include <unistd.h>

#include <regex>

namespace ixo::test {

namespace {
const std::string kFixtures = std::string(IXO_SOURCE_DIR) + "/tests/dorv_target/fixtures/";

}  // namespace

// The program compiled as every fixture is: DWARF 3, no columns, no optimisation; a
// source named .cc is C++.
void build_program(const ScratchDir& dir, const std::string& source, const std::string& name,
                   const std::string& program, const std::vector<std::string>& linking) {
  dir.write(name, read_file(kFixtures + source));
  bool cxx = name.size() > 3 && name.compare(name.size() - 3, 3, ".cc") == 0;
  std::vector<std::string> args = {"-m32", "-gdwarf-3", "-gno-column-info", "-O0"};
  args.insert(args.end(), linking.begin(), linking.end());
  args.insert(args.end(), {"-fuse-ld=lld", "-Wno-unused-command-line-argument", name, "-o", program});
  RunResult r = run({cxx ? "/usr/bin/clang++" : "/usr/bin/clang",
                     args,
                     {},
                     {},
                     "",
                     dir.path()});
  // A fatal failure returns from this function only, so the calling test carries on without a
  // program.
  ASSERT_EQ(r.status, 0) << r.err;
}

RunResult run_under_dorv(const ScratchDir& dir, const std::vector<std::string>& dorv_args,
                         const std::vector<std::string>& extra_env) {
  // env takes the first word without "=" as the command, so every NAME=VALUE must precede the
  // debugger's path.
  std::vector<std::string> args = {"-i", "SHELL=/bin/sh", "PATH=/usr/bin:/bin", "HOME=" + dir.path()};
  args.insert(args.end(), extra_env.begin(), extra_env.end());
  args.insert(args.end(), {program_path("dorv"), "-batch", "-nx"});
  args.insert(args.end(), dorv_args.begin(), dorv_args.end());
  RunSpec spec{"/usr/bin/env", args, {}, {}, "", dir.path()};
  spec.timeout_seconds = 60;
  RunResult r = run(spec);
  EXPECT_FALSE(r.timed_out);
  return r;
}

RunResult run_commands(const ScratchDir& dir, std::initializer_list<std::string> commands,
                       const std::vector<std::string>& args) {
  return run_under_dorv(dir, ex(commands) + args);
}

bool alive(const std::string& pid, int wait_ms) {
  for (int waited = 0; waited < wait_ms; waited += 10) {
    std::string stat;
    try {
      stat = read_file("/proc/" + pid + "/stat");
    } catch (...) {
      return false;
    }
    // The name in parentheses may itself hold ")", so the last one ends it: in "7 (a) b) Z 1" the
    // state is two characters further on.
    size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') return false;
    usleep(10000);
  }
  return true;
}

::testing::AssertionResult matches(const std::string& text, const std::string& pattern) {
  if (std::regex_search(text, std::regex(pattern))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no match in:\n" << text;
}

std::vector<std::string> ex(std::initializer_list<std::string> commands) {
  std::vector<std::string> args;
  for (const std::string& c : commands) {
    args.push_back("-ex");
    args.push_back(c);
  }
  return args;
}

// The left operand is taken by value, so appending leaves the caller's list, such as kStaticFixed,
// unchanged.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace ixo::test
