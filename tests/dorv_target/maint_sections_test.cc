// "maintenance info sections" and "maintenance translate-address": the exec file's
// sections filtered by names and flag words, every object file's with ALLOBJ, and
// addresses turned into the minimal symbol before them, in a section or anywhere.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/dorv_target/program_run.h"

using namespace ixo::test;

namespace {

const std::string kLine = "    0x[0-9a-f]{8}->0x[0-9a-f]{8} at 0x[0-9a-f]{8}: ";

// The section lines of a listing, each cut down to its name and flag words.
std::vector<std::string> sections_of(const std::string& out) {
  std::vector<std::string> names;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, std::regex(kLine + "(.*)"))) names.push_back(m[1]);
  }
  return names;
}

// The start address the file's section header gives SECTION, as eight hex digits.
std::string section_address(const std::string& path, const std::string& section) {
  RunResult r = run({"/usr/bin/llvm-readobj", {"--sections", path}});
  std::smatch m;
  std::regex entry("Name: " + section + " \\(\\d+\\)\n(?:.*\n)*?\\s+Address: 0x([0-9A-Fa-f]+)");
  if (!std::regex_search(r.out, m, entry)) return "";
  std::string hex = m[1];
  for (char& c : hex) c = static_cast<char>(std::tolower(c));
  return std::string(8 - hex.size(), '0') + hex;
}

TEST(DorvSectionMaintenance, SectionListingsByNameFlagAndObjectFile) {
  ScratchDir dir;
  build_program(dir, "counter.c", "counter.c", "counter");
  RunResult r = run_commands(dir, {"maintenance info sections .text"}, {"./counter"});
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(matches(r.out, "^Exec file:\n    `" + dir.path() + "/counter', file type elf32-i386.\n    0x" +
                                 section_address(dir.path() + "/counter", ".text") +
                                 "->0x[0-9a-f]{8} at 0x[0-9a-f]{8}: .text ALLOC LOAD READONLY CODE HAS_CONTENTS\n$"));

  // A flag word takes every section that has the flag; names and flags mix; part of a
  // word matches nothing.
  for (const std::string& line : sections_of(run_commands(dir, {"mt i sections CODE"}, {"./counter"}).out))
    EXPECT_NE(line.find(" CODE"), std::string::npos) << line;
  EXPECT_EQ(sections_of(run_commands(dir, {"maintenance info sections .data .bss"}, {"./counter"}).out),
            (std::vector<std::string>{".data ALLOC LOAD DATA HAS_CONTENTS", ".bss ALLOC"}));
  EXPECT_EQ(sections_of(run_commands(dir, {"maintenance info sections .tex"}, {"./counter"}).out),
            std::vector<std::string>{});

  // ALLOBJ: the object files of a running dynamic program, the C library among them.
  build_program(dir, "counter.c", "counter.c", "counter_pie", kPie);
  dir.write("input", "abcd");
  r = run_commands(dir, {"break main", "run", "maintenance info sections ALLOBJ .text"}, {"./counter_pie"});
  EXPECT_TRUE(matches(r.out, "\nExec file:\n    `" + dir.path() + "/counter_pie', file type elf32-i386.\n"
                                 "  Object file: " + dir.path() + "/counter_pie\n" + kLine +
                                 ".text ALLOC LOAD READONLY CODE HAS_CONTENTS\n"
                                 "(.*\n)*  Object file: /\\S+/libc.so.6\n" + kLine + ".text ALLOC"));
}

// With a core file open, its sections follow the exec file's, under the same filter.
TEST(DorvSectionMaintenance, CoreFileSections) {
  ScratchDir dir;
  build_program(dir, "crash.c", "crash.c", "crash");
  run({"/bin/sh", {"-c", "ulimit -c unlimited; exec ./crash"}, {}, {}, "", dir.path()});
  if (access(dir.file("core").c_str(), R_OK) != 0) GTEST_SKIP() << "no core file named core";
  RunResult r = run_under_dorv(dir, ex({"maintenance info sections .text note0"}) +
                                        std::vector<std::string>{"./crash", "core"});
  EXPECT_TRUE(matches(r.out, "\nExec file:\n    `" + dir.path() + "/crash', file type elf32-i386.\n" + kLine +
                                 ".text ALLOC LOAD READONLY CODE HAS_CONTENTS\n"
                                 "Core file:\n    `" + dir.path() + "/core', file type elf32-i386.\n" + kLine +
                                 "note0 READONLY HAS_CONTENTS\n$"));
}

TEST(DorvSectionMaintenance, TranslateAddress) {
  ScratchDir dir;
  build_program(dir, "counter.c", "counter.c", "counter");
  RunResult r = run_commands(dir,
                             {"maintenance translate-address", "maintenance translate-address .nosuch 0x10",
                              "maintenance translate-address .text", "maintenance translate-address .text main+3",
                              "maintenance translate-address .bss (char *) &counter + 1", "maintenance translate-address 4",
                              "maintenance translate-address .data 4"},
                             {"./counter"});
  EXPECT_EQ(r.err,
            "requires argument (address or section + address)\n"
            "Unknown section .nosuch.\n"
            "Need to specify <section-name> and <address>\n");
  EXPECT_EQ(r.out, "main+3\ncounter+1\nno symbol at 0x00000004\nno symbol at .data:0x00000004\n");
}

}  // namespace
