// Macro information as the machine's C compiler writes it for DWARF 3 with -g3: the
// later section format, whose definitions are strings of .debug_str.
#include <gtest/gtest.h>

#include <string>

#include "tests/dorv_gcc/gcc_run.h"

using namespace ixo::test;

namespace {

TEST(DorvGccMacros, DefinitionsOfTheUnitAndItsHeader) {
  std::optional<RunResult> run =
      run_gcc_fixture("gcc_macros", {"set complaints 100", "break main", "run", "info macro SQUARE", "info macro TWICE",
                                     "info macro GONE", "macro expand SQUARE(LIMIT)", "print TWICE(LIMIT)"});
  if (!run) GTEST_SKIP() << "no C compiler of that family on this machine";
  const RunResult& r = *run;
  EXPECT_NE(r.out.find("fixtures/macros.c:4\n#define SQUARE(x) ((x) * (x))\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("fixtures/macros.h:2\n  included at "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("#define TWICE(x) ((x) + (x))\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("The symbol `GONE' has no definition as a C/C++ preprocessor macro\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("expands to: ((40) * (40))\n$1 = 80\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("macro info"), std::string::npos) << r.out;
}

}  // namespace
