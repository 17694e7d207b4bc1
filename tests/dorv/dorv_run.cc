#include "tests/dorv/dorv_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ixo::test {

RunResult run_dorv(const DorvCase& c, const ScratchDir& dir) {
  for (const auto& [name, contents, mode] : c.files) {
    std::string path = dir.write(expand(name, dir), expand(contents, dir), mode);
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
  for (const auto& [k, v] : c.env) spec.env[k] = expand(v, dir);
  spec.timeout_seconds = 20;
  return run(spec);
}

std::string without_final_quit(const std::string& out, const std::string& expected) {
  const std::string quit = "quit\n";
  if (out.size() == expected.size() + quit.size() && out.compare(0, expected.size(), expected) == 0 &&
      out.compare(expected.size(), quit.size(), quit) == 0)
    return expected;
  return out;
}

void expect_dorv_cases(const std::vector<DorvCase>& cases) {
  for (const DorvCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    RunResult r = run_dorv(c, dir);
    EXPECT_EQ(without_final_quit(r.out, expand(c.expect_out, dir)), expand(c.expect_out, dir));
    EXPECT_EQ(r.err, expand(c.expect_err, dir));
    EXPECT_EQ(r.status, c.expect_status);
  }
}

std::vector<std::string> dorv_batch(std::initializer_list<std::string> commands) {
  std::vector<std::string> args = {"-nx", "-batch"};
  for (const std::string& c : commands) {
    args.push_back("-ex");
    args.push_back(c);
  }
  return args;
}

}  // namespace ixo::test
