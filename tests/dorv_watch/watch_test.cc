// Watchpoints and hardware breakpoints on a running 32-bit program: write, read and
// access watchpoints through the debug registers, software watchpoints by
// single-stepping, a local's watchpoint ending with its frame, the debug-register
// display of a span split into pieces, and running out of debug registers.
#include <gtest/gtest.h>

#include <utime.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

const std::string kFixtures = std::string(IXO_SOURCE_DIR) + "/tests/dorv_watch/fixtures/";

// Addresses differ from build to build: they read as ADDR.
std::string without_addresses(const std::string& text) {
  return std::regex_replace(text, std::regex("0x[0-9a-f]+"), "ADDR");
}

RunResult run_watch(const std::string& program, std::initializer_list<std::string> commands) {
  std::vector<std::string> args = {"-nx", "-batch"};
  for (const std::string& c : commands) {
    args.push_back("-ex");
    args.push_back(c);
  }
  args.push_back(fixture_path(program));
  DorvCase c{"", args, ""};
  c.env = {{"SHELL", "/bin/sh"}};
  ScratchDir dir;
  // Older than the programs, as a source that was compiled is.
  for (const char* name : {"watch.c", "watch_threads.c", "through.c", "unmapped.c"}) {
    std::string source = dir.write(name, read_file(kFixtures + name));
    struct utimbuf long_ago = {0, 0};
    utime(source.c_str(), &long_ago);
  }
  RunResult r = run_dorv(c, dir);
  EXPECT_FALSE(r.timed_out);
  return r;
}

const std::string kStopInMain = "\nBreakpoint 1, main () at watch.c:17\n17\t  g = 0;\n";
const std::string kHeader = "Num     Type           Disp Enb Address    What\n";

TEST(Watchpoints, WriteWatchpointsInHardwareAndSoftware) {
  // The store of 0 into g leaves its value alone and does not stop.
  RunResult r = run_watch("watch_static", {"watch g", "run", "info breakpoints", "continue"});
  EXPECT_EQ(r.out,
            "Hardware watchpoint 1: g\n"
            "Hardware watchpoint 1: g\n\nOld value = 0\nNew value = 1\nmain () at watch.c:19\n19\t  r = g;\n" +
                kHeader +
                "1       hw watchpoint  keep y              g\n"
                "\tbreakpoint already hit 1 time\n"
                "Hardware watchpoint 1: g\n\nOld value = 1\nNew value = 2\nmain () at watch.c:21\n"
                "21\t  p.f.c[0] = 1;\n");
  EXPECT_EQ(r.err, "");

  r = run_watch("watch_static", {"break main", "run", "set can-use-hw-watchpoints 0", "show can-use-hw-watchpoints",
                                 "watch g", "continue", "info watchpoints 2"});
  EXPECT_EQ(without_addresses(r.out),
            "Breakpoint 1 at ADDR: file watch.c, line 17.\n" + kStopInMain +
                "Debugger's willingness to use watchpoint hardware is 0.\n"
                "Watchpoint 2: g\n"
                "Watchpoint 2: g\n\nOld value = 0\nNew value = 1\nmain () at watch.c:19\n19\t  r = g;\n" +
                kHeader +
                "2       watchpoint     keep y              g\n"
                "\tbreakpoint already hit 1 time\n");
}

TEST(Watchpoints, ReadAndAccessWatchpoints) {
  // A read watch also fires on writes: those that change the value are not reports.
  RunResult r = run_watch("watch_static", {"break main", "run", "rwatch $eax", "rwatch g", "continue", "continue"});
  EXPECT_EQ(r.err, "Expression cannot be implemented with read/access watchpoint.\n");
  EXPECT_EQ(without_addresses(r.out),
            "Breakpoint 1 at ADDR: file watch.c, line 17.\n" + kStopInMain +
                "Hardware read watchpoint 2: g\n"
                "Hardware read watchpoint 2: g\n\nValue = 1\nADDR in main () at watch.c:19\n19\t  r = g;\n"
                "\nProgram exited normally.\n");

  // After the watchpoint stops, the trap of a breakpoint is the breakpoint's alone: the
  // status of the last watch does not linger (the access watchpoint would count it).
  r = run_watch("watch_static", {"break main", "run", "awatch g", "break bump", "continue", "continue", "continue",
                                 "continue", "continue", "info breakpoints 2"});
  EXPECT_EQ(without_addresses(r.out),
            "Breakpoint 1 at ADDR: file watch.c, line 17.\n" + kStopInMain +
                "Hardware access (read/write) watchpoint 2: g\n"
                "Breakpoint 3 at ADDR: file watch.c, line 10.\n"
                // The store of line 17, made while the program steps off breakpoint 1.
                "Hardware access (read/write) watchpoint 2: g\n\nValue = 0\nmain () at watch.c:18\n18\t  g = 1;\n"
                "Hardware access (read/write) watchpoint 2: g\n\nOld value = 0\nNew value = 1\n"
                "main () at watch.c:19\n19\t  r = g;\n"
                "Hardware access (read/write) watchpoint 2: g\n\nValue = 1\n"
                "ADDR in main () at watch.c:19\n19\t  r = g;\n"
                "Hardware access (read/write) watchpoint 2: g\n\nOld value = 1\nNew value = 2\n"
                "main () at watch.c:21\n21\t  p.f.c[0] = 1;\n"
                "\nBreakpoint 3, bump (n=0) at watch.c:10\n10\t  int local = n;\n" +
                kHeader + "2       acc watchpoint keep y              g\n"
                          "\tbreakpoint already hit 4 times\n");

  // An access watch stops at a write that leaves the value alone.
  r = run_watch("watch_static", {"awatch g", "run"});
  EXPECT_EQ(r.out,
            "Hardware access (read/write) watchpoint 1: g\n"
            "Hardware access (read/write) watchpoint 1: g\n\nValue = 0\nmain () at watch.c:18\n18\t  g = 1;\n");
}

// The instruction under a breakpoint runs with the breakpoints out, when the program
// leaves a stop there and when it steps over a breakpoint whose condition fails: the
// write and access watchpoints stay in, so that instruction's change or access is seen.
TEST(Watchpoints, TheInstructionUnderABreakpointIsWatched) {
  struct Case {
    std::initializer_list<std::string> commands;
    std::string report;  // the first watchpoint report
  };
  const std::string kChange = "\nOld value = 0\nNew value = 1\nmain () at watch.c:19\n19\t  r = g;\n";
  const std::string kAccess = "\nValue = 0\nmain () at watch.c:18\n18\t  g = 1;\n";
  const Case cases[] = {
      {{"break 18", "run", "watch g", "continue"}, "Hardware watchpoint 2: g\n" + kChange},
      {{"break 17", "run", "awatch g", "continue"}, "Hardware access (read/write) watchpoint 2: g\n" + kAccess},
      {{"break 18 if 0", "watch g", "run"}, "Hardware watchpoint 2: g\n" + kChange},
      {{"break 17 if 0", "awatch g", "run"}, "Hardware access (read/write) watchpoint 2: g\n" + kAccess},
  };
  for (const Case& c : cases) {
    RunResult r = run_watch("watch_static", c.commands);
    std::string out = without_addresses(r.out);
    size_t report = out.find("watchpoint 2: g\n\n");
    ASSERT_NE(report, std::string::npos) << out;
    size_t start = out.rfind('\n', report) + 1;
    EXPECT_EQ(out.substr(start, c.report.size()), c.report) << *c.commands.begin() << "\n" << out;
    EXPECT_EQ(r.err, "") << *c.commands.begin();
  }
}

// A watched value that can no longer be read when the program is to step off a
// breakpoint whose condition failed: the run stops there with the error and a report.
TEST(Watchpoints, AValueThatCannotBeReadStopsTheStepOffABreakpoint) {
  RunResult r = run_watch("watch_unmapped", {"break 8", "run", "watch *p", "break 10 if 0", "continue", "continue"});
  EXPECT_EQ(without_addresses(r.out),
            "Breakpoint 1 at ADDR: file unmapped.c, line 8.\n\nBreakpoint 1, main () at unmapped.c:8\n8\t  *p = 1;\n"
            "Hardware watchpoint 2: *p\nBreakpoint 3 at ADDR: file unmapped.c, line 10.\n"
            "Hardware watchpoint 2: *p\n\nOld value = 0\nNew value = 1\nmain () at unmapped.c:9\n9\t  munmap(p, 4096);\n"
            "main () at unmapped.c:10\n10\t  g = 1;\n");
  EXPECT_EQ(without_addresses(r.err), "Cannot access memory at address ADDR\n");
}

TEST(Watchpoints, CommandErrors) {
  RunResult r = run_watch("watch_static", {"watch g thread 9", "watch g th 9", "watch g thread 1x", "rwatch 1",
                                           "awatch 1 + 2", "watch", "watch nosuch", "watch g if", "watch r if g == 2",
                                           "info breakpoints"});
  EXPECT_EQ(r.out, "Hardware watchpoint 1: r\n" + kHeader +
                       "1       hw watchpoint  keep y              r\n"
                       "\tstop only if g == 2\n");
  EXPECT_EQ(r.err,
            "Unknown thread 9.\n"
            "Unknown thread 9.\n"
            "Invalid thread ID specification 1x.\n"
            "Expression cannot be implemented with read/access watchpoint.\n"
            "Expression cannot be implemented with read/access watchpoint.\n"
            "Argument required (expression to compute).\n"
            "No symbol \"nosuch\" in current context.\n"
            "Argument required (expression to compute).\n");
}

TEST(Watchpoints, ALocalsWatchpointEndsWithItsFrame) {
  RunResult r = run_watch("watch_static", {"break 11", "run", "watch local", "continue", "continue", "continue",
                                           "info breakpoints"});
  EXPECT_EQ(without_addresses(r.out),
            "Breakpoint 1 at ADDR: file watch.c, line 11.\n"
            "\nBreakpoint 1, bump (n=0) at watch.c:11\n11\t  local = n + 1;\n"
            "Hardware watchpoint 2: local\n"
            "Hardware watchpoint 2: local\n\nOld value = 0\nNew value = 1\n"
            "bump (n=0) at watch.c:12\n12\t  local = n + 2;\n"
            "Hardware watchpoint 2: local\n\nOld value = 1\nNew value = 2\nbump (n=0) at watch.c:13\n13\t}\n"
            "\nWatchpoint 2 deleted because the program has left the block in\n"
            "which its expression is valid.\n"
            "main () at watch.c:24\n24\t  walk();\n" +
                kHeader + "1       breakpoint     keep y   ADDR in bump at watch.c:11\n"
                          "\tbreakpoint already hit 1 time\n");

  // Disabled while in its frame, it cannot be enabled once the frame has gone.
  r = run_watch("watch_static", {"break 11", "run", "watch local", "disable 2", "break 24", "continue", "enable 2",
                                 "info breakpoints 2"});
  EXPECT_NE(r.out.find("\nBreakpoint 3, main () at watch.c:24\n24\t  walk();\n"
                       "Cannot enable watchpoint 2 because the block in which its expression\n"
                       "is valid is not currently in scope.\n" +
                       kHeader + "2       hw watchpoint  keep n              local\n"),
            std::string::npos)
      << r.out;
}

TEST(Watchpoints, ThePointerAndThePointedToAreBothWatched) {
  // pp->x watches pp and the x it points to; once pp moves, the span follows it.
  RunResult r = run_watch("watch_static", {"break walk", "run", "watch pp->x", "continue", "continue", "continue"});
  EXPECT_EQ(without_addresses(r.out),
            "Breakpoint 1 at ADDR: file watch.c, line 32.\n"
            "\nBreakpoint 1, walk () at watch.c:32\n32\t  pp->x = 1;\n"
            "Hardware watchpoint 2: pp->x\n"
            "Hardware watchpoint 2: pp->x\n\nOld value = 0\nNew value = 1\nwalk () at watch.c:33\n33\t  pp = &pt2;\n"
            "Hardware watchpoint 2: pp->x\n\nOld value = 1\nNew value = 0\nwalk () at watch.c:34\n34\t  pp->x = 2;\n"
            "Hardware watchpoint 2: pp->x\n\nOld value = 0\nNew value = 2\nwalk () at watch.c:35\n35\t}\n");
}

TEST(Watchpoints, ConditionsAndTheHardwareSetting) {
  // The change from 0 to 1 fails the condition; the old value follows it all the same.
  // A watchpoint made while hardware was allowed keeps its registers.
  RunResult r = run_watch("watch_static", {"watch g if g == 2", "set can-use-hw-watchpoints 0", "run",
                                           "info watchpoints"});
  EXPECT_EQ(r.out,
            "Hardware watchpoint 1: g\n"
            "Hardware watchpoint 1: g\n\nOld value = 1\nNew value = 2\nmain () at watch.c:21\n21\t  p.f.c[0] = 1;\n" +
                kHeader +
                "1       hw watchpoint  keep y              g\n"
                "\tstop only if g == 2\n"
                "\tbreakpoint already hit 1 time\n");
  EXPECT_EQ(r.err, "");
}

TEST(Watchpoints, ACallOfTheProgramsFunctionDoesNotTriggerThem) {
  RunResult r = run_watch("watch_static", {"break 19", "run", "watch g", "print set_g(5)", "continue"});
  EXPECT_EQ(without_addresses(r.out),
            "Breakpoint 1 at ADDR: file watch.c, line 19.\n"
            "\nBreakpoint 1, main () at watch.c:19\n19\t  r = g;\n"
            "Hardware watchpoint 2: g\n"
            "$1 = 5\n"
            "Hardware watchpoint 2: g\n\nOld value = 1\nNew value = 2\nmain () at watch.c:21\n"
            "21\t  p.f.c[0] = 1;\n");

  // A software watchpoint is not stepped through the call; the change the call made is
  // seen at the first step after it.
  r = run_watch("watch_static", {"break 19", "run", "set can-use-hw-watchpoints 0", "watch g", "print set_g(5)",
                                 "continue"});
  EXPECT_EQ(without_addresses(r.out),
            "Breakpoint 1 at ADDR: file watch.c, line 19.\n"
            "\nBreakpoint 1, main () at watch.c:19\n19\t  r = g;\n"
            "Watchpoint 2: g\n"
            "$1 = 5\n"
            "Watchpoint 2: g\n\nOld value = 1\nNew value = 5\nADDR in main () at watch.c:19\n19\t  r = g;\n");
}

TEST(Watchpoints, SpansInDebugRegisters) {
  // p.f: 5 bytes at an address one past a multiple of 4, so pieces of 1, 2 and 2 bytes;
  // big: 17 bytes, more than four registers can hold, so a software watchpoint.
  RunResult r = run_watch("watch_static", {"break main", "run", "print &p.f", "maintenance show-debug-regs on",
                                           "watch p.f", "watch big", "continue"});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("\\$1 = \\(struct five \\*\\) 0x([0-9a-f]+)\n"))) << r.out;
  unsigned addr = static_cast<unsigned>(std::stoul(m[1], nullptr, 16));
  ASSERT_EQ(addr % 4, 1u);
  char piece[3][16];
  for (int i = 0; i < 3; i++) snprintf(piece[i], sizeof piece[i], "%08x", addr + (i == 0 ? 0 : 2 * i - 1));
  std::string block = "insert_watchpoint (addr=" + m[1].str() +
                      ", len=5, type=data-write):\n"
                      "\tCONTROL (DR7): 05510115          STATUS (DR6): ";
  size_t at = r.out.find(block);
  ASSERT_NE(at, std::string::npos) << r.out;
  std::string regs = r.out.substr(at + block.size() + 9, 200);
  EXPECT_EQ(regs.rfind(std::string("\tDR0: addr=0x") + piece[0] + ", ref.count=1  DR1: addr=0x" + piece[1] +
                           ", ref.count=1\n\tDR2: addr=0x" + piece[2] +
                           ", ref.count=1  DR3: addr=0x00000000, ref.count=0\n",
                       0),
            0u)
      << regs;
  EXPECT_NE(r.out.find("Hardware watchpoint 2: p.f\nWatchpoint 3: big\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Hardware watchpoint 2: p.f\n\nOld value = {c = \"\\000\\000\\000\\000\"}\n"
                       "New value = {c = \"\\001\\000\\000\\000\"}\nmain () at watch.c:22\n"),
            std::string::npos)
      << r.out;
}

TEST(Watchpoints, FourHardwareBreakpointsAndNoMore) {
  RunResult r = run_watch("watch_static", {"hbreak main", "hbreak bump", "hbreak 19", "hbreak 20", "run", "continue",
                                           "continue", "continue"});
  EXPECT_EQ(without_addresses(r.out),
            "Hardware assisted breakpoint 1 at ADDR: file watch.c, line 17.\n"
            "Hardware assisted breakpoint 2 at ADDR: file watch.c, line 10.\n"
            "Hardware assisted breakpoint 3 at ADDR: file watch.c, line 19.\n"
            "Hardware assisted breakpoint 4 at ADDR: file watch.c, line 20.\n" +
                kStopInMain +
                "\nBreakpoint 3, main () at watch.c:19\n19\t  r = g;\n"
                "\nBreakpoint 4, main () at watch.c:20\n20\t  g = 2;\n"
                "\nBreakpoint 2, bump (n=0) at watch.c:10\n10\t  int local = n;\n");

  // The fifth cannot be planted: the program is not resumed.
  r = run_watch("watch_static", {"hbreak main", "hbreak bump", "hbreak 19", "hbreak 20", "hbreak 21", "run",
                                 "info breakpoints 1"});
  EXPECT_EQ(r.err,
            "Warning:\nCannot insert hardware breakpoint 5.\nCould not insert hardware breakpoints:\n"
            "You may have requested too many hardware breakpoints/watchpoints.\n\n");
  EXPECT_EQ(without_addresses(r.out),
            "Hardware assisted breakpoint 1 at ADDR: file watch.c, line 17.\n"
            "Hardware assisted breakpoint 2 at ADDR: file watch.c, line 10.\n"
            "Hardware assisted breakpoint 3 at ADDR: file watch.c, line 19.\n"
            "Hardware assisted breakpoint 4 at ADDR: file watch.c, line 20.\n"
            "Hardware assisted breakpoint 5 at ADDR: file watch.c, line 21.\n" +
                kHeader + "1       hw breakpoint  keep y   ADDR in main at watch.c:17\n");
}

TEST(Watchpoints, WatchpointsBeyondTheRegistersGiveTheirPiecesBack) {
  // g and r take two registers; p.f needs three and gets two: the run stops before the
  // program moves, and the two pieces it took are free again for the next two watches.
  RunResult r = run_watch("watch_static", {"watch g", "watch r", "watch p.f", "run", "delete 3", "awatch p.pad",
                                           "rwatch big.c[0]", "continue"});
  EXPECT_EQ(r.err,
            "Warning:\nCould not insert hardware watchpoint 3.\nCould not insert hardware breakpoints:\n"
            "You may have requested too many hardware breakpoints/watchpoints.\n\n");
  EXPECT_EQ(r.out,
            "Hardware watchpoint 1: g\nHardware watchpoint 2: r\nHardware watchpoint 3: p.f\n"
            "Hardware access (read/write) watchpoint 4: p.pad\nHardware read watchpoint 5: big.c[0]\n"
            "Hardware watchpoint 1: g\n\nOld value = 0\nNew value = 1\nmain () at watch.c:19\n19\t  r = g;\n");
}

TEST(Watchpoints, SoftwareWatchpointKeepsNoDebugRegistersAfterRereading) {
  // Reading the symbols again recomputes every watchpoint; a software one stays one and
  // plants nothing in the debug registers.
  RunResult r = run_watch("watch_dynamic", {"break main", "run", "set can-use-hw-watchpoints 0", "watch g",
                                            "maintenance show-debug-regs on", "symbol-file " + fixture_path("watch_dynamic"),
                                            "continue", "info breakpoints 2"});
  EXPECT_EQ(r.out.find("insert_watchpoint"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Watchpoint 2: g\n\nOld value = 0\nNew value = 1\nmain () at watch.c:19\n19\t  r = g;\n" +
                       kHeader + "2       watchpoint     keep y              g\n"),
            std::string::npos)
      << r.out;
}

TEST(Watchpoints, WatchpointOfOneThread) {
  // The first worker stores 1, then the second stores 2; the main thread stores 3 after
  // both have gone. Only the named thread's store stops, and the other stores still move
  // the old value along.
  struct Case {
    std::string thread, old_value, new_value, function;
  };
  for (const Case& c : {Case{"2", "0", "1", "first"}, Case{"3", "1", "2", "second"}}) {
    RunResult r = run_watch("watch_threads", {"break ready", "run", "watch shared th " + c.thread, "continue",
                                              "info watchpoints 2", "continue"});
    EXPECT_EQ(r.err, "");
    std::string report = std::regex_replace(r.out, std::regex("\n    at "), " at ");
    report = std::regex_replace(report, std::regex("Thread 0x[0-9a-f]+ \\(LWP \\d+\\)"), "THREAD");
    // The first worker may be reported gone before the second one's stop.
    EXPECT_NE(report.find("\n[Switching to THREAD]\n"
                          "Hardware watchpoint 2: shared\n\nOld value = " + c.old_value +
                          "\nNew value = " + c.new_value + "\n" + c.function + " (arg=0x0) at watch_threads.c:"),
              std::string::npos)
        << r.out;
    EXPECT_NE(report.find("2       hw watchpoint  keep y              shared thread " + c.thread +
                          "\n\tstop only in thread " + c.thread + "\n\tbreakpoint already hit 1 time\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(report.substr(report.size() - 26), "\nProgram exited normally.\n") << r.out;
  }
}

TEST(Watchpoints, NothingLeftInMemoryToWatchMakesASoftwareWatchpoint) {
  // In the second file g is a constant: recomputed, the watchpoint has no span left and
  // is stepped, keeping its condition; no debug register is set for it. The breakpoint
  // goes first: the second file's main lies elsewhere in this program's code.
  RunResult r = run_watch("watch_static", {"break main", "run", "watch g if g > 1", "maintenance show-debug-regs on",
                                           "delete 1", "symbol-file " + fixture_path("watch_enum"), "info watchpoints 2",
                                           "continue", "info watchpoints 2"});
  EXPECT_EQ(r.err, "");
  const std::string row = kHeader +
                          "2       watchpoint     keep y              g\n"
                          "\tstop only if g > 1\n";
  EXPECT_EQ(without_addresses(r.out), "Breakpoint 1 at ADDR: file watch.c, line 17.\n" + kStopInMain +
                                          "Hardware watchpoint 2: g\n" + row + "\nProgram exited normally.\n" + row);
}

// through.c, position-independent and at fixed addresses: a read or access watchpoint
// through a pointer stops once per read of the value, not on reads of the pointer, and
// follows the pointer when it changes; a change made by the instruction at a breakpoint
// is seen; a debug register freed by delete takes a watchpoint of another size.
TEST(Watchpoints, ThroughPointersAtBreakpointsAndReusedRegisters) {
  const std::string kRead = "Hardware read watchpoint 2: gp->b";
  const std::string kAccess = "Hardware access \\(read/write\\) watchpoint 2: gp->b";  // as a pattern
  for (const char* program : {"watch_through_pie", "watch_through_fixed"}) {
    for (const auto& [command, kind] : {std::pair{"rwatch gp->b", kRead}, std::pair{"awatch gp->b", kAccess}}) {
      RunResult r = run_watch(program, {"break reads", "run", command, "continue", "continue", "info watchpoints"});
      EXPECT_TRUE(std::regex_search(without_addresses(r.out), std::regex(
                          "\\nBreakpoint 1, reads \\(\\) at through.c:10\n10\t  sink = gp->a;\n" + kind + "\n" + kind +
                          "\n\nValue = 2\nADDR in reads \\(\\) at through.c:11\n11\t  sink = gp->b;\n" +
                          kind + "\n\nValue = 4\nADDR in reads \\(\\) at through.c:13\n13\t  sink = gp->b \\+ 1;\n"
                          "Num .*\n(.*\n)*2 .*gp->b\n\tbreakpoint already hit 2 times\n$")))
          << program << " " << command << "\n" << r.out;
      EXPECT_EQ(r.err, "") << program << " " << command;
    }
    RunResult r = run_watch(program, {"break through.c:18", "run", "watch local", "continue", "delete 2", "watch bytes[1]",
                                      "continue", "delete 3", "watch bytes[3]", "continue"});
    EXPECT_TRUE(std::regex_search(r.out, std::regex(
                        "\nBreakpoint 1, locals \\(\\) at through.c:18\n18\t  int local = 1234;\n"
                        "Hardware watchpoint 2: local\nHardware watchpoint 2: local\n\n"
                        "Old value = -?[0-9]+\nNew value = 1234\nlocals \\(\\) at through.c:19\n19\t  local = 6;\n"
                        "Hardware watchpoint 3: bytes\\[1\\]\nHardware watchpoint 3: bytes\\[1\\]\n\n"
                        "Old value = 0 '.*'\nNew value = 1 '.*'\nmain \\(\\) at through.c:28\n28\t  bytes\\[3\\] = 3;\n"
                        "Hardware watchpoint 4: bytes\\[3\\]\nHardware watchpoint 4: bytes\\[3\\]\n\n"
                        "Old value = 0 '.*'\nNew value = 3 '.*'\nmain \\(\\) at through.c:29\n")))
        << program << "\n" << r.out;
    EXPECT_EQ(r.err, "") << program;
  }
}


TEST(Watchpoints, BreakpointsInReadOnlyMemory) {
  // Main's first bytes made read-only (and the rest of memory left as it is): with auto-hw
  // on, breakpoints there become hardware ones, said once; one elsewhere stays in software.
  RunResult r = run_watch("watch_static", {"set mem inaccessible-by-default off", "mem &main &main+16 ro",
                                           "break main", "tbreak main", "break bump", "run", "info breakpoints",
                                           "continue", "continue"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(without_addresses(r.out),
            "Breakpoint 1 at ADDR: file watch.c, line 17.\n"
            "Breakpoint 2 at ADDR: file watch.c, line 17.\n"
            "Breakpoint 3 at ADDR: file watch.c, line 10.\n"
            "Note: automatically using hardware breakpoints for read-only addresses.\n" +
                kStopInMain + kHeader +
                "1       breakpoint     keep y   ADDR in main at watch.c:17\n"
                "\tbreakpoint already hit 1 time\n"
                "3       breakpoint     keep y   ADDR in bump at watch.c:10\n"
                "\nBreakpoint 3, bump (n=0) at watch.c:10\n10\t  int local = n;\n"
                "\nProgram exited normally.\n");

  // With auto-hw off a software breakpoint is still tried there, after the warning, and
  // the run stops before the program is resumed.
  r = run_watch("watch_static", {"set mem inaccessible-by-default off", "mem &main &main+16 ro",
                                 "set breakpoint auto-hw off", "break main", "break bump", "run",
                                 "info breakpoints"});
  // That warning writes the address as eight digits without "0x".
  EXPECT_EQ(std::regex_replace(without_addresses(r.err), std::regex("address [0-9a-f]{8}\n"), "address ADDR\n"),
            "warning: cannot set software breakpoint at readonly address ADDR\n"
            "Warning:\nCannot insert breakpoint 1.\nError accessing memory address ADDR: Input/output error.\n\n");
  EXPECT_EQ(without_addresses(r.out),
            "Breakpoint 1 at ADDR: file watch.c, line 17.\n"
            "Breakpoint 2 at ADDR: file watch.c, line 10.\n" +
                kHeader +
                "1       breakpoint     keep y   ADDR in main at watch.c:17\n"
                "2       breakpoint     keep y   ADDR in bump at watch.c:10\n");
}


TEST(Watchpoints, ABreakpointConditionThatCannotBeEvaluatedStops) {
  // The condition reads memory that is not there: the error is told and the program stops,
  // counting the hit.
  RunResult r = run_watch("watch_static", {"break bump if *(int *)4 == 3", "run", "info breakpoints"});
  EXPECT_EQ(r.err, "Error in testing breakpoint condition:\nCannot access memory at address 0x4\n");
  EXPECT_EQ(without_addresses(r.out),
            "Breakpoint 1 at ADDR: file watch.c, line 10.\n"
            "\nBreakpoint 1, bump (n=0) at watch.c:10\n10\t  int local = n;\n" +
                kHeader +
                "1       breakpoint     keep y   ADDR in bump at watch.c:10\n"
                "\tstop only if *(int *)4 == 3\n"
                "\tbreakpoint already hit 1 time\n");
}


// The frame line of bump (n=0) and its source line at level 2, after the frame-begin marker
// and the level.
const std::string kAnnotatedBump =
    "\n@@frame-function-name\nbump\n@@frame-args\n ("
    "\n@@arg-begin\nn\n@@arg-name-end\n=\n@@arg-value -\n0\n@@arg-end\n)"
    "\n@@frame-source-begin\n at \n@@frame-source-file\nwatch.c\n@@frame-source-file-end\n:"
    "\n@@frame-source-line\n10\n@@frame-source-end\n\n\n@@source SOURCE\n\n@@frame-end\n";

TEST(Watchpoints, AnnotationsOfStopsAndRuns) {
  // Level 2: each resume and stop is marked, with the breakpoint's number, the exit code,
  // and a breakpoints-invalid after a stop that followed a hit swallowed by an ignore count.
  RunResult r = run_watch("watch_static", {"break main", "break bump", "ignore 2 1", "run", "set annotate 2",
                                           "continue"});
  EXPECT_EQ(without_addresses(shown_markers(r.out)),
            "Breakpoint 1 at ADDR: file watch.c, line 17.\n"
            "Breakpoint 2 at ADDR: file watch.c, line 10.\n" +
                kStopInMain +
                "\n@@starting\n\n@@frames-invalid\n\n@@exited 0\n\nProgram exited normally.\n"
                "\n@@stopped\n\n@@breakpoints-invalid\n");

  // A stop at a breakpoint gives its number before the report; a death by signal gives the
  // signal's name and description between their markers.
  r = run_watch("watch_static", {"set annotate 2", "break bump", "run", "signal SIGUSR1"});
  std::string out = shown_markers(r.out);
  size_t stop = out.find("\n@@breakpoint 1\n");
  ASSERT_NE(stop, std::string::npos) << out;
  EXPECT_EQ(without_addresses(out.substr(stop)),
            "\n@@breakpoint 1\n\nBreakpoint 1, \n@@frame-begin 0 ADDR\n" + kAnnotatedBump + "\n@@stopped\n"
            "\n@@starting\n\n@@frames-invalid\n\n@@signalled\n\nProgram terminated with signal "
            "\n@@signal-name\nSIGUSR1\n@@signal-name-end\n, \n@@signal-string\nUser defined signal 1"
            "\n@@signal-string-end\n.\nThe program no longer exists.\n\n@@stopped\n");
}


TEST(Watchpoints, AnnotationsOfAFrameLine) {
  // Level 2: every part of a frame line between its markers, each argument too.
  RunResult r = run_watch("watch_static", {"break bump", "run", "set annotate 2", "frame"});
  std::string out = shown_markers(r.out);
  size_t frame = out.find("\n@@frame-begin 0 ");
  ASSERT_NE(frame, std::string::npos) << out;
  EXPECT_EQ(without_addresses(out.substr(frame)), "\n@@frame-begin 0 ADDR\n#0  " + kAnnotatedBump +
                                                       // The program killed at the end.
                                                       "\n@@frames-invalid\n");
}

}  // namespace
