// Runs vinder under the name "vinder", so that its messages begin with that name.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace vinder_test {

inline ixo::test::RunResult run_vinder(const std::vector<std::string>& args,
                                       const std::string& cwd = "",
                                       const std::map<std::string, std::string>& env = {}) {
  ixo::test::RunSpec spec;
  spec.program = ixo::test::program_path("vinder");
  spec.argv0 = "vinder";
  spec.args = args;
  spec.cwd = cwd;
  spec.env = env;
  spec.unset_env = {"VINDEREMULATION", "IXOTARGET"};
  return ixo::test::run(spec);
}

inline void expect_vinder_cases(const std::vector<ixo::test::ProgramCase>& cases) {
  ixo::test::expect_cases(ixo::test::program_path("vinder"), cases, {.argv0 = "vinder"});
}

inline std::string fixture(const std::string& name) { return ixo::test::fixture_path(name); }

// Runs another program (a linked test program, clang, a peer tool).
inline ixo::test::RunResult run_program(const std::string& program,
                                        const std::vector<std::string>& args,
                                        const std::string& cwd = "",
                                        const std::map<std::string, std::string>& env = {}) {
  ixo::test::RunSpec spec;
  spec.program = program;
  spec.args = args;
  spec.cwd = cwd;
  spec.env = env;
  return ixo::test::run(spec);
}

}  // namespace vinder_test
