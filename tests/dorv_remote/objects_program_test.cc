// What the debugger reads from a program through the project's stub besides registers and
// plain memory: code, which is read a block at a time.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/dorv/dorv_run.h"
#include "tests/dorv_remote/remote_session.h"
#include "tests/harness/harness.h"

using namespace ixo::test;

namespace {

int count(const std::string& text, const std::regex& pattern) {
  return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
}

// Prologue analysis and the disassembler read code in blocks of 64 bytes, not a byte per
// packet; a write to the code is read back at once.
TEST(RemoteObjects, CodeIsReadInBlocks) {
  for (const char* program : {"remote_prog", "remote_prog_pie"}) {
    SCOPED_TRACE(program);
    Stub stub({fixture_path(program)});
    RunResult r = run_remote("remote", stub.address(), program,
                             {"break add", "continue", "bt", "x/3i $pc", "x/2xb spin",
                              "set var *(unsigned char *) spin = 0x90", "x/2xb spin", "kill"},
                             {"set debug remote 1"});
    EXPECT_EQ(count(r.err, std::regex("Sending packet: \\$m[0-9a-f]+,1#")), 0) << r.err;
    EXPECT_GT(count(r.err, std::regex("Sending packet: \\$m[0-9a-f]+,40#")), 0);
    std::smatch bytes;
    ASSERT_TRUE(std::regex_search(r.out, bytes,
                                  std::regex("<spin>:\t0x([0-9a-f]{2})\t0x([0-9a-f]{2})\n[^\n]*<spin>:\t0x90\t0x([0-9a-f]{2})\n")))
        << r.out;
    EXPECT_NE(bytes[1].str(), "90");
    EXPECT_EQ(bytes[2].str(), bytes[3].str());
  }
}

}  // namespace
