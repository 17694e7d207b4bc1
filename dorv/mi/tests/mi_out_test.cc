// The machine interface's output syntax, its escaping and the console stream records.
#include <gtest/gtest.h>

#include <string>

#include "dorv/mi/mi_out.h"
#include "dorv/output/pager.h"
#include "dorv/tests/test_env.h"

namespace t = ixo::dorv::test;

namespace {

// What the object's buffer holds (the buffer is emptied).
std::string buffered(ui_out* out) {
  return t::printed([&](ui_file* stream) { mi_out_put(out, stream); });
}

// The framework builds a new fixture for each test, so every test starts with its own version 2
// object and an empty buffer. The member initialiser reads sevenbit_strings before SetUp changes
// it, which is what lets TearDown put the caller's value back.
struct MiOut : ::testing::Test {
  ui_out* out = mi_out_new(2);
  int saved_sevenbit = sevenbit_strings;
  void SetUp() override {
    t::reset_output();
    // The octal forms expected for bytes from 0xa0 up, such as \351 for 0xe9, depend on this
    // setting.
    sevenbit_strings = 1;
  }
  void TearDown() override {
    sevenbit_strings = saved_sevenbit;
    mi_out_delete(out);
  }
};

TEST_F(MiOut, TopLevelItemsEachBeginWithAComma) {
  EXPECT_EQ(buffered(out), "");
  ui_out_field_int(out, "value", 5);
  EXPECT_EQ(buffered(out), ",value=\"5\"");
  ui_out_field_string(out, "a", "1");
  ui_out_field_string(out, "b", "2");
  EXPECT_EQ(buffered(out), ",a=\"1\",b=\"2\"");
  ui_out_field_int(out, "n", -1);
  // A skipped field and a null string both keep their name and write an empty value, so neither
  // leaves a gap in the result.
  ui_out_field_skip(out, "s");
  ui_out_field_string(out, "z", nullptr);
  EXPECT_EQ(buffered(out), ",n=\"-1\",s=\"\",z=\"\"");
}

// A comma stands only between neighbours inside a tuple or list, so "l" follows its opening brace
// directly, while the outermost items keep their leading comma.
TEST_F(MiOut, TuplesAndListsNestWithNamesAndEmptyOnes) {
  ui_out_begin(out, ui_out_type_tuple, "t");
  ui_out_begin(out, ui_out_type_list, "l");
  // A null name leaves out the name and the equals sign, which gives the bare values of a list.
  ui_out_field_string(out, nullptr, "x");
  ui_out_field_string(out, nullptr, "y");
  ui_out_end(out, ui_out_type_list);
  ui_out_end(out, ui_out_type_tuple);
  ui_out_begin(out, ui_out_type_list, "e");
  ui_out_end(out, ui_out_type_list);
  ui_out_begin(out, ui_out_type_list, nullptr);
  ui_out_begin(out, ui_out_type_tuple, nullptr);
  ui_out_end(out, ui_out_type_tuple);
  ui_out_end(out, ui_out_type_list);
  EXPECT_EQ(buffered(out), ",t={l=[\"x\",\"y\"]},e=[],[{}]");
}

// Bytes with a letter escape use it, and the other control bytes become three octal digits:
// vertical tab is 013, 0x7f is 177 and 0x9f is 237.
TEST_F(MiOut, StringsAreEscapedAndFormattedFieldsAreNot) {
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {"a\"b\\c\td\n", ",s=\"a\\\"b\\\\c\\td\\n\""},
      {"\x7f", ",s=\"\\177\""},
      {"\xe9", ",s=\"\\351\""},
      {"\x1b\a\b\f\r\v", ",s=\"\\e\\a\\b\\f\\r\\013\""},
      {"\x9f\xa0", ",s=\"\\237\\240\""},
  };
  for (const Case& c : cases) {
    ui_out_field_string(out, "s", c.text);
    EXPECT_EQ(buffered(out), c.written) << c.text;
  }
  // The formatted result goes between the quotes as it is, so the inner quotes and the lone
  // backslash come out unescaped.
  ui_out_field_fmt(out, "f", "%s=%d", "say \"hi\"", 3);
  ui_out_field_fmt(out, nullptr, "%s", "\\");
  EXPECT_EQ(buffered(out), ",f=\"say \"hi\"=3\",\"\\\"");
}

TEST_F(MiOut, BytesFromA0AreOctalOnlyWithSevenBitStrings) {
  sevenbit_strings = 0;
  // Both bytes have the high bit set, but 0x85 lies below 0xa0 and still becomes \205, while 0xe9
  // passes through unchanged.
  ui_out_field_string(out, "s", "\xe9\x85");
  EXPECT_EQ(buffered(out), ",s=\"\xe9\\205\"");
}

TEST_F(MiOut, TablesWriteHeadersAndBody) {
  // One column and two rows are announced, yet only one row follows: nr_rows repeats the announced
  // number and is not a count of the tuples written.
  ui_out_table_begin(out, 1, 2, "BreakpointTable");
  ui_out_table_header(out, 3, ui_left, "number", "Num");
  ui_out_table_body(out);
  ui_out_begin(out, ui_out_type_tuple, "bkpt");
  ui_out_field_int(out, "number", 1);
  ui_out_end(out, ui_out_type_tuple);
  ui_out_table_end(out);
  EXPECT_EQ(buffered(out),
            ",BreakpointTable={nr_rows=\"2\",nr_cols=\"1\",hdr=[{width=\"3\",alignment=\"-1\","
            "col_name=\"number\",colhdr=\"Num\"}],body=[bkpt={number=\"1\"}]}");
  // With no columns, rows or name the table is still a complete tuple with empty hdr and body
  // lists.
  ui_out_table_begin(out, 0, 0, nullptr);
  ui_out_table_body(out);
  ui_out_table_end(out);
  EXPECT_EQ(buffered(out), ",{nr_rows=\"0\",nr_cols=\"0\",hdr=[],body=[]}");
}

TEST_F(MiOut, TextSpacesAndMessagesWriteNothingAndBufferedTextIsRaw) {
  ui_out_text(out, "plain");
  ui_out_spaces(out, 4);
  ui_out_message(out, 0, "%s", "message");
  // The buffered text goes in without a comma, quotes or escapes; the field after it still brings
  // its own leading comma.
  mi_out_buffered(out, "raw\"");
  ui_out_field_int(out, "x", 1);
  EXPECT_EQ(buffered(out), "raw\",x=\"1\"");
  ui_out_field_int(out, "y", 2);
  // Rewinding throws away the pending field, so the next put writes nothing.
  mi_out_rewind(out);
  EXPECT_EQ(buffered(out), "");
  EXPECT_TRUE(ui_out_is_mi_like_p(out));
  EXPECT_EQ(mi_version(out), 2);
}

TEST_F(MiOut, OpeningAnUnknownKindIsAnInternalError) {
  // The value 7 is none of the known kinds, and the cast is the only way to get it past the
  // compiler.
  EXPECT_EQ(t::internal_error_of([&] { ui_out_begin(out, static_cast<ui_out_type>(7), "x"); }),
            "bad switch");
}

// ---- Console streams ------------------------------------------------------------------

struct Console : ::testing::Test {
  // Receives the finished records; each test deletes its console stream first, and this stream
  // goes last in TearDown.
  ui_file* raw = mem_fileopen();
  void SetUp() override { t::reset_output(); }
  void TearDown() override { ui_file_delete(raw); }
};

TEST_F(Console, ANewlineFlushesOneRecordWithTheNewlineEscaped) {
  ui_file* console = mi_console_file_new(raw, "~", '"');
  fputs_unfiltered("abc\n", console);
  EXPECT_EQ(t::take(raw), "~\"abc\\n\"\n");
  fputs_unfiltered("two ", console);
  EXPECT_EQ(t::take(raw), "");
  // The newline in the middle does not split the record: the whole string joins the earlier "two "
  // before the flush, so both newlines end up escaped in one record.
  fputs_unfiltered("lines\nin one\n", console);
  EXPECT_EQ(t::take(raw), "~\"two lines\\nin one\\n\"\n");
  ui_file_delete(console);
}

TEST_F(Console, AFlushWritesWhatIsGatheredAndNothingWhenEmpty) {
  ui_file* console = mi_console_file_new(raw, "&", '"');
  fputs_unfiltered("abc", console);
  dorv_flush(console);
  EXPECT_EQ(t::take(raw), "&\"abc\"\n");
  // The first flush emptied the buffer, and an empty buffer gives no record at all, not even an
  // empty pair of quotes.
  dorv_flush(console);
  EXPECT_EQ(t::take(raw), "");
  // This fixture does not restore sevenbit_strings, so the test saves it and puts it back itself.
  int saved = sevenbit_strings;
  sevenbit_strings = 1;
  fputs_unfiltered("say \"\xe9\"\n", console);
  sevenbit_strings = saved;
  EXPECT_EQ(t::take(raw), "&\"say \\\"\\351\\\"\\n\"\n");
  ui_file_delete(console);
}

TEST_F(Console, WithoutAQuoteTheTextIsBare) {
  // A quote of 0 drops the surrounding quotes and also the escaping of quotes in the text; the
  // newline is still written as a backslash and an n.
  ui_file* console = mi_console_file_new(raw, "@", 0);
  fputs_unfiltered("a \"q\"\n", console);
  EXPECT_EQ(t::take(raw), "@a \"q\"\\n\n");
  ui_file_delete(console);
}

TEST_F(Console, AnotherKindOfStreamIsRefused) {
  ui_file* memory = mem_fileopen();
  ui_file* console = mi_console_file_new(raw, "~", '"');
  // A console stream's operations on a memory stream's data.
  EXPECT_EQ(t::internal_error_of([&] { console->to_fputs("x", memory); }),
            "mi_console_file_fputs: bad magic number");
  // The flush operation makes its own check of the magic number, so both entry points need a case.
  EXPECT_EQ(t::internal_error_of([&] { console->to_flush(memory); }),
            "mi_console_file_flush: bad magic number");
  ui_file_delete(console);
  ui_file_delete(memory);
}

}  // namespace
