// Stepping a real program: step, next, stepi and nexti with counts, until, advance, start,
// jump, and a signal that arrives in the middle of a stepped line.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/dorv_target/program_run.h"

using namespace ixo::test;

namespace {

// step.c: main's loop calls sq on line 12; clang's line table gives sq's return no line of
// its own, so a step out of sq lands on the loop's increment (line 11).
TEST(DorvStep, StepNextAdvanceAndInstructionSteps) {
  ScratchDir dir;
  build_program(dir, "step.c", "t.c", "t");
  RunResult r = run_commands(
      dir, {"tbreak 11", "run", "next", "step", "next", "next", "advance 13", "stepi", "nexti", "info breakpoints"},
      {"./t"});
  EXPECT_EQ(r.out,
            "Breakpoint 1 at 0x434854: file t.c, line 11.\n"
            "main () at t.c:11\n11\t  for (int i = 0; i < 3; i++)\n"
            // next in the same frame: the source line only.
            "12\t    r += sq(i);\n"
            // step into the call: the new frame's location and line.
            "sq (x=0) at t.c:5\n5\t  return x * x;\n"
            "main () at t.c:11\n11\t  for (int i = 0; i < 3; i++)\n"
            // The loop's backward jump to its condition is followed to the body.
            "12\t    r += sq(i);\n"
            "main () at t.c:13\n13\t  r += 1;\n"
            // Instruction steps in the middle of a line: the pc, a tab, the line.
            "0x00434887\t13\t  r += 1;\n"
            "0x0043488a\t13\t  r += 1;\n"
            // The temporary breakpoint and advance's momentary ones are gone.
            "No breakpoints or watchpoints.\n");
  EXPECT_EQ(r.err, "");
}

TEST(DorvStep, CountsStopAtBreakpointsAndUntilLeavesTheLoop) {
  ScratchDir dir;
  build_program(dir, "step.c", "t.c", "t");
  // The third of five steps reaches breakpoint 1 again: the remaining two are dropped.
  RunResult r = run_commands(dir, {"break 12", "run", "step 5", "info program", "delete", "until", "until"}, {"./t"});
  EXPECT_TRUE(matches(r.out,
                      "^Breakpoint 1 at 0x434865: file t.c, line 12.\n"
                      "\nBreakpoint 1, main \\(\\) at t.c:12\n12\t    r \\+= sq\\(i\\);\n"
                      "\nBreakpoint 1, main \\(\\) at t.c:12\n12\t    r \\+= sq\\(i\\);\n"
                      "\tUsing the running image of child process [0-9]+.\nProgram stopped at 0x434865.\n"
                      "It stopped at breakpoint 1.\n"
                      "Type \"info stack\" or \"info registers\" for more information.\n"
                      // until at the loop's last line goes to the increment, once more leaves the loop.
                      "11\t  for \\(int i = 0; i < 3; i\\+\\+\\)\n"
                      "13\t  r \\+= 1;\n$"));
  EXPECT_EQ(r.err, "");
}

// The user's stop hook runs once for each reported stop, before the report: once for
// the run's stop and once for all three steps of `next 3`. An error inside it is printed
// with its prefix, and the stop is still reported.
TEST(DorvStep, StopHookRunsOncePerReportedStop) {
  ScratchDir dir;
  build_program(dir, "step.c", "t.c", "t");
  dir.write("hook", "define hook-stop\necho [hook]\\n\nend\n");
  dir.write("failing_hook", "define hook-stop\necho [hook]\\n\nprint nosuch\nend\n");
  RunResult r = run_commands(dir, {"source hook", "tbreak 11", "run", "next 3"}, {"./t"});
  EXPECT_EQ(r.out,
            "Breakpoint 1 at 0x434854: file t.c, line 11.\n"
            "[hook]\nmain () at t.c:11\n11\t  for (int i = 0; i < 3; i++)\n"
            "[hook]\n12\t    r += sq(i);\n");
  EXPECT_EQ(r.err, "");
  r = run_commands(dir, {"source failing_hook", "tbreak 11", "run"}, {"./t"});
  EXPECT_EQ(r.out,
            "Breakpoint 1 at 0x434854: file t.c, line 11.\n"
            "[hook]\nmain () at t.c:11\n11\t  for (int i = 0; i < 3; i++)\n");
  EXPECT_EQ(r.err, "Error while running hook_stop:\nNo symbol \"nosuch\" in current context.\n");
}

// glue.c: clang gives the switch's jump table code a row of line 0 inside f. Such code
// belongs to the line being stepped: next goes through it to the next real line (the
// lines lldb shows too), and until at the loop's end neither stops in it nor reports the
// trap of its step. The same holds when the program is moved by the loader.
TEST(DorvStep, CompilerMadeCodeWithoutALine) {
  ScratchDir dir;
  const std::string lines =
      "4\t  for \\(int i = 0; i < n; i\\+\\+\\) \\{\n"
      "5\t    switch \\(i % 3\\) \\{\n";
  for (const auto& linking : {kStaticFixed, kPie}) {
    build_program(dir, "glue.c", "glue.c", "glue", linking);
    RunResult r = run_commands(dir,
                               {"break f", "run", "next", "next", "next", "next", "next", "next", "next",
                                "next", "next", "next", "next", "next", "next", "until", "until", "until"},
                               {"./glue"});
    EXPECT_TRUE(matches(r.out,
                        "^Breakpoint 1 at 0x[0-9a-f]+: file glue.c, line 3.\n(\\[.*\\]\n)*"
                        "\nBreakpoint 1, f \\(n=4\\) at glue.c:3\n3\t  int r = 0;\n" +
                            lines + "7\t      r \\+= 1;\n8\t      break;\n15\t  }\n" + lines +
                            "10\t      r \\+= 2;\n11\t      break;\n15\t  }\n" + lines +
                            "13\t      r \\+= 3;\n"
                            // until: to the loop's increment, then past the last round.
                            "15\t  }\n4\t  for \\(int i = 0; i < n; i\\+\\+\\) \\{\n16\t  return r;\n$"));
    EXPECT_EQ(r.err, "");
  }
}

// until.c with clang's default column rows: the loop's line 3 is several rows (the
// increment, then the jump back). until at the increment still runs from the function's
// start, so it leaves the loop; next stays in it.
TEST(DorvStep, UntilLeavesALoopWhoseLineHasSeveralRows) {
  ScratchDir dir;
  for (const auto& linking : {kStaticFixed, kPie}) {
    std::vector<std::string> with_columns = linking;
    with_columns.push_back("-gcolumn-info");
    build_program(dir, "until.c", "until.c", "until", with_columns);
    RunResult r = run_commands(dir, {"break 4", "run", "delete", "next", "next", "until", "print total", "kill",
                                     "break 5", "run", "next", "next", "print i"},
                               {"./until"});
    EXPECT_TRUE(matches(r.out,
                        "4\t    total \\+= i;\n5\t    total \\*= 2;\n3\t  for \\(int i = 0; i < 5; i\\+\\+\\) \\{\n"
                        "7\t  return total == 52 \\? 0 : 1;\n\\$1 = 52\n"));
    EXPECT_TRUE(matches(r.out, "3\t  for \\(int i = 0; i < 5; i\\+\\+\\) \\{\n4\t    total \\+= i;\n\\$2 = 1\n$"));
  }
}

// step.c with clang's column rows: the call's return lands in a row of line 12 that is no
// statement's start, so a step out of sq goes on to the next statement, as without columns.
TEST(DorvStep, StepOutReturnsIntoTheMiddleOfAStatement) {
  ScratchDir dir;
  build_program(dir, "step.c", "t.c", "t", {"-fno-pie", "-no-pie", "-static", "-gcolumn-info"});
  RunResult r = run_commands(dir, {"break 12", "run", "step", "step", "info line 12"}, {"./t"});
  EXPECT_TRUE(matches(r.out,
                      "\nsq \\(x=0\\) at t.c:5\n5\t  return x \\* x;\n"
                      "main \\(\\) at t.c:11\n11\t  for \\(int i = 0; i < 3; i\\+\\+\\)\n"
                      // The line's code is one range again.
                      "Line 12 of \"t.c\" starts at address 0x434865 <main\\+37>\n   and ends at 0x434876 <main\\+54>.\n$"))
      << r.out;
  EXPECT_EQ(r.err, "");
}

// ifunc_step.c, linked dynamically: the first call of strlen binds it lazily, and the C
// library's strlen is an indirect function whose resolver (no lines) the dynamic linker
// calls. step over that line goes through the binding and over strlen, as on later calls.
TEST(DorvStep, StepOverALazilyBoundIndirectFunction) {
  ScratchDir dir;
  build_program(dir, "ifunc_step.c", "ifunc_step.c", "ifunc_step", kPie);
  RunResult r = run_commands(dir, {"break measure", "run", "step", "step"}, {"./ifunc_step"});
  EXPECT_TRUE(matches(r.out,
                      "Breakpoint 1, measure \\(s=0x[0-9a-f]+ \"four\"\\) at ifunc_step.c:4\n4\t  int n = \\(int\\)strlen\\(s\\);\n"
                      "5\t  return n \\+ 1;\n"
                      "main \\(\\) at ifunc_step.c:10\n10\t  return a == 5 \\? 0 : 1;\n$"))
      << r.out;
  EXPECT_EQ(r.err, "");
}

// puts_o2.c at -O2, with EBP 0 in main: next steps over each call through the PLT to
// the next line (the stub's frame is unwound through the return address on the stack),
// and a backtrace at each instruction of the stub and the PLT's first entry finds main.
TEST(DorvStep, NextOverAPltCallWithoutAFramePointer) {
  for (const std::vector<std::string>& linking :
       {std::vector<std::string>{"-O2", "-fpie", "-pie"}, std::vector<std::string>{"-O2", "-fno-pie", "-no-pie"}}) {
    SCOPED_TRACE(linking[1]);
    ScratchDir dir;
    build_program(dir, "puts_o2.c", "puts_o2.c", "puts_o2", linking);
    RunResult r = run_commands(dir, {"break main", "run", "next", "next"}, {"./puts_o2"});
    EXPECT_TRUE(matches(r.out, "\nBreakpoint 1, main \\(\\) at puts_o2.c:7\n7\t  puts\\(\"one\"\\);\n"
                               "8\t  puts\\(\"two\"\\);\n9\t  return 0;\n$"))
        << r.out;
    EXPECT_EQ(r.err, "");
    // At the stub, then after each of its push and jump and the first entry's push and jump.
    r = run_commands(dir,
                     {"break *'puts@plt'", "run", "bt", "stepi", "bt", "stepi", "bt", "stepi", "bt", "stepi", "bt"},
                     {"./puts_o2"});
    std::regex caller("\n#0  0x[0-9a-f]+ in (puts@plt|\\?\\?) \\(\\)\n#1  0x[0-9a-f]+ in main \\(\\) at puts_o2.c:7\n");
    EXPECT_EQ(std::distance(std::sregex_iterator(r.out.begin(), r.out.end(), caller), std::sregex_iterator()), 5)
        << r.out;
  }
}

TEST(DorvStep, StartStopsAtMain) {
  ScratchDir dir;
  build_program(dir, "step.c", "t.c", "t");
  RunResult r = run_commands(dir, {"start", "info breakpoints", "jump 14"}, {"./t"});
  EXPECT_EQ(r.out,
            "Breakpoint 1 at 0x43484d: file t.c, line 10.\n"
            "main () at t.c:10\n10\t  int r = 0;\n"
            "No breakpoints or watchpoints.\n"
            // Jumping over the loop: r stays 0 and the program says so.
            "\nProgram exited with code 01.\n");
}

TEST(DorvStep, ErrorsWithoutAProgram) {
  const std::vector<std::string> batch = {"-nx", "-batch"};
  expect_dorv_cases({
      {"start without symbols", batch + ex({"start"}), "", "", "No symbol table loaded.  Use the \"file\" command.\n"},
      {"the stepping commands", batch + ex({"step", "next 2", "stepi", "nexti", "jump 3", "signal 0"}), "", "",
       "The program is not being run.\nThe program is not being run.\nThe program is not being run.\n"
       "The program is not being run.\nThe program is not being run.\nThe program is not being run.\n"},
      {"until and advance", batch + ex({"until", "advance 3"}), "", "",
       "The program is not running.\nThe program is not running.\n"},
      // The native target runs the program synchronously: there is nothing to interrupt.
      // No program has run, so no terminal state is saved. Outside xdb mode R is run and
      // there is no lr.
      {"interrupt and the terminal", batch + ex({"interrupt", "info terminal", "R", "lr"}), "",
       "No saved terminal information.\n",
       "No executable file specified.\nUse the \"file\" or \"exec-file\" command.\n"
       "Undefined command: \"lr\".  Try \"help\".\n"},
  });
}

// The alarm's handler runs while the loop line is single-stepped; the loop only ends once
// it has, and the step ends on the next line with nothing said about the signal.
TEST(DorvStep, SignalDuringAStepIsDeliveredSilently) {
  ScratchDir dir;
  build_program(dir, "alarm.c", "alarm.c", "alarm");
  RunResult r = run_commands(dir, {"tbreak 12", "run", "next", "print hits"}, {"./alarm"});
  EXPECT_EQ(r.out,
            "Breakpoint 1 at 0x434909: file alarm.c, line 12.\n"
            "main () at alarm.c:12\n12\t  while (!hits) ;\n"
            "13\t  return hits == 1 ? 0 : 1;\n"
            "$1 = 1\n");
}

// `next` over a call that leaves through longjmp stops on the line after the one where
// the jump lands (the middle of the setjmp line), in the frame it lands in; the program
// then finishes as if undisturbed. The C library mangles the buffer's pc with its pointer
// guard, in longjmp and in the checked form; rawjump.c's own longjmp keeps it as stored.
TEST(DorvStep, NextOverLongjmpStopsWhereTheJumpLands) {
  struct Case {
    const char* name;
    const char* source;
    std::vector<std::string> commands;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"over the call, mangled pc", "longjmp.c", {"break 14", "run", "next", "print landed", "next", "continue"},
       "\nBreakpoint 1, main \\(\\) at t.c:14\n14\t    jump_back\\(7\\);\n"
       "13\t  if \\(landed == 0\\) \\{\n\\$1 = 7\n17\t  return .*\n\nProgram exited normally.\n$"},
      {"over longjmp itself: the frame changes", "longjmp.c", {"break 8", "run", "next", "bt", "continue"},
       "\nBreakpoint 1, jump_back \\(value=7\\) at t.c:8\n8\t  longjmp\\(env, value\\);\n"
       "main \\(\\) at t.c:13\n13\t  if \\(landed == 0\\) \\{\n#0  main \\(\\) at t.c:13\n"
       "\nProgram exited normally.\n$"},
      {"the checked longjmp", "longjmp_chk.c", {"break 11", "run", "next", "print landed", "continue"},
       "\nBreakpoint 1, main \\(\\) at t.c:11\n11\t    __longjmp_chk\\(env, 5\\);\n"
       "10\t  if \\(landed == 0\\) \\{\n\\$1 = 5\n\nProgram exited normally.\n$"},
      {"a pc kept as stored", "rawjump.c", {"break 42", "run", "next", "print landed", "continue"},
       "\nBreakpoint 1, main \\(\\) at t.c:42\n42\t    leave\\(3\\);\n"
       "41\t  if \\(landed == 0\\) \\{\n\\$1 = 3\n\nProgram exited normally.\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    build_program(dir, c.source, "t.c", "t");
    std::vector<std::string> args;
    for (const std::string& command : c.commands) args.insert(args.end(), {"-ex", command});
    RunResult r = run_under_dorv(dir, args + std::vector<std::string>{"./t"});
    EXPECT_TRUE(std::regex_search(r.out, std::regex(c.expected))) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

// The longjmp breakpoints live only while a step runs: afterwards they are listed
// disabled, and a jump back through setjmp and longjmp runs on to the exit (the second
// hop makes the code 1).
TEST(DorvStep, LongjmpBreakpointsAreDisabledOutsideSteps) {
  ScratchDir dir;
  build_program(dir, "longjmp.c", "t.c", "t");
  RunResult r = run_under_dorv(
      dir, ex({"break 8", "run", "next", "maintenance info breakpoints", "delete", "jump 12"}) +
               std::vector<std::string>{"./t"});
  std::regex enabled("\n-[0-9]+ +longjmp( resume)? +keep y");
  std::regex disabled("\n-[0-9]+ +longjmp +keep n +0x[0-9a-f]+ <[a-z_]*longjmp>");
  EXPECT_FALSE(std::regex_search(r.out, enabled)) << r.out;
  EXPECT_TRUE(std::regex_search(r.out, disabled)) << r.out;
  EXPECT_NE(r.out.find("\nProgram exited with code 01.\n"), std::string::npos) << r.out;
}

// In xdb mode R runs the program without arguments, go jumps to a temporary breakpoint
// and lr lists the registers.
TEST(DorvStep, XdbRunGoAndRegisters) {
  ScratchDir dir;
  build_program(dir, "args.c", "args.c", "args");
  build_program(dir, "step.c", "t.c", "t");
  RunResult r = run_under_dorv(dir, std::vector<std::string>{"--xdb"} + ex({"run a b", "R", "show args"}) +
                                        std::vector<std::string>{"./args"});
  EXPECT_EQ(r.out,
            "[a]\n[b]\n\nProgram exited normally.\n\nProgram exited normally.\n"
            "Argument list to give program being debugged when it is started is \"\".\n");
  r = run_under_dorv(dir, std::vector<std::string>{"--xdb"} +
                              ex({"break 12", "run", "go", "go 13", "info breakpoints", "lr eip"}) +
                              std::vector<std::string>{"./t"});
  EXPECT_EQ(r.out,
            "Breakpoint 1 at 0x434865: file t.c, line 12.\n"
            "\nBreakpoint 1, main () at t.c:12\n12\t    r += sq(i);\n"
            "Usage: go <location>\n"
            "Breakpoint 2 at 0x434884: file t.c, line 13.\n"
            "main () at t.c:13\n13\t  r += 1;\n"
            "Num     Type           Disp Enb Address    What\n"
            "1       breakpoint     keep y   0x00434865 in main at t.c:12\n"
            "\tbreakpoint already hit 1 time\n"
            "eip            0x434884\t0x434884 <main+68>\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
