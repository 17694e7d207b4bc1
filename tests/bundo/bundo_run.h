// Helpers of the archiver's whole-program tests: running bundo or sorvel under its own
// name in a scratch directory, the fixture objects copied into it, and ar_tool.py, the
// independent reader and writer of the archive format.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/bundo/archive_files.h"
#include "tests/harness/harness.h"

namespace bundo_test {

using ixo::test::ProgramCase;
using ixo::test::RunResult;
using ixo::test::ScratchDir;

inline RunResult run_tool(const ScratchDir& dir, const std::string& tool,
                          const std::vector<std::string>& args, const std::string& input = "") {
  ixo::test::RunSpec spec;
  spec.program = ixo::test::program_path(tool);
  spec.argv0 = tool;
  spec.args = args;
  spec.input = input;
  spec.cwd = dir.path();
  spec.env = {{"TZ", "UTC"}};
  return ixo::test::run(spec);
}

inline RunResult bundo(const ScratchDir& dir, const std::vector<std::string>& args,
                       const std::string& input = "") {
  return run_tool(dir, "bundo", args, input);
}

// Checks one run's texts and status exactly.
inline void expect_run(const ScratchDir& dir, const std::string& tool,
                       const std::vector<std::string>& args, const std::string& out,
                       const std::string& err, int status, const std::string& input = "") {
  RunResult r = run_tool(dir, tool, args, input);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.status, status);
}

inline std::string fixture_object(const std::string& name) {
  return ixo::test::read_file(ixo::test::fixture_path("bundo_" + name));
}

// alpha.o, beta.o, gamma.o and main.o in the directory, and lib.a holding the first three
// (without index), written by ar_tool.py.
void put_objects(const ScratchDir& dir);

using archive_test::ar_tool;
using archive_test::temporary_files;

// "name size mode" lines of the archive's members, by ar_tool.py.
inline std::string members(const ScratchDir& dir, const std::string& archive) {
  return ar_tool(dir, {"members", archive});
}

inline bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace bundo_test
