// The i386 relocation table and its lookups, the special-section rules and the two
// symbol-name hash functions.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "zel/elf/elf32_i386.h"

namespace {

// Runs the i386 ELF lookups over tables of expected answers: relocation type, generic code or name
// to howto record, section name to special-section row, and symbol name to hash. The relocation
// lookups are called with a null file, so they must work without one. The section test builds a
// minimal file and section for each row.
TEST(ElfI386Howto, TypesMapToTheirRecords) {
  zel* none = nullptr;
  struct Case {
    unsigned type;
    const char* name;
  } cases[] = {{0, "R_386_NONE"},          {2, "R_386_PC32"},          {10, "R_386_GOTPC"},
               {14, "R_386_TLS_TPOFF"},    {23, "R_386_PC8"},          {32, "R_386_TLS_LDO_32"},
               {37, "R_386_TLS_TPOFF32"},  {41, "R_386_TLS_DESC"},     {250, "R_386_REZ_VTINHERIT"},
               {251, "R_386_REZ_VTENTRY"}};
  for (const Case& c : cases) {
    const zel_reloc_howto* h = elf_i386_rtype_to_howto(none, c.type);
    // Comparing the type as well as the name catches a record that sits under the wrong number,
    // which matters as the numbers have gaps, such as the one before 250.
    EXPECT_EQ(h->type, c.type);
    EXPECT_STREQ(h->name, c.name);
  }
  // Type 38 is the empty record, without a message.
  EXPECT_EQ(elf_i386_rtype_to_howto(none, 38)->name, nullptr);
  // Only the low 8 bits of r_info choose the howto.
  zel_reloc_entry e{};
  // 0x102 & 0xff is 2, the PC32 type; the 1 left above those bits is the symbol index.
  elf_rela r{0, 0x102, 0};
  elf_i386_info_to_howto_rel(none, &e, &r);
  EXPECT_STREQ(e.howto->name, "R_386_PC32");
}

TEST(ElfI386Howto, CodesAndNames) {
  zel* none = nullptr;
  // Two codes may share a record: ZEL_RELOC_32 and ZEL_RELOC_CTOR both give R_386_32.
  struct Case {
    zel_reloc_code code;
    const char* name;
  } cases[] = {{ZEL_RELOC_NONE, "R_386_NONE"},
               {ZEL_RELOC_32, "R_386_32"},
               {ZEL_RELOC_CTOR, "R_386_32"},
               {ZEL_RELOC_32_PCREL, "R_386_PC32"},
               {ZEL_RELOC_16, "R_386_16"},
               {ZEL_RELOC_8_PCREL, "R_386_PC8"},
               {ZEL_RELOC_386_GOT32, "R_386_GOT32"},
               {ZEL_RELOC_386_GOTPC, "R_386_GOTPC"},
               {ZEL_RELOC_386_TLS_TPOFF, "R_386_TLS_TPOFF"},
               {ZEL_RELOC_386_TLS_LDM, "R_386_TLS_LDM"},
               {ZEL_RELOC_386_TLS_LDO_32, "R_386_TLS_LDO_32"},
               {ZEL_RELOC_386_TLS_TPOFF32, "R_386_TLS_TPOFF32"},
               {ZEL_RELOC_386_TLS_GOTDESC, "R_386_TLS_GOTDESC"},
               {ZEL_RELOC_386_TLS_DESC, "R_386_TLS_DESC"},
               {ZEL_RELOC_VTABLE_ENTRY, "R_386_REZ_VTENTRY"}};
  for (const Case& c : cases) {
    const zel_reloc_howto* h = elf_i386_reloc_type_lookup(none, c.code);
    // Stops the test here on a missing record, since the next line reads through h.
    ASSERT_NE(h, nullptr) << c.name;
    EXPECT_STREQ(h->name, c.name);
  }
  // A code with no i386 counterpart gives null, and so does an unknown name; name matching ignores
  // case.
  EXPECT_EQ(elf_i386_reloc_type_lookup(none, ZEL_RELOC_64), nullptr);
  EXPECT_STREQ(elf_i386_reloc_name_lookup(none, "r_386_pc32")->name, "R_386_PC32");
  EXPECT_EQ(elf_i386_reloc_name_lookup(none, ""), nullptr);
  EXPECT_EQ(elf_i386_reloc_name_lookup(none, "R_386_BOGUS"), nullptr);
}

TEST(ElfSpecialSections, NameRules) {
  // The rows differ in how much may follow the name: .text.hot matches but .datax doesn't, and
  // .comment.x fails although .stab.indexstr passes.
  struct Case {
    const char* name;
    // The section's use_rela can decide the match: .relx is SHT_REL when it is false and matches
    // no row when it is true, while .rel.plt stays SHT_REL even with true.
    bool rela;
    uint32_t type;  // 0: no row matches
    uint32_t flags;
  } cases[] = {
      {".data.rel.ro", false, SHT_PROGBITS, SHF_ALLOC | SHF_WRITE},
      {".datax", false, 0, 0},
      {".rel.plt", true, SHT_REL, 0},
      {".rela.plt", false, SHT_RELA, 0},
      {".relx", false, SHT_REL, 0},
      {".relx", true, 0, 0},
      {".stab.indexstr", false, SHT_STRTAB, 0},
      {".stabstr", false, SHT_STRTAB, 0},
      {".note.anything", false, SHT_NOTE, 0},
      {".tbss", false, SHT_NOBITS, SHF_ALLOC | SHF_WRITE | SHF_TLS},
      {".text.hot", false, SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR},
      {".comment.x", false, 0, 0},
      {".init_array", false, SHT_INIT_ARRAY, SHF_ALLOC | SHF_WRITE},
      {".rez.version_r", false, SHT_REZ_verneed, 0},
      {"text", false, 0, 0},
  };
  for (const Case& c : cases) {
    zel_section s{};
    s.name = c.name;
    s.use_rela = c.rela;
    // All but the target is zero, so the lookup may rely on nothing else in the file.
    zel fake{};
    zel_target vec = zel_elf32_i386_vec;
    fake.target = &vec;
    const elf_special_section* row = _zel_elf_get_sec_type_attr(&fake, &s);
    SCOPED_TRACE(c.name);
    if (c.type == 0) {
      EXPECT_EQ(row, nullptr);
    } else {
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->type, c.type);
      EXPECT_EQ(row->attr, c.flags);
    }
  }
}

TEST(ElfHash, BothHashes) {
  EXPECT_EQ(zel_elf_hash(""), 0u);
  EXPECT_EQ(zel_elf_rez_hash(""), 5381u);
  // Values of the published algorithms.
  EXPECT_EQ(zel_elf_hash("printf"), 0x077905a6u);
  // This hash uses the full 32 bits: its value lies above 0x10000000, the bound that zel_elf_hash
  // has to stay under below.
  EXPECT_EQ(zel_elf_rez_hash("printf"), 0x156b2bb8u);
  // Long names fold the high bits back in.
  EXPECT_LT(zel_elf_hash("a_very_long_symbol_name_for_the_hash"), 0x10000000u);
}

}  // namespace
