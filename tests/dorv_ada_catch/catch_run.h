// Runs the debugger on the catchpoint fixtures, with the texts that vary from run to run
// made neutral.
#pragma once

#include <regex>
#include <string>

#include "tests/dorv/dorv_run.h"

namespace ixo::test {

struct Session {
  std::string out;
  std::string err;
};

// Addresses become 0xADDR, the fixtures' directory goes, and location lines are joined
// where the pager wrapped them at the long paths.
inline std::string neutral(const std::string& text) {
  std::string s = std::regex_replace(text, std::regex("0x[0-9a-f]+"), "0xADDR");
  s = std::regex_replace(s, std::regex("/[^ \n]*/fixtures/"), "");
  s = std::regex_replace(s, std::regex("\\(\n    "), "(");
  return std::regex_replace(s, std::regex("\n    at "), " at ");
}

// The debugger's batch run of COMMANDS on the fixture PROGRAM (none when empty).
inline Session run_commands(const std::string& program, std::initializer_list<std::string> commands) {
  ScratchDir dir;
  std::vector<std::string> args = dorv_batch(commands);
  if (!program.empty()) args.push_back(fixture_path(program));
  RunResult r = run_dorv({program, args}, dir);
  return {neutral(r.out), neutral(r.err)};
}

}  // namespace ixo::test
