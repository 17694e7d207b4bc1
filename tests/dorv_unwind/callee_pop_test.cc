// Where a caller resumes after a callee that popped the hidden pointer it returned
// through (`ret $4`): clang's call-frame rows there describe the stack as it is once the
// next instruction has taken the 4 bytes back, so the innermost frame is unwound from the
// stack pointer as that instruction will leave it. finish stops there, the backtrace
// goes on to main, and next steps over the following call.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

TEST(DorvUnwind, CallerOfACalleeThatPopped) {
  for (const char* program : {"unwind_callee_pop", "unwind_callee_pop_pie"}) {
    SCOPED_TRACE(program);
    DorvCase c;
    c.args = {"-nx", "-batch", "-ex", "set width 0"};
    for (const char* command : {"break make", "run", "finish", "bt", "next", "bt"}) {
      c.args.push_back("-ex");
      c.args.push_back(command);
    }
    c.args.push_back(std::string(IXO_FIXTURE_DIR) + "/" + program);
    ScratchDir dir;
    RunResult r = run_dorv(c, dir);
    EXPECT_FALSE(r.timed_out);
    // The first call's result (x = 3), then the caller at its own lines; the second call
    // of make (x = 18) is never reached.
    std::regex session(
        "\nBreakpoint 1, make \\(x=3\\) at [^\n]*callee_pop\\.c:8\n8\t[^\n]*\n"
        "0x[0-9a-f]{8} in use \\([^\n]*\\) at [^\n]*callee_pop\\.c:15\n15\t  struct pair p = make\\(x\\);\n"
        "Value returned is \\$1 = \\{a = 3, b = 6\\}\n"
        "#0  0x[0-9a-f]{8} in use \\([^\n]*\\) at [^\n]*callee_pop\\.c:15\n"
        "#1  0x[0-9a-f]{8} in main \\(\\) at [^\n]*callee_pop\\.c:21\n"
        "16\t  int s = twice\\(p\\.a \\+ p\\.b\\);\n"
        "#0  use \\([^\n]*\\) at [^\n]*callee_pop\\.c:16\n"
        "#1  0x[0-9a-f]{8} in main \\(\\) at [^\n]*callee_pop\\.c:21\n");
    EXPECT_TRUE(std::regex_search(r.out, session)) << r.out << r.err;
    EXPECT_EQ(r.out.find("x=18"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("?? ()"), std::string::npos) << r.out;
  }
}

}  // namespace
