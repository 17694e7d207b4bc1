// DWARF 1 and stabs, which clang does not emit, from assembly directives: the ELF
// nearest-line lookup asks DWARF 1 first, then DWARF 2, then the stabs, then the symbols.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"
#include "zel/zel.h"

namespace {

TEST(HandmadeLines, Dwarf1StabsAndSymbolsInTurn) {
  std::string path = ixo::test::fixture_path("lines_handmade.o");
  zel* file = zel_openr(path.c_str(), nullptr);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(zel_check_format(file, zel_object));
  std::vector<zel_symbol*> syms(zel_get_symtab_upper_bound(file) / sizeof(zel_symbol*) + 1);
  ASSERT_GT(zel_canonicalize_symtab(file, syms.data()), 0);
  zel_section* text = zel_get_section_by_name(file, ".text");
  const struct {
    zel_vma offset;
    const char* file;
    const char* function;
    unsigned line;
  } cases[] = {
      // DWARF 1: the unit's name, the line entry below the address, the function.
      {0x00, "unit1.c", "alpha", 10},
      {0x05, "unit1.c", "alpha", 11},
      {0x12, "unit1.c", "beta", 20},  // past a DIE with a block and a 2-byte datum
      {0x1f, "unit1.c", "beta", 21},
      // A unit whose line table has one entry: the function alone, no file.
      {0x24, "", "gamma", 0},
      // Outside every DWARF 1 unit and with no stabs there: the symbols, line 0.
      {0x30, "", "gamma", 0},
      // The stabs.
      {0x44, "/src/s.c", "delta", 40},
      {0x4a, "/src/s.c", "delta", 41},
  };
  for (int round = 0; round < 2; ++round)  // the second round answers from the caches
    for (const auto& c : cases) {
      SCOPED_TRACE(c.offset);
      const char* filename = nullptr;
      const char* func = nullptr;
      unsigned line = 99;
      ASSERT_TRUE(zel_find_nearest_line(file, text, syms.data(), c.offset, &filename, &func, &line));
      EXPECT_EQ(filename ? filename : "", std::string(c.file));
      EXPECT_EQ(func ? func : "", std::string(c.function));
      EXPECT_EQ(line, c.line);
    }
  zel_close(file);
}

}  // namespace
