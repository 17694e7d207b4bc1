// The pager's line breaking at wrap points, tab columns, page prompts' counting, string
// escaping and tabular output.
#include <gtest/gtest.h>

#include <climits>

#include "dorv/output/pager.h"
#include "dorv/tests/test_env.h"
#include "dorv/output/ui_file.h"

namespace t = ixo::dorv::test;

namespace {

// Each test sets a screen size, writes through the filtered calls and compares the captured text,
// and in places the shared counters, with values worked out by hand. Because counters, wrap state
// and settings are global, tests begin by resetting the output and put changed settings back.
TEST(Pager, TabsMoveToTheNextMultipleOfEight) {
  t::reset_output();
  t::set_screen(200, UINT_MAX);
  struct Case {
    const char* text;
    unsigned column;
  } cases[] = {{"12345\t", 8}, {"12345678\t", 16}, {"\t", 8}, {"a\tb", 9}};
  for (const Case& c : cases) {
    reinitialize_more_filter();
    fputs_filtered(c.text, dorv_stdout);
    EXPECT_EQ(chars_printed, c.column) << c.text;
  }
  t::take_stdout();
}

// The wrap point is at column 10 and the line is full after the tenth letter. Those ten letters
// move below the four-space indent, giving column 14, and the last four letters bring it to 18.
TEST(Pager, OverflowMovesTheTextAfterTheWrapPoint) {
  t::reset_output();
  t::set_screen(20, UINT_MAX);
  puts_filtered("0123456789");
  wrap_here("    ");
  puts_filtered("abcdefghijklmn");
  EXPECT_EQ(t::take_stdout(), "0123456789\n    abcdefghijklmn");
  EXPECT_EQ(chars_printed, 18u);
}

TEST(Pager, LinesRunOnWithoutAWrapPoint) {
  t::reset_output();
  t::set_screen(10, UINT_MAX);
  puts_filtered("0123456789abcdef\n");
  EXPECT_EQ(t::take_stdout(), "0123456789abcdef\n");
  // One line is counted when column 10 is reached and one for the newline, although only one
  // newline is written.
  EXPECT_EQ(lines_printed, 2u);
}

TEST(Pager, OtherStreamsAndUnlimitedScreensAreNeverWrapped) {
  t::reset_output();
  t::set_screen(10, 5);
  fputs_filtered("0123456789abcdefghij\n", dorv_stderr);
  EXPECT_EQ(t::take_stderr(), "0123456789abcdefghij\n");
  EXPECT_EQ(lines_printed, 0u);
  // With no limits the wrap point is ignored and the indent never appears.
  t::set_screen(UINT_MAX, UINT_MAX);
  puts_filtered("0123456789");
  wrap_here("    ");
  puts_filtered("abcdefghijklmn\n");
  EXPECT_EQ(t::take_stdout(), "0123456789abcdefghijklmn\n");
}

// The first call finds column 0 and writes nothing; the second ends the line holding x.
TEST(Pager, BeginLineOnlyAfterText) {
  t::reset_output();
  t::set_screen(80, UINT_MAX);
  begin_line();
  puts_filtered("x");
  begin_line();
  EXPECT_EQ(t::take_stdout(), "x\n");
}

TEST(Pager, StringEscapes) {
  t::reset_output();
  struct Case {
    std::string text;
    int quote;
    bool sevenbit;
    std::string want;
  } cases[] = {
      {"a\"b", '"', false, "a\\\"b"},
      {"a'b\\", '\'', false, "a\\'b\\\\"},
      {"\x1b\a\b\f\n\r\t", '"', false, "\\e\\a\\b\\f\\n\\r\\t"},
      {"\x01\x7f\x9f", '"', false, "\\001\\177\\237"},
      {"\xe9", '"', false, "\xe9"},
      {"\xe9", '"', true, "\\351"},
  };
  for (const Case& c : cases) {
    sevenbit_strings = c.sevenbit;
    fputstr_filtered(c.text.c_str(), c.quote, dorv_stdout);
    EXPECT_EQ(t::take_stdout(), c.want) << c.text;
    // The counted, unfiltered variant has to escape exactly like the filtered one.
    fputstrn_unfiltered(c.text.c_str(), c.text.size(), c.quote, dorv_stderr);
    EXPECT_EQ(t::take_stderr(), c.want) << c.text;
  }
  // printchar reads this global, so leaving it set would change later output.
  sevenbit_strings = 0;
}

// The second cell starts at column 10 and ends at 13, where the next would reach the edge at 30,
// so c goes to a new line, right-aligned behind nine blanks.
TEST(Pager, TabularCells) {
  t::reset_output();
  t::set_screen(30, UINT_MAX);
  char a[] = "aa", b[] = "bbb", c[] = "c", d[] = "dd";
  puts_filtered_tabular(a, 10, 0);
  puts_filtered_tabular(b, 10, 0);
  puts_filtered_tabular(c, 10, 1);
  // At a column boundary the next cell starts without a space.
  puts_filtered_tabular(d, 10, 0);
  EXPECT_EQ(t::take_stdout(), "aa        bbb\n         cdd");
}

// The first call leaves its line open, so the second continues it without a new prefix. The
// newline closes that line, and the third call begins afresh with its own prefix.
TEST(Pager, DebugTrace) {
  t::reset_output();
  puts_debug("<", "a\\b\x01", ">");
  puts_debug("<", "c\n", ">");
  puts_debug("[", "d\n", "]");
  EXPECT_EQ(t::take_stderr(), "<a\\\\b\\x01c\\n>\n[d\\n]\n");
}

}  // namespace
