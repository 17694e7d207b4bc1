// Relocations of hand-made objects: the addend rules against symbols of each kind with a
// section address, bad symbol indices and types, counts that overflow 16 bits, and the
// howto table's lookups, base-relocation predicate and special function.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/zel_coff/coff_test_util.h"
#include "zel/coff/coff_backend.h"

using namespace coff_test;

namespace {

// A .text at address 0x100 and symbols: 0 the section symbol (with its aux entry), 2 a
// defined local at 4, 3 an undefined, 4 a common of size 8, 5 a weak defined at 12.
Object base_object() {
  Object obj;
  Section text = text_section();
  text.vaddr = 0x100;
  obj.sections.push_back(text);
  Symbol s = sym(".text", 1, 3);
  s.aux.push_back(section_aux(16, 0, 0, 0, 0));
  obj.symbols.push_back(s);
  obj.symbols.push_back(sym("_def", 1, 3, 4));
  obj.symbols.push_back(sym("_undef", 0, 2));
  obj.symbols.push_back(sym("_common", 0, 2, 8));
  obj.symbols.push_back(sym("_weak", 1, 105, 12));
  return obj;
}

TEST(CoffRelocs, AddendsBySymbolKind) {
  struct Case {
    int32_t symbol;
    uint16_t type;
    const char* name;
    const char* howto;
    int32_t addend;
  };
  const Case cases[] = {
      {2, 6, "_def", "dir32", -(0x100 + 4)},
      {3, 6, "_undef", "dir32", 0},
      {4, 6, "_common", "dir32", -8},
      {4, 20, "_common", "DISP32", -8 + 0x100},
      {3, 20, "_undef", "DISP32", 0x100},
      {2, 20, "_def", "DISP32", -(0x100 + 4) + 0x100},
      {2, 7, "_def", "rva32", -(0x100 + 4)},
      {2, 11, "_def", "secrel32", -(0x100 + 4)},
      {5, 18, "_weak", "DISP8", -(0x100 + 12) + 0x100},
      {-1, 17, "*ABS*", "32", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.howto);
    Object obj = base_object();
    obj.sections[0].relocs.push_back({0x104, c.symbol, c.type});
    Built b(obj);
    ASSERT_NE(b.get(), nullptr);
    std::vector<zel_reloc_entry*> rel;
    ASSERT_EQ(read_relocs(b.get(), b.get()->sections, &rel), 1);
    EXPECT_EQ(rel[0]->address, 4u);  // section-relative
    EXPECT_STREQ((*rel[0]->symbol_slot)->name, c.name);
    EXPECT_STREQ(rel[0]->howto->name, c.howto);
    EXPECT_EQ(static_cast<int32_t>(rel[0]->addend), c.addend);
  }
}

TEST(CoffRelocs, BadIndicesAndTypes) {
  struct Case {
    int32_t symbol;
    uint16_t type;
    long count;  // -1: the section cannot be read
    const char* message;
  };
  const Case cases[] = {
      {99, 6, 1, "FILE: warning: illegal symbol index 99 in relocs"},
      {-2, 6, 1, "FILE: warning: illegal symbol index -2 in relocs"},
      // Entry 1 is the section symbol's auxiliary entry.
      {1, 6, 1, "FILE: warning: illegal symbol index 1 in relocs"},
      {2, 21, -1, "FILE: illegal relocation type 21 at address 0x104"},
      {2, 0x7fff, -1, "FILE: illegal relocation type 32767 at address 0x104"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Messages messages;
    Object obj = base_object();
    obj.sections[0].relocs.push_back({0x104, c.symbol, c.type});
    Built b(obj);
    ASSERT_NE(b.get(), nullptr);
    std::vector<zel_reloc_entry*> rel;
    EXPECT_EQ(read_relocs(b.get(), b.get()->sections, &rel), c.count);
    EXPECT_TRUE(messages.saw(c.message)) << messages.joined();
    if (c.count < 0) {
      EXPECT_EQ(zel_get_error(), zel_error_bad_value);
    } else {
      EXPECT_EQ(*rel[0]->symbol_slot, zel_abs_section.symbol);
      EXPECT_EQ(rel[0]->addend, 0u);
    }
  }
}

TEST(CoffRelocs, OverflowingCounts) {
  // 70000 relocations: the first record holds the true count plus one.
  Object obj = base_object();
  obj.sections[0].overflow = true;
  for (uint32_t i = 0; i < 70000; ++i) obj.sections[0].relocs.push_back({0x100, 3, 6});
  Built big(obj);
  ASSERT_NE(big.get(), nullptr);
  EXPECT_EQ(big.get()->sections->relocation_count, 70000u);
  std::vector<zel_reloc_entry*> rel;
  EXPECT_EQ(read_relocs(big.get(), big.get()->sections, &rel), 70000);

  // An overflow record of address 0 claims 0xffffffff relocations, one of 1 claims none;
  // the first is refused before anything is allocated.
  for (uint32_t record : {0u, 1u}) {
    SCOPED_TRACE(record);
    Object o = base_object();
    o.sections[0].overflow = true;
    o.sections[0].overflow_record = record;
    Built b(o);
    ASSERT_NE(b.get(), nullptr);
    EXPECT_EQ(b.get()->sections->relocation_count, record - 1);
    if (record == 0) {
      EXPECT_EQ(read_relocs(b.get(), b.get()->sections, &rel), -1);
      EXPECT_EQ(zel_get_error(), zel_error_file_truncated);
    } else {
      EXPECT_EQ(read_relocs(b.get(), b.get()->sections, &rel), 0);
    }
  }

  // 0xffff in the count field without the overflow characteristic is reported as it stands,
  // once for each such section however many vectors recognition tries.
  Messages messages;
  Object plain = base_object();
  plain.sections[0].nreloc_field = 0xffff;
  plain.sections.push_back(plain.sections[0]);
  plain.sections[1].name = ".text2";
  Built p(plain);
  ASSERT_NE(p.get(), nullptr);
  const std::string warning = p.path() + ": warning: claims to have 0xffff relocs, without overflow";
  EXPECT_EQ(messages.joined(), warning + "\n" + warning + "\n");
}

TEST(CoffRelocs, HowtoLookups) {
  Built b(base_object());
  ASSERT_NE(b.get(), nullptr);
  struct Name {
    const char* name;
    int type;  // -1: none
  };
  for (Name n : {Name{"dir32", 6}, Name{"Dir32", 6}, Name{"DIR32", 6}, Name{"disp32", 20},
                 Name{"RVA32", 7}, Name{"8", 15}, Name{"dir", -1}, Name{"", -1}}) {
    SCOPED_TRACE(n.name);
    const zel_reloc_howto* h = zel_reloc_name_lookup(b.get(), n.name);
    if (n.type < 0) {
      EXPECT_EQ(h, nullptr);
    } else {
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(h->type, static_cast<uint32_t>(n.type));
    }
  }
  struct Code {
    zel_reloc_code code;
    uint32_t type;
  };
  for (Code c : {Code{ZEL_RELOC_32, 6}, Code{ZEL_RELOC_16, 16}, Code{ZEL_RELOC_8, 15},
                 Code{ZEL_RELOC_32_PCREL, 20}, Code{ZEL_RELOC_16_PCREL, 19},
                 Code{ZEL_RELOC_8_PCREL, 18}, Code{ZEL_RELOC_32_SECREL, 11},
                 Code{ZEL_RELOC_RVA, 7}}) {
    const zel_reloc_howto* h = zel_reloc_type_lookup(b.get(), c.code);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->type, c.type);
    EXPECT_EQ(in_reloc_p(b.get(), h), c.type == 6 || c.type == 11 || (c.type >= 15 && c.type <= 17));
  }
  EXPECT_EQ(pe_data(b.get())->in_reloc_p, in_reloc_p);
}

TEST(CoffRelocs, SpecialFunctionCorrectsFieldsOutsideALink) {
  Built b(base_object());
  ASSERT_NE(b.get(), nullptr);
  std::vector<zel_symbol*> syms = read_symbols(b.get());
  zel_symbol* def = syms[1];     // _def at 4
  zel_symbol* common = syms[3];  // _common
  ASSERT_STREQ(def->name, "_def");
  struct Case {
    const char* howto;
    zel_symbol* symbol;
    zel_vma addend;
    uint32_t before, after;
  };
  const Case cases[] = {
      {"DISP32", def, 0, 0x10, 0x0c},          // minus the field size
      {"DISP8", def, 0, 0x10, 0x0f},
      {"dir32", def, 0xfffffefc, 0x10, 0x114}, // minus the addend
      {"dir32", common, 0xfffffff8, 0x10, 0x08},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.howto);
    const zel_reloc_howto* h = zel_reloc_name_lookup(b.get(), c.howto);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->special_function, nullptr);
    uint8_t data[8] = {};
    std::memcpy(data, &c.before, 4);
    zel_symbol* s = c.symbol;
    zel_reloc_entry entry{&s, 0, c.addend, h};
    char* msg = nullptr;
    EXPECT_EQ(h->special_function(b.get(), &entry, s, data, b.get()->sections, nullptr, &msg),
              zel_reloc_continue);
    uint32_t after = 0;
    std::memcpy(&after, data, h->size == 0 ? 1 : 4);
    EXPECT_EQ(after, c.after);
  }
  // A field past the section's end is out of range and nothing is written.
  const zel_reloc_howto* disp32 = zel_reloc_name_lookup(b.get(), "DISP32");
  std::vector<uint8_t> data(b.get()->sections->size + 8, 0x55);
  zel_symbol* s = def;
  zel_reloc_entry entry{&s, b.get()->sections->size - 2, 0, disp32};
  char* msg = nullptr;
  EXPECT_EQ(disp32->special_function(b.get(), &entry, s, data.data(), b.get()->sections, nullptr, &msg),
            zel_reloc_out_of_range);
  EXPECT_EQ(data, std::vector<uint8_t>(b.get()->sections->size + 8, 0x55));
}

}  // namespace
