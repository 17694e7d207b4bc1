// The register commands on values an assembly fixture put in the registers: general
// registers by name, number and group, the x87 stack through "info float", and a vector
// register printed in a format.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/dorv_target/program_run.h"

using namespace ixo::test;

namespace {

// COMMANDS run at the label "loaded", where the fixture's values are in the registers.
RunResult at_loaded(std::initializer_list<std::string> commands) {
  ScratchDir dir;
  build_program(dir, "regs.c", "regs.c", "regs");
  return run_under_dorv(dir, ex({"break *loaded", "run"}) + ex(commands) + std::vector<std::string>{"./regs"});
}

TEST(DorvRegisters, KnownValuesAndTheFloatUnit) {
  RunResult r = at_loaded({"info registers eax $ebx 1 edx", "info float", "info registers float", "p/x $xmm0"});
  std::regex expected(
      "\nBreakpoint 1, 0x[0-9a-f]{8} in loaded \\(\\)\n"
      "eax            0x11223344\t287454020\n"
      "ebx            0x55667788\t1432778632\n"
      // Register 1 is ecx.
      "ecx            0x99\t153\n"
      "edx            0xfffffffe\t-2\n"
      // Physical registers from 7 down; the top of stack (pi) is marked.
      "  R7: Valid   0x3fff8000000000000000 \\+1 +\n"
      "=>R6: Valid   0x4000c90fdaa22168c235 \\+3.141592653589793239 +\n"
      "  R5: Empty   0x00000000000000000000\n"
      "(.|\n)*Status Word:         0x3000 +\n"
      "                       TOP: 6\n"
      "(.|\n)*"
      "st0            3.14159265358979323851[0-9]*\t\\(raw 0x4000c90fdaa22168c235\\)\n"
      "st1            1\t\\(raw 0x3fff8000000000000000\\)\n"
      // Each member of the vector in the format, the 128-bit one from its bytes.
      "(.|\n)*\\$1 = \\{v4_float = \\{0x0, 0x0, 0x0, 0x0\\}, v2_double = \\{0x0, 0x0\\}, (.|\n)*"
      "v4_int32 = \\{0x11223344, 0x0, 0x0, 0x0\\}, v2_int64 = \\{0x11223344, 0x0\\}, \n"
      "  uint128 = 0x00000000000000000000000011223344\\}\n$");
  EXPECT_TRUE(std::regex_search(r.out, expected)) << r.out;
  EXPECT_EQ(r.err, "");
}

// After "flushregs" nothing is in the cache until something reads a register: the dump
// fetches nothing (pseudo registers show as cooked).
TEST(DorvRegisters, FlushedCacheDumpsAsInvalid) {
  RunResult r = at_loaded({"flushregs", "maintenance print raw-registers", "info registers eax",
                           "maintenance print raw-registers"});
  size_t second = r.out.find("eax            0x11223344");
  ASSERT_NE(second, std::string::npos) << r.out;
  std::string flushed = r.out.substr(0, second), refetched = r.out.substr(second);
  std::regex raw_row("\n ([a-z0-9_]+) +[0-9]+ +[0-9]+ +[0-9]+ +[0-9]+ \\S+ +(\\S+)");
  int rows = 0;
  for (std::sregex_iterator it(flushed.begin(), flushed.end(), raw_row), end; it != end; ++it, ++rows)
    if ((*it)[2].str() != "<cooked>") EXPECT_EQ((*it)[2].str(), "<invalid>") << (*it)[1].str();
  EXPECT_GE(rows, 16);
  EXPECT_TRUE(std::regex_search(refetched, std::regex("\n eax +0 +0 +0 +4 int +0x11223344\n"))) << refetched;
  EXPECT_EQ(r.err, "");
}

}  // namespace
