// Runs ovik under the name "ovik", so that its messages begin with that name, and
// compares each case of a table exactly.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace ovik_test {

inline ixo::test::RunResult run_ovik(const std::vector<std::string>& args,
                                     const std::string& cwd = "") {
  ixo::test::RunSpec spec;
  spec.program = ixo::test::program_path("ovik");
  spec.argv0 = "ovik";
  spec.args = args;
  spec.cwd = cwd;
  return ixo::test::run(spec);
}

inline void expect_ovik_cases(const std::vector<ixo::test::ProgramCase>& cases) {
  ixo::test::expect_cases(ixo::test::program_path("ovik"), cases, {.argv0 = "ovik"});
}

inline std::string fixture(const std::string& name) { return ixo::test::fixture_path(name); }

}  // namespace ovik_test
