// Threads of a remote program under the project's stub that trap on one breakpoint
// together: each trap is reported once, and a thread whose trap waits for its turn shows
// its pc at the breakpoint, never one byte past it.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/dorv/dorv_run.h"
#include "tests/dorv_remote/remote_session.h"

using namespace ixo::test;

namespace {

TEST(RemoteThreads, ThreadsTrappingTogetherStopOnceEachAtTheBreakpoint) {
  for (const char* program : {"remote_race", "remote_race_pie"}) {
    SCOPED_TRACE(program);
    Stub stub({fixture_path(program)});
    std::vector<std::string> commands = {"break hit"};
    for (int i = 0; i < 4; i++) {
      commands.push_back("continue");
      commands.push_back("info threads");
    }
    commands.push_back("continue");
    RunResult r = run_remote("remote", stub.address(), program, commands);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("Breakpoint 1 at 0x([0-9a-f]+)"))) << r.out;
    char past[32];
    snprintf(past, sizeof past, "0x%08lx in hit", std::stoul(m[1].str(), nullptr, 16) + 1);
    EXPECT_EQ(r.out.find(past), std::string::npos) << r.out;
    int stops = 0;
    for (size_t at = 0; (at = r.out.find("\nBreakpoint 1, hit (n=", at)) != std::string::npos; ++at) ++stops;
    EXPECT_EQ(stops, 4) << r.out;
    EXPECT_NE(r.out.find("\nProgram exited with code 012.\n"), std::string::npos) << r.out << r.err;
  }
}

}  // namespace
