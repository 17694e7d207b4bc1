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

}  // namespace
