// Decoded values on hand-made files: e_flags by machine, symbol types and other bits,
// extended section indexes, group members named twice or outside the table, the
// section-name table's index, and dynamic-section flags.
#include <gtest/gtest.h>

#include "tests/harness/harness.h"
#include "tests/skarv/elf_builder.h"
#include "tests/skarv/run_skarv.h"

using namespace ixo::test;
using namespace skarv_test;

namespace {

std::string line_with(const std::string& text, const std::string& start) {
  size_t at = text.find(start);
  if (at == std::string::npos) return "";
  return text.substr(at, text.find('\n', at) - at);
}

TEST(SkarvNames, FlagsByMachine) {
  struct Case {
    uint16_t machine;
    uint32_t flags;
    const char* text;
  };
  const Case cases[] = {
      {40, 0x05000202, "0x5000202, has entry point, Version5 EABI, <unknown>"},
      {40, 0x04800000, "0x4800000, Version4 EABI, BE8"},
      {8, 0x70001007, "0x70001007, noreorder, pic, cpic, o32, mips32r2"},
      {4, 0x00000042, "0x42, cf, isa A, float"},
      {42, 0x0000001f, "0x1f, unknown ISA"},
      {43, 0x00000102, "0x102, v8+, rmo"},
      {50, 0x00000090, "0x90, 64-bit, no function descriptors, constant gp"},
      {3, 0x12345678, "0x12345678"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    Layout l = build_elf({}, 1, {}, c.machine);
    put32(l.bytes, 36, c.flags);
    std::string f = dir.write("f", l.bytes);
    EXPECT_EQ(line_with(skarv({"-h", f}).out, "  Flags:"),
              std::string("  Flags:                             ") + c.text);
  }
}

TEST(SkarvNames, IdentificationBytes) {
  Layout l = build_elf({});
  l.bytes[6] = 5;     // EI_VERSION
  l.bytes[7] = 0x42;  // EI_OSABI
  ScratchDir dir;
  std::string out = skarv({"-h", dir.write("f", l.bytes)}).out;
  EXPECT_EQ(line_with(out, "  Version:                           5"),
            "  Version:                           5 <unknown: 5>");
  EXPECT_EQ(line_with(out, "  OS/ABI:"), "  OS/ABI:                            <unknown: 42>");
}

TEST(SkarvNames, SymbolTypesOtherBitsAndExtendedIndexes) {
  auto symbol = [](uint8_t info, uint8_t other, uint16_t shndx) {
    return le32(1) + le32(0) + le32(0) + std::string(1, info) + std::string(1, other) +
           le16(shndx);
  };
  std::string syms = std::string(16, '\0') + symbol(0x17, 0, 1) + symbol(0x18, 0, 1) +
                     symbol(0x19, 0, 1) + symbol(0x11, 0xf0, 1) + symbol(0x11, 0, 0xffff);
  // The extended index table gives the last symbol the section number 5.
  std::string shndx = le32(0) + le32(0) + le32(0) + le32(0) + le32(0) + le32(5);
  Layout l = build_elf({{.name = ".data", .flags = 3, .data = "abcd"},
                        {.name = ".symtab", .type = 2, .data = syms, .link = 3, .info = 1,
                         .entsize = 16},
                        {.name = ".strtab", .type = 3, .data = std::string("\0s\0", 3)},
                        {.name = ".symtab_shndx", .type = 18, .data = shndx, .link = 2,
                         .entsize = 4}},
                       1, {}, 8);
  ScratchDir dir;
  RunResult r = skarv({"-s", dir.write("f", l.bytes)});
  EXPECT_NE(r.out.find("     1: 00000000     0 <unknown>: 7 GLOBAL DEFAULT    1 s\n"
                       "     2: 00000000     0 RELC    GLOBAL DEFAULT    1 s\n"
                       "     3: 00000000     0 SRELC   GLOBAL DEFAULT    1 s\n"
                       "     4: 00000000     0 OBJECT  GLOBAL DEFAULT [MIPS16]     1 s\n"
                       "     5: 00000000     0 OBJECT  GLOBAL DEFAULT    5 s\n"),
            std::string::npos)
      << r.out;
}

// Groups over one text section, keyed by the symbol "sig"; each case gives the group's
// words (flags first) and what -g prints. An entry naming a section that is already in
// a group, or no section of the table, is reported and left out; section 0 is taken
// again after its one report.
TEST(SkarvNames, GroupMembers) {
  struct Case {
    const char* title;
    std::string words;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {"a section named twice", le32(1) + le32(1) + le32(1),
       "\nCOMDAT group section [    2] `.group' [sig] contains 2 sections:\n"
       "   [Index]    Name\n"
       "   [    1]   .text\n",
       "skarv: Error: section [    1] in group section [    2] already in group section "
       "[    2]\n"},
      {"entries outside the table", le32(1) + le32(0) + le32(0) + le32(900) + le32(0xff10),
       "\nCOMDAT group section [    2] `.group' [sig] contains 4 sections:\n"
       "   [Index]    Name\n"
       "   [    0]   \n"
       "   [    0]   \n",
       "skarv: Error: section 0 in group section [    2]\n"
       "skarv: Error: section [  900] in group section [    2] > maximum section [    5]\n"
       "skarv: Error: invalid section [65296] in group section [    2]\n"},
  };
  std::string sym = le32(1) + le32(0) + le32(0) + std::string(1, 0x10) + '\0' + le16(1);
  ScratchDir dir;
  for (const Case& c : cases) {
    Layout l = build_elf({{.name = ".text", .flags = 0x206, .data = "abcd"},
                          {.name = ".group", .type = 17, .data = c.words, .link = 3, .info = 1,
                           .entsize = 4},
                          {.name = ".symtab", .type = 2, .data = std::string(16, '\0') + sym,
                           .link = 4, .info = 1, .entsize = 16},
                          {.name = ".strtab", .type = 3, .data = std::string("\0sig\0", 5)}});
    RunResult r = skarv({"-g", dir.write("f", l.bytes)});
    EXPECT_EQ(r.out, c.out) << c.title;
    EXPECT_EQ(r.err, c.err) << c.title;
  }
}

// A string-table index inside the reserved range is marked in the header and names no
// section; an index of 0xffff takes the real one from section header 0.
TEST(SkarvNames, SectionNameTableIndex) {
  Layout l = build_elf({{.name = ".data", .flags = 3, .data = "abcd"}});
  put16(l.bytes, 50, 0xff05);
  ScratchDir dir;
  RunResult r = skarv({"-h", "-S", dir.write("f", l.bytes)});
  EXPECT_EQ(line_with(r.out, "  Section header string table index:"),
            "  Section header string table index: 65285 <corrupt: out of range>");
  EXPECT_NE(r.out.find("  [ 1] <no-name>         PROGBITS        "), std::string::npos) << r.out;

  put16(l.bytes, 50, 0xffff);
  put32(l.bytes, l.shoff + 24, 2);  // section header 0's sh_link
  r = skarv({"-h", "-S", dir.write("g", l.bytes)});
  EXPECT_EQ(line_with(r.out, "  Section header string table index:"),
            "  Section header string table index: 65535 (2)");
  EXPECT_NE(r.out.find("  [ 1] .data             PROGBITS        "), std::string::npos) << r.out;
}

// A dynamic symbol table that gives no entry size is reported once and read at the size
// of its entries.
TEST(SkarvNames, DynamicSymbolsWithoutEntrySize) {
  std::string sym = le32(1) + le32(0x10) + le32(4) + std::string(1, 0x11) + '\0' + le16(1);
  Layout l = build_elf({{.name = ".data", .flags = 3, .data = "abcd"},
                        {.name = ".dynsym", .type = 11, .flags = 2,
                         .data = std::string(16, '\0') + sym, .link = 3, .info = 1},
                        {.name = ".dynstr", .type = 3, .flags = 2,
                         .data = std::string("\0d\0", 3)}},
                       3);
  ScratchDir dir;
  RunResult r = skarv({"-s", dir.write("f", l.bytes)});
  EXPECT_EQ(r.err, "skarv: Error: Section 2 has invalid sh_entsize 0 (expected 10)\n");
  EXPECT_NE(r.out.find("Symbol table '.dynsym' contains 2 entries:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("     1: 00000010     4 OBJECT  GLOBAL DEFAULT    1 d\n"),
            std::string::npos)
      << r.out;
}

TEST(SkarvNames, DynamicFlagsAndPadding) {
  // A dynamic section padded with NULL entries: only the first NULL is listed.
  std::string dyn = le32(30) + le32(9) + le32(0x6ffffffb) + le32(0x80000001) + le32(24) +
                    le32(0) + le32(0) + le32(0) + le32(0) + le32(0);
  Layout probe = build_elf({{.name = ".dynamic", .type = 6, .flags = 3, .data = dyn}}, 2);
  uint32_t at = probe.section_offsets[1] + 32;
  Layout l = build_elf({{.name = ".dynamic", .type = 6, .flags = 3, .data = dyn}}, 2,
                       {{2, at, 0, static_cast<uint32_t>(dyn.size()), 0, 6, 4}});
  ScratchDir dir;
  RunResult r = skarv({"-d", dir.write("f", l.bytes)});
  char head[96];
  snprintf(head, sizeof head, "\nDynamic section at offset 0x%x contains 4 entries:\n", at);
  EXPECT_EQ(r.out, std::string(head) +
                       "  Tag        Type                         Name/Value\n"
                       " 0x0000001e (FLAGS)                      ORIGIN BIND_NOW\n"
                       " 0x6ffffffb (FLAGS_1)                    Flags: NOW 80000000\n"
                       " 0x00000018 (BIND_NOW)                   \n"
                       " 0x00000000 (NULL)                       0x0\n");
}

}  // namespace
