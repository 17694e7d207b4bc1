// -W over the DWARF display's own fixtures: the dumper shows every debugging section
// (not .eh_frame) exactly as the display's test host does, after the file's heading, with
// the display's warnings under the dumper's name.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/harness.h"

namespace {

using ixo::test::fixture_path;
using ixo::test::program_path;
using ixo::test::read_file;
using ixo::test::run;
using ixo::test::RunResult;
using ixo::test::RunSpec;

std::string heading(const std::string& path) {
  return "\n" + path + ":     file format elf32-i386\n\n";
}

// The display's warnings carry the program name in front.
std::string renamed(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// Hand-made sections, well-formed and malformed, with the display's exact texts.
TEST(OvikDwarfSections, HandMadeSectionsShowTheDisplaysTexts) {
  const std::string expected_dir = std::string(IXO_SOURCE_DIR) + "/vennik/dwarf/tests/expected/";
  const std::string ovik = program_path("ovik");
  for (const char* name : {"info", "bad_info", "bad_info2", "bad_lists", "bad_sections", "lines",
                           "frames", "tables", "empty"}) {
    SCOPED_TRACE(name);
    std::string path = fixture_path(std::string("dwarf_") + name);
    RunResult r = run(RunSpec{"ovik", {"-W", path}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, heading(path) + read_file(expected_dir + name + ".out"));
    EXPECT_EQ(r.err, renamed(read_file(expected_dir + name + ".err"), "host: ", ovik + ": "));
  }
}

// clang objects and lld executables of DWARF 2 and 3, optimised or not, with
// .debug_frame or .eh_frame, macros, ranges and location lists: the same texts as the
// display's host gives (whose values are checked against llvm-dwarfdump).
TEST(OvikDwarfSections, CompilerOutputMatchesTheDisplayHost) {
  const std::string ovik = program_path("ovik");
  for (const char* name : {"dwarf2_frame_o", "dwarf3_opt_o", "dwarf2_opt_exe",
                           "dwarf3_frame_exe", "dwarf3_cxx_o"}) {
    SCOPED_TRACE(name);
    std::string path = fixture_path(name);
    RunResult mine = run(RunSpec{"ovik", {"-W", path}});
    RunResult host = run(RunSpec{"dwarf_test_host", {"--no-eh-frame", path}});
    EXPECT_EQ(mine.status, 0);
    EXPECT_GT(host.out.size(), 1000u);
    EXPECT_EQ(mine.out, heading(path) + host.out);
    EXPECT_EQ(mine.err, renamed(host.err, "host: ", ovik + ": "));
  }
}

}  // namespace
