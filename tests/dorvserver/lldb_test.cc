// lldb 14 as an independent client of dorvserver over TCP. lldb needs the registers
// listed (the stub's target description names only the architecture): the project's
// target-definition file gives the sixteen general registers. lldb reads its setting
// names from `settings list plugin.process` and its Python modules from the llvm-14 tree.
#include <glob.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>

#include "tests/dorvserver/stub_client.h"
#include "tests/harness/harness.h"

namespace t = ixo::test;

namespace {

const char kLldb[] = "/usr/bin/lldb-14";

std::string python_path() {
  glob_t g;
  std::string found;
  if (glob("/usr/lib/llvm-14/lib/python3*/dist-packages/lldb/embedded_interpreter.py", 0, nullptr,
           &g) == 0 && g.gl_pathc > 0) {
    found = g.gl_pathv[0];
    found = found.substr(0, found.rfind("/lldb/"));
  }
  globfree(&g);
  return found;
}

t::RunResult lldb(const std::vector<std::string>& commands) {
  t::RunSpec spec;
  spec.program = kLldb;
  spec.args.push_back("-b");
  for (const std::string& c : commands) {
    spec.args.push_back("-o");
    spec.args.push_back(c);
  }
  spec.env["PYTHONPATH"] = python_path();
  spec.timeout_seconds = 120;
  return t::run(spec);
}

// The full names of the remote-process settings, as lldb lists them.
std::string setting(const std::string& leaf) {
  std::istringstream lines(lldb({"settings list plugin.process"}).out);
  std::string line, section;
  static const std::regex header("^'([^']+)' variables:");
  while (std::getline(lines, line)) {
    std::smatch m;
    if (std::regex_search(line, m, header)) section = m[1];
    if (line.rfind("  " + leaf + " ", 0) == 0) return section + "." + leaf;
  }
  return "";
}

class Lldb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kLldb, X_OK) != 0 || python_path().empty()) GTEST_SKIP() << "lldb 14 is not installed";
    definition = setting("target-definition-file");
    g_packets = setting("use-g-packet-for-reading");
    ASSERT_FALSE(definition.empty());
    ASSERT_FALSE(g_packets.empty());
  }
  std::vector<std::string> prologue(const std::string& program) {
    return {"settings set " + definition + " " + IXO_SOURCE_DIR +
                "/tests/dorvserver/i386_target_definition.py",
            // The stub has no single-register packets: lldb reads the whole block.
            "settings set " + g_packets + " true", "target create " + program};
  }
  std::string definition, g_packets;
};

TEST_F(Lldb, BreakpointRegistersGlobalAndExit) {
  std::string program = t::fixture_path("stub_lldb");
  // Where lldb puts the breakpoint of the source line, asked without a process.
  t::RunResult where = lldb({"target create " + program, "breakpoint set -f stub_lldb.c -l 6"});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(where.out, m, std::regex("address = 0x([0-9a-f]+)"))) << where.out;
  unsigned long bp = std::stoul(m[1], nullptr, 16);

  t::StubClient stub({"{comm}", program});
  ASSERT_TRUE(stub.wait_listening()) << stub.err();
  std::vector<std::string> commands = prologue(program);
  char pc[32];
  std::snprintf(pc, sizeof pc, "0x%lx", bp);
  for (const std::string& c : std::vector<std::string>{
           "breakpoint set -f stub_lldb.c -l 6",
           "process connect connect://127.0.0.1:" + std::to_string(stub.port()),
           std::string("register read eip"),
           std::string("target variable global_counter"),
           // lldb leaves the pc after the trap of the breakpoint it wrote; it is put back
           // on the breakpoint's instruction before going on.
           std::string("breakpoint delete 1"),
           std::string("register read --all"),
           "register write eip " + std::string(pc),
           std::string("continue"),
       })
    commands.push_back(c);
  t::RunResult r = lldb(commands);
  EXPECT_NE(r.out.find("stub_lldb.c:6"), std::string::npos) << r.out;
  char eip[64];
  std::snprintf(eip, sizeof eip, "eip = 0x%08lx", bp + 1);
  EXPECT_NE(r.out.find(eip), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(int) global_counter = 17"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("exited with status = 8"), std::string::npos) << r.out;
  EXPECT_EQ(stub.wait_exit(), 0) << stub.err();
}

TEST_F(Lldb, ThreadListAndBacktraces) {
  std::string program = t::fixture_path("stub_threads_static");
  t::StubClient stub({"{comm}", program});
  ASSERT_TRUE(stub.wait_listening()) << stub.err();
  std::vector<std::string> commands = prologue(program);
  commands.push_back("process connect connect://127.0.0.1:" + std::to_string(stub.port()));
  commands.push_back("thread list");
  commands.push_back("thread backtrace all");
  commands.push_back("kill");
  t::RunResult r = lldb(commands);
  EXPECT_NE(r.out.find("stop reason = signal SIGTRAP"), std::string::npos) << r.out;
  for (int n = 1; n <= 4; ++n)
    EXPECT_NE(r.out.find("thread #" + std::to_string(n) + ": tid = "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("thread #5"), std::string::npos) << r.out;
  std::string traces = r.out.substr(r.out.find("thread backtrace all"));
  for (int n = 1; n <= 4; ++n) {
    std::size_t at = traces.find("thread #" + std::to_string(n));
    ASSERT_NE(at, std::string::npos) << traces;
    EXPECT_NE(traces.find("frame #0: 0x", at), std::string::npos) << traces;
  }
  EXPECT_NE(traces.find("main at stub_threads.c"), std::string::npos) << traces;
  EXPECT_EQ(stub.wait_exit(), 0) << stub.err();
}

}  // namespace
