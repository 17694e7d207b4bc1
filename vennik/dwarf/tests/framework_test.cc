// The display's shared readers, allocation guards and section table, in process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "vennik/dwarf/dwarf_display.h"

namespace {

// Each byte gives seven bits, lowest group first: 0xe5 0x8e 0x26 is 0x65 + (0x0e << 7) + (0x26 <<
// 14) = 101 + 1792 + 622592 = 624485. In a signed value bit 6 of the last byte is the sign, so
// 0x7f alone is -1.
TEST(DwarfReaders, Leb128) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool sign;
    long value;
    unsigned length;
  };
  const Case cases[] = {
      {{0xe5, 0x8e, 0x26}, false, 624485, 3},
      {{0x7f}, true, -1, 1},
      {{0x80, 0x7f}, true, -128, 2},
      {{0x7f}, false, 127, 1},
      // Groups beyond bit 31 contribute nothing; no sign extension from the 5th byte.
      {{0xff, 0xff, 0xff, 0xff, 0x7f}, true, -1, 5},
      {{0x80, 0x80, 0x80, 0x80, 0x70}, false, 0, 5},
      // Runs off the end: the bytes that were there.
      {{0x81, 0x81}, false, 0x81, 2},
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a reader that fails to store the length is caught.
    unsigned length = 99;
    unsigned long v = dwarf_read_leb128(c.bytes.data(), c.bytes.data() + c.bytes.size(),
                                        &length, c.sign);
    EXPECT_EQ(static_cast<long>(v), c.value) << c.bytes.size() << " bytes";
    EXPECT_EQ(length, c.length);
  }
}

TEST(DwarfReaders, FixedSizeAndEncodedValues) {
  const uint8_t b[] = {0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
  EXPECT_EQ(dwarf_get_le_bytes(b, 2), 0x0180u);
  EXPECT_EQ(dwarf_get_be_bytes(b, 4), 0x80010203u);
  EXPECT_EQ(dwarf_get_le_bytes(b, 8), 0x0706050403020180u);
  // The byte order is a global function pointer, set here so that the reads below do not depend on
  // which test ran before.
  dwarf_byte_get = dwarf_get_le_bytes;
  EXPECT_EQ(dwarf_read_signed(b, b + 8, 1), -128);
  EXPECT_EQ(dwarf_read_signed(b, b + 1, 2), 0);  // past the end
  // The low four bits of an encoding give the format and size. Format 0 is a plain address, so its
  // size comes from this global; the other three encodings carry their own.
  dwarf_eh_addr_size = 4;
  EXPECT_EQ(dwarf_pointer_encoding_size(0x1b), 4);  // pcrel sdata4
  EXPECT_EQ(dwarf_pointer_encoding_size(0x02), 2);
  EXPECT_EQ(dwarf_pointer_encoding_size(0x04), 8);
  EXPECT_EQ(dwarf_pointer_encoding_size(0x00), 4);
  const uint8_t neg[] = {0xfe, 0xff};
  // The same two bytes read as 0xfffe: format 0x0a is signed and widens to -2, format 0x02 is
  // unsigned and stays 0xfffe.
  EXPECT_EQ(dwarf_read_encoded_pointer(neg, neg + 2, 0x0a), static_cast<uint64_t>(-2));
  EXPECT_EQ(dwarf_read_encoded_pointer(neg, neg + 2, 0x02), 0xfffeu);
}

// The products are 2^32, 2^32 and 2^33, so even the smallest is just past what 32 bits hold. The
// refusal is a null return, from the x variants too.
TEST(DwarfReaders, ArrayAllocationRefusesOverflow) {
  EXPECT_EQ(dwarf_array_malloc(0x10000, 0x10000), nullptr);
  EXPECT_EQ(dwarf_array_xmalloc(0x80000000u, 2), nullptr);
  void* p = dwarf_array_xmalloc(16, 4);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(dwarf_array_xrealloc(p, 0x40000000u, 8), nullptr);
  // A refused resize leaves the old block with the caller, who still has to free it.
  free(p);
}

TEST(DwarfTable, RowsAndLookupByName) {
  EXPECT_EQ(dwarf_row_for_section(".debug_info"), DWARF_ROW_INFO);
  // The linkonce name matches by its prefix, whatever follows; the ordinary names must match
  // whole, so a suffix gives -1.
  EXPECT_EQ(dwarf_row_for_section(".rez.linkonce.wi.anything"), DWARF_ROW_INFO);
  EXPECT_EQ(dwarf_row_for_section(".debug_info.extra"), -1);
  EXPECT_EQ(dwarf_row_for_section(".debug_weaknames"), DWARF_ROW_WEAKNAMES);
  EXPECT_TRUE(dwarf_section_table[DWARF_ROW_EH_FRAME].eh_frame);
  for (unsigned row : {DWARF_ROW_FRAME, DWARF_ROW_INFO, DWARF_ROW_EH_FRAME})
    EXPECT_TRUE(dwarf_section_table[row].relocate) << row;
  EXPECT_FALSE(dwarf_section_table[DWARF_ROW_LINE].relocate);
}

// The names live in the shared table and lookup follows whichever set is current. The test ends on
// flavour 5 so that later tests in this process find the plain names again.
TEST(DwarfTable, MachONamesComeAndGoWithTheFlavour) {
  dwarf_select_section_names(5);
  EXPECT_STREQ(dwarf_section_table[DWARF_ROW_INFO].name, ".debug_info");
  dwarf_select_section_names(19);
  EXPECT_STREQ(dwarf_section_table[DWARF_ROW_INFO].name, "LC_SEGMENT.__DWARFA.__debug_info");
  EXPECT_STREQ(dwarf_section_table[DWARF_ROW_EH_FRAME].name, ".eh_frame");
  EXPECT_EQ(dwarf_row_for_section("LC_SEGMENT.__DWARFA.__debug_weaknames"), DWARF_ROW_WEAKNAMES);
  dwarf_select_section_names(19);  // same flavour: nothing changes
  EXPECT_STREQ(dwarf_section_table[DWARF_ROW_LINE].name, "LC_SEGMENT.__DWARFA.__debug_line");
  dwarf_select_section_names(5);
  EXPECT_STREQ(dwarf_section_table[DWARF_ROW_INFO].name, ".debug_info");
  EXPECT_EQ(dwarf_row_for_section(".debug_ranges"), DWARF_ROW_RANGES);
}

TEST(DwarfTable, FreeStateReleasesRowsAndUnits) {
  dwarf_section_slot& str = dwarf_section_table[DWARF_ROW_STR];
  str.start = static_cast<unsigned char*>(malloc(4));
  str.size = 4;
  str.address = 0x100;
  // Zeroed memory leaves the unit's other pointers null, so loc_offsets is the one list there is
  // to release.
  dwarf_unit_infos = static_cast<dwarf_unit_info*>(calloc(1, sizeof(dwarf_unit_info)));
  dwarf_unit_count = 1;
  dwarf_unit_infos[0].loc_offsets = static_cast<unsigned long*>(malloc(8));
  free_dwarf_display_state();
  // The start must become null, not just be freed: the host's loader takes a non-null start as
  // loaded and would show the last file's bytes for the next one.
  EXPECT_EQ(str.start, nullptr);
  EXPECT_EQ(str.size, 0u);
  EXPECT_EQ(str.address, 0u);
  EXPECT_EQ(dwarf_unit_infos, nullptr);
  EXPECT_EQ(dwarf_unit_count, 0u);
}

}  // namespace
