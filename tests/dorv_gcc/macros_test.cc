// Macro information as the machine's C compiler writes it for DWARF 3 with -g3: the
// later section format, whose definitions are strings of .debug_str.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

TEST(DorvGccMacros, DefinitionsOfTheUnitAndItsHeader) {
  std::string program = fixture_path("gcc_macros");
  struct stat st;
  if (stat(program.c_str(), &st) != 0) GTEST_SKIP() << "no C compiler of that family on this machine";
  ScratchDir dir;
  std::vector<std::string> args = dorv_batch({"set complaints 100", "break main", "run", "info macro SQUARE",
                                              "info macro TWICE", "info macro GONE", "macro expand SQUARE(LIMIT)",
                                              "print TWICE(LIMIT)"});
  args.push_back(program);
  RunResult r = run_dorv({"macros", args}, dir);
  EXPECT_NE(r.out.find("fixtures/macros.c:4\n#define SQUARE(x) ((x) * (x))\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("fixtures/macros.h:2\n  included at "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("#define TWICE(x) ((x) + (x))\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("The symbol `GONE' has no definition as a C/C++ preprocessor macro\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("expands to: ((40) * (40))\n$1 = 80\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("macro info"), std::string::npos) << r.out;
}

}  // namespace
