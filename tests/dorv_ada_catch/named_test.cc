// "catch exception NAME": the condition that compares the raised exception with the
// named one, in both generations of the run time.
#include <gtest/gtest.h>

#include <string>

#include "tests/dorv_ada_catch/catch_run.h"

using namespace ixo::test;

namespace {

TEST(AdaCatch, ANamedExceptionStopsOnlyForItself) {
  for (const char* program : {"ada_catch_new", "ada_catch_old"}) {
    SCOPED_TRACE(program);
    Session r = run_commands(program, {"catch exception constraint_error", "run", "bt 1", "continue", "continue",
                                   "info breakpoints"});
    EXPECT_EQ(r.out.find("PROGRAM_ERROR"), std::string::npos) << r.out;
    size_t first = r.out.find("\nCatchpoint 1, CONSTRAINT_ERROR at 0xADDR in raise_handled (e=0xADDR) at ada_main.c:15\n");
    ASSERT_NE(first, std::string::npos) << r.out;
    size_t second =
        r.out.find("\nCatchpoint 1, CONSTRAINT_ERROR at 0xADDR in raise_unhandled (e=0xADDR) at ada_main.c:24\n", first);
    EXPECT_NE(second, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("exited normally", second), std::string::npos) << r.out;
    // The condition is the catchpoint's own: not listed.
    EXPECT_NE(r.out.find("`constraint_error' Ada exception\n\tbreakpoint already hit 2 times\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("stop only if"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

// "catch exception unknown_error" names no exception of the program: the condition does
// not parse and nothing is made.
TEST(AdaCatch, AnUnknownExceptionIsRefused) {
  Session r = run_commands("ada_catch_new", {"catch exception unknown_error", "info breakpoints"});
  EXPECT_NE(r.err.find("unknown_error"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "No breakpoints or watchpoints.\n");
}

}  // namespace
