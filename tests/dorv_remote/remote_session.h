// What the remote tests share: a stub started by its build path, a scratch directory
// with the fixture's source, and a batch run of the debugger that opens a remote target.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <utime.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/dorv/dorv_run.h"
#include "tests/dorvserver/stub_client.h"

namespace ixo::test {

inline const std::string kFixtures = std::string(IXO_SOURCE_DIR) + "/tests/dorv_remote/fixtures/";

// Addresses, process and thread numbers differ from run to run.
inline std::string normalized(const std::string& text) {
  std::string s = std::regex_replace(text, std::regex("0x[0-9a-f]+"), "ADDR");
  s = std::regex_replace(s, std::regex("Thread [0-9]+"), "Thread N");
  return std::regex_replace(s, std::regex("pid = [0-9]+"), "pid = N");
}

// The stub, started with ARGS after its connection; its address once it listens.
struct Stub {
  StubClient client;
  explicit Stub(std::vector<std::string> args) : client(with_comm(std::move(args))) {}
  // Options come before the connection, the program after it.
  static std::vector<std::string> with_comm(std::vector<std::string> args) {
    auto at = args.begin();
    while (at != args.end() && at->starts_with("--")) ++at;
    args.insert(at, "{comm}");
    return args;
  }
  // The program the stub started (its "pid = N"), killed: one that spins would run on
  // once its stub has gone.
  void kill_program() {
    std::smatch m;
    std::string err = client.err();
    if (!std::regex_search(err, m, std::regex("pid = ([0-9]+)"))) return;
    // Only while that number is still our fixture.
    std::string pid = m[1].str();
    std::ifstream cmdline("/proc/" + pid + "/cmdline");
    std::string command((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (command.find("remote_prog") != std::string::npos) ::kill(std::stoi(pid), SIGKILL);
  }
  std::string address() {
    EXPECT_TRUE(client.wait_listening());
    return "127.0.0.1:" + std::to_string(client.port());
  }
};

// A scratch directory holding the fixture's source, older than the program.
struct SourceDir {
  ScratchDir dir;
  SourceDir() {
    std::string source = dir.write("remote_prog.c", read_file(kFixtures + "remote_prog.c"));
    struct utimbuf long_ago = {0, 0};
    utime(source.c_str(), &long_ago);
  }
};

// The commands of BEFORE run ahead of the target's opening.
inline RunResult run_remote(const std::string& kind, const std::string& address, const std::string& program,
                     const std::vector<std::string>& commands, const std::vector<std::string>& before = {}) {
  std::vector<std::string> args = {"-nx", "-batch"};
  for (const std::string& c : before) {
    args.push_back("-ex");
    args.push_back(c);
  }
  args.push_back("-ex");
  args.push_back("target " + kind + " " + address);
  for (const std::string& c : commands) {
    args.push_back("-ex");
    args.push_back(c);
  }
  if (!program.empty()) args.push_back(fixture_path(program));
  SourceDir source;
  RunResult r = run_dorv(DorvCase{"", args, ""}, source.dir);
  EXPECT_FALSE(r.timed_out);
  return r;
}

}  // namespace ixo::test
