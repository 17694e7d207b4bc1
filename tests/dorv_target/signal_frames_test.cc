// Backtraces from inside signal handlers: the handler returns to a restorer (the C
// library's or the kernel's, in its vsyscall page), which is shown as the signal frame,
// and the frames beyond it are those of the interrupted code. Both kinds of frame (plain
// and with signal information), in a position-independent program and a static one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dorv_target/program_run.h"

using namespace ixo::test;

namespace {

TEST(DorvSignalFrames, BacktraceThroughTheRestorer) {
  ScratchDir dir;
  for (const auto& linking : {kStaticFixed, kPie}) {
    build_program(dir, "handler.c", "handler.c", "handler", linking);
    RunResult r = run_commands(dir,
                               {"handle SIGUSR1 nostop noprint", "handle SIGUSR2 nostop noprint", "break note", "run",
                                "bt", "continue", "bt", "frame 2", "up"},
                               {"./handler"});
    const std::string beyond =
        "#2  <signal handler called>\n"
        "(#[3-9]  0x[0-9a-f]{8} in [^\n]+\n)*"
        "#[4-9]  0x[0-9a-f]{8} in deliver \\(\\) at handler.c:2[45]\n"
        "#[5-9]  0x[0-9a-f]{8} in main \\(\\) at handler.c:38\n";
    EXPECT_TRUE(matches(r.out,
                        "\nBreakpoint 1, note \\(sig=10\\) at handler.c:9\n9\t  seen \\+= sig;\n"
                        "#0  note \\(sig=10\\) at handler.c:9\n"
                        "#1  0x[0-9a-f]{8} in on_usr1 \\(sig=10\\) at handler.c:14\n" +
                            beyond +
                            "\nBreakpoint 1, note \\(sig=12\\) at handler.c:9\n9\t  seen \\+= sig;\n"
                            "#0  note \\(sig=12\\) at handler.c:9\n"
                            "#1  0x[0-9a-f]{8} in on_usr2 \\(sig=12, info=0x[0-9a-f]+, context=0x[0-9a-f]+\\)"
                            "(\n    | )at handler.c:19\n" +
                            beyond +
                            // The signal frame is selected by its level; up goes to the code it interrupted.
                            "#2  <signal handler called>\n#3  0x[0-9a-f]{8} in "))
        << (linking == kPie ? "position-independent" : "static");
    EXPECT_EQ(r.err, "");
  }
}

// finish out of a handler stops at the signal frame it returns to, for a plain handler
// and for one with signal information alike.
TEST(DorvSignalFrames, FinishOutOfAHandler) {
  ScratchDir dir;
  for (const auto& linking : {kStaticFixed, kPie}) {
    build_program(dir, "handler.c", "handler.c", "handler", linking);
    RunResult r = run_commands(dir,
                               {"handle SIGUSR1 nostop noprint", "handle SIGUSR2 nostop noprint", "break on_usr1",
                                "break on_usr2", "run", "finish", "continue", "finish", "continue"},
                               {"./handler"});
    EXPECT_TRUE(matches(r.out,
                        "\nBreakpoint 1, on_usr1 \\(sig=10\\) at handler.c:14\n14\t  note\\(sig\\);\n"
                        "<signal handler called>\n"
                        "\nBreakpoint 2, on_usr2 \\(sig=12, info=0x[0-9a-f]+, context=0x[0-9a-f]+\\)"
                        "(\n    | )at handler.c:19\n19\t  note\\(sig\\);\n"
                        "<signal handler called>\n"
                        "\nProgram exited normally.\n$"))
        << (linking == kPie ? "position-independent" : "static");
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
