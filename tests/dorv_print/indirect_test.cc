// Calls to indirect functions, the program's own and the C library's strlen, call the
// implementation their resolver chooses; the resolver called by itself gives that choice.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

TEST(PrintIndirect, CallsGoThroughTheResolversChoice) {
  ScratchDir dir;
  std::vector<std::string> args =
      dorv_batch({"break main", "run", "print (unsigned long)strlen(msg)", "print (unsigned long)strlen(\"abc\")",
                  "print twice(21)", "print twice(twice(2))", "print resolve_twice()"});
  args.push_back(fixture_path("print_indirect"));
  RunResult r = run_dorv({"indirect", args}, dir);
  std::istringstream out(r.out);
  std::string line, kept;
  while (std::getline(out, line))
    if (line.rfind("$", 0) == 0) kept += line + "\n";
  EXPECT_EQ(std::regex_replace(kept, std::regex("0x[0-9a-f]+"), "ADDR"),
            "$1 = 12\n$2 = 3\n$3 = 42\n$4 = 8\n$5 = (int (*)(int)) ADDR <twice_impl>\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
