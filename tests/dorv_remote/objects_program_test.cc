// What the debugger reads from a program through the project's stub besides registers and
// plain memory: thread-local variables (qGetTLSAddr), the auxiliary vector, and code,
// which is read a block at a time.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/dorv/dorv_run.h"
#include "tests/dorv_remote/remote_session.h"
#include "tests/harness/harness.h"

using namespace ixo::test;

namespace {

// Three threads each stop in stored() with the value they put in their own tls_value.
TEST(RemoteObjects, ThreadLocalVariablesOfEachThread) {
  for (const char* program : {"remote_tls", "remote_tls_pie"}) {
    SCOPED_TRACE(program);
    Stub stub({fixture_path(program)});
    std::vector<std::string> commands = {"break stored"};
    for (int i = 0; i < 3; i++) {
      commands.push_back("continue");
      commands.push_back("printf \"stored %d tls %d\\n\", value, tls_value");
    }
    commands.push_back("continue");
    RunResult r = run_remote("remote", stub.address(), program, commands, {"set debug remote 1"});
    std::set<std::string> seen;
    std::regex line("stored ([0-9]+) tls ([0-9]+)\n");
    for (std::sregex_iterator m(r.out.begin(), r.out.end(), line), end; m != end; ++m) {
      EXPECT_EQ((*m)[1].str(), (*m)[2].str()) << r.out;
      seen.insert((*m)[1].str());
    }
    EXPECT_EQ(seen, (std::set<std::string>{"11", "22", "33"})) << r.out << r.err;
    EXPECT_NE(r.err.find("Sending packet: $qGetTLSAddr:"), std::string::npos);
    EXPECT_NE(r.out.find("Program exited normally."), std::string::npos) << r.out;
  }
}

// AT_ENTRY is the entry point of the program's file header.
TEST(RemoteObjects, TheAuxiliaryVectorNamesTheEntryPoint) {
  std::string header = run({.program = "/usr/bin/llvm-readobj", .args = {"--file-headers",
                                                                          fixture_path("remote_prog")}}).out;
  std::smatch entry;
  ASSERT_TRUE(std::regex_search(header, entry, std::regex("Entry: (0x[0-9A-Fa-f]+)"))) << header;
  Stub stub({fixture_path("remote_prog")});
  RunResult r = run_remote("remote", stub.address(), "remote_prog", {"info auxv", "kill"});
  std::smatch shown;
  ASSERT_TRUE(std::regex_search(r.out, shown, std::regex("\n9 +AT_ENTRY +Entry point of program +(0x[0-9a-f]+)\n")))
      << r.out;
  EXPECT_EQ(std::stoul(shown[1].str(), nullptr, 16), std::stoul(entry[1].str(), nullptr, 16));
}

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
