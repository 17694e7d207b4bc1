// The same stops under lldb: every frame's function, arguments and line, and each
// caller's pc, as lldb gives them, on all five builds. Where lldb says an argument is
// unavailable the debugger says it was optimized out.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

struct Frame {
  std::string pc;  // empty for the innermost frame, whose pc the backtrace does not show
  std::string function, args, line;
  bool operator==(const Frame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Frame& f) {
  return out << f.pc << " " << f.function << "(" << f.args << "):" << f.line;
}

std::string fixture(const char* name) { return std::string(IXO_FIXTURE_DIR) + "/" + name; }

// Frames up to main's from lldb's "bt": "frame #1: 0x00434894 prog`middle(x=3) at calls.c:12".
std::vector<Frame> lldb_frames(const char* program) {
  RunResult r = run({"/usr/bin/lldb-14", {"--batch", "--no-lldbinit", "-o", "break set -n inner", "-o", "run", "-o", "bt",
                                          fixture(program)}});
  // The stop message shows frame #0 too: read only what "bt" printed.
  std::string bt = r.out.substr(std::min(r.out.find("(lldb) bt"), r.out.size()));
  std::vector<Frame> out;
  std::regex row(R"(frame #(\d+): 0x([0-9a-f]+) [^`]+`(\w+)(?:\(([^)]*)\))? at calls\.c:(\d+))");
  std::string args_unavailable = "<unavailable>";
  for (std::sregex_iterator it(bt.begin(), bt.end(), row), end; it != end; ++it) {
    const std::smatch& m = *it;
    std::string args = m[4];
    for (size_t at; (at = args.find(args_unavailable)) != std::string::npos;)
      args.replace(at, args_unavailable.size(), "<value optimized out>");
    out.push_back({m[1] == "0" ? "" : m[2].str(), m[3], args, m[5]});
  }
  return out;
}

std::vector<Frame> dorv_frames(const char* program) {
  DorvCase c;
  c.args = {"-nx", "-batch", "-ex", "set width 0", "-ex", "break inner", "-ex", "run", "-ex", "bt", fixture(program)};
  ScratchDir dir;
  RunResult r = run_dorv(c, dir);
  std::vector<Frame> out;
  std::regex row(R"(#(\d+)  (?:0x([0-9a-f]+) in )?(\w+) \(([^)]*)\) at [^\n]*calls\.c:(\d+))");
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), row), end; it != end; ++it) {
    const std::smatch& m = *it;
    out.push_back({m[2], m[3], m[4], m[5]});
  }
  return out;
}

TEST(DorvUnwindPeer, FramesAndValuesAgreeWithLldb) {
  for (const char* program :
       {"unwind_o0_dwarf2", "unwind_o0_dwarf3", "unwind_o0_debug_frame", "unwind_o1_dwarf2", "unwind_o1_dwarf3"}) {
    SCOPED_TRACE(program);
    std::vector<Frame> peer = lldb_frames(program), ours = dorv_frames(program);
    ASSERT_EQ(peer.size(), 4u);
    ASSERT_EQ(ours.size(), 4u);
    // Both stop past the prologue, on the body's first line, optimised or not.
    for (size_t i = 0; i < peer.size(); i++) EXPECT_EQ(ours[i], peer[i]) << "frame " << i;
  }
}

}  // namespace
