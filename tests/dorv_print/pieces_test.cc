// A structure that the optimiser keeps in two registers, then keeps only its second half:
// whole while both pieces are there, optimized out once the first piece has no location.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

TEST(PrintPieces, AMissingPieceIsOptimizedOut) {
  ScratchDir dir;
  std::vector<std::string> args =
      dorv_batch({"break use", "run", "up", "print n", "continue", "up", "print n", "info locals", "continue", "up",
                  "print n"});
  args.push_back(fixture_path("print_pieces"));
  RunResult r = run_dorv({"pieces", args}, dir);
  std::istringstream out(r.out);
  std::string line, kept;
  while (std::getline(out, line))
    if (line.rfind("$", 0) == 0 || line.rfind("n = ", 0) == 0) kept += line + "\n";
  EXPECT_EQ(kept, "$1 = {lo = 2, hi = 3}\n$2 = <value optimized out>\nn = <value optimized out>\n"
                  "$3 = <value optimized out>\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
