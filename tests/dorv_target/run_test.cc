// Running programs under the debugger: start-up through the shell, breakpoint stops,
// backtrace, finish, continue, exits, signals, arguments and the environment. Every
// program is a 32-bit fixture compiled in the test's scratch directory (so that its
// source is named "t.c"), run with standard input from /dev/null, a fixed environment and
// a timeout that kills the whole process group.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/dorv_target/program_run.h"

using namespace ixo::test;

namespace {

// The return address in main after the call of sq, from our own disassembler.
std::string return_address_after_call(const ScratchDir& dir, const std::string& program) {
  RunResult r = run({program_path("ovik"), {"-d", program}});
  std::regex call_re("\n +([0-9a-f]+):[^\n]*call[^\n]*<sq>\n +([0-9a-f]+):");
  std::smatch m;
  if (!std::regex_search(r.out, m, call_re)) return "?";
  return "0x00" + m[2].str();
}

TEST(DorvRun, BreakpointBacktraceFinishContinue) {
  ScratchDir dir;
  build_program(dir, "t.c", "t.c", "t");
  RunResult r = run_under_dorv(dir, ex({"break sq", "run", "bt", "finish", "continue"}) + std::vector<std::string>{"./t"});
  std::string ret = return_address_after_call(dir, dir.file("t"));
  EXPECT_EQ(r.out,
            "Breakpoint 1 at 0x434836: file t.c, line 5.\n"
            "\nBreakpoint 1, sq (x=0) at t.c:5\n5\t  return x * x;\n"
            "#0  sq (x=0) at t.c:5\n#1  " + ret + " in main () at t.c:11\n" +
            ret + " in main () at t.c:11\n11\t  r += sq(0);\n"
            "Value returned is $1 = 0\n"
            "\nProgram exited with code 010.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// Commands given with -ex outside batch mode count as typed at a terminal.
TEST(DorvRun, TheTextsOfCommandsFromATerminal) {
  ScratchDir dir;
  build_program(dir, "t.c", "t.c", "t");
  std::vector<std::string> args = {"-i", "SHELL=/bin/sh", "PATH=/usr/bin:/bin", "HOME=" + dir.path(),
                                   program_path("dorv"), "-nx", "-q"};
  args = args + ex({"break sq", "run", "finish", "continue"}) + std::vector<std::string>{"./t"};
  RunSpec spec{"/usr/bin/env", args, {}, {}, "", dir.path()};
  RunResult r = run(spec);
  std::string out = r.out;
  EXPECT_EQ(out.rfind("Breakpoint 1 at 0x434836: file t.c, line 5.\nStarting program: " + dir.file("t") + " \n", 0), 0u)
      << out;
  EXPECT_NE(out.find("Run till exit from #0  sq (x=0) at t.c:5\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Value returned is $1 = 0\nContinuing.\n\nProgram exited with code 010.\n"), std::string::npos)
      << out;
}

TEST(DorvRun, ExitsSignalsAndProgramInfo) {
  ScratchDir dir;
  build_program(dir, "loop.c", "loop.c", "loop");
  build_program(dir, "crash.c", "crash.c", "crash");
  RunResult r = run_under_dorv(dir, ex({"run", "info program"}) + std::vector<std::string>{"./loop"});
  EXPECT_EQ(r.out, "\nProgram exited normally.\nThe program being debugged is not being run.\n");
  r = run_under_dorv(dir, ex({"run", "info program", "continue", "info program"}) + std::vector<std::string>{"./crash"});
  std::regex head("^\nProgram received signal SIGSEGV, Segmentation fault.\n0x[0-9a-f]{8} in main \\(\\) at crash.c:4\n"
                  "4\t  return \\*p;\n\tUsing the running image of child process [0-9]+.\nProgram stopped at 0x[0-9a-f]+.\n");
  EXPECT_TRUE(std::regex_search(r.out, head)) << r.out;
  EXPECT_NE(r.out.find("It stopped with signal SIGSEGV, Segmentation fault.\n"
                       "Type \"info stack\" or \"info registers\" for more information.\n"
                       "\nProgram terminated with signal SIGSEGV, Segmentation fault.\n"
                       "The program no longer exists.\n"
                       "The program being debugged is not being run.\n"),
            std::string::npos)
      << r.out;
}

TEST(DorvRun, IgnoreCountsConditionsAndKill) {
  ScratchDir dir;
  build_program(dir, "loop.c", "loop.c", "loop");
  RunResult r = run_under_dorv(dir, ex({"break sq", "ignore 1 4", "run", "info breakpoints", "condition 1 0", "continue"}) +
                                        std::vector<std::string>{"./loop"});
  EXPECT_EQ(r.out,
            "Breakpoint 1 at 0x434836: file loop.c, line 3.\n"
            "\nBreakpoint 1, sq (x=4) at loop.c:3\n3\t  return x * x;\n"
            "Num     Type           Disp Enb Address    What\n"
            "1       breakpoint     keep y   0x00434836 in sq at loop.c:3\n"
            "\tbreakpoint already hit 5 times\n"
            "\nProgram exited normally.\n");
  // A false condition takes the hit back; the stop comes at the call where it holds.
  r = run_under_dorv(dir, ex({"break sq", "condition 1 x == 3", "run", "print x", "info breakpoints"}) +
                              std::vector<std::string>{"./loop"});
  EXPECT_EQ(r.out,
            "Breakpoint 1 at 0x434836: file loop.c, line 3.\n"
            "\nBreakpoint 1, sq (x=3) at loop.c:3\n3\t  return x * x;\n"
            "$1 = 3\n"
            "Num     Type           Disp Enb Address    What\n"
            "1       breakpoint     keep y   0x00434836 in sq at loop.c:3\n"
            "\tstop only if x == 3\n"
            "\tbreakpoint already hit 1 time\n");
  r = run_under_dorv(dir, ex({"break sq", "run", "kill", "info program"}) + std::vector<std::string>{"./loop"});
  EXPECT_NE(r.out.find("Kill the program being debugged? (y or n) [answered Y; input not from terminal]\n"
                       "The program being debugged is not being run.\n"),
            std::string::npos)
      << r.out;
}

TEST(DorvRun, RegistersAndProgramStatusAtABreakpoint) {
  ScratchDir dir;
  build_program(dir, "t.c", "t.c", "t");
  RunResult r = run_under_dorv(dir, ex({"break sq", "run", "info program", "info registers eip", "info registers $",
                                        "info registers nosuch"}) +
                                        std::vector<std::string>{"./t"});
  EXPECT_NE(r.out.find("\nIt stopped at breakpoint 1.\nType \"info stack\" or \"info registers\" for more information.\n"
                       "eip            0x434836\t0x434836 <sq+6>\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.err, "Missing register name\nInvalid register `nosuch'\n");
  r = run_under_dorv(dir, ex({"info registers"}));
  EXPECT_EQ(r.err, "The program has no registers now.\n");
}

TEST(DorvRun, SignalsHandledAndPassed) {
  ScratchDir dir;
  build_program(dir, "usr1.c", "usr1.c", "usr1");
  // Stopped and printed, then delivered by the continue: the handler exits with 3.
  RunResult r = run_under_dorv(dir, ex({"run", "continue"}) + std::vector<std::string>{"./usr1"});
  std::regex stop("^\nProgram received signal SIGUSR1, User defined signal 1.\n[^\n]*\n");
  EXPECT_TRUE(std::regex_search(r.out, stop)) << r.out;
  EXPECT_NE(r.out.find("\nProgram exited with code 03.\n"), std::string::npos) << r.out;
  // Neither stopped nor printed: passed at once.
  r = run_under_dorv(dir, ex({"handle SIGUSR1 nostop noprint", "run"}) + std::vector<std::string>{"./usr1"});
  EXPECT_EQ(r.out, "\nProgram exited with code 03.\n");
  // Not passed: the program never sees it.
  r = run_under_dorv(dir, ex({"handle SIGUSR1 nostop noprint nopass", "run"}) + std::vector<std::string>{"./usr1"});
  EXPECT_EQ(r.out, "\nProgram exited normally.\n");
}

TEST(DorvRun, HandleWordsAndTheSignalTable) {
  const std::vector<std::string> batch = {"-nx", "-batch"};
  expect_dorv_cases({
      {"numbers 1-15 only", batch + ex({"handle 16 stop"}), "", "",
       "Only signals 1-15 are valid as numeric signals.\nUse \"info signals\" for a list of symbolic signals.\n"},
      {"no is no action", batch + ex({"handle SIGUSR1 no"}), "", "", "Unrecognized or ambiguous flag word: \"no\".\n"},
      {"argument required", batch + ex({"handle"}), "", "", "Argument required (signal to handle).\n"},
      // Numbers are target signal numbers; the range runs upwards.
      {"a range and actions", batch + ex({"handle 14-10 nostop noprint", "info signals 12"}), "",
       "Signal        Stop\tPrint\tPass to program\tDescription\n"
       "SIGSYS        No\tNo\tYes\t\tBad system call\n"},
      {"the defaults", batch + ex({"info signals SIGALRM", "info handle SIGINT"}), "",
       "Signal        Stop\tPrint\tPass to program\tDescription\n"
       "SIGALRM       No\tNo\tYes\t\tAlarm clock\n"
       "Signal        Stop\tPrint\tPass to program\tDescription\n"
       "SIGINT        Yes\tYes\tNo\t\tInterrupt\n"},
      {"all leaves the debugger's own", batch + ex({"handle all nopass", "info signals SIGTRAP", "info signals SIGSEGV"}), "",
       "Signal        Stop\tPrint\tPass to program\tDescription\n"
       "SIGTRAP       Yes\tYes\tNo\t\tTrace/breakpoint trap\n"
       "Signal        Stop\tPrint\tPass to program\tDescription\n"
       "SIGSEGV       Yes\tYes\tNo\t\tSegmentation fault\n"},
  });
}

TEST(DorvRun, ArgumentsThroughTheShell) {
  ScratchDir dir;
  build_program(dir, "args.c", "args.c", "args");
  build_program(dir, "args.c", "args.c", "my prog");
  build_program(dir, "args.c", "args.c", "a|b");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {ex({"run a '' 'b c'"}) + std::vector<std::string>{"./args"}, "[a]\n[]\n[b c]\n\nProgram exited normally.\n"},
      {ex({"run x > out"}) + std::vector<std::string>{"./args"}, "\nProgram exited normally.\n"},
      {ex({"run 1"}) + std::vector<std::string>{"./my prog"}, "[1]\n\nProgram exited normally.\n"},
      {ex({"run 2"}) + std::vector<std::string>{"./a|b"}, "[2]\n\nProgram exited normally.\n"},
      // A word holding a newline arrives whole; the argument string shows how it was quoted.
      {ex({"run", "show args"}) + std::vector<std::string>{"--args", "./args", "a\nb", "it's"},
       "[a\nb]\n[it's]\n\nProgram exited normally.\n"
       "Argument list to give program being debugged when it is started is \"'a\nb' it\\'s\".\n"},
  };
  for (const Case& c : cases) {
    RunResult r = run_under_dorv(dir, c.args);
    EXPECT_EQ(r.out, c.out) << c.args[1];
    EXPECT_EQ(r.err, "") << c.args[1];
  }
  EXPECT_EQ(dir.read("out"), "[x]\n");
}

TEST(DorvRun, EnvironmentOfTheProgram) {
  ScratchDir dir;
  build_program(dir, "args.c", "args.c", "args");
  RunResult r = run_under_dorv(
      dir, ex({"set environment FOO bar", "show environment FOO", "run", "set environment FOO   = x y",
               "show environment FOO", "set environment FOO", "unset environment FOO", "show environment FOO",
               "unset environment NONE", "path /opt/bin", "show paths"}) +
               std::vector<std::string>{"./args"});
  EXPECT_EQ(r.out,
            "FOO = bar\nFOO=bar\n\nProgram exited normally.\n"
            "FOO = x y\n"
            "Setting environment variable \"FOO\" to null value.\n"
            "Environment variable \"FOO\" not defined.\n"
            "Executable and object file path: /opt/bin:/usr/bin:/bin\n");
}

TEST(DorvRun, FullnameMarksTheSourceLine) {
  ScratchDir dir;
  build_program(dir, "t.c", "t.c", "t");
  RunResult r = run_under_dorv(dir, std::vector<std::string>{"-f"} + ex({"break sq", "run"}) + std::vector<std::string>{"./t"});
  EXPECT_EQ(r.out, "Breakpoint 1 at 0x434836: file t.c, line 5.\n"
                                   "\nBreakpoint 1, sq (x=0) at t.c:5\n"
                                   "\032\032" + dir.path() + "/t.c:5:33:beg:0x434836\n");
}

// Each register in hexadecimal and then in its natural format, which for pointers is the
// plain address (a code address with its symbol), without the type that print shows.
TEST(DorvRun, RegistersInHexAndNaturalFormat) {
  ScratchDir dir;
  build_program(dir, "t.c", "t.c", "t");
  RunResult r = run_under_dorv(dir, ex({"break sq", "run", "info registers eip", "info registers esp", "info registers eax",
                                            "info registers eflags"}) +
                                        std::vector<std::string>{"./t"});
  std::regex rows("\neip            0x434836\t0x434836 <sq\\+6>\n"
                  "esp            0x([0-9a-f]+)\t0x\\1\n"
                  "eax            0x0\t0\n"
                  // The flags by name: interrupts are enabled in every user program.
                  "eflags         0x[0-9a-f]+\t\\[ ([A-Z]+ )*IF ([A-Z]+ )*\\]\n$");
  EXPECT_TRUE(std::regex_search(r.out, rows)) << r.out;
}

// Expressions look names up from the selected frame's block outwards.
TEST(DorvRun, PrintSeesTheStoppedFunctionsScope) {
  ScratchDir dir;
  build_program(dir, "t.c", "t.c", "t");
  RunResult r = run_under_dorv(dir, ex({"break sq", "run", "print x", "print x + 40"}) + std::vector<std::string>{"./t"});
  EXPECT_NE(r.out.find("5\t  return x * x;\n$1 = 0\n$2 = 40\n"), std::string::npos) << r.out;
}

// Symbols read again while a position-independent program runs are placed where it was
// loaded: the stop's function and the backtrace still name it, and the program goes on.
TEST(DorvRun, SymbolsReadAgainInARunningPieFollowItsLoadAddress) {
  ScratchDir dir;
  build_program(dir, "t.c", "t.c", "t", {"-fpie", "-pie"});
  RunResult r = run_under_dorv(dir, ex({"break sq", "run", "file t", "info symbol $pc", "bt 1", "continue"}) +
                                        std::vector<std::string>{"./t"});
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\nsq \\+ [0-9]+ in section \\.text\n#0  sq \\(x=0\\) at t\\.c:5\n")))
      << r.out;
  EXPECT_NE(r.out.find("\nProgram exited with code 010.\n"), std::string::npos) << r.out;
}

// A program rebuilt between two runs is read again before the second: its sections are
// placed where its symbols are, so the new addresses are found in them.
TEST(DorvRun, AProgramRebuiltBetweenRunsIsFoundInItsSections) {
  ScratchDir dir;
  for (const auto& linking : {kStaticFixed, kPie}) {
    // The program run first is built last, so that its source is not newer than it is.
    build_program(dir, "reread.c", "reread.c", "rebuilt", linking + std::vector<std::string>{"-DMORE"});
    build_program(dir, "reread.c", "reread.c", "reread", linking);
    RunResult r = run_under_dorv(
        dir, ex({"break work", "run", "kill", "shell cp rebuilt reread && touch -d tomorrow reread", "run",
                 "info symbol &gvar", "info symbol work", "x/1xb &gvar", "print more59"}) +
                 std::vector<std::string>{"./reread"});
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(matches(r.out, "' has changed; re-reading symbols.\n"));
    // The new build has more sections than the first: those past its count move too.
    EXPECT_TRUE(matches(r.out, "\ngvar in section .data\nwork in section .text\n0x[0-9a-f]+ <gvar>:\t0x07\n"
                               "\\$1 = 59\n$"));
  }
}

}  // namespace
