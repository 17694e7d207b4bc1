// Calling the program's functions from expressions: values in registers, the FPU and
// memory, string literals copied into the program, and calls that stop at a breakpoint or
// with a signal, with the dummy frame they leave behind.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/dorv_target/program_run.h"

using namespace ixo::test;

namespace {

const std::string kStopAtMain =
    "Breakpoint 1 at 0x43499d: file call.c, line 36.\n"
    "\nBreakpoint 1, main () at call.c:36\n36\t  int r = sq(2);\n";

TEST(DorvCall, ValuesComeBackFromEveryPlace) {
  ScratchDir dir;
  build_program(dir, "call.c", "call.c", "call");
  RunResult r = run_under_dorv(dir, ex({"break main", "run", "print sq(5)", "print make_pair(3, 4)", "print half(5)",
                                        "print sq(1) + sq(2)", "print $pc"}) +
                                        std::vector<std::string>{"./call"});
  EXPECT_EQ(r.out, kStopAtMain +
                       "$1 = 25\n"
                       // A structure comes back through the hidden address.
                       "$2 = {a = 3, b = 4, c = 7}\n"
                       // An int made float for the prototype; the double comes back in st(0).
                       "$3 = 2.5\n"
                       "$4 = 5\n"
                       // Nothing of the calls is left in the registers.
                       "$5 = (void (*)()) 0x43499d <main+13>\n");
  EXPECT_EQ(r.err, "");
}

// A string literal is copied into memory the program's malloc gives; a cast makes a
// pointer to call through. Both make types that belong to no file and are never freed
// (the expression code keeps them for the session), so the leak check is off here.
TEST(DorvCall, LiteralsAndCastsToFunctionPointers) {
  ScratchDir dir;
  build_program(dir, "call.c", "call.c", "call");
  RunResult r = run_under_dorv(
      dir, ex({"break main", "run", "print count_chars(\"hello\")", "print ((int (*)(int)) sq)(7)"}) +
               std::vector<std::string>{"./call"},
      {"ASAN_OPTIONS=detect_leaks=0"});
  EXPECT_EQ(r.out, kStopAtMain + "$1 = 5\n$2 = 49\n");
  EXPECT_EQ(r.err, "");
}

// A member that holds a function pointer is called without the object as an argument,
// in C and in C++ (where it is no method among the overloads). In C++ a member that holds
// no function pointer is no method either: the overloads find none, and nothing is called.
TEST(DorvCall, ThroughAFunctionPointerMember) {
  for (const char* name : {"call.c", "call.cc"}) {
    ScratchDir dir;
    build_program(dir, "call.c", name, "call");
    bool cxx = std::string(name) == "call.cc";
    std::vector<std::string> args = ex({"break main", "run", "print ops.fn(6)", "print (&ops)->fn(3) + 1"});
    if (cxx) args = args + ex({"print ops.count(1)", "print (&ops)->name(2)", "print ops.count"});
    RunResult r = run_under_dorv(dir, args + std::vector<std::string>{"./call"});
    EXPECT_TRUE(matches(r.out, cxx ? "\n\\$1 = 36\n\\$2 = 10\n\\$3 = 1\n$" : "\n\\$1 = 36\n\\$2 = 10\n$")) << name;
    EXPECT_EQ(r.err, cxx ? "Couldn't find method ops::count\nCouldn't find method ops::name\n" : "") << name;
  }
}

TEST(DorvCall, Errors) {
  ScratchDir dir;
  build_program(dir, "call.c", "call.c", "call");
  RunResult r = run_under_dorv(dir, ex({"print sq(1)", "break main", "run", "print sq()", "print make_pair(1)",
                                        "print origin(1)"}) +
                                        std::vector<std::string>{"./call"});
  EXPECT_EQ(r.err,
            "You can't do that without a process to debug.\n"
            "too few arguments in function call\n"
            "too few arguments in function call\n"
            "Invalid data type for function to be called.\n");
}

TEST(DorvCall, StopInsideTheCalledFunction) {
  ScratchDir dir;
  build_program(dir, "call.c", "call.c", "call");
  RunResult r = run_under_dorv(dir, ex({"break main", "run", "break sq", "print sq(6)", "bt", "maint print dummy-frames",
                                        "finish", "bt", "print $pc"}) +
                                        std::vector<std::string>{"./call"});
  std::regex expected(
      "Breakpoint 2 at 0x4348d6: file call.c, line 7.\n"
      "\nBreakpoint 2, sq \\(x=6\\) at call.c:7\n7\t  return x \\* x;\n"
      "#0  sq \\(x=6\\) at call.c:7\n"
      "#1  <function called from dorv>\n"
      "#2  main \\(\\) at call.c:36\n"
      "0x[0-9a-f]+: id=\\{stack=0x[0-9a-f]+,code=0x[0-9a-f]+,!special\\}\n"
      // finish returns into the dummy frame, which goes with the caller's state back.
      "Value returned is \\$1 = 36\n"
      "#0  main \\(\\) at call.c:36\n"
      "\\$2 = \\(void \\(\\*\\)\\(\\)\\) 0x43499d <main\\+13>\n$");
  EXPECT_TRUE(std::regex_search(r.out, expected)) << r.out;
  EXPECT_EQ(r.err,
            "The program being debugged stopped while in a function called from DORV.\n"
            "When the function (sq) is done executing, DORV will silently\n"
            "stop (instead of continuing to evaluate the expression containing\n"
            "the function call).\n");
}

// A display that calls a function with a breakpoint: the stop inside the call shows no
// displays, so the call is made once, not again at each stop it makes; the display that
// failed is disabled.
TEST(DorvCall, DisplayThatCallsAFunctionWithABreakpoint) {
  ScratchDir dir;
  build_program(dir, "call.c", "call.c", "call");
  RunResult r =
      run_under_dorv(dir, ex({"break main", "run", "break sq", "display sq(6)", "next", "bt", "info display"}) +
                              std::vector<std::string>{"./call"});
  EXPECT_EQ(r.out, kStopAtMain +
                       "Breakpoint 2 at 0x4348d6: file call.c, line 7.\n"
                       // The next stops in the program's own call, whose stop shows the display.
                       "\nBreakpoint 2, sq (x=2) at call.c:7\n7\t  return x * x;\n"
                       "1: sq (6) = \nBreakpoint 2, sq (x=6) at call.c:7\n7\t  return x * x;\n"
                       "#0  sq (x=6) at call.c:7\n#1  <function called from dorv>\n#2  sq (x=2) at call.c:7\n"
                       "#3  0x004349aa in main () at call.c:36\n"
                       "Auto-display expressions now in effect:\nNum Enb Expression\n1:   n  sq (6)\n");
  EXPECT_EQ(r.err,
            "Disabling display 1 to avoid infinite recursion.\n"
            "The program being debugged stopped while in a function called from DORV.\n"
            "When the function (sq) is done executing, DORV will silently\n"
            "stop (instead of continuing to evaluate the expression containing\n"
            "the function call).\n");
}

TEST(DorvCall, SignalInsideTheCalledFunction) {
  ScratchDir dir;
  build_program(dir, "call.c", "call.c", "call");
  const std::string signalled =
      "\nProgram received signal SIGSEGV, Segmentation fault.\n"
      "0x00434945 in crash (x=1) at call.c:23\n23\t  if (x > 0) *(volatile int *)0 = x;\n";
  struct Case {
    std::string setting;
    std::string after;  // the backtrace after the call
    std::string err;
  };
  const std::vector<Case> cases = {
      {"set unwindonsignal off",
       "#0  0x00434945 in crash (x=1) at call.c:23\n#1  <function called from dorv>\n#2  main () at call.c:36\n",
       "The program being debugged was signaled while in a function called from DORV.\n"
       "DORV remains in the frame where the signal was received.\n"
       "To change this behavior use \"set unwindonsignal on\"\n"
       "Evaluation of the expression containing the function (crash) will be abandoned.\n"},
      {"set unwindonsignal on", "#0  main () at call.c:36\n",
       "The program being debugged was signaled while in a function called from DORV.\n"
       "DORV has restored the context to what it was before the call.\n"
       "To change this behavior use \"set unwindonsignal off\"\n"
       "Evaluation of the expression containing the function (crash) will be abandoned.\n"},
  };
  for (const Case& c : cases) {
    RunResult r = run_under_dorv(dir, ex({"break main", "run", c.setting, "print crash(1)", "bt"}) +
                                          std::vector<std::string>{"./call"});
    EXPECT_EQ(r.out, kStopAtMain + signalled + c.after) << c.setting;
    EXPECT_EQ(r.err, c.err) << c.setting;
  }
  RunResult r = run_under_dorv(dir, ex({"show unwindonsignal", "show coerce-float-to-double"}));
  EXPECT_EQ(r.out,
            "Unwinding of stack if a signal is received while in a call dummy is off.\n"
            "Coercion of floats to doubles when calling functions is on.\n");
}

// The object a call returned through a hidden pointer stays where the call wrote it while
// the expression goes on: a method called on it, and two such objects passed by reference
// to a third call, each call's frame beyond the results before it.
TEST(DorvCall, LaterCallsKeepEarlierResults) {
  ScratchDir dir;
  for (const auto& linking : {kPie, kStaticFixed}) {
    build_program(dir, "chain.cc", "chain.cc", "chain", linking);
    RunResult r = run_commands(dir,
                               {"break main", "run", "print result[0].node().name()", "print result[1].node().name()",
                                "print same(result[0].node(), result[0].node())",
                                "print same(result[0].node(), result[1].node())", "print handles[1].node()"},
                               {"./chain"});
    EXPECT_TRUE(matches(r.out, "\n\\$1 = 0x[0-9a-f]+ \"colData\"\n\\$2 = 0x[0-9a-f]+ \"rowData\"\n\\$3 = 1\n\\$4 = 0\n"
                               "\\$5 = \\{record_ = 0x[0-9a-f]+\\}\n$"))
        << (linking == kPie ? "position-independent" : "static");
    EXPECT_EQ(r.err, "");
  }
}

// A position-independent program is moved by the loader: the call returns to a breakpoint
// at the relocated entry point, and the session goes on afterwards.
TEST(DorvCall, CallsInAPositionIndependentProgram) {
  ScratchDir dir;
  build_program(dir, "call.c", "call.c", "call", kPie);
  RunResult r = run_under_dorv(dir, ex({"break main", "run", "print sq(5)", "call make_pair(3, 4)",
                                        "print count_chars(\"hello\")", "next", "print r"}) +
                                        std::vector<std::string>{"./call"},
                               {"ASAN_OPTIONS=detect_leaks=0"});
  EXPECT_TRUE(matches(r.out,
                      "^Breakpoint 1 at 0x[0-9a-f]+: file call.c, line 36.\n"
                      // The C library of a dynamic program brings thread debugging.
                      "(\\[.*\\]\n)*"
                      "\nBreakpoint 1, main \\(\\) at call.c:36\n36\t  int r = sq\\(2\\);\n"
                      "\\$1 = 25\n\\$2 = \\{a = 3, b = 4, c = 7\\}\n\\$3 = 5\n"
                      "37\t  struct pair p = make_pair\\(1, 2\\);\n\\$4 = 4\n$"));
  EXPECT_EQ(r.err, "");
}

}  // namespace
