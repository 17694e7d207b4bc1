// Helpers of the copier's whole-program tests: running strip or trasko under its own name
// in a scratch directory, fixtures copied into it, and what llvm-readobj says about the
// sections and symbols of a file.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bundo/archive_files.h"
#include "tests/harness/harness.h"
#include "tests/tesko/lister_run.h"

namespace trasko_test {

using ixo::test::ProgramCase;
using ixo::test::RunResult;
using ixo::test::ScratchDir;

inline RunResult run(const ScratchDir& dir, const std::string& tool, const std::vector<std::string>& args) {
  return lister_test::run_tool(tool, args, "", dir.path());
}

inline void expect_run(const ScratchDir& dir, const std::string& tool, const std::vector<std::string>& args,
                       const std::string& out, const std::string& err, int status) {
  RunResult r = run(dir, tool, args);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.status, status);
}

// Copies the build's fixture `name` into the directory as `as` (default: the same name).
std::string put_fixture(const ScratchDir& dir, const std::string& name, const std::string& as = "");

// "name type" of each section (type as llvm-readobj names it, "SHT_PROGBITS").
std::vector<std::string> sections(const std::string& path);
// "name binding" of each symbol of the static table, the null symbol left out.
std::vector<std::string> symbols(const std::string& path);
// "name text" of one field of the same symbols, as llvm-readobj writes it ("main 0x401130"
// for "Value").
std::vector<std::string> symbol_field(const std::string& path, const std::string& field_name);
// "name type" of the same symbols, the type by its number ("answer 0xA").
std::vector<std::string> symbol_types(const std::string& path);
bool has_section_starting(const std::vector<std::string>& list, const std::string& prefix);
bool contains(const std::vector<std::string>& list, const std::string& entry);

// Runs a program and returns its output (and its status in *status).
std::string run_program(const std::string& path, int* status = nullptr);
// What llvm-readobj prints with one option.
std::string readobj_text(const std::string& option, const std::string& path);
// eu-elflint's report of a file (empty when it finds nothing), for the checks that hold for
// every file this system writes.
std::string elflint(const std::string& path);

using archive_test::ar_tool;
using archive_test::temporary_files;

}  // namespace trasko_test
