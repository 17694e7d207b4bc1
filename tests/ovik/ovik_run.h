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
  for (const auto& c : cases) {
    ixo::test::ScratchDir dir;
    std::vector<std::string> args;
    for (const auto& a : c.args) args.push_back(ixo::test::expand(a, dir));
    ixo::test::RunResult r = run_ovik(args, dir.path());
    SCOPED_TRACE("case: " + c.name);
    EXPECT_FALSE(r.timed_out);
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.out, ixo::test::expand(c.expect_out, dir));
    EXPECT_EQ(r.err, ixo::test::expand(c.expect_err, dir));
    EXPECT_EQ(r.status, c.expect_status);
  }
}

inline std::string fixture(const std::string& name) { return ixo::test::fixture_path(name); }

}  // namespace ovik_test
