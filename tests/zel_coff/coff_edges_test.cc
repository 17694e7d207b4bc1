// Hand-made objects for the cases no tool writes: section names and characteristics, the
// COMDAT rules, symbol classes and names, relocation indices, types and counts, each as a
// table of cases with the library's message texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/zel_coff/coff_test_util.h"
#include "zel/coff/coff_backend.h"

using namespace coff_test;

namespace {

// A slash with a usable decimal offset is looked up in the string table; anything else must keep
// the header bytes. No case name is over 8 characters, so build() writes each as given.
TEST(CoffSections, NamesFromHeaderAndStringTable) {
  struct Case {
    const char* header;
    const char* expected;
  };
  const Case cases[] = {
      {"abcdefgh", "abcdefgh"},        // eight characters, no terminator
      {"/4", ".debug_info_long"},      // the first string-table entry
      {"/abc", "/abc"},                // not a number: the header bytes
      {"/2", "/2"},                    // inside the size word
      {"/9999", "/9999"},              // past the table
      {"/-4", "/-4"},                  // negative
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    Object obj;
    // Stored at offset 4; its 16 characters and terminator end the table at 21, so "/4" hits it
    // and "/9999" lies outside.
    obj.add_string(".debug_info_long");
    obj.sections.push_back(text_section(c.header, 0x42000040));
    obj.symbols.push_back(sym("_x", 1, 2));  // the string table follows the symbols
    Built b(obj);
    ASSERT_NE(b.get(), nullptr) << zel_errmsg(zel_get_error());
    EXPECT_STREQ(b.get()->sections->name, c.expected);
  }
}

// Each case has one section, so the first in the file is the one under test. Rows with equal
// characteristics but different names, such as .reloc and .rdata, show that the name also takes
// part in the result. In the 0x60500020 row the alignment field is 5, meaning 16 bytes, hence
// power 4; the other rows leave that field empty.
TEST(CoffSections, CharacteristicsToFlags) {
  constexpr uint32_t kData = SEC_ALLOC | SEC_LOAD | SEC_DATA | SEC_HAS_CONTENTS;
  struct Case {
    const char* name;
    uint32_t characteristics;
    bool recognised;
    uint32_t flags;
    const char* message;  // "" for none
    unsigned alignment_power;
  };
  // The write bit, 0x80000000, separates the two .data rows: without it the section is read-only.
  // The not-paged flag only warns, while the not-cached and overlay flags get the file refused.
  const Case cases[] = {
      {".reloc", 0x42000040, true, kData | SEC_READONLY, "", 2},
      {".rdata", 0x42000040, true, kData | SEC_READONLY | SEC_DEBUGGING, "", 2},
      {".data", 0x40000040, true, kData | SEC_READONLY, "", 2},
      {".data", 0xc0000040, true, kData, "", 2},
      {".text", 0x60500020, true, SEC_ALLOC | SEC_LOAD | SEC_CODE | SEC_READONLY | SEC_HAS_CONTENTS,
       "", 4},
      {".np", 0x48000040, true, kData | SEC_READONLY,
       "FILE: Warning: Ignoring section flag IMAGE_SCN_MEM_NOT_PAGED in section .np", 2},
      {".nc", 0x44000040, false, 0, "FILE (.nc): Section flag IMAGE_SCN_MEM_NOT_CACHED (0x4000000) ignored",
       0},
      {".ov", 0x40000440, false, 0, "FILE (.ov): Section flag STYP_OVER (0x400) ignored", 0},
      {".stabstr.foo", 0x42000040, true, kData | SEC_READONLY | SEC_DEBUGGING, "", 0},
      {".stab", 0x42000040, true, kData | SEC_READONLY | SEC_DEBUGGING, "", 2},
      {".shr", 0xd0000040, true, kData | SEC_COFF_SHARED, "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.characteristics));
    // Has to exist before Built opens the file, as the messages checked are those of the opening.
    Messages messages;
    Object obj;
    obj.sections.push_back(text_section(c.name, c.characteristics));
    Built b(obj);
    if (*c.message)
      EXPECT_TRUE(messages.saw(c.message)) << messages.joined();
    else
      EXPECT_TRUE(messages.all().empty()) << messages.joined();
    // A refused file has no sections to look at, so the flags and alignment of those rows are not
    // compared.
    if (!c.recognised) {
      EXPECT_EQ(b.get(), nullptr);
      continue;
    }
    ASSERT_NE(b.get(), nullptr);
    EXPECT_EQ(b.get()->sections->flags, c.flags);
    EXPECT_EQ(b.get()->sections->alignment_power, c.alignment_power);
  }
}

// Entry indices decide comdat_index: the section symbol is 0, its auxiliary entry 1, _bar 2,
// _other 3 and _foo 4. A plain .text takes the section's next symbol, _bar; .text$foo takes the
// one matching the text after the dollar sign, _foo, and passes over _bar.
TEST(CoffSections, ComdatRules) {
  struct Case {
    const char* section;
    uint8_t selection;
    uint8_t first_class;  // of the section's first symbol
    const char* first_name;
    const char* comdat;   // the recorded name, "" for none
    long comdat_index;
    uint32_t link_flags;  // LINK_ONCE and the duplicates field
    const char* message;
  };
  // Selections 1 and 5 record the name but set no link flag, and 9 is treated like 2. A section
  // symbol with another name only warns; a first symbol of class 2 leaves no COMDAT record, yet
  // the section is still link-once.
  const Case cases[] = {
      {".text$foo", 2, 3, ".text$foo", "_foo", 4, SEC_LINK_ONCE, ""},
      {".text", 2, 3, ".text", "_bar", 2, SEC_LINK_ONCE, ""},
      {".text", 5, 3, ".text", "_bar", 2, 0, ""},
      {".text", 1, 3, ".text", "_bar", 2, 0, ""},
      {".text", 3, 3, ".text", "_bar", 2, SEC_LINK_ONCE | SEC_LINK_DUPLICATES_SAME_SIZE, ""},
      {".text", 4, 3, ".text", "_bar", 2, SEC_LINK_ONCE | SEC_LINK_DUPLICATES_SAME_CONTENTS, ""},
      {".text", 9, 3, ".text", "_bar", 2, SEC_LINK_ONCE, ""},
      {".text", 2, 3, ".other", "_bar", 2, SEC_LINK_ONCE,
       "FILE: warning: COMDAT symbol '.other' does not match section name '.text'"},
      {".text", 2, 2, ".text", "", 0, SEC_LINK_ONCE,
       "FILE: warning: COMDAT section `.text' has no section symbol"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " selection " + std::to_string(c.selection));
    Messages messages;
    Object obj;
    obj.sections.push_back(text_section(c.section, 0x60001020));
    Symbol first = sym(c.first_name, 1, c.first_class);
    first.aux.push_back(section_aux(16, 0, 0, 0, c.selection));
    obj.symbols.push_back(first);
    obj.symbols.push_back(sym("_bar", 1, 2, 0, 0x20));
    obj.symbols.push_back(sym("_other", 0, 2));
    obj.symbols.push_back(sym("_foo", 1, 2, 8, 0x20));
    Built b(obj);
    ASSERT_NE(b.get(), nullptr);
    zel_section* s = b.get()->sections;
    // The mask leaves out the ordinary flags, so 0 means neither link-once nor a duplicates rule
    // is set.
    EXPECT_EQ(s->flags & (SEC_LINK_ONCE | SEC_LINK_DUPLICATES), c.link_flags);
    coff_comdat_info* info = zel_coff_get_comdat_section(b.get(), s);
    if (*c.comdat) {
      ASSERT_NE(info, nullptr);
      EXPECT_STREQ(info->name, c.comdat);
      EXPECT_EQ(info->symbol, c.comdat_index);
    } else {
      EXPECT_EQ(info, nullptr);
    }
    if (*c.message)
      EXPECT_TRUE(messages.saw(c.message)) << messages.joined();
    else
      EXPECT_TRUE(messages.all().empty()) << messages.joined();
  }
}

// Symbols are compared with the expected table by position, so both must stay in the same order.
// Later checks index the raw entries, where .file takes three places; adding a symbol near the
// front shifts those numbers.
TEST(CoffSymbols, ClassesNamesAndFlags) {
  Messages messages;
  Object obj;
  obj.sections.push_back(text_section());
  std::string long_file = "twenty_chars_long.cc";  // 20 characters in two entries
  Symbol file = sym(".file", -2, 103);
  // Split at the 18 bytes of an entry: "twenty_chars_long." and "cc", which build() pads. The
  // reader has to join them again.
  file.aux = {long_file.substr(0, 18), long_file.substr(18)};
  obj.symbols.push_back(file);
  obj.symbols.push_back(sym("abcdefgh", 1, 3, 4));
  obj.symbols.push_back(sym("ab", 1, 6, 8));
  // Spelled out in full because Symbol's default class is 2 and this entry needs 0.
  obj.symbols.push_back(Symbol{"", 0, 0, 0, 0, {}, std::string(8, '\0')});  // all zero
  obj.symbols.push_back(sym("_weak", 1, 105, 2));
  obj.symbols.push_back(sym("_oldweak", 0, 127, 0));
  obj.symbols.push_back(sym("_fn", 1, 2, 0, 0x20));
  obj.symbols.push_back(sym("stat0", 0, 3));
  obj.symbols.push_back(sym("lab", 0, 6));
  obj.symbols.push_back(sym("odd", 1, 50));
  obj.symbols.push_back(sym(".bf", 1, 101, 0));
  obj.symbols.push_back(sym("a_long_symbol_name", 1, 2, 12));
  Symbol past = sym("", 1, 3);
  // The explicit length keeps the zero bytes; without it the string would be empty and build()
  // would use the name field. The table holds one name and ends at 23.
  past.raw_name = std::string("\0\0\0\0\xff\x00\x00\x00", 8);  // offset 255, past the table
  obj.symbols.push_back(past);
  Built b(obj);
  ASSERT_NE(b.get(), nullptr);
  std::vector<zel_symbol*> syms = read_symbols(b.get());
  ASSERT_EQ(syms.size(), 13u);

  struct Expect {
    const char* name;
    uint32_t flags;
    zel_section* section;  // null: the file's first section
  };
  const Expect expected[] = {
      {"twenty_chars_long.cc", SYM_DEBUGGING, &zel_abs_section},
      {"abcdefgh", SYM_LOCAL, nullptr},
      {"ab", SYM_LOCAL, nullptr},
      {"", 0, &zel_und_section},
      {"_weak", SYM_GLOBAL | SYM_WEAK, nullptr},
      {"_oldweak", SYM_WEAK, &zel_und_section},
      {"_fn", SYM_GLOBAL | SYM_FUNCTION | SYM_OUTPUT_NOW, nullptr},
      {"stat0", SYM_LOCAL, &zel_und_section},
      {"lab", SYM_LOCAL, &zel_und_section},
      {"odd", SYM_DEBUGGING, nullptr},
      {".bf", SYM_DEBUGGING | SYM_DEBUGGING_RELOC, nullptr},
      {"a_long_symbol_name", SYM_GLOBAL, nullptr},
      {"", SYM_LOCAL, nullptr},
  };
  for (size_t i = 0; i < syms.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(syms[i]->name, expected[i].name);
    EXPECT_EQ(syms[i]->flags, expected[i].flags);
    EXPECT_EQ(syms[i]->section, expected[i].section ? expected[i].section : b.get()->sections);
  }
  // The conversion table maps only the first entry of a symbol with auxiliary entries.
  EXPECT_EQ(coff_data(b.get())->conversion_table[0], 0u);
  // Entry 3 is abcdefgh, the second symbol, as .file and its auxiliary entries fill 0 to 2.
  EXPECT_EQ(coff_data(b.get())->conversion_table[3], 1u);
  EXPECT_EQ(messages.all(),
            (std::vector<std::string>{"FILE: Unrecognized storage class 50 for .text symbol `odd'"}));
  // Classified (as the linker does, on entries as read), class 3 without a section is
  // quietly local; class 6 is reported.
  auto raw = [](const char* name, uint8_t sclass) {
    // Zeroed, so the section number is 0, meaning no section.
    coff_symbol_entry e{};
    std::strncpy(e.n_name_u.n_name, name, 8);
    e.n_sclass = sclass;
    return e;
  };
  coff_symbol_entry stat0 = raw("stat0", 3), lab = raw("lab", 6);
  EXPECT_EQ(coff_classify_symbol(b.get(), &stat0), coff_kind_local);
  EXPECT_EQ(messages.all().size(), 1u);
  EXPECT_EQ(coff_classify_symbol(b.get(), &lab), coff_kind_local);
  EXPECT_TRUE(messages.saw("warning: FILE: local symbol `lab' has no section")) << messages.joined();
  coff_table_entry* native = coff_data(b.get())->raw_syments;
  // Entry 6 is _weak, defined in section 1; entry 7 is _oldweak, which has no section and so
  // counts as undefined.
  EXPECT_EQ(coff_classify_symbol(b.get(), &native[6].u.syment), coff_kind_global);
  EXPECT_EQ(coff_classify_symbol(b.get(), &native[7].u.syment), coff_kind_undefined);
}

// Class 104 symbols name a section. Each must come back as a class 3 local with value 0, whatever
// was stored (0x55 and 7 here), tied to its numbered section, to one found by name, or to a new
// one.
TEST(CoffSymbols, SectionSymbolsOfClass104) {
  Object obj;
  obj.sections.push_back(text_section());
  obj.symbols.push_back(sym(".text", 0, 104, 0x55));  // names an existing section
  obj.symbols.push_back(sym(".made", 0, 104));        // makes one
  obj.symbols.push_back(sym(".made", 0, 104));        // finds it
  obj.symbols.push_back(sym(".own", 1, 104, 7));      // keeps its number
  Built b(obj);
  ASSERT_NE(b.get(), nullptr);
  std::vector<zel_symbol*> syms = read_symbols(b.get());
  ASSERT_EQ(syms.size(), 4u);
  // The two .made symbols share one new section, so the count is 2, not 3.
  ASSERT_EQ(b.get()->section_count, 2u);
  zel_section* made = b.get()->sections->next;
  EXPECT_STREQ(made->name, ".made");
  EXPECT_EQ(coff_target_index(made), 2);
  EXPECT_EQ(made->flags, SEC_HAS_CONTENTS | SEC_ALLOC | SEC_DATA | SEC_LOAD);
  const zel_section* sections[] = {b.get()->sections, made, made, b.get()->sections};
  for (size_t i = 0; i < 4; ++i) {
    coff_symbol_entry e;
    ASSERT_TRUE(zel_coff_get_syment(b.get(), syms[i], &e));
    EXPECT_EQ(e.n_sclass, 3);
    EXPECT_EQ(e.n_value, 0u);
    EXPECT_EQ(syms[i]->section, sections[i]);
    EXPECT_EQ(syms[i]->flags, SYM_LOCAL);
  }
}

// The table has five entries: _f at 0, its auxiliary entry at 1, _g at 2, its own at 3 and _last
// at 4. An index inside that range is marked as a link but still reads back as the same number;
// 100 is outside, so it stays unmarked.
TEST(CoffSymbols, AuxiliaryLinksAndBounds) {
  Object obj;
  obj.sections.push_back(text_section());
  // A function whose tag and end indices name entries 2 and 3; a second whose indices
  // lie past the table; the last symbol claims more auxiliary entries than remain.
  std::string aux(18, '\0');
  // Offset 0 holds the tag index and offset 12 the end index; the low byte is enough, as the
  // fields are little-endian.
  aux[0] = 2;
  aux[12] = 3;
  Symbol f = sym("_f", 1, 2, 0, 0x20);
  f.aux.push_back(aux);
  obj.symbols.push_back(f);
  std::string far(18, '\0');
  far[0] = 100;
  far[12] = 100;
  Symbol g = sym("_g", 1, 2, 4, 0x20);
  g.aux.push_back(far);
  obj.symbols.push_back(g);
  Symbol last = sym("_last", 1, 2, 8);
  last.raw_name = "_last";
  obj.symbols.push_back(last);
  Object broken = obj;
  Built b(obj);
  ASSERT_NE(b.get(), nullptr);
  std::vector<zel_symbol*> syms = read_symbols(b.get());
  ASSERT_EQ(syms.size(), 3u);
  coff_aux_entry a;
  ASSERT_TRUE(zel_coff_get_auxent(b.get(), syms[0], 0, &a));
  EXPECT_EQ(a.x_sym.x_tagndx, 2u);
  EXPECT_EQ(a.x_sym.x_fcnary.x_fcn.x_endndx, 3u);
  EXPECT_TRUE(coff_data(b.get())->raw_syments[1].fix_flags & COFF_FIX_TAG);
  ASSERT_TRUE(zel_coff_get_auxent(b.get(), syms[1], 0, &a));
  EXPECT_EQ(a.x_sym.x_tagndx, 100u);
  EXPECT_EQ(coff_data(b.get())->raw_syments[3].fix_flags, 0);
  // _g has a single auxiliary entry, so asking for index 1 fails.
  EXPECT_FALSE(zel_coff_get_auxent(b.get(), syms[1], 1, &a));

  // An auxiliary count that runs past the table is cut at its end.
  broken.symbols.back().aux.push_back(std::string(18, '\0'));
  // build() still writes six entries and an auxiliary count of 1 in the last symbol, but the
  // header says five, so the reader must bring that count down to 0.
  broken.symbol_count = 5;  // the last symbol's auxiliary entry left out
  Built c(broken);
  ASSERT_NE(c.get(), nullptr);
  syms = read_symbols(c.get());
  ASSERT_EQ(syms.size(), 3u);
  coff_symbol_entry e;
  ASSERT_TRUE(zel_coff_get_syment(c.get(), syms[2], &e));
  EXPECT_EQ(e.n_numaux, 0);
}

// Setting symbol_count makes build() fill both header fields although there are no symbols. The
// reader must go by the zero table position, not by the count of 12.
TEST(CoffSymbols, CountWithoutTableMeansStripped) {
  Object obj;
  obj.sections.push_back(text_section());
  obj.symbol_count = 12;
  obj.no_symbol_pointer = true;
  Built b(obj);
  ASSERT_NE(b.get(), nullptr);
  EXPECT_FALSE(b.get()->flags & HAS_SYMS);
  EXPECT_FALSE(b.get()->flags & HAS_LOCALS);
  EXPECT_EQ(read_symbols(b.get()).size(), 0u);
  EXPECT_EQ(zel_get_symtab_upper_bound(b.get()), 4);
}

}  // namespace
