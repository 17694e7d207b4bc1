// Intel hex and Tektronix hex: byte-exact output, reading back, and malformed files.
#include "zel/formats/tests/format_fixture.h"

namespace {

using zel_test::read_file;
using zel_test::section_bytes;
using zel_test::write_file;

// Makes n bytes that step by 7 and wrap at 256. For n = 32 the last is 31 * 7 = 217 (0xD9), so no
// value repeats and a lost or swapped byte shows up in a comparison.
std::string sevens(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>((i * 7) & 0xff);
  return s;
}

using Ihex = zel_test::InScratchDir;

TEST_F(Ihex, SegmentAndLinearAddressRecords) {
  // The data starts 8 bytes below 0x10000, so the writer has to split it there. The type 02 record
  // carries 0x1000, which counts in units of 16: 0x1000 * 16 = 0x10000. The other 24 bytes follow
  // as records of 16 and 8, with offsets restarting at 0.
  ASSERT_TRUE(write_object("seg.hex", "ihex", {{".data", 0xfff8, sevens(32)}}));
  EXPECT_EQ(read_file("seg.hex"),
            ":08FFF80000070E151C232A313D\r\n"
            ":020000021000EC\r\n"
            ":10000000383F464D545B626970777E858C939AA128\r\n"
            ":08001000A8AFB6BDC4CBD2D9E4\r\n"
            ":00000001FF\r\n");
  // This address is too high for a type 02 record, so type 04 gives the upper half 0x1234 and the
  // data record the lower half 0x5678. The start address still fits the segment form: type 03
  // holds 0x1000 and 0x2345, and 0x1000 * 16 + 0x2345 = 0x12345.
  ASSERT_TRUE(write_object("lin.hex", "ihex", {{".data", 0x12345678, "\1\2\3\4"}}, 0x12345));
  EXPECT_EQ(read_file("lin.hex"),
            ":020000041234B4\r\n"
            ":045678000102030424\r\n"
            ":040000031000234581\r\n"
            ":00000001FF\r\n");
}

TEST_F(Ihex, ReadsSectionsAcrossAddressRecords) {
  ASSERT_TRUE(write_object("seg.hex", "ihex", {{".data", 0xfff8, sevens(32)}}));
  zel* f = open_object("seg.hex");
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->target->name, "ihex");
  // The segment record ends the first run; the rest continues at 0x10000.
  ASSERT_EQ(f->section_count, 2u);
  EXPECT_EQ(f->sections->vma, 0xfff8u);
  EXPECT_EQ(f->sections->size, 8u);
  EXPECT_EQ(f->sections->next->vma, 0x10000u);
  // Joining the sections in list order must give the input back, which checks the order of the
  // list as well as the split.
  EXPECT_EQ(section_bytes(f, f->sections) + section_bytes(f, f->sections->next), sevens(32));
  EXPECT_TRUE(zel_close(f));

  ASSERT_TRUE(write_object("lin.hex", "ihex", {{".data", 0x12345678, "\1\2\3\4"}}, 0x12345));
  f = open_object("lin.hex");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->start_address, 0x12345u);
  EXPECT_EQ(f->sections->vma, 0x12345678u);
  EXPECT_EQ(section_bytes(f, f->sections), "\1\2\3\4");
  EXPECT_TRUE(zel_close(f));
}

// The first two records join into 32 bytes, as 0x100 + 16 = 0x110. The type 04 record sets the
// upper half to 0, which changes no address, and 0x120 would continue the run, yet the record
// itself ends the section.
TEST_F(Ihex, ExtendedRecordBetweenRunsStartsANewSection) {
  write_file("two.hex",
             ":10010000000102030405060708090A0B0C0D0E0F77\r\n"
             ":10011000000102030405060708090A0B0C0D0E0F67\r\n"
             ":020000040000FA\r\n"
             ":0101200009D5\r\n"
             ":00000001FF\r\n");
  zel* f = open_object("two.hex");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->section_count, 2u);
  EXPECT_EQ(f->sections->size, 32u);
  EXPECT_STREQ(f->sections->next->name, ".sec2");
  EXPECT_EQ(f->sections->next->vma, 0x120u);
  EXPECT_TRUE(zel_close(f));
}

TEST_F(Ihex, MalformedFiles) {
  const struct {
    const char* text;
    const char* message;
    zel_error_type error;
  } cases[] = {
      {":0101200009D6\r\n", "ZEL: bad.hex:1: bad checksum in Intel Hex file (expected 213, found 214)\n",
       zel_error_bad_value},
      {":00000001FF\r\n:0000000600FA\r\n", "", zel_error_none},  // nothing after the end is read
      {":020000040000FA\r\n:00000006FA\r\n",
       "ZEL: bad.hex:2: unrecognized ihex type 6 in Intel Hex file\n", zel_error_bad_value},
      {":00000006FA\r\n", "", zel_error_format_not_recognized},
      {":0100000402F9\r\n",
       "ZEL: bad.hex:1: bad extended linear address record length in Intel Hex file\n",
       zel_error_bad_value},
      {":0100000202FB\r\n", "ZEL: bad.hex:1: bad extended address record length in Intel Hex file\n",
       zel_error_bad_value},
      {":0100000302FA\r\n", "ZEL: bad.hex:1: bad extended start address length in Intel Hex file\n",
       zel_error_bad_value},
      {":0100000502F8\r\n",
       "ZEL: bad.hex:1: bad extended linear start address length in Intel Hex file\n",
       zel_error_bad_value},
      {":00000001FF\r\n", "", zel_error_none},
      {":01012000\r\n\r\n", "ZEL: bad.hex:1: unexpected character `\\015' in Intel Hex file\n",
       zel_error_bad_value},
      {":0101200009", "", zel_error_file_truncated},
      {":0101200009D5\r\nx", "ZEL: bad.hex:2: unexpected character `x' in Intel Hex file\n",
       zel_error_bad_value},
  };
  // The row with two line ends has four characters where four digits are due, so the reader meets
  // a carriage return. The row that stops after 09 has just two of the four, which makes it a
  // truncated file instead.
  for (const auto& c : cases) {
    write_file("bad.hex", c.text);
    zel_error_type code;
    EXPECT_EQ(recognition_message("bad.hex", nullptr, &code), c.message) << c.text;
    EXPECT_EQ(code, c.error) << c.text;
  }
}

using Tekhex = zel_test::InScratchDir;

// The length field counts the characters after the percent sign, here 0x0E = 14 in the first
// record. The data record comes before the one that gives .text its range 0x1000 to 0x10E0, so the
// bytes must still reach a section defined after them.
TEST_F(Tekhex, DataRecordsIgnoreTheirChecksum) {
  write_file("d.tek",
             "%0E60041000AABB\n"          // wrong checksum, still read
             "%163FF5.text141000410E0\n"  // checksum irrelevant too
             "%0781010\n");
  zel* f = open_object("d.tek");
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->target->name, "tekhex");
  zel_section* text = zel_get_section_by_name(f, ".text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->vma, 0x1000u);
  EXPECT_EQ(text->size, 0xe0u);
  std::string bytes = section_bytes(f, text);
  // The length is passed because the expected string holds a zero byte. That third byte is in no
  // data record and has to read as zero.
  EXPECT_EQ(bytes.substr(0, 3), std::string("\xaa\xbb\0", 3));
  EXPECT_TRUE(zel_close(f));
}

TEST_F(Tekhex, RoundTripWithSymbols) {
  // The 40 + 2 + 30 = 72 (0x48) bytes put the end of .text at 0x12345 + 0x48 = 0x1238D, the second
  // address in its section record.
  std::string data = std::string(40, '\0') + "\x12\x34" + std::string(30, '\0');
  zel_symbol main_sym{nullptr, "main", 0x2a, SYM_GLOBAL | SYM_FUNCTION, nullptr, nullptr};
  zel_symbol local_sym{nullptr, "a_very_long_local_name", 4, SYM_LOCAL, nullptr, nullptr};
  zel_symbol abs_sym{nullptr, "limit", 0x5000, SYM_GLOBAL, &zel_abs_section, nullptr};
  std::vector<zel_symbol*> syms = {&main_sym, &local_sym, &abs_sym};
  uint32_t code = SEC_HAS_CONTENTS | SEC_ALLOC | SEC_LOAD | SEC_CODE;
  ASSERT_TRUE(write_object("r.tek", "tekhex", {{".text", 0x12345, data, code}}, 0, &syms));
  std::string text = read_file("r.tek");
  // Only the 32-byte span holding non-zero bytes is written as data.
  EXPECT_EQ(text.find("%"), 0u);
  // One data record, one section record, three symbols and the end record make six lines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
  EXPECT_NE(text.find("5.text151234551238D\n"), std::string::npos) << text;
  // Symbols are written with absolute addresses: 0x12345 + 0x2a = 0x1236F.
  EXPECT_NE(text.find("5.text34main51236F\n"), std::string::npos) << text;
  // The length of a name is a single hex digit, with 0 standing for 16, so a longer name is cut to
  // its first 16 characters.
  EXPECT_NE(text.find("5.text70a_very_long_loca512349\n"), std::string::npos) << text;
  EXPECT_NE(text.find("5*ABS*25limit45000\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 9), "%0781010\n");

  zel* f = open_object("r.tek");
  ASSERT_NE(f, nullptr);
  zel_section* sec = zel_get_section_by_name(f, ".text");
  ASSERT_NE(sec, nullptr);
  EXPECT_EQ(sec->vma, 0x12345u);
  EXPECT_EQ(section_bytes(f, sec), data);
  // The upper bound is in bytes, so it is divided by the pointer size to get the number of slots.
  std::vector<zel_symbol*> read(static_cast<size_t>(zel_get_symtab_upper_bound(f)) / sizeof(zel_symbol*));
  ASSERT_EQ(zel_canonicalize_symtab(f, read.data()), 3);
  EXPECT_STREQ(read[0]->name, "main");
  EXPECT_EQ(read[0]->value, 0x2au);
  // The function flag has no place in the record, so it does not come back.
  EXPECT_EQ(read[0]->flags, SYM_GLOBAL);
  EXPECT_STREQ(read[1]->name, "a_very_long_loca");
  EXPECT_EQ(read[1]->flags, SYM_LOCAL);
  // An absolute symbol reads back in the absolute section, not in one of the file's own.
  EXPECT_STREQ(read[2]->name, "limit");
  EXPECT_EQ(read[2]->section, &zel_abs_section);
  EXPECT_EQ(read[2]->value, 0x5000u);
  EXPECT_EQ(f->section_count, 1u);
  EXPECT_TRUE(zel_close(f));
}

TEST_F(Tekhex, UndefinedSymbolsCannotBeWritten) {
  zel_symbol undef{nullptr, "ext", 0, SYM_GLOBAL, &zel_und_section, nullptr};
  std::vector<zel_symbol*> syms = {&undef};
  EXPECT_FALSE(write_object("u.tek", "tekhex", {{".text", 0, "x"}}, 0, &syms));
  EXPECT_EQ(zel_get_error(), zel_error_wrong_format);
  // The unfinished output is not left behind.
  EXPECT_FALSE(zel_test::file_exists("u.tek"));
}

TEST_F(Tekhex, MalformedRecordsAreNotRecognised) {
  const char* cases[] = {
      "%0A6001G\n",         // a bad address digit
      "%0E3005.text5\n",    // symbol class 5
      "%FF6001\n",          // longer than the file
      "%046001\n",          // a length below the header's own
      "%0A3003.te",         // short name field, then the end
      "%103005*ABS*11012\n",  // an address range for the absolute section
  };
  // The printed text is ignored here; what counts is that each record leaves the file
  // unrecognised.
  for (const char* c : cases) {
    write_file("bad.tek", c);
    zel_error_type code;
    recognition_message("bad.tek", nullptr, &code);
    EXPECT_EQ(code, zel_error_format_not_recognized) << c;
  }
}

}  // namespace
