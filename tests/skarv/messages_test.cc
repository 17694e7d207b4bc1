// Messages of the version, relocation, debugging-dump and attribute displays, each
// reached by a small file: hand-built ones and copies of the fixtures with one field
// changed.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/harness/harness.h"
#include "tests/skarv/elf_builder.h"
#include "tests/skarv/run_skarv.h"

using namespace ixo::test;
using namespace skarv_test;

namespace {

uint32_t get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

// File offset of the first section of an ELF32 little-endian file with the given type.
size_t section_offset_by_type(const std::string& elf, uint32_t type) {
  uint32_t shoff = get32(elf, 32);
  uint32_t count = get32(elf, 48) & 0xffff;
  for (uint32_t i = 0; i < count; ++i) {
    size_t at = shoff + 40 * i;
    if (get32(elf, at + 4) == type) return get32(elf, at + 16);
  }
  ADD_FAILURE() << "no section of type " << type;
  return 0;
}

TEST(SkarvMessages, VersionSymbolsThatAreHiddenOrNeededFromNowhere) {
  // libskarv.so's version symbols: entry 4 is an undefined symbol needing GLIBC_2.1.3,
  // entry 6 a defined symbol of LIB_1.0.
  std::string lib = read_file(fixture_path("libskarv.so"));
  size_t versym = section_offset_by_type(lib, 0x6fffffff);
  put16(lib, versym + 2 * 4, 9);       // a needed version no need lists
  put16(lib, versym + 2 * 6, 0x8002);  // LIB_1.0, hidden
  ScratchDir dir;
  std::string f = dir.write("lib.so", lib);

  RunResult v = skarv({"-V", f});
  EXPECT_EQ(v.status, 0);
  EXPECT_NE(v.out.find("  004:   9                 5 (GLIBC_2.0)     2h(LIB_1.0)       3 (LIB_2.0)    \n"),
            std::string::npos) << v.out;

  RunResult s = skarv({"-s", f});
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.err, "skarv: Error: bad dynamic symbol\n");
  EXPECT_NE(s.out.find("UND __cxa_finalize\n"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find(" old_api@LIB_1.0\n"), std::string::npos) << s.out;
}

TEST(SkarvMessages, DebugRelocationOutsideItsSection) {
  // The first entry lies past the 12 bytes of .debug_info and is skipped; the second
  // still stores its addend.
  std::string rela = le32(100) + le32((1u << 8) | 1) + le32(7) +
                     le32(8) + le32((1u << 8) | 1) + le32(0x2a);
  std::string sym1 = le32(0) + le32(0) + le32(0) + std::string(1, 0x03) + '\0' + le16(1);
  Layout l = build_elf({{.name = ".debug_info", .data = std::string(12, '\0')},
                        {.name = ".rela.debug_info", .type = 4, .data = rela, .link = 3,
                         .info = 1, .entsize = 12},
                        {.name = ".symtab", .type = 2, .data = std::string(16, '\0') + sym1,
                         .link = 4, .info = 2, .entsize = 16},
                        {.name = ".strtab", .type = 3, .data = std::string(1, '\0')}});
  ScratchDir dir;
  std::string f = dir.write("f.o", l.bytes);
  RunResult r = skarv({"-wi", f});
  EXPECT_NE(r.err.find("skarv: Warning: skipping invalid relocation offset 0x64 in section .debug_info\n"),
            std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("skipping unexpected symbol type"), std::string::npos) << r.err;
  // The hex dump shows the file's bytes, not the relocated copy.
  RunResult x = skarv({"-x", ".debug_info", f});
  EXPECT_EQ(x.out,
            "\nHex dump of section '.debug_info':\n"
            " NOTE: This section has relocations against it, but these have NOT been applied "
            "to this dump.\n"
            "  0x00000000 00000000 00000000 00000000          ............\n\n");
}

TEST(SkarvMessages, AttributeLengthsPastTheirSection) {
  // A vendor subsection and a file block that both claim more than the section holds:
  // each is reported and cut to what is left, and its attributes still shown.
  std::string attrs = std::string("A") + le32(100) + "aeabi" + '\0' + '\x01' + le32(50) +
                      "\x06\x0a\x06\x0b";
  Layout l = build_elf({{.name = ".ARM.attributes", .type = 0x70000003, .data = attrs}}, 1, {},
                       40);
  ScratchDir dir;
  std::string f = dir.write("arm.o", l.bytes);
  RunResult r = skarv({"-A", f});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "ERROR: Bad section length (100 > 19)\n"
            "Attribute Section: aeabi\n"
            "ERROR: Bad subsection length (50 > 9)\n"
            "File Attributes\n"
            "  Tag_CPU_arch: v7\n"
            "  Tag_CPU_arch: ??? (11)\n");
}

TEST(SkarvMessages, DynamicRelocationsOfAnUnknownMachine) {
  // A PLT table whose DT_PLTREL says neither REL nor RELA, on a machine without a
  // relocation style: the warning, then the entries read as REL.
  const uint32_t dyn_at = 52 + 2 * 32, rel_at = dyn_at + 32;
  std::string dyn = le32(23) + le32(rel_at) + le32(2) + le32(8) + le32(20) + le32(5) +
                    le32(0) + le32(0);
  Layout l = build_elf({{.name = ".dynamic", .type = 6, .flags = 3, .data = dyn, .entsize = 8,
                         .addr = dyn_at},
                        {.name = ".rel.plt", .type = 9, .flags = 2, .data = le32(0x10) + le32(1),
                         .entsize = 8, .addr = rel_at}},
                       3, {{1, 0, 0, rel_at + 8, rel_at + 8, 6, 4}, {2, dyn_at, dyn_at, 32, 32, 6, 4}},
                       0x1234);
  ASSERT_EQ(l.section_offsets[1], dyn_at);
  ASSERT_EQ(l.section_offsets[2], rel_at);
  ScratchDir dir;
  std::string f = dir.write("odd.so", l.bytes);
  RunResult r = skarv({"-D", "-r", f});
  EXPECT_EQ(r.err, "skarv: Warning: Don't know about relocations on this machine architecture\n");
  EXPECT_EQ(r.out,
            "\n'PLT' relocation section at offset 0x94 contains 8 bytes:\n"
            " Offset     Info    Type            Sym.Value  Sym. Name\n"
            "00000010  00000001 unrecognized: 1      \n");

  RunResult none = skarv({"-D", "-r", fixture_path("skarv_obj32")});
  EXPECT_EQ(none.out, "\nThere are no dynamic relocations in this file.\n");
}

}  // namespace
