// Shared by the tests that run fixtures under the debugger: each program is compiled in
// the test's scratch directory (so that its source carries the short name given) and run
// with standard input from /dev/null, a fixed environment and a timeout that kills the
// whole process group.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/dorv/dorv_run.h"

namespace ixo::test {

// The linking of a fixture: static at fixed addresses (the default), or the compiler's own
// default, a dynamically linked position-independent executable.
inline const std::vector<std::string> kStaticFixed = {"-fno-pie", "-no-pie", "-static"};
inline const std::vector<std::string> kPie = {"-fpie", "-pie"};

// Compiles tests/dorv_target/fixtures/SOURCE into DIR/PROGRAM, its source copied in as NAME
// (C++ when NAME ends in .cc), linked as LINKING says.
void build_program(const ScratchDir& dir, const std::string& source, const std::string& name,
                   const std::string& program, const std::vector<std::string>& linking = kStaticFixed);
// "dorv -batch -nx ARGS" in DIR under `env -i`, with EXTRA_ENV ("NAME=VALUE") added.
RunResult run_under_dorv(const ScratchDir& dir, const std::vector<std::string>& dorv_args,
                         const std::vector<std::string>& extra_env = {});
// run_under_dorv with "-ex C" for each of COMMANDS, then ARGS (the program and its words).
RunResult run_commands(const ScratchDir& dir, std::initializer_list<std::string> commands,
                       const std::vector<std::string>& args);
// Whether process PID is still there after waiting up to WAIT_MS milliseconds for it to
// end (a zombie has ended: its parent has yet to collect it).
bool alive(const std::string& pid, int wait_ms = 1000);
// TEXT has a match of PATTERN, a regular expression; the failure shows TEXT.
::testing::AssertionResult matches(const std::string& text, const std::string& pattern);
// "-ex C" for each command.
std::vector<std::string> ex(std::initializer_list<std::string> commands);
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b);

}  // namespace ixo::test
