// Running the built skarv with arguments, for the whole-program tests.
#pragma once

#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace skarv_test {

inline ixo::test::RunResult skarv(const std::vector<std::string>& args) {
  return ixo::test::run({.program = ixo::test::program_path("skarv"), .args = args});
}

}  // namespace skarv_test
