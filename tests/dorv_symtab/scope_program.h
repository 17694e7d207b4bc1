// The program of two files and a header that this folder's DWARF tests read: the
// arguments of a batch run over it, and addresses as the debugger prints them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tests/dorv/dorv_run.h"

namespace ixo::test {

// The program's line tables name its files relative to a compilation directory in the
// build: the sources are found through "directory" or a substitution rule only.
inline const std::string kScopeSources = std::string(IXO_SOURCE_DIR) + "/tests/dorv_symtab/fixtures";

inline std::vector<std::string> scope_batch(const std::vector<std::string>& commands) {
  std::vector<std::string> args = {"-nx", "-batch"};
  for (const std::string& c : commands) {
    args.push_back("-ex");
    args.push_back(c);
  }
  args.push_back(fixture_path("scope"));
  return args;
}

inline std::string hex(unsigned long v) {
  char buf[32];
  snprintf(buf, sizeof buf, "0x%lx", v);
  return buf;
}

}  // namespace ixo::test
