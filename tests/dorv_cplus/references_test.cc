// References to a base under "set print object": the label and the contents are both the
// whole object's, as through a pointer.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

TEST(CplusReferences, PrintObjectShowsTheWholeObject) {
  ScratchDir dir;
  std::vector<std::string> args =
      dorv_batch({"break Counter::bump", "run", "set width 0", "set print object on", "print (Base&)derived_obj", "set print object off", "print (Base&)derived_obj"});
  args.push_back(std::string(IXO_FIXTURE_DIR) + "/cplus_members");
  RunResult r = run_dorv({"references", args}, dir);
  std::string kept;
  std::regex value("\\$\\d+ = [^\n]*\n");
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), value), end; it != end; ++it) kept += it->str();
  kept = std::regex_replace(kept, std::regex("0x[0-9a-f]+"), "ADDR");
  EXPECT_EQ(kept,
            "$1 = (Derived &) @ADDR: {<Base> = {_vptr$Base = ADDR, b = 5}, d = 6}\n"
            "$2 = (Base &) @ADDR: {_vptr$Base = ADDR, b = 5}\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
