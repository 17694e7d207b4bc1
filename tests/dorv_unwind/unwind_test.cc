// break, run, backtrace, finish and continue on a program built five ways; every frame's
// function, arguments and source line come from the program's own source, and no build
// ends its backtrace with a "Backtrace stopped" line.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

RunResult run_dorv_on(const std::string& program, std::initializer_list<std::string> commands) {
  DorvCase c;
  c.args = {"-nx", "-batch", "-ex", "set width 0"};  // the fixture's long source path stays on one line
  for (const std::string& command : commands) {
    c.args.push_back("-ex");
    c.args.push_back(command);
  }
  c.args.push_back(std::string(IXO_FIXTURE_DIR) + "/" + program);
  ScratchDir dir;
  RunResult r = run_dorv(c, dir);
  EXPECT_FALSE(r.timed_out);
  return r;
}

TEST(DorvUnwind, BreakRunBacktraceFinishContinue) {
  struct Case {
    const char* program;
    bool optimised;
  } cases[] = {{"unwind_o0_dwarf2", false},
               {"unwind_o0_dwarf3", false},
               {"unwind_o0_debug_frame", false},
               {"unwind_o1_dwarf2", true},
               {"unwind_o1_dwarf3", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    RunResult r = run_dorv_on(c.program, {"break inner", "run", "bt", "finish", "continue"});
    // inner (a = 3, b = 4) from middle (x = 3), from outer (y = 1); at -O1 x is dead after
    // the call and only lives in a location list that ends before it.
    std::string x = c.optimised ? "[^)]*" : "3";
    std::regex trace(
        "\nBreakpoint 1, inner \\(a=3, b=4\\) at [^\n]*calls\\.c:[45]\n[45]\t[^\n]*\n"
        "#0  inner \\(a=3, b=4\\) at [^\n]*calls\\.c:[45]\n"
        "#1  0x[0-9a-f]{8} in middle \\(x=" + x + "\\) at [^\n]*calls\\.c:12\n"
        "#2  0x[0-9a-f]{8} in outer \\(y=1\\) at [^\n]*calls\\.c:18\n"
        "#3  0x[0-9a-f]{8} in main \\(\\) at [^\n]*calls\\.c:23\n"
        "0x[0-9a-f]{8} in middle \\(x=" + x + "\\) at [^\n]*calls\\.c:12\n12\t  int r = inner\\(x, x \\+ 1\\);\n"
        "Value returned is \\$1 = 34\n"
        "\nProgram exited normally\\.\n$");
    EXPECT_TRUE(std::regex_search(r.out, trace)) << r.out;
    EXPECT_EQ(r.out.find("Backtrace stopped"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

TEST(DorvUnwind, PastMainAndLimit) {
  RunResult r = run_dorv_on("unwind_o1_dwarf2", {"break inner", "run", "set backtrace limit 2", "bt",
                                                 "set backtrace limit 0", "set backtrace past-main on", "bt",
                                                 "show backtrace past-main", "show backtrace limit", "kill"});
  std::regex limited("\n#0  inner [^\n]*\n#1  0x[0-9a-f]{8} in middle [^\n]*\n#0  inner");
  EXPECT_TRUE(std::regex_search(r.out, limited)) << r.out;
  // Past main the C library's start-up frames follow, unwound by their call-frame
  // information, up to the entry point.
  std::regex past("#3  0x[0-9a-f]{8} in main \\(\\) at [^\n]*\n(#[4-9]  0x[0-9a-f]{8} in [^\n]*\n)+");
  EXPECT_TRUE(std::regex_search(r.out, past)) << r.out;
  EXPECT_NE(r.out.find(" in _start ()\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Whether backtraces should continue past \"main\" is on.\n"
                       "An upper bound on the number of backtrace levels is unlimited.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Backtrace stopped"), std::string::npos) << r.out;
}

// finish of functions returning in st(0), edx:eax and memory, small and large.
TEST(DorvUnwind, FinishOfEachReturnPlace) {
  std::vector<std::string> commands;
  for (const char* f : {"half", "scaled", "tiny", "wide", "make_pair", "make_big"}) commands.push_back(std::string("break ") + f);
  commands.push_back("run");
  for (int i = 0; i < 6; i++) {
    commands.push_back("finish");
    if (i < 5) commands.push_back("continue");
  }
  DorvCase c;
  c.args = {"-nx", "-batch"};
  for (const std::string& command : commands) {
    c.args.push_back("-ex");
    c.args.push_back(command);
  }
  c.args.push_back(std::string(IXO_FIXTURE_DIR) + "/unwind_returns");
  ScratchDir dir;
  RunResult r = run_dorv(c, dir);
  std::string values;
  std::regex returned("Value returned is \\$\\d+ = ([^\n]*)\n");
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), returned), end; it != end; ++it) values += (*it)[1].str() + "\n";
  EXPECT_EQ(values, "1.5\n3\n0.25\n25769803776\n{a = 4, b = 5}\n{d = {1.5, 2.5, 3.5}, tag = 122 'z'}\n") << r.out;
  EXPECT_EQ(r.err, "");
}

// A live stack the program breaks: the backtrace ends with the reason, after the frames
// that could be trusted.
TEST(DorvUnwind, CorruptStacksEndWithTheReason) {
  RunResult r = run_dorv_on("unwind_corrupt", {"break leaf", "run", "bt", "continue", "bt"});
  std::regex traces(
      "#0  leaf \\(\\) at [^\n]*corrupt\\.c:3\n#1  0x[0-9a-f]{8} in inward \\(\\) at [^\n]*corrupt\\.c:9\n"
      "#2  0x[0-9a-f]{8} in caller \\(which=[^)]*\\) at [^\n]*corrupt\\.c:23\n"
      "Backtrace stopped: previous frame inner to this frame \\(corrupt stack\\?\\)\n"
      "[^#]*"
      "#0  leaf \\(\\) at [^\n]*corrupt\\.c:3\n#1  0x[0-9a-f]{8} in same \\(\\) at [^\n]*corrupt\\.c:17\n"
      "#2  0x[0-9a-f]{8} in caller \\(which=[^)]*\\) at [^\n]*corrupt\\.c:25\n"
      "Backtrace stopped: frame did not save the PC\n");
  EXPECT_TRUE(std::regex_search(r.out, traces)) << r.out;
}

// Where a caller resumes after a callee that popped the hidden pointer it returned
// through (`ret $4`): clang's call-frame rows there describe the stack as it is once the
// next instruction has taken the 4 bytes back. finish stops there (never at the second
// call, x = 18), the backtrace goes on to main, and next steps over the following call.
TEST(DorvUnwind, CallerOfACalleeThatPopped) {
  for (const char* program : {"unwind_callee_pop", "unwind_callee_pop_pie"}) {
    SCOPED_TRACE(program);
    RunResult r = run_dorv_on(program, {"break make", "run", "finish", "bt", "next", "bt"});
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
