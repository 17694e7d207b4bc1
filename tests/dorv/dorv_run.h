// Runs the debugger in a scratch directory that is also its home, so that no init file of
// the machine's user is read, with a fixed terminal description and no size from the
// environment.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/harness.h"

namespace ixo::test {

struct DorvCase {
  std::string name;
  std::vector<std::string> args;
  std::string input;
  std::string expect_out;
  std::string expect_err;
  int expect_status = 0;
  // Files written into the scratch directory first: name, contents, mode.
  std::vector<std::tuple<std::string, std::string, int>> files = {};
  std::map<std::string, std::string> env = {};
  std::string program = "dorv";
};

RunResult run_dorv(const DorvCase& c, const ScratchDir& dir);
// Runs the debugger on a pseudo-terminal with line editing off (after "-nx -q" and ARGS),
// types INPUT and gives what the terminal showed, its echo included, newlines plain.
std::string run_dorv_on_terminal(const std::vector<std::string>& args, const std::string& input,
                                 const ScratchDir& dir);
// At the end of its input the command loop prints "quit" and leaves. expect_dorv_cases
// compares a case's output with that last line taken off when the output is exactly the
// expected text followed by it (the cases show what comes before the end of input; the
// scripts tests check the line itself).
std::string without_final_quit(const std::string& out, const std::string& expected);
void expect_dorv_cases(const std::vector<DorvCase>& cases);
// Annotation markers made visible: each "\032\032" reads as "@@", and the source marker's
// path and position read as SOURCE.
std::string shown_markers(const std::string& text);
// The arguments of a batch run without init files that runs the commands in order.
std::vector<std::string> dorv_batch(std::initializer_list<std::string> commands);
// What a run printed from the first place FROM appears (a note and the whole output when
// it does not).
std::string output_from(const std::string& out, const std::string& from);
// Whether a fixture that the build makes only with an optional compiler was made.
bool fixture_built(const std::string& path);

}  // namespace ixo::test
