// A function inlined into its caller by the machine's C compiler: its code is a scope of
// the caller, where its parameters and locals can be printed.
#include <gtest/gtest.h>

#include <string>

#include "tests/dorv_gcc/gcc_run.h"

using namespace ixo::test;

namespace {

TEST(DorvGccInlined, ParametersAndLocalsOfInlinedCode) {
  std::optional<RunResult> run = run_gcc_fixture(
      "gcc_inlined", {"break work", "run", "next", "next", "next", "print x", "print lo", "print r", "print hi",
                      "info locals"});
  if (!run) GTEST_SKIP() << "no C compiler of that family on this machine";
  const RunResult& r = *run;
  // Stopped inside clamp's code in work, at line 8; x is work's before (7 * 3).
  EXPECT_NE(r.out.find("\n8\t  int r = x < lo ? lo : x;\n"), std::string::npos) << r.out;
  // r is the larger of two through a stack exchange, which the evaluator does not do: it
  // alone is an error, and the scope's other names print.
  EXPECT_NE(r.out.find("\n$1 = 21\n$2 = 10\n$3 = 50\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nr = <error reading variable r (Unhandled dwarf expression opcode 0x16)>\nbefore = 21\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.err.find("No symbol"), std::string::npos) << r.err;
}

}  // namespace
