// Damaged objects: the listers report them and go on, and none crashes or hangs.
// The fixture object is cut at many lengths and has its header and section-header
// fields overwritten one at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/tesko/lister_run.h"

using namespace ixo::test;
using lister_test::fixture_bytes;
using lister_test::make_archive;
using lister_test::run_tool;

namespace {

uint32_t get32(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
         static_cast<uint8_t>(s[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

// Writes the damaged copies into the directory and returns their names.
std::vector<std::string> write_damaged(const ScratchDir& dir) {
  std::string obj = fixture_bytes("tesko_syms.o");
  std::vector<std::string> names;
  auto add = [&](const std::string& bytes) {
    std::string name = "d" + std::to_string(names.size());
    dir.write(name, bytes);
    names.push_back(name);
  };
  for (size_t len = 1; len < obj.size(); len += obj.size() / 40) add(obj.substr(0, len));
  // Every header field, then every word of the section headers, set to large values.
  uint32_t shoff = get32(obj, 0x20);
  std::vector<size_t> spots;
  for (size_t at = 0x10; at < 0x34; at += 2) spots.push_back(at);
  for (size_t at = shoff; at + 4 <= obj.size(); at += 4) spots.push_back(at);
  for (size_t at : spots) {
    for (uint32_t value : {0xffffffffu, 0x7ffffff0u}) {
      std::string bad = obj;
      for (int i = 0; i < 4 && at + i < bad.size(); ++i) bad[at + i] = static_cast<char>(value >> (8 * i));
      add(bad);
    }
  }
  add(make_archive({{"cut.o", obj.substr(0, obj.size() / 3)}, {"whole.o", obj}}));
  return names;
}

void expect_survives(const std::string& tool, const std::vector<std::string>& options,
                     const std::vector<std::string>& files, const ScratchDir& dir) {
  std::vector<std::string> args = options;
  args.insert(args.end(), files.begin(), files.end());
  RunResult r = run_tool(tool, args, "", dir.path());
  EXPECT_FALSE(r.signaled) << tool << " " << r.err;
  EXPECT_FALSE(r.timed_out) << tool;
  // strings scans what it cannot read as an object as plain bytes: no failure there.
  if (tool != "strings") EXPECT_NE(r.status, 0) << tool;
}

TEST(Malformed, EveryListerReportsAndGoesOn) {
  ScratchDir dir;
  std::vector<std::string> files = write_damaged(dir);
  ASSERT_GT(files.size(), 200u);
  // The last file is whole inside its archive: it is still listed after all the damage.
  RunResult r = run_tool("tesko", files, "", dir.path());
  EXPECT_FALSE(r.signaled);
  EXPECT_NE(r.out.find("\nwhole.o:\n"), std::string::npos);
  for (const auto& options : std::vector<std::vector<std::string>>{
           {"-a", "-S"}, {"-D", "--synthetic"}, {"--size-sort", "-f", "sysv"}, {"-s", "-n"},
           {"-l"}})
    expect_survives("tesko", options, files, dir);
  expect_survives("size", {"-A", "--common"}, files, dir);
  expect_survives("size", {"-t"}, files, dir);
  expect_survives("strings", {"-t", "x"}, files, dir);
}

}  // namespace
