// A package of the machine's Ada compiler stopped in: its library-level arrays (two
// dimensions under a typedef, as GNAT names them) print without crashing the debugger,
// and the program runs on to report its values.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

std::string program_of(const char* variant) {
  std::string program = fixture_path(std::string("ada_arrays_") + variant);
  struct stat st;
  return stat(program.c_str(), &st) == 0 ? program : std::string();
}

// What follows the stop in ready.
std::string after_stop(const std::string& out) {
  size_t at = out.find("\n13\t");
  if (at == std::string::npos) return out;
  return out.substr(out.find('\n', at + 1) + 1);
}

TEST(AdaArrays, LibraryLevelArraysPrint) {
  for (const char* variant : {"no_pie", "pie"}) {
    std::string program = program_of(variant);
    if (program.empty()) GTEST_SKIP() << "no Ada compiler on this machine";
    ScratchDir dir;
    std::vector<std::string> args =
        dorv_batch({"break ready", "run", "print arrays_pkg__g", "print arrays_pkg__a0", "print arrays_pkg__r",
                    "continue"});
    args.push_back(program);
    RunResult r = run_dorv({variant, args}, dir);
    EXPECT_EQ(0, r.status) << r.err;
    std::string out = after_stop(r.out);
    EXPECT_EQ(out.substr(0, out.find("flags=")),
              "$1 = {{1, 2, 3}, {4, 5, 6}}\n"
              "$2 = {1, 2, 3}\n"
              "$3 = {a = 1, b = 2}\n")
        << variant << "\n" << r.out;
    EXPECT_NE(r.out.find("flags=005 w=3"), std::string::npos) << variant;
  }
}

}  // namespace
