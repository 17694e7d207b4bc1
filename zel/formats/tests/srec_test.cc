// Motorola S-records: byte-exact output for each record size, reading back, symbols, and
// the messages for malformed files.
#include "zel/formats/tests/format_fixture.h"

namespace {

using zel_test::OutSection;
using zel_test::read_file;
using zel_test::section_bytes;
using zel_test::write_file;

std::string bytes_0_to(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(i);
  return s;
}

class Srec : public zel_test::InScratchDir {
 protected:
  // S3Forced and Chunk are globals that outlive a test, and the writer itself may lower Chunk.
  // Without this reset, later tests in the same process would get other record types or lengths.
  void TearDown() override {
    S3Forced = false;
    Chunk = 16;
    InScratchDir::TearDown();
  }
};

// The count byte covers address, data and checksum: a full S1 record has 2 + 16 + 1 = 19 (0x13).
// An address of 0x12345 needs three bytes, so S2 records count 0x14 and the file ends with S8.
// With S3Forced the same data takes four address bytes, a count of 0x15 and an S7 end.
TEST_F(Srec, WritesEachRecordSizeExactly) {
  ASSERT_TRUE(write_object("a.srec", "srec", {{".text", 0x1000, bytes_0_to(20)}}, 0x1000));
  EXPECT_EQ(read_file("a.srec"),
            "S0090000612E73726563BA\r\n"
            "S1131000000102030405060708090A0B0C0D0E0F64\r\n"
            "S10710101011121392\r\n"
            "S9031000EC\r\n");
  ASSERT_TRUE(write_object("b.srec", "srec", {{".data", 0x12345, bytes_0_to(20)}}));
  EXPECT_EQ(read_file("b.srec"),
            "S0090000622E73726563B9\r\n"
            "S214012345000102030405060708090A0B0C0D0E0F0A\r\n"
            "S2080123551011121338\r\n"
            "S804000000FB\r\n");
  S3Forced = true;
  ASSERT_TRUE(write_object("b.srec", "srec", {{".data", 0x12345, bytes_0_to(20)}}));
  EXPECT_EQ(read_file("b.srec"),
            "S0090000622E73726563B9\r\n"
            "S31500012345000102030405060708090A0B0C0D0E0F09\r\n"
            "S309000123551011121337\r\n"
            "S70500000000FA\r\n");
}

// One count byte allows 255, and an S3 record spends 4 on the address and 1 on the checksum, which
// leaves 250 for data. The writer stores the lowered limit back in Chunk, as the last check shows.
TEST_F(Srec, ChunkIsLimitedToWhatARecordHolds) {
  S3Forced = true;
  Chunk = 255;
  ASSERT_TRUE(write_object("c.srec", "srec", {{".data", 0, std::string(300, 'x')}}));
  std::string text = read_file("c.srec");
  // Header, a record of 250 data bytes (count 0xFF), one of 50, the end.
  size_t first = text.find("\r\nS3") + 2;
  EXPECT_EQ(text.substr(first, 4), "S3FF");
  EXPECT_EQ(Chunk, 250u);
}

TEST_F(Srec, ReadsBackSectionsAndStart) {
  std::string a = std::string(16, 'a'), b = std::string(16, 'b');
  // The 32 bytes of the first section are written as two records of 16, which the reader must join
  // again because their addresses follow on.
  ASSERT_TRUE(write_object("r.srec", "srec",
                           {{".one", 0x1000, a + b}, {".two", 0x2000, "xyz"}}, 0x1004));
  zel* f = open_object("r.srec");
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->target->name, "srec");
  EXPECT_EQ(f->start_address, 0x1004u);
  ASSERT_EQ(f->section_count, 2u);
  zel_section* s1 = zel_get_section_by_name(f, ".sec1");
  zel_section* s2 = zel_get_section_by_name(f, ".sec2");
  ASSERT_NE(s1, nullptr);
  ASSERT_NE(s2, nullptr);
  EXPECT_EQ(s1->vma, 0x1000u);
  EXPECT_EQ(s1->flags, SEC_HAS_CONTENTS | SEC_LOAD | SEC_ALLOC);
  EXPECT_EQ(section_bytes(f, s1), a + b);
  EXPECT_EQ(section_bytes(f, s2), "xyz");
  EXPECT_TRUE(zel_close(f));
}

// The two data records do adjoin, as 0x1000 + 16 = 0x1010; it is the S0 record between them that
// ends the first section. Reading stops at the S9 record, so the text after it does no harm, and
// bare line feeds are accepted as line ends.
TEST_F(Srec, RecordsThatAreNotContiguousStartNewSections) {
  write_file("gap.srec",
             "S00600004844521B\n"
             "S1131000000102030405060708090A0B0C0D0E0F64\n"
             "S0030000FC\n"
             "S1131010000102030405060708090A0B0C0D0E0F54\n"
             "S9030000FC\n"
             "garbage after the end is never read");
  zel* f = open_object("gap.srec");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->section_count, 2u);
  EXPECT_TRUE(zel_close(f));
}

// The opening $$ line makes this the symbolsrec vector. Several name and value pairs may share a
// line, parted by blanks or a tab, and values are hexadecimal. The second $$ line closes the
// block, after which ordinary S-records follow.
TEST_F(Srec, SymbolRecords) {
  write_file("s.sym",
             "$$ prog\r\n"
             "  start $1000\r\n"
             "  end $2000 other\t$3\r\n"
             "$$ \r\n"
             "S1131000000102030405060708090A0B0C0D0E0F64\r\n"
             "S9030000FC\r\n");
  zel* f = open_object("s.sym");
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->target->name, "symbolsrec");
  EXPECT_TRUE(f->flags & HAS_SYMS);
  std::vector<zel_symbol*> syms(static_cast<size_t>(zel_get_symtab_upper_bound(f)) / sizeof(zel_symbol*));
  ASSERT_EQ(zel_canonicalize_symtab(f, syms.data()), 3);
  const std::pair<const char*, zel_vma> expected[] = {{"start", 0x1000}, {"end", 0x2000}, {"other", 3}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(syms[i]->name, expected[i].first);
    EXPECT_EQ(syms[i]->value, expected[i].second);
    EXPECT_EQ(syms[i]->flags, SYM_GLOBAL);
    EXPECT_EQ(syms[i]->section, &zel_abs_section);
  }
  // The list ends with a null after the third symbol, and the upper bound leaves room for it.
  EXPECT_EQ(syms[3], nullptr);
  EXPECT_TRUE(zel_close(f));
}

// Just one of the three symbols reaches the file: the local label and the debugging symbol are
// left out. The value 0x10 is written as $10, without the section's address 0x1000 added.
TEST_F(Srec, WritesTheSymbolBlock) {
  zel_symbol start{nullptr, "start", 0x10, SYM_GLOBAL, nullptr, nullptr};
  zel_symbol local_label{nullptr, ".L1", 0, SYM_LOCAL, nullptr, nullptr};
  zel_symbol debug{nullptr, "dbg", 0, SYM_DEBUGGING, nullptr, nullptr};
  std::vector<zel_symbol*> syms = {&start, &local_label, &debug};
  ASSERT_TRUE(write_object("w.sym", "symbolsrec", {{".text", 0x1000, "ab"}}, 0, &syms));
  std::string text = read_file("w.sym");
  // Cutting the text at the S0 header leaves the symbol block alone to compare.
  EXPECT_EQ(text.substr(0, text.find("S0")), "$$ w.sym\r\n  start $10\r\n$$ \r\n");
}

// A valid S0 line opens every row, so that the fault lies past the point where the file is taken
// for S-records. A count of 0x13 promises 19 bytes, and the truncated row supplies 3. The bad
// length row has a count of 2, less than the 3 that an S1 record needs for its address and
// checksum.
TEST_F(Srec, MalformedFilesNameTheLine) {
  const struct {
    const char* text;
    const char* message;  // null: no message
    zel_error_type error;
  } cases[] = {
      {"S00600004844521B\nS1131000000102030405060708090A0B0C0D0E0F65\n",
       "ZEL: bad.srec:2: Bad checksum in S-record file\n\n", zel_error_bad_value},
      {"S00600004844521B\nS1131000000102030405060708090A0B0C0D0E0F64\nX\n",
       "ZEL: bad.srec:3: Unexpected character `X' in S-record file\n\n", zel_error_bad_value},
      {"S00600004844521B\nS1\x01\n", "ZEL: bad.srec:2: Unexpected character `\\001' in S-record file\n\n",
       zel_error_bad_value},
      {"S00600004844521B\nS113100000", nullptr, zel_error_file_truncated},
      {"S00600004844521B\nS1021000\n", "ZEL: bad.srec:2: Bad record length in S-record file\n\n",
       zel_error_bad_value},
      {"S00600004844521B\nS105100G000000\n",
       "ZEL: bad.srec:2: Unexpected character `G' in S-record file\n\n", zel_error_bad_value},
  };
  // A named vector that refuses the file is not final: the other vectors are asked too,
  // so the file is then simply not recognised.
  write_file("bad.srec", cases[0].text);
  zel_error_type named_code;
  recognition_message("bad.srec", "srec", &named_code);
  EXPECT_EQ(named_code, zel_error_format_not_recognized);
  for (const auto& c : cases) {
    write_file("bad.srec", c.text);
    zel_error_type code;
    std::string err = recognition_message("bad.srec", nullptr, &code);
    // A row with a null message checks the error code alone, not that nothing was printed.
    if (c.message != nullptr) EXPECT_EQ(err, c.message) << c.text;
    EXPECT_EQ(code, c.error) << c.text;
  }
}

}  // namespace
