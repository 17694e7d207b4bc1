/*
 * Runs the archive script as a child process and returns what it prints, and scans a directory for
 * leftover temporary outputs by the shape of their names.
 */
#include "tests/bundo/archive_files.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstring>

namespace archive_test {

std::string ar_tool(const ixo::test::ScratchDir& dir, const std::vector<std::string>& args) {
  ixo::test::RunSpec spec;
  spec.program = "/usr/bin/python3";
  spec.args = {std::string(IXO_SOURCE_DIR) + "/tests/bundo/ar_tool.py"};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.cwd = dir.path();
  ixo::test::RunResult r = ixo::test::run(spec);
  // A failing script marks the test failed but does not stop it.
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

std::vector<std::string> temporary_files(const std::string& path) {
  std::vector<std::string> found;
  DIR* d = opendir(path.c_str());
  if (d == nullptr) return found;
  // Both tests must hold: "stAb12Cd" counts, "st.o" is too short.
  while (dirent* e = readdir(d))
    if (strncmp(e->d_name, "st", 2) == 0 && strlen(e->d_name) == 8) found.push_back(e->d_name);
  closedir(d);
  return found;
}

}  // namespace archive_test
