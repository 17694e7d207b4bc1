// Batch runs of the debugger on a fixture program of these tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/dorv/dorv_run.h"

namespace ixo::test {

inline std::string fixture(const std::string& name) { return std::string(IXO_FIXTURE_DIR) + "/" + name; }

// A batch run without init files of the commands in order on the fixture program.
inline DorvCase batch_on(const std::string& program, std::string name, std::vector<std::string> commands,
                         std::string out, std::string err = "") {
  DorvCase c{std::move(name), {"-nx", "-batch"}, "", std::move(out), std::move(err)};
  for (std::string& command : commands) {
    c.args.push_back("-ex");
    c.args.push_back(std::move(command));
  }
  c.args.push_back(fixture(program));
  return c;
}

}  // namespace ixo::test
