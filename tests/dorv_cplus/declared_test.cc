// A base class that the program's debugging information only declares is printed under
// its name.
#include <gtest/gtest.h>

#include <string>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

TEST(CplusDeclaredBase, PrintedUnderItsName) {
  ScratchDir dir;
  std::vector<std::string> args = dorv_batch({"print holder", "ptype holder"});
  args.push_back(std::string(IXO_FIXTURE_DIR) + "/cplus_declared_base");
  RunResult r = run_dorv({"declared", args}, dir);
  EXPECT_EQ(r.out,
            "$1 = {<Alloc<char>> = {<No data fields>}, x = 0}\n"
            "type = struct Holder : public Alloc<char> {\n"
            "    int x;\n"
            "}\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
