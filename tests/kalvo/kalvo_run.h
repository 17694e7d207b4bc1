// What the whole-program tests of kalvo share: running kalvo under its own name,
// running a profiled fixture for a real gmon.out, symbol addresses read by the peer
// llvm-readobj, and a writer of profile data files with known contents.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace kalvo_test {

inline ixo::test::RunResult kalvo(const std::vector<std::string>& args, const std::string& cwd,
                                  const std::map<std::string, std::string>& env = {}) {
  ixo::test::RunSpec spec;
  spec.program = ixo::test::program_path("kalvo");
  spec.argv0 = "kalvo";
  spec.args = args;
  spec.cwd = cwd;
  spec.env = env;
  return ixo::test::run(spec);
}

// Runs a profiled fixture in `dir` (with extra arguments); it leaves gmon.out there.
// Returns the fixture's path.
inline std::string profiled_run(const std::string& fixture, const ixo::test::ScratchDir& dir,
                                const std::vector<std::string>& args = {}) {
  ixo::test::RunSpec spec;
  spec.program = ixo::test::fixture_path(fixture);
  spec.args = args;
  spec.cwd = dir.path();
  ixo::test::RunResult r = ixo::test::run(spec);
  EXPECT_FALSE(r.signaled) << fixture;
  return spec.program;
}

// Function addresses of an executable as llvm-readobj lists them.
std::map<std::string, uint32_t> symbol_addresses(const std::string& path);

// Lines of `text` that contain `needle`.
std::vector<std::string> lines_with(const std::string& text, const std::string& needle);
// The line of `text` that ends with `suffix` (the first), or "".
std::string line_ending(const std::string& text, const std::string& suffix);

// A profile data file in the tagged layout ("gmon", version, twelve spare bytes,
// records), or in the old layout, little-endian with 4-byte addresses.
class GmonWriter {
 public:
  explicit GmonWriter(uint32_t version = 1) {
    bytes_ = "gmon";
    u32(version);
    bytes_.append(12, '\0');
  }
  static GmonWriter old_layout(uint32_t lowpc, uint32_t highpc, const std::vector<uint16_t>& bins,
                               int rate = -1);
  GmonWriter& histogram(uint32_t lowpc, uint32_t highpc, const std::vector<uint16_t>& bins,
                        uint32_t rate = 100, const std::string& dimension = "seconds",
                        char abbrev = 's');
  GmonWriter& arc(uint32_t from, uint32_t self, uint32_t count);
  // Old layout: an arc without a tag.
  GmonWriter& old_arc(uint32_t from, uint32_t self, uint32_t count);
  GmonWriter& blocks(const std::vector<std::pair<uint32_t, uint32_t>>& address_count);
  // The version-0 form: count, address, two names and a line per block.
  GmonWriter& blocks_v0(const std::vector<std::pair<uint32_t, uint32_t>>& address_count);
  GmonWriter& raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
  }
  GmonWriter& u8(uint8_t v) {
    bytes_ += static_cast<char>(v);
    return *this;
  }
  GmonWriter& u16(uint16_t v) {
    for (int i = 0; i < 2; ++i) bytes_ += static_cast<char>(v >> (8 * i));
    return *this;
  }
  GmonWriter& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_ += static_cast<char>(v >> (8 * i));
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  struct Raw {};
  explicit GmonWriter(Raw) {}
  std::string bytes_;
};

// A histogram of `bins` 4-byte bins from `lowpc` with the given sums at bins by address.
std::vector<uint16_t> bins_for(uint32_t lowpc, uint32_t bins,
                               const std::vector<std::pair<uint32_t, uint16_t>>& address_samples);

}  // namespace kalvo_test
