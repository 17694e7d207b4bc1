// Damaged files: a cut window, signatures and machines that are not PE i386, counts and
// sizes that claim more than the file holds. Each gives the library's error, never a read
// outside a buffer or an allocation of what a header claims.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/zel_coff/coff_test_util.h"
#include "zel/coff/coff_backend.h"

using namespace coff_test;

namespace {

// Baseline that every case below damages in one place. The relocation names symbol index 1, the
// undefined external, whose 21-character name is too long for the 8-byte name field and so needs
// the string table.
Object good_object() {
  Object obj;
  Section text = text_section();
  text.relocs.push_back({0, 1, 6});
  obj.sections.push_back(text);
  obj.symbols.push_back(sym("_start", 1, 2));
  obj.symbols.push_back(sym("_a_long_external_name", 0, 2));
  return obj;
}

// Each lambda patches its own copy of the built bytes, so cases don't affect each other. The
// offsets assume the PE signature at 128 and the COFF header at 132: byte 134 starts the section
// count, 148 the optional header size. Changing the layout that build() emits would make these
// patches hit other fields.
TEST(CoffMalformed, NotRecognised) {
  const std::string good = good_object().build();
  struct Case {
    const char* name;
    std::function<std::string()> make;
    // Cases that leave this out expect the file to be rejected as another format; only the section
    // count case overrides it.
    zel_error_type error = zel_error_format_not_recognized;
  };
  const Case cases[] = {
      {"cut inside the window", [&] { return good.substr(0, 140); }},
      {"cut inside the MS-DOS header", [&] { return good.substr(0, 60); }},
      {"e_lfanew past the end", [&] { std::string s = good; put32(s, 60, 0x7fff0000); return s; }},
      {"signature inside the MS-DOS header", [&] { std::string s = good; put32(s, 60, 0x20); return s; }},
      {"no signature", [&] { std::string s = good; s[129] = 'X'; return s; }},
      {"machine x86-64", [&] { Object o = good_object(); o.machine = 0x8664; return o.build(); }},
      {"optional header over 224", [&] { std::string s = good; s[148] = static_cast<char>(0xe1); return s; }},
      // Section headers the file cannot hold are refused before they are allocated.
      {"section count past the end", [&] { std::string s = good; s[134] = 0x7f; s[135] = 0x7f; return s; },
       zel_error_file_truncated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Built b(c.make());
    EXPECT_EQ(b.get(), nullptr);
    EXPECT_EQ(zel_get_error(), c.error);
  }
}

// The damage goes into the Object before it is built. Opening must still succeed, since the bad
// sizes only surface when the symbol table is asked for.
TEST(CoffMalformed, TablesThatClaimTooMuch) {
  struct Case {
    const char* name;
    std::function<void(Object&)> damage;
    zel_error_type error;
    const char* message;
  };
  const Case cases[] = {
      {"string table size 0xffffffff", [](Object& o) { o.string_table_size = 0xffffffff; },
       zel_error_file_truncated, ""},
      {"string table size past the end", [](Object& o) { o.string_table_size = 0x10000; },
       zel_error_file_truncated, ""},
      {"string table size below 4", [](Object& o) { o.string_table_size = 2; },
       zel_error_bad_value, "FILE: bad string table size 2"},
      {"symbol count past the end", [](Object& o) { o.symbol_count = 0x10000000; },
       zel_error_file_truncated, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared ahead of the open and the query so that it captures what they report.
    Messages messages;
    Object obj = good_object();
    c.damage(obj);
    Built b(obj);
    ASSERT_NE(b.get(), nullptr);
    EXPECT_EQ(zel_get_symtab_upper_bound(b.get()), -1);
    EXPECT_EQ(zel_get_error(), c.error);
    // An empty message means the text goes unchecked, not that silence is required.
    if (*c.message) EXPECT_TRUE(messages.saw(c.message)) << messages.joined();
  }
}

TEST(CoffMalformed, RelocationsPastTheEnd) {
  std::string bytes = good_object().build();
  // Signature at 0x80, 24 bytes of signature and COFF header, then offset 24 in the first section
  // header: byte 176. This holds only while the object has no optional header.
  put32(bytes, 0x80 + 24 + 24, 0x7ffffff0);  // PointerToRelocations of .text
  Built b(bytes);
  ASSERT_NE(b.get(), nullptr);
  std::vector<zel_reloc_entry*> rel;
  EXPECT_EQ(read_relocs(b.get(), b.get()->sections, &rel), -1);
  EXPECT_EQ(zel_get_error(), zel_error_file_truncated);
}

}  // namespace
