// -W: the shared DWARF display fed through the dumper's section loading, one section at
// a time in file order, .eh_frame left out.
#include <gtest/gtest.h>

#include "tests/ovik/ovik_run.h"

using namespace ixo::test;
using namespace ovik_test;

namespace {

TEST(OvikDwarf, SectionsInFileOrder) {
  const std::string obj = fixture("ovik_lines");
  RunResult r = run_ovik({"-W", obj});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("\n" + obj + ":     file format elf32-i386\n\n", 0), 0u);
  const char* order[] = {"Contents of the .debug_abbrev section:\n",
                         "The section .debug_info contains:\n",
                         "Contents of the .debug_str section:\n",
                         "The section .debug_frame contains:\n",
                         "Dump of debug contents of section .debug_line:\n"};
  size_t at = 0;
  for (const char* part : order) {
    size_t found = r.out.find(part, at);
    EXPECT_NE(found, std::string::npos) << part;
    at = found;
  }
  // The units' names and the strings they point at come through the string section.
  EXPECT_NE(r.out.find("DW_AT_name        : (indirect string, offset: 0x"), std::string::npos);
  EXPECT_NE(r.out.find("): square\t\n"), std::string::npos);
}

TEST(OvikDwarf, FilesWithoutDebuggingSectionsShowOnlyTheirHeader) {
  expect_ovik_cases({
      {.name = "assembled object", .args = {"-W", "{fixtures}/ovik_chunks"},
       .expect_out = "\n{fixtures}/ovik_chunks:     file format elf32-i386\n\n"},
  });
  // The call-frame information of .eh_frame is not shown by this program.
  RunResult r = run_ovik({"-W", fixture("ovik_exe")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find(".eh_frame"), std::string::npos);
}

// In a relocatable object .debug_info is shown relocated against the static symbols: a
// string offset that a RELA object keeps in its addend, and an address that a REL one
// holds as a symbol's value, come out as they will be linked.
TEST(OvikDwarf, RelocatableObjectsShowRelocatedInfo) {
  for (const char* name : {"ovik_reloc_dwarf", "ovik_reloc_dwarf_rela"}) {
    SCOPED_TRACE(name);
    RunResult r = run_ovik({"-W", fixture(name)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("DW_AT_name        : (indirect string, offset: 0xd): unit.c\t\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("DW_AT_low_pc      : 0x4\t\n"), std::string::npos) << r.out;
  }
}

// Sections are found by their names: the second of two sections with one name shows the
// first one's contents, a linked-once unit shows .debug_info, a name that only begins with
// ".debug_info" shows nothing; .debug_info is relocated and .debug_line is not.
TEST(OvikDwarf, SectionsAreFoundByName) {
  RunResult r = run_ovik({"-W", fixture("dwarf_by_name")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  auto count = [&](const std::string& text) {
    size_t n = 0;
    for (size_t at = r.out.find(text); at != std::string::npos; at = r.out.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(" DW_MACINFO_define - lineno : 1 macro : FIRST\n"), 2u) << r.out;
  EXPECT_EQ(count("SECOND"), 0u);
  EXPECT_EQ(count("The section .debug_info contains:\n"), 2u);
  EXPECT_EQ(count("  < c>     DW_AT_low_pc      : 0x40\t\n"), 2u);
  EXPECT_EQ(count("  Extended opcode 2: set Address to 0x0\n"), 1u);
}

}  // namespace
