// Addresses of the breakpoint fixtures as the peers list them, and their two printed
// forms ("0x%x" in announcements, "0x%08x" in the table).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "tests/harness/harness.h"

namespace ixo::test {

// The value of a symbol of a fixture as llvm-readobj lists it.
inline unsigned symbol_value(const std::string& fixture, const std::string& name) {
  RunSpec spec;
  spec.program = "/usr/bin/llvm-readobj";
  spec.args = {"--symbols", fixture_path(fixture)};
  RunResult r = run(spec);
  std::smatch m;
  std::regex row("Name: " + name + " \\([0-9]+\\)\\n\\s*Value: 0x([0-9A-Fa-f]+)");
  EXPECT_TRUE(std::regex_search(r.out, m, row)) << name;
  return m.empty() ? 0 : static_cast<unsigned>(std::stoul(m[1].str(), nullptr, 16));
}

inline std::string hex(unsigned v) {
  char buf[16];
  snprintf(buf, sizeof buf, "0x%x", v);
  return buf;
}
inline std::string hex8(unsigned v) {
  char buf[16];
  snprintf(buf, sizeof buf, "0x%08x", v);
  return buf;
}

}  // namespace ixo::test
