// A unit of the machine's Ada compiler (used for assembly only): completion of its names
// as users type them, and an exception it raises through the run time, reported in its
// own frame.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "tests/dorv_ada_catch/catch_run.h"

using namespace ixo::test;

namespace {

std::string gnat_program() {
  std::string program = fixture_path("ada_catch_gnat");
  struct stat st;
  return stat(program.c_str(), &st) == 0 ? program : std::string();
}

RunResult run_on_gnat(const std::string& program, std::initializer_list<std::string> commands) {
  ScratchDir dir;
  std::vector<std::string> args = dorv_batch(commands);
  args.push_back(program);
  return run_dorv({"gnat", args}, dir);
}

TEST(AdaComplete, NamesAsTyped) {
  std::string program = gnat_program();
  if (program.empty()) GTEST_SKIP() << "no Ada compiler on this machine";
  struct Case {
    const char* command;
    const char* expected;
  };
  const Case cases[] = {
      // The decoded name, from the encoded text "pkg__cou".
      {"complete print pkg.cou", "print pkg.counter\n"},
      // A simple name: the last component of the decoded name.
      {"complete print cou", "print counter\n"},
      {"complete print pkg.r", "print pkg.raise_it\n"},
      // Verbatim: the name between angle brackets, as the tables hold it.
      {"complete print <Pkg", "print <Pkg__Proc>\n"},
      // Encoded text: the linkage names as they are.
      {"complete print pkg__p", "print pkg__proc\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    RunResult r = run_on_gnat(program, {"set language ada", c.command});
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err, "");
  }
  // A name with upper-case letters completes only verbatim.
  RunResult r = run_on_gnat(program, {"set language ada", "complete print pkg"});
  EXPECT_EQ(r.out.find("Pkg__Proc"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("print pkg.proc\n"), std::string::npos) << r.out;
}

TEST(AdaCatchGnat, StopsInTheAdaFrame) {
  std::string program = gnat_program();
  if (program.empty()) GTEST_SKIP() << "no Ada compiler on this machine";
  RunResult r = run_on_gnat(program, {"catch exception constraint_error", "run"});
  std::string out = neutral(r.out);
  EXPECT_NE(out.find("Catchpoint 1: `constraint_error' Ada exception\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nCatchpoint 1, CONSTRAINT_ERROR at 0xADDR in pkg.raise_it () at pkg.adb:17\n"
                     "17\t      Kemb_Raise (Kemb_Constraint_Error'Address, 1);\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(r.err, "");
}

}  // namespace
