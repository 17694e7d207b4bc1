// Debugging sections whose headers claim more bytes than the file holds: the line lookup
// refuses them before allocating anything, and both programs that use it answer without
// lines instead of aborting.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/harness.h"
#include "tests/tesko/lister_run.h"

using namespace ixo::test;
using lister_test::fixture_bytes;
using lister_test::run_tool;
using lister_test::with_section_size;

namespace {

void expect_clean_exit(const RunResult& r) {
  EXPECT_FALSE(r.signaled) << r.err;
  EXPECT_FALSE(r.timed_out);
  for (const char* text : {"assertion", "terminate", "Fatal error", "AddressSanitizer"})
    EXPECT_EQ(r.err.find(text), std::string::npos) << r.err;
}

TEST(VexilDamaged, OversizedDebugSections) {
  // The object has every section the lookup loads, range lists included.
  const std::string whole = fixture_bytes("lines_b.o");
  ScratchDir dir;
  const std::string good = dir.write("good.o", whole);
  RunResult base = run_tool("vexil", {"-f", "-j", ".text.other_b", "-e", good, "0"});
  ASSERT_EQ(base.status, 0);
  ASSERT_NE(base.out.find("lines_b.c:3"), std::string::npos) << base.out;

  for (const char* section : {".debug_info", ".debug_abbrev", ".debug_line", ".debug_str",
                              ".debug_ranges"}) {
    for (uint32_t size : {0xffffffffu, 0x7ffffff0u}) {
      SCOPED_TRACE(std::string(section) + " " + std::to_string(size));
      const std::string path = dir.write("bad.o", with_section_size(whole, section, size));
      RunResult v = run_tool("vexil", {"-f", "-j", ".text.other_b", "-e", path, "0", "4"});
      expect_clean_exit(v);
      EXPECT_EQ(v.status, 0);
      RunResult t = run_tool("tesko", {"-l", path});
      expect_clean_exit(t);
      // The symbols are still listed, with or without their lines.
      EXPECT_NE(t.out.find("T other_b"), std::string::npos) << t.out;
    }
  }
}

// The same for the older DWARF 1 sections and for stabs, which the lookup tries too.
TEST(VexilDamaged, OversizedDwarf1AndStabSections) {
  const std::string whole = fixture_bytes("lines_handmade.o");
  ScratchDir dir;
  for (const char* section : {".debug", ".line", ".stab", ".stabstr"}) {
    for (uint32_t size : {0xffffffffu, 0x7ffffff0u}) {
      SCOPED_TRACE(std::string(section) + " " + std::to_string(size));
      const std::string path = dir.write("bad.o", with_section_size(whole, section, size));
      RunResult v = run_tool("vexil", {"-f", "-e", path, "0x0", "0x44"});
      expect_clean_exit(v);
      EXPECT_EQ(v.status, 0);
    }
  }
}

}  // namespace
