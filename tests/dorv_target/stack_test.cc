// The stack commands on a five-frame program (main, f1 .. f4): backtraces by count and
// with locals, frame selection by level and moves past either end, the frame's details,
// locals and arguments, and return from a function that returns a structure; and the
// names the xdb and dbx modes add.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/dorv_target/program_run.h"

using namespace ixo::test;

namespace {

const std::string kFrame0 = "#0  f4 (d=6) at five.c:12\n";
const std::string kFrame1 = "#1  0x0043495d in f3 (c=3) at five.c:15\n";
const std::string kFrame2 = "#2  0x0043498d in f2 (b=1) at five.c:16\n";
const std::string kFrame3 = "#3  0x004349bd in f1 (a=0) at five.c:17\n";
const std::string kFrame4 = "#4  0x004349eb in main () at five.c:21\n";
const std::string kLine12 = "12\t  return local4 + make_big(d).v[0];\n";
const std::string kLine15 = "15\tint f3(int c) { int local3 = c + 3; return f4(local3); }\n";
const std::string kLine16 = "16\tint f2(int b) { int local2 = b + 2; return f3(local2); }\n";
const std::string kLine17 = "17\tint f1(int a) { int local1 = a + 1; return f2(local1); }\n";
const std::string kLine21 = "21\t  return f1(0) == 36 ? 0 : 1;\n";

TEST(DorvStack, BacktraceCountsAndLocals) {
  ScratchDir dir;
  build_program(dir, "five.c", "five.c", "five");
  RunResult r = run_under_dorv(dir, ex({"break 12", "run", "bt 2", "bt -2", "bt full 1", "bt 1 FULL", "bt"}) +
                                        std::vector<std::string>{"./five"});
  EXPECT_EQ(r.out, "Breakpoint 1 at 0x434912: file five.c, line 12.\n"
                   "\nBreakpoint 1, f4 (d=6) at five.c:12\n" + kLine12 +
                       kFrame0 + kFrame1 +  // bt 2
                       kFrame3 + kFrame4 +  // bt -2: the outermost two
                       kFrame0 + "\tlocal4 = 24\n" + kFrame0 + "\tlocal4 = 24\n" +
                       kFrame0 + kFrame1 + kFrame2 + kFrame3 + kFrame4);
  EXPECT_EQ(r.err, "");
}

// The compatibility names: xdb's T (a backtrace with locals), t and lb (the breakpoint
// table), and dbx's assign.
TEST(DorvStack, XdbAndDbxNames) {
  ScratchDir dir;
  build_program(dir, "five.c", "five.c", "five");
  RunResult r = run_under_dorv(dir, std::vector<std::string>{"--xdb"} + ex({"break 12", "run", "T 2", "t 1", "lb"}) +
                                        std::vector<std::string>{"./five"});
  EXPECT_EQ(r.out, "Breakpoint 1 at 0x434912: file five.c, line 12.\n"
                   "\nBreakpoint 1, f4 (d=6) at five.c:12\n" + kLine12 +
                       kFrame0 + "\tlocal4 = 24\n" + kFrame1 + "\tlocal3 = 6\n" + kFrame0 +
                       "Num     Type           Disp Enb Address    What\n"
                       "1       breakpoint     keep y   0x00434912 in f4 at five.c:12\n"
                       "\tbreakpoint already hit 1 time\n");
  EXPECT_EQ(r.err, "");
  r = run_under_dorv(dir, std::vector<std::string>{"--dbx"} + ex({"break 12", "run", "assign local4 = 7", "print local4"}) +
                              std::vector<std::string>{"./five"});
  EXPECT_NE(r.out.find("\n$1 = 7\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST(DorvStack, SelectingFrames) {
  ScratchDir dir;
  build_program(dir, "five.c", "five.c", "five");
  RunResult r = run_under_dorv(dir, ex({"break 12", "run", "frame 2", "frame", "up", "up", "up", "down 100", "down",
                                        "select-frame 1", "frame", "up-silently", "down-silently", "info args",
                                        "info locals", "frame 1 2 3 4 5", "up 100", "info catch"}) +
                                        std::vector<std::string>{"./five"});
  EXPECT_EQ(r.out, "Breakpoint 1 at 0x434912: file five.c, line 12.\n"
                   "\nBreakpoint 1, f4 (d=6) at five.c:12\n" + kLine12 +
                       kFrame2 + kLine16 + kFrame2 + kLine16 +  // frame 2, frame
                       kFrame3 + kLine17 + kFrame4 + kLine21 +  // up, up; the third is refused
                       kFrame0 + kLine12 +                      // down 100 goes as far as it can
                       kFrame1 + kLine15 +                      // select-frame 1 says nothing
                       "c = 3\nlocal3 = 6\n" + kFrame4 + kLine21 + "print_frame_label_vars disabled.\n");
  EXPECT_EQ(r.err,
            "Initial frame selected; you cannot go up.\n"
            "Bottom (innermost) frame selected; you cannot go down.\n"
            "Too many args in frame specification\n");
}

TEST(DorvStack, InfoFrame) {
  ScratchDir dir;
  build_program(dir, "five.c", "five.c", "five");
  RunResult r = run_under_dorv(dir, ex({"break 12", "run", "frame 2", "info frame"}) + std::vector<std::string>{"./five"});
  std::regex expected(
      "Stack level 2, frame at (0x[0-9a-f]+):\n"
      " eip = 0x43498d in f2 \\(five.c:16\\); saved eip 0x4349bd\n"
      " called by frame at 0x[0-9a-f]+, caller of frame at 0x[0-9a-f]+\n"
      " source language c.\n"
      " Arglist at (0x[0-9a-f]+), args: b=1\n"
      " Locals at \\2, Previous frame's sp is \\1\n"
      " Saved registers:\n"
      "  ebp at \\2, eip at 0x[0-9a-f]+\n$");
  EXPECT_TRUE(std::regex_search(r.out, expected)) << r.out;
}

TEST(DorvStack, ErrorsWithoutAStack) {
  const std::vector<std::string> batch = {"-nx", "-batch"};
  expect_dorv_cases({
      {"stack commands", batch + ex({"bt", "frame", "up", "down", "info frame", "info locals", "info args", "return"}),
       "", "",
       "No stack.\nNo stack.\nNo stack.\nNo stack.\nNo stack.\nNo frame selected.\nNo frame selected.\n"
       "No selected frame.\n"},
  });
}

// The value given to return cannot go where the caller expects a structure: the query
// says so, and the frame is popped all the same.
TEST(DorvStack, ReturnFromAStructureFunction) {
  ScratchDir dir;
  build_program(dir, "five.c", "five.c", "five");
  std::vector<std::string> args = {"-i", "SHELL=/bin/sh", "PATH=/usr/bin:/bin", "HOME=" + dir.path(),
                                   program_path("dorv"), "-nx", "-q"};
  args = args + ex({"break make_big", "run", "return b", "bt 1"}) + std::vector<std::string>{"./five"};
  RunSpec spec{"/usr/bin/env", args, {}, {}, "", dir.path()};
  spec.timeout_seconds = 60;
  RunResult r = run(spec);
  EXPECT_NE(r.out.find("The location at which to store the function's return value is unknown.\n"
                       "If you continue, the return value that you specified will be ignored.\n"
                       "Make make_big return now? (y or n) [answered Y; input not from terminal]\n"
                       "#0  0x0043492a in f4 (d=6) at five.c:12\n" + kLine12 +
                       "#0  0x0043492a in f4 (d=6) at five.c:12\n(More stack frames follow...)\n"),
            std::string::npos)
      << r.out;
}

// return with the outermost frame selected pops every frame inside it, then refuses to
// pop the initial one. (The C library's own frames are unwound by its call-frame
// information, which a dynamically linked program has.)
TEST(DorvStack, ReturnFromTheOutermostFrame) {
  for (const std::vector<std::string>& linking : {kPie, std::vector<std::string>{"-fno-pie", "-no-pie"}}) {
    ScratchDir dir;
    build_program(dir, "five.c", "five.c", "five", linking);
    RunResult r = run_under_dorv(dir, ex({"break 12", "run", "set backtrace past-main on", "up 100", "return", "bt"}) +
                                          std::vector<std::string>{"./five"});
    EXPECT_TRUE(matches(r.out, "\n#[0-9]+  (0x[0-9a-f]{8}) in _start \\(\\)\n#0  \\1 in _start \\(\\)\n$")) << r.out;
    EXPECT_EQ(r.err, "Cannot pop the initial frame.\n");
  }
}

// A frame set up by "enter" keeps its caller's %ebp at its base: the whole stack is seen
// through it, and return with the caller selected pops the caller too.
TEST(DorvStack, ReturnThroughAnEnterFrame) {
  for (const std::vector<std::string>& linking : {kPie, kStaticFixed}) {
    ScratchDir dir;
    build_program(dir, "entered.c", "entered.c", "entered", linking);
    RunResult r = run_under_dorv(dir, ex({"break twice", "run", "bt", "frame 2", "return", "bt"}) +
                                          std::vector<std::string>{"./entered"});
    EXPECT_TRUE(matches(r.out, "\n#0  twice \\(x=3\\) at entered.c:3\n"
                               "#1  0x[0-9a-f]{8} in entered \\(\\)\n"
                               "#2  0x[0-9a-f]{8} in outer \\(x=3\\) at entered.c:16\n"
                               "#3  (0x[0-9a-f]{8}) in main \\(\\) at entered.c:17\n"
                               "#2  .*\n16\t.*\n#0  \\1 in main \\(\\) at entered.c:17\n$"))
        << r.out;
    EXPECT_EQ(r.err, "");
  }
}

// finish out of a function that returns a structure through the caller's memory reads it
// at the address the function gives back.
TEST(DorvStack, FinishFromAStructureFunction) {
  ScratchDir dir;
  build_program(dir, "five.c", "five.c", "five");
  RunResult r = run_under_dorv(dir, ex({"break make_big", "run", "finish", "print $.v[3]"}) +
                                        std::vector<std::string>{"./five"});
  EXPECT_NE(r.out.find("\nBreakpoint 1, make_big (n=6) at five.c:5\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("0x0043492a in f4 (d=6) at five.c:12\n" + kLine12 +
                       "Value returned is $1 = {v = {6, 7, 8, 9}}\n$2 = 9\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.err, "");
}

// Optimised code whose callee pops the hidden pointer of a returned class (ret $4): finish
// and next over the call stop in the caller, although the caller's frame is seen 4 bytes
// off at the return address itself.
TEST(DorvStack, FinishAndNextOverACalleePoppedReturn) {
  ScratchDir dir;
  for (const std::vector<std::string>& linking :
       {std::vector<std::string>{"-O2", "-fpie", "-pie"}, std::vector<std::string>{"-O2", "-fno-pie", "-no-pie"}}) {
    build_program(dir, "hidden_return.cc", "hidden_return.cc", "hidden_return", linking);
    RunResult r = run_commands(dir, {"break make", "break after", "run", "finish"}, {"./hidden_return"});
    EXPECT_TRUE(matches(r.out, "\nBreakpoint 1, make \\(n=5\\) at hidden_return.cc:16\n16\t  return t;\n"
                               "0x[0-9a-f]{8} in main \\([^\n]*\\) at hidden_return.cc:23\n"
                               "23\t  Text t = make\\(argc \\+ 4\\);\n"
                               "Value returned is \\$1 = \\{data = \"abcdefghijkl\", length = 5\\}\n$"));
    EXPECT_EQ(r.err, "");
    r = run_commands(dir, {"break main", "run", "next", "next"}, {"./hidden_return"});
    EXPECT_TRUE(matches(r.out, "\nBreakpoint 1, main \\(argc=1\\) at hidden_return.cc:23\n23\t[^\n]+\n"
                               "24\t  after\\(t.length\\);\n25\t  return used == 5 \\? 0 : 1;\n$"));
    EXPECT_EQ(r.err, "");
  }
}

// A caller whose call never returns is unwound by the call-frame row of the call itself,
// not by the row that starts at the return address (fixtures/noreturn_call.c: there the
// frame is already gone, and main would be lost).
TEST(DorvStack, CallerOfACallThatDoesNotReturn) {
  ScratchDir dir;
  for (const std::vector<std::string>& linking : {kStaticFixed, kPie}) {
    build_program(dir, "noreturn_call.c", "noreturn_call.c", "noreturn_call", linking);
    RunResult r = run_commands(dir, {"break stop", "run", "bt 3"}, {"./noreturn_call"});
    EXPECT_TRUE(matches(r.out, "\n#0  (0x[0-9a-f]{8} in )?stop \\(\\) at noreturn_call.c:25\n#1  0x[0-9a-f]{8} in f \\(\\)\n"
                               "#2  0x[0-9a-f]{8} in main \\(\\) at noreturn_call.c:29\n"));
    EXPECT_EQ(r.err, "");
  }
}

// The setting frame-arguments decides which arguments a frame line shows.
TEST(DorvStack, FrameArgumentsSetting) {
  ScratchDir dir;
  build_program(dir, "structarg.c", "structarg.c", "structarg");
  RunResult r = run_under_dorv(dir, ex({"set print frame-arguments scalars", "break take", "run", "frame",
                                        "set print frame-arguments none", "frame", "set print frame-arguments all",
                                        "frame", "show print frame-arguments"}) +
                                        std::vector<std::string>{"./structarg"});
  const std::string line = "5\t  return p.a + p.b + n;\n";
  EXPECT_NE(r.out.find("\nBreakpoint 1, take (p=..., n=3) at structarg.c:5\n" + line +
                       "#0  take (p=..., n=3) at structarg.c:5\n" + line +
                       "#0  take (p=..., n=...) at structarg.c:5\n" + line +
                       "#0  take (p={a = 1, b = 2}, n=3) at structarg.c:5\n" + line +
                       "Printing of non-scalar frame arguments is \"all\".\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.err, "");
}

// The start-up files' functions have no call-frame information, and the prologue of
// __do_global_dtors_aux comes after a test: the guessed caller of such a frame is no code,
// and the backtrace ends there instead of going on through data and stack addresses.
TEST(DorvStack, BacktraceEndsWhereTheCallerIsNoCode) {
  ScratchDir dir;
  const std::string kDtors = "(#[0-9]  0x[0-9a-f]{8} in __do_global_dtors_aux \\(\\)\n)+";
  for (const std::vector<std::string>& linking : {std::vector<std::string>{"-fno-pie", "-no-pie"}, kPie}) {
    build_program(dir, "five.c", "five.c", "five", linking);
    RunResult r = run_under_dorv(dir, ex({"break deregister_tm_clones", "run", "bt"}) + std::vector<std::string>{"./five"});
    EXPECT_TRUE(matches(r.out, "\n#0  0x[0-9a-f]{8} in deregister_tm_clones \\(\\)\n" + kDtors + "$"));
  }
  // A position-independent program's __do_global_dtors_aux calls the C library's
  // __cxa_finalize, which has call-frame information of its own.
  RunResult r = run_under_dorv(dir, ex({"break main", "run", "break __cxa_finalize", "continue", "bt"}) +
                                        std::vector<std::string>{"./five"});
  EXPECT_TRUE(matches(r.out, "\n#0  0x[0-9a-f]{8} in __cxa_finalize \\(\\) from /\\S+/libc.so.6\n" + kDtors + "$"));
}

// At -O2 a structure parameter that is not used has no location: its members have none
// either.
TEST(DorvStack, MembersOfAnOptimizedOutStructure) {
  ScratchDir dir;
  build_program(dir, "optout.c", "optout.c", "optout", {"-O2", "-fno-pie", "-no-pie"});
  RunResult r = run_under_dorv(dir, ex({"break take", "run", "print s", "print s.a", "print s.p", "print k",
                                        "print *s.p", "print s.p[1]", "print s.p - 1", "x/x s.p"}) +
                                        std::vector<std::string>{"./optout"});
  // A pointer without a value points nowhere, not at 0 or past it.
  EXPECT_EQ(r.err, "value has been optimized out\nvalue has been optimized out\n"
                   "value has been optimized out\nvalue has been optimized out\n");
  EXPECT_TRUE(matches(r.out, "\n\\$1 = <value optimized out>\n\\$2 = <value optimized out>\n"
                             "\\$3 = <value optimized out>\n\\$4 = 2\n$"));
}

// Parameters kept nowhere are still arguments of their function: the frame line and
// `info args` list every one, in order. No operator, cast or assignment makes up a number
// from such a value, while a type query still has its type.
TEST(DorvStack, OptimizedOutParameters) {
  ScratchDir dir;
  for (const std::vector<std::string>& linking :
       {std::vector<std::string>{"-O2", "-fno-pie", "-no-pie"}, std::vector<std::string>{"-O2", "-fpie", "-pie"}}) {
    SCOPED_TRACE(linking[2]);
    build_program(dir, "optout.c", "optout.c", "optout", linking);
    RunResult r = run_under_dorv(dir, ex({"set width 0", "break take", "run", "info args", "bt 1", "print s.a + 1",
                                          "print gone * 2", "print -gone", "print !gone", "print gone < 1",
                                          "print (char) gone", "print s.p == 0", "print sink = gone", "print sink",
                                          "ptype gone + 1", "print k + 1"}) +
                                          std::vector<std::string>{"./optout"});
    const std::string frame = "take \\(s=<value optimized out>, gone=<value optimized out>, k=2\\) at optout\\.c:5\n";
    EXPECT_TRUE(matches(r.out, "\nBreakpoint 1, " + frame + ".*\n"
                               "s = <value optimized out>\ngone = <value optimized out>\nk = 2\n#0  " + frame +
                               "\\$1 = 0\ntype = int\n\\$2 = 3\n$"));
    std::string refused;
    for (int i = 0; i < 8; i++) refused += "value has been optimized out\n";
    EXPECT_EQ(r.err, refused);
  }
}

// Complaints printed while a frame line is being written leave that line whole.
TEST(DorvStack, ComplaintsDoNotBreakTheLinesOfFrames) {
  ScratchDir dir;
  build_program(dir, "incomplete_cfi.c", "o.c", "o", {"-O2", "-fpie", "-pie"});
  RunResult r = run_under_dorv(dir, ex({"set complaints 10", "break inner", "run", "bt"}) +
                                        std::vector<std::string>{"./o"});
  EXPECT_TRUE(matches(r.err, "^(During symbol reading, incomplete CFI data; unspecified registers "
                             "\\(e\\.g\\., e[a-z]{2}\\) at 0x[0-9a-f]+\\.\\n)+$"));
  EXPECT_TRUE(matches(r.out, "\nBreakpoint 1, inner \\(x=6\\) at o.c:3\n"));
  EXPECT_TRUE(matches(r.out, "\n#0  inner \\(x=6\\) at o.c:3\n#1  0x[0-9a-f]{8} in outer \\(k=5\\) at o.c:4\n"
                             "#2  0x[0-9a-f]{8} in main \\(\\) at o.c:5\n$"));
}

}  // namespace
