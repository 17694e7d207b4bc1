// Copies keep what they do not change: the OS ABI of the file header, the sections that
// relocation sections name, sections that name symbols by index (renumbered, or left out
// with a warning), the undefined symbols that kept relocations name, and, in a file of
// debugging information only, positions congruent to the addresses.
#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/trasko/trasko_run.h"

using namespace trasko_test;

namespace {

TEST(TraskoKeeps, OsAbiOfTheInput) {
  for (const char* fixture : {"trasko_prog", "trasko_prog.o"}) {
    SCOPED_TRACE(fixture);
    ScratchDir dir;
    // The C library's header says GNU/Linux (3); an ABI version travels with it.
    std::string bytes = lister_test::fixture_bytes(fixture);
    bytes[7] = 3;
    bytes[8] = 1;
    dir.write("in", bytes, 0755);
    expect_run(dir, "trasko", {"in", "copy"}, "", "", 0);
    expect_run(dir, "strip", {"-o", "stripped", "in"}, "", "", 0);
    for (const char* out : {"copy", "stripped"}) {
      std::string written = dir.read(out);
      ASSERT_GT(written.size(), 8u);
      EXPECT_EQ(written[7], 3) << out;
      EXPECT_EQ(written[8], 1) << out;
    }
    if (std::string(fixture) == "trasko_prog") {
      EXPECT_EQ(run_program(dir.file("copy")), "result 42\n");
      // A copy into another format takes that format's own.
      expect_run(dir, "trasko", {"-O", "elf32-little", "in", "other"}, "", "", 0);
      EXPECT_EQ(dir.read("other")[7], 0);
    }
  }
}

}  // namespace
