// Section dumps: hex dumps by number and name, and the DWARF display with the section
// loader that relocates debug sections of relocatable objects.
#include <gtest/gtest.h>

#include "tests/harness/harness.h"
#include "tests/skarv/elf_builder.h"
#include "tests/skarv/run_skarv.h"

using namespace ixo::test;
using namespace skarv_test;

namespace {

TEST(SkarvDumps, HexDumpLines) {
  std::string twenty = "0123456789abcdef\x01\x02\x7f\x80";
  Layout l = build_elf({{.name = ".data", .flags = 3, .data = twenty, .addr = 0x1000},
                        {.name = ".bss", .type = 8, .flags = 3, .data = "xxxx"}});
  ScratchDir dir;
  std::string f = dir.write("f", l.bytes);
  // Section 1 asked for twice is dumped once; .bss has no bytes; 99 does not exist.
  RunResult r = skarv({"-x", "1", "-x", ".data", "-x", "2", "-x", "99", f});
  EXPECT_EQ(r.out,
            "\nHex dump of section '.data':\n"
            "  0x00001000 30313233 34353637 38396162 63646566 0123456789abcdef\n"
            "  0x00001010 01027f80                            ....\n"
            "\n"
            "\nSection '.bss' has no data to dump.\n");
  EXPECT_EQ(r.err, "skarv: Warning: Section 99 was not dumped because it does not exist!\n");
}

// A request whose table cannot be allocated is reported and dropped; the other requests and
// the displays go on (a 100 MB table under a 60 MB address-space limit).
TEST(SkarvDumps, RequestTableOutOfMemory) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "a limit on the address space keeps the sanitizer's run time from starting";
#endif
#endif
  Layout l = build_elf({{.name = ".data", .flags = 3, .data = "abcd", .addr = 0x1000}});
  ScratchDir dir;
  std::string f = dir.write("f", l.bytes);
  RunResult r = run({.program = program_path("skarv"), .args = {"-x", "100000000", "-x", "1", "f"},
                      .cwd = dir.path(), .address_space_kb = 60000});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "skarv: Error: Out of memory allocating dump request table.\n");
  EXPECT_EQ(r.out,
            "\nHex dump of section '.data':\n"
            "  0x00001000 61626364                            abcd\n\n");
}

TEST(SkarvDumps, DebugSectionsAreRelocatedForTheDisplayOnly) {
  const std::string f = fixture_path("skarv_debug64");
  RunResult r = skarv({"-wi", f});
  // The string offsets live in the relocations' addends: without them every name would
  // be the string at offset 0.
  EXPECT_NE(r.out.find("): add_counter\t\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("offset: 0x0): add_counter"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "skarv: Warning: skipping unexpected symbol type TLS in relocation in "
                   "section .rela.debug_info\n");
  RunResult x = skarv({"-x", ".debug_info", f});
  EXPECT_NE(x.out.find("\nHex dump of section '.debug_info':\n NOTE: This section has "
                       "relocations against it, but these have NOT been applied to this "
                       "dump.\n  0x00000000 "),
            std::string::npos) << x.out;
}

TEST(SkarvDumps, DebugSelections) {
  const std::string f = fixture_path("skarv_debug32");
  RunResult all = skarv({"-w", f});
  EXPECT_NE(all.out.find("Contents of the .debug_abbrev section:"), std::string::npos);
  EXPECT_EQ(all.out.find("The section .eh_frame contains:"), std::string::npos);
  RunResult frames = skarv({"-wf", f});
  EXPECT_NE(frames.out.find("The section .eh_frame contains:"), std::string::npos);
  EXPECT_EQ(frames.out.find(".debug_abbrev"), std::string::npos);
}

TEST(SkarvDumps, DebugSectionsTheDisplayDoesNotKnow) {
  Layout l = build_elf({{.name = ".debug_weaknames", .data = "abcd"},
                        {.name = ".debug_foo", .data = "abcd"},
                        {.name = ".debug_line", .data = ""}});
  ScratchDir dir;
  std::string f = dir.write("f", l.bytes);
  RunResult r = skarv({"-w", f});
  EXPECT_EQ(r.out,
            "Displaying the debug contents of section .debug_weaknames is not yet supported.\n"
            "Unrecognized debug section: .debug_foo\n"
            "\nSection '.debug_line' has no debugging data.\n");
}

}  // namespace
