// What the archiver's and the copier's tests both ask of the files they leave: ar_tool.py
// (the independent reader and writer of the archive format) run in a directory, and the
// temporary outputs ("st" and six characters) left in one.
#pragma once

#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace archive_test {

// ar_tool.py with the arguments, run in the directory; its standard output.
std::string ar_tool(const ixo::test::ScratchDir& dir, const std::vector<std::string>& args);

std::vector<std::string> temporary_files(const std::string& dir);

}  // namespace archive_test
