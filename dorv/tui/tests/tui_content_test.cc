// What the windows hold, built without a terminal: source lines, execution markers, the
// status line's fields, the register cells' lines and pages, and where the disassembly
// window starts in real code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/expr/parse.h"
#include "dorv/symtab/block.h"
#include "dorv/target/tests/target_test_env.h"
#include "dorv/text/utils.h"
#include "dorv/output/ui_out.h"
#include "dorv/tests/test_env.h"
#include "dorv/tui/tui.h"
#include "dorv/tui/tui_data.h"
#include "dorv/tui/tui_disasm.h"
#include "dorv/tui/tui_out.h"
#include "dorv/tui/tui_regs.h"
#include "dorv/tui/tui_source.h"
#include "dorv/tui/tui_stack.h"
#include "dorv/tui/tui_winsource.h"

namespace t = ixo::dorv::test;

namespace {

// The lines built one after another from TEXT, numbered from FIRST.
std::vector<std::string> built_lines(const std::string& text, int count, int first = 1, int tab = 8,
                                     int limit = 78) {
  FILE* stream = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (text.empty()) stream = fopen("/dev/null", "r");
  std::vector<std::string> lines;
  std::vector<char> out(limit + 1);
  for (int i = 0; i < count; i++) {
    tui_build_source_line(stream, first + i, tab, limit, out.data());
    lines.emplace_back(out.data());
  }
  fclose(stream);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(TuiSourceLine, NumbersTabsControlCharactersAndLineEnds) {
  // The number takes "%-6d" and is padded to the next tab stop, a whole tab when it ends on one.
  EXPECT_EQ(built_lines("x\n", 1, 7), Lines{"7       x"});
  EXPECT_EQ(built_lines("x\n", 1, 12345678), Lines{"12345678        x"});
  EXPECT_EQ(built_lines("x\n", 1, 7, 4), Lines{"7       x"});
  EXPECT_EQ(built_lines("x\n", 1, 7, 3), Lines{"7        x"});
  // A tab two characters into the text reaches column 16, the prefix counted.
  EXPECT_EQ(built_lines("ab\tc\n", 1), Lines{"1       ab      c"});
  EXPECT_EQ(built_lines("\t\tx\n", 1), Lines{"1               " "        x"});
  EXPECT_EQ(built_lines(std::string("a\x18" "b\x7f" "c\x01\n", 7), 1), Lines{"1       a^Xb^?c^A"});
  // Carriage returns end lines alone or before a newline; a NUL ends one early.
  EXPECT_EQ(built_lines("a\rb\rc", 3), (Lines{"1       a", "2       b", "3       c"}));
  EXPECT_EQ(built_lines("a\r\nb\n", 2), (Lines{"1       a", "2       b"}));
  EXPECT_EQ(built_lines(std::string("ab\0cd\nef\n", 9), 3), (Lines{"1       ab", "2       cd", "3       ef"}));
  // Past the end of the file only the numbers remain.
  EXPECT_EQ(built_lines("last", 3), (Lines{"1       last", "2       ", "3       "}));
  EXPECT_EQ(built_lines("", 1), Lines{"1       "});
}

TEST(TuiSourceLine, CutAtTheLimit) {
  // The rest of a long line is skipped, and the next starts at its own text.
  EXPECT_EQ(built_lines("abcdefghij\nxy\n", 2, 1, 8, 12), (Lines{"1       abcd", "2       xy"}));
  // An expansion that does not fit is cut too.
  EXPECT_EQ(built_lines("abc\tz\n", 1, 1, 8, 13), Lines{"1       abc  "});
  EXPECT_EQ(built_lines("abc\x02z\n", 1, 1, 8, 12), Lines{"1       abc^"});
  // A tab stop wider than the window cuts the number's padding (and a tiny window the number).
  EXPECT_EQ(built_lines("x\n", 1, 1, 100, 20), Lines{"1" + std::string(19, ' ')});
  EXPECT_EQ(built_lines("x\n", 1, 123456, 8, 3), Lines{"123"});
  EXPECT_EQ(built_lines("x\n", 1, 1, 8, 0), Lines{""});
}

TEST(TuiExecInfo, Markers) {
  struct Case {
    int mode, exec;
    const char* marker;
  } cases[] = {
      {0, 0, "   "},
      {0, 1, "  >"},
      {BRK_ENABLED | BRK_HIT, 1, "B+>"},
      {BRK_ENABLED, 0, "b+ "},
      {BRK_DISABLED, 0, "b- "},
      {BRK_DISABLED | BRK_HARDWARE, 0, "h- "},
      {BRK_ENABLED | BRK_HARDWARE | BRK_HIT, 0, "H+ "},
      {BRK_ENABLED | BRK_CONDITIONAL, 0, "b+ "},
      // An enabled and a disabled breakpoint on one line: the enabled one counts.
      {BRK_ENABLED | BRK_DISABLED, 1, "b+>"},
  };
  for (const Case& c : cases) {
    char marker[TUI_EXECINFO_SIZE];
    tui_exec_marker(c.mode, c.exec, marker);
    EXPECT_STREQ(marker, c.marker) << c.mode;
  }
}

TEST(TuiStatusLine, FieldsAndDropRules) {
  std::string name(34, 'f');
  std::string line80 = tui_format_status_line(80, 0, "exec", "No process", name.c_str(), 42, "0x8048400");
  EXPECT_EQ(line80, "exec No process In: " + name + " Line: 42   PC: 0x8048400 ");
  EXPECT_EQ(line80.size(), 80u);
  // A longer name is cut, ending in an asterisk.
  EXPECT_EQ(tui_format_status_line(80, 0, "exec", "No process", (name + "gh").c_str(), 42, "0x8048400"),
            "exec No process In: " + std::string(33, 'f') + "* Line: 42   PC: 0x8048400 ");
  // 50 columns: the target and process go; 40: the address too; the line only when the
  // function would still have no room.
  EXPECT_EQ(tui_format_status_line(50, 0, "exec", "No process", "main", 42, "0x8048400"),
            "In: main" + std::string(17, ' ') + "Line: 42   PC: 0x8048400 ");
  EXPECT_EQ(tui_format_status_line(40, 0, "exec", "No process", "main", 42, "0x8048400"),
            "In: main" + std::string(21, ' ') + "Line: 42   ");
  EXPECT_EQ(tui_format_status_line(20, 0, "exec", "No process", "main", 42, "0x8048400"), "In: main Line: 42   ");
  EXPECT_EQ(tui_format_status_line(10, 0, "exec", "No process", "main", 42, "0x8048400"), "In: main  ");
  // Before a run: no line, pc 0.
  EXPECT_EQ(tui_format_status_line(80, 0, "exec", "No process", "", 0, "0x0"),
            "exec No process In: " + std::string(41, ' ') + "Line: ??   PC: 0x0 ");
  // Single-key mode follows the process and takes 12 columns from the function.
  EXPECT_EQ(tui_format_status_line(80, 1, "child", "process 1234", "main", 7, "0x8048400"),
            "child process 1234 (SingleKey) In: main" + std::string(16, ' ') + "Line: 7    PC: 0x8048400 ");
  // Long target and process texts are cut to 10 and 14 columns.
  EXPECT_EQ(tui_format_status_line(80, 0, "extended-remote", "Thread 0x12345678 (LWP 1)", "m", 1, "0x1")
                .substr(0, 26),
            "extended-r Thread 0x12345 ");
}

// A data window of HEIGHT lines and WIDTH columns with COUNT cells, each text WIDEST wide.
void register_cells(int count, int widest, int height = 10, int width = 80) {
  tui_reset_data_for_tests();
  tui_win_info* win = TUI_DATA_WIN = tui_alloc_win_info(WINTYPE_DATA);
  win->generic.height = height;
  win->generic.width = width;
  win->generic.viewport_lines = height - 2;
  win->generic.visible = 1;
  tui_add_content_elements(&win->generic, count);
  tui_data_info& info = win->detail.data_display_info;
  info.reg_items = win->generic.content;
  info.reg_item_count = count;
  for (int i = 0; i < count; i++)
    win->generic.content[i]->which_element.data_window.content[0]->which_element.data.content =
        xstrdup(std::string(widest, 'r').c_str());
}

int cell_width(int i) { return TUI_DATA_WIN->detail.data_display_info.reg_items[i]->which_element.data_window.width; }

TEST(TuiRegisters, ColumnsLinesAndPages) {
  register_cells(40, 25);
  EXPECT_EQ(tui_display_registers_from_line(0, 1), 0);
  tui_data_info& info = TUI_DATA_WIN->detail.data_display_info;
  EXPECT_EQ(info.reg_columns, 3);
  EXPECT_EQ(cell_width(0), 26);
  EXPECT_EQ(tui_last_regs_line_no(), 14);
  EXPECT_EQ(tui_line_from_reg_element_no(39), 13);
  EXPECT_EQ(tui_line_from_reg_element_no(40), -1);
  EXPECT_EQ(tui_line_from_reg_element_no(-1), 0);
  EXPECT_EQ(tui_first_reg_element_no_inline(13), 39);
  EXPECT_EQ(tui_first_reg_element_no_inline(14), -1);
  EXPECT_EQ(tui_last_reg_element_no_in_line(13), 41);
  EXPECT_EQ(tui_last_reg_element_no_in_line(14), -1);
  EXPECT_EQ(tui_first_data_item_displayed(), 0);
  // Ten lines forward from line 0 stop at the last page: lines 6 to 13.
  tui_vertical_data_scroll(FORWARD_SCROLL, 10);
  EXPECT_EQ(tui_first_data_item_displayed(), 18);
  tui_vertical_data_scroll(BACKWARD_SCROLL, 4);
  EXPECT_EQ(tui_first_data_item_displayed(), 6);
  tui_vertical_data_scroll(BACKWARD_SCROLL, 9);
  EXPECT_EQ(tui_first_data_item_displayed(), 0);

  register_cells(5, 100);
  tui_display_registers_from_line(0, 1);
  EXPECT_EQ(TUI_DATA_WIN->detail.data_display_info.reg_columns, 1);
  EXPECT_EQ(cell_width(0), 78);
  tui_reset_data_for_tests();

  EXPECT_EQ(tui_text_columns("abcdef\tx"), 9);
  EXPECT_EQ(tui_text_columns("eax            0x1c\t28"), 26);
}

class TuiDisassembly : public ::testing::Test {
 protected:
  void SetUp() override {
    t::reset_target_stack();
    ASSERT_EQ(t::run_command(("file " + std::string(IXO_FIXTURE_DIR) + "/tui_unit_prog").c_str()), "");
    tui_reset_data_for_tests();
    TUI_DISASM_WIN = tui_alloc_win_info(WINTYPE_DISASSEMBLY);
    TUI_DISASM_WIN->generic.height = 17;
  }
  void TearDown() override {
    tui_reset_data_for_tests();
    EXPECT_EQ(t::run_command("file"), "");
  }
  // The start of each of COUNT instructions from ADDRESS.
  static std::vector<CORE_ADDR> starts(CORE_ADDR address, int count) {
    std::vector<CORE_ADDR> result;
    for (int i = 1; i <= count; i++) result.push_back(tui_find_disassembly_address(address, i));
    return result;
  }
};

TEST_F(TuiDisassembly, BackwardsResynchronisesOnTheSymbolBefore) {
  CORE_ADDR main = parse_and_eval_address("main"), first = parse_and_eval_address("first");
  ASSERT_LT(first, main);
  // Forward: the last of n instructions; n of 1 or less is the address itself.
  std::vector<CORE_ADDR> in_main = starts(main, 12);
  EXPECT_EQ(in_main[0], main);
  EXPECT_EQ(in_main[1], main + 1);  // push %ebp is one byte
  EXPECT_EQ(tui_find_disassembly_address(main, -1), main);
  // Backward: n instructions ending with the one at the pc, even across the symbol before.
  for (int back : {2, 5, 9}) {
    CORE_ADDR pc = in_main[6];
    CORE_ADDR start = tui_find_disassembly_address(pc, -back);
    EXPECT_EQ(tui_find_disassembly_address(start, back), pc) << back;
  }
  CORE_ADDR start = tui_find_disassembly_address(main, -4);
  EXPECT_LT(start, main);
  EXPECT_GE(start, first);
  EXPECT_EQ(tui_find_disassembly_address(start, 4), main);
  // A 15-line viewport puts a pc three instructions into a function at its start, never
  // before it; further in, 6 instructions before it, the pc on the 7th of 15 lines.
  EXPECT_EQ(tui_get_low_disassembly_address(main, in_main[3]), main);
  EXPECT_EQ(tui_get_low_disassembly_address(main, in_main[11]), in_main[5]);
}

TEST_F(TuiDisassembly, LinesCutToTheWindow) {
  // A window 20 wide: every line, address text, padding and instruction, is cut to 18.
  TUI_DISASM_WIN->generic.width = 20;
  TUI_DISASM_WIN->generic.height = 6;
  CORE_ADDR main = parse_and_eval_address("main");
  ASSERT_EQ(tui_set_disassem_content(main), 0);
  ASSERT_EQ(TUI_DISASM_WIN->generic.content_size, 4);
  // The instructions start at the tab stop after the longest address text ("<main+6>").
  std::string full = std::string(hex_string(main)) + " <main>";
  full.resize(24, ' ');
  full += "push   %ebp";
  EXPECT_EQ(std::string(TUI_DISASM_WIN->generic.content[0]->which_element.source.line), full.substr(0, 18));
  for (int i = 0; i < 4; i++) {
    tui_source_element& line = TUI_DISASM_WIN->generic.content[i]->which_element.source;
    EXPECT_LE(strlen(line.line), 18u);
    EXPECT_EQ(line.line_or_addr.loa, LOA_ADDRESS);
  }
  // With the offset, lines start further in.
  TUI_DISASM_WIN->detail.source_info.horizontal_offset = 10;
  ASSERT_EQ(tui_set_disassem_content(main), 0);
  EXPECT_EQ(std::string(TUI_DISASM_WIN->generic.content[0]->which_element.source.line), full.substr(10, 18));
}

// A source listing's row: printed in line mode, a move of the source window (and the
// status line's file name) with the windows on; other rows print either way.
TEST(TuiOut, LineAndFileRow) {
  t::reset_output();
  tui_reset_data_for_tests();
  // Kept for the process: output objects are never freed.
  static ui_file* stream = mem_fileopen();
  static ui_out* out = tui_out_new(cli_out_new(stream));
  auto listing_row = [&](int line, const char* file) {
    ui_out_field_int(out, "line", line);
    ui_out_text(out, "\tin ");
    ui_out_field_string(out, "file", file);
    ui_out_text(out, "\n");
  };
  listing_row(12, "x.c");
  EXPECT_EQ(t::take(stream), "12\tin x.c\n");
  EXPECT_TRUE(ui_out_test_flags(out, ui_source_list));

  tui_active = 1;
  tui_out_set_windows(out, 1);
  EXPECT_FALSE(ui_out_test_flags(out, ui_source_list));
  listing_row(12, "x.c");
  EXPECT_EQ(t::take(stream), "");
  EXPECT_STREQ(tui_locator()->file_name, "x.c");
  ui_out_field_int(out, "count", 3);
  ui_out_text(out, " ");
  ui_out_field_int(out, "line", 4);
  ui_out_text(out, "\n");
  ui_out_field_string(out, "file", "y.c");
  ui_out_text(out, "\n");
  EXPECT_EQ(t::take(stream), "3 4\ny.c\n");
  tui_active = 0;
  tui_out_set_windows(out, 0);
  tui_reset_data_for_tests();
}

}  // namespace
