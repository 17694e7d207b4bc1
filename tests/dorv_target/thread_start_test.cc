// The C library's thread start (clone3) has no call-frame information around its system
// call: a thread stopped there, after the call, is unwound with the rules of the range
// just before it, back to the function that started the thread.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/dorv_target/program_run.h"

using namespace ixo::test;

namespace {

TEST(DorvThreadStart, BacktraceFromTheInstructionAfterTheSystemCall) {
  ScratchDir dir;
  std::vector<std::string> linking = kStaticFixed;
  linking.push_back("-pthread");
  build_program(dir, "born.c", "born.c", "born", linking);
  RunResult listing = run_commands(dir, {"x/24i clone3"}, {"./born"});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(listing.out, m, std::regex("\tint    \\$0x80\n(0x[0-9a-f]+) <clone3\\+")))
      << listing.out;
  RunResult r = run_commands(dir, {"break *" + m[1].str(), "run", "thread apply all bt"}, {"./born"});
  EXPECT_TRUE(matches(r.out, "#0  " + m[1].str().substr(0, 2) + "0*" + m[1].str().substr(2) +
                                 " in clone3 \\(\\)\n"
                                 "#1  0x[0-9a-f]{8} in __clone_internal \\(\\)\n"
                                 "(#[0-9]  0x[0-9a-f]{8} in [_a-z]+ \\(\\)\n)*"
                                 "#[0-9]  0x[0-9a-f]{8} in pthread_create \\(\\)\n"
                                 "#[0-9]  0x[0-9a-f]{8} in main \\(\\) at born.c:7\n"));
  EXPECT_EQ(r.err, "");
}

// In the shared C library the thread start has no symbol: the gap after its system call
// is bounded by the call-frame information alone. The script finds the system call by its
// bytes (mov $435, %eax; int $0x80) and stops the main thread right after it.
TEST(DorvThreadStart, BacktraceFromTheSystemCallOfTheSharedLibrary) {
  ScratchDir dir;
  std::vector<std::string> linking = kPie;
  linking.push_back("-pthread");
  build_program(dir, "born.c", "born.c", "born", linking);
  dir.write("scan.cmd",
            "break main\n"
            "run\n"
            "set $p = (unsigned char *) clone\n"
            "while $p < (unsigned char *) clone + 0x10000 && !($p[0] == 0xb8 && $p[1] == 0xb3 && $p[2] == 1 && "
            "$p[3] == 0 && $p[4] == 0 && $p[5] == 0xcd && $p[6] == 0x80)\n"
            "  set $p = $p + 1\n"
            "end\n"
            "break *($p + 7)\n"
            "continue\n"
            "thread apply 1 bt\n");
  RunResult r = run_under_dorv(dir, {"-x", "scan.cmd", "./born"});
  EXPECT_TRUE(matches(r.out, "\nBreakpoint 2, 0x[0-9a-f]{8} in \\?\\? \\(\\) from /\\S+/libc.so.6\n")) << r.out;
  EXPECT_TRUE(matches(r.out, "\nThread 1 \\(Thread 0x[0-9a-f]+ \\(LWP [0-9]+\\)\\):\n"
                             "#0  0x[0-9a-f]{8} in \\?\\? \\(\\) from /\\S+/libc.so.6\n"
                             "(#[0-9]  0x[0-9a-f]{8} in \\?\\? \\(\\) from /\\S+/libc.so.6\n)*"
                             "#[0-9]  0x[0-9a-f]{8} in pthread_create \\(\\) from /\\S+/libc.so.6\n"
                             "#[0-9]  0x[0-9a-f]{8} in main \\(\\) at born.c:7\n"));
  EXPECT_EQ(r.err, "");
}

}  // namespace
