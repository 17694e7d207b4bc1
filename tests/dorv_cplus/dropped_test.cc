// Calls whose object or argument has been optimized out: refused before anything runs (the
// zeros standing for the value would be passed, a null object that crashes the program),
// the program still stopped where it was; calls on values that are there still work.
#include <gtest/gtest.h>

#include <string>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

TEST(CplusDropped, OptimizedOutObjectOrArgumentIsNotPassed) {
  ScratchDir dir;
  std::vector<std::string> args =
      dorv_batch({"break use", "run", "up", "print p", "print p->get()", "print r.get()", "print r + 1",
                  "print take(p)", "print take(&r)", "print 1", "frame", "print nodes[0].get()",
                  "print take(&nodes[1])", "print nodes[1] + 1", "continue"});
  args.push_back(std::string(IXO_FIXTURE_DIR) + "/cplus_dropped");
  RunResult r = run_dorv({"dropped", args}, dir);
  const std::string object = "its object has been optimized out.\n";
  const std::string argument = "Cannot call take(node const*): argument 1 has been optimized out.\n";
  EXPECT_EQ(r.err, "Cannot call get: " + object + "Cannot call get: " + object +
                       "Cannot call node::operator+(int) const: " + object + argument + argument);
  std::string out = output_from(r.out, "$1 = ");
  EXPECT_NE(out.find("$1 = <value optimized out>\n$2 = 1\n#1  "), std::string::npos) << out;
  EXPECT_NE(out.find(" in walk (i=1)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("$3 = 7\n$4 = 9\n$5 = 10\n\nProgram exited normally.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("SIGSEGV"), std::string::npos) << out;
}

TEST(CplusDropped, OptimizedOutObjectIsNotCalledThroughAMethodPointer) {
  ScratchDir dir;
  std::vector<std::string> args = dorv_batch({"break use", "run", "up", "print (p->*&node::get)()",
                                              "print (r.*&node::get)()", "print (nodes[0].*&node::get)()",
                                              "continue"});
  args.push_back(std::string(IXO_FIXTURE_DIR) + "/cplus_dropped");
  RunResult r = run_dorv({"dropped through a method pointer", args}, dir);
  const std::string refused = "Cannot call through a method pointer: its object has been optimized out.\n";
  EXPECT_EQ(r.err, refused + refused);
  std::string out = output_from(r.out, "$1 = ");
  EXPECT_EQ(out, "$1 = 7\n\nProgram exited normally.\n") << r.out;
}

}  // namespace
