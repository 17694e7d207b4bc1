// Runs the debugger in batch mode on a fixture that the machine's GCC front ends made,
// which is missing where they are not installed.
#pragma once

#include <sys/stat.h>

#include <initializer_list>
#include <optional>
#include <string>

#include "tests/dorv/dorv_run.h"

namespace ixo::test {

// The result of COMMANDS on the fixture NAME; nothing when the fixture was not built.
inline std::optional<RunResult> run_gcc_fixture(const std::string& name, std::initializer_list<std::string> commands) {
  std::string program = fixture_path(name);
  struct stat st;
  if (stat(program.c_str(), &st) != 0) return std::nullopt;
  ScratchDir dir;
  std::vector<std::string> args = dorv_batch(commands);
  args.push_back(program);
  return run_dorv({name, args}, dir);
}

}  // namespace ixo::test
