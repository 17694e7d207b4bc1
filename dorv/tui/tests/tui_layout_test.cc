// The windows' records and geometry, laid out without a terminal: the five layouts on
// several terminal sizes, window lookup, next and previous window, and the height rules.
#include <gtest/gtest.h>

#include <string>

#include "dorv/tests/test_env.h"
#include "dorv/tui/tui_data.h"
#include "dorv/tui/tui_keys.h"
#include "dorv/tui/tui_layout.h"
#include "dorv/tui/tui_win.h"

namespace {

struct Box {
  int x, y, width, height;
  bool operator==(const Box&) const = default;
};

// Takes the generic part of a window, because the locator and the execution margins are plain
// generic records while the other windows carry one as a member.
Box box_of(const tui_gen_win_info* win) {
  return {win->origin_x, win->origin_y, win->width, win->height};
}

// Declared in the same namespace as Box so that argument-dependent lookup finds it when a failed
// expectation prints its operands.
std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "{x " << b.x << ", y " << b.y << ", w " << b.width << ", h " << b.height << "}";
}

// The reset comes first so that no window, focus or layout of an earlier case carries over; the
// size must be in place before a layout is set, since the geometry is computed from it.
void fresh(int height, int width) {
  tui_reset_data_for_tests();
  tui_set_term_height_to(height);
  tui_set_term_width_to(width);
}

// A fatal assertion in a helper returns from the helper alone: the failure is recorded, but the
// calling test goes on.
void layout(tui_layout_type kind) { ASSERT_EQ(tui_set_layout(kind, 0), 0); }

TEST(TuiLayout, FiveLayoutsOnSeveralTerminalSizes) {
  for (auto [h, w] : {std::pair{24, 80}, {40, 120}, {13, 50}, {61, 200}}) {
    SCOPED_TRACE(std::to_string(h) + "x" + std::to_string(w));
    int c = h / 3;
    Box command{0, h - c, w, c};
    for (tui_layout_type single : {LAYOUT_SOURCE_COMMAND, LAYOUT_DISASSEMBLY_COMMAND}) {
      fresh(h, w);
      layout(single);
      tui_win_info* win = single == LAYOUT_SOURCE_COMMAND ? TUI_SRC_WIN : TUI_DISASM_WIN;
      EXPECT_EQ(box_of(&win->generic), (Box{3, 0, w - 3, h - c - 1}));
      EXPECT_EQ(box_of(win->detail.source_info.exec_info), (Box{0, 0, 3, h - c - 1}));
      EXPECT_EQ(box_of(tui_locator_win_info_ptr()), (Box{0, h - c - 1, w, 2}));
      EXPECT_EQ(box_of(&TUI_CMD_WIN->generic), command);
      EXPECT_TRUE(tui_win_has_locator(win));
      EXPECT_EQ(tui_win_with_focus(), win);
      EXPECT_EQ(tui_source_windows()->count, 1);
      // The viewport leaves out two of the window's lines: 15 lines show 13 at 24x80. The command
      // window loses one, so 8 lines show 7.
      EXPECT_EQ(win->generic.viewport_lines, h - c - 3);
      EXPECT_EQ(TUI_CMD_WIN->generic.viewport_lines, c - 1);
    }

    fresh(h, w);
    layout(LAYOUT_SPLIT);
    int s = (h - c) / 2, a = h - c - s;
    EXPECT_EQ(box_of(&TUI_SRC_WIN->generic), (Box{3, 0, w - 3, s}));
    EXPECT_EQ(box_of(tui_source_exec_info_win_ptr()), (Box{0, 0, 3, s}));
    EXPECT_EQ(box_of(&TUI_DISASM_WIN->generic), (Box{3, s - 1, w - 3, a}));
    EXPECT_EQ(box_of(tui_disassem_exec_info_win_ptr()), (Box{0, s - 1, 3, a}));
    EXPECT_EQ(box_of(tui_locator_win_info_ptr()), (Box{0, s + a - 1, w, 2}));
    EXPECT_EQ(box_of(&TUI_CMD_WIN->generic), command);
    EXPECT_FALSE(tui_win_has_locator(TUI_SRC_WIN));
    EXPECT_TRUE(tui_win_has_locator(TUI_DISASM_WIN));
    EXPECT_EQ(tui_win_with_focus(), TUI_DISASM_WIN);
    EXPECT_EQ(tui_source_windows()->count, 2);

    for (tui_layout_type data : {LAYOUT_SOURCE_DATA, LAYOUT_DISASSEMBLY_DATA}) {
      fresh(h, w);
      layout(data);
      int d = (h - c) / 2;
      tui_win_info* lower = data == LAYOUT_SOURCE_DATA ? TUI_SRC_WIN : TUI_DISASM_WIN;
      EXPECT_EQ(box_of(&TUI_DATA_WIN->generic), (Box{0, 0, w, d}));
      EXPECT_EQ(box_of(&lower->generic), (Box{3, d - 1, w - 3, h - c - d}));
      EXPECT_EQ(box_of(tui_locator_win_info_ptr()), (Box{0, h - c - 1, w, 2}));
      EXPECT_EQ(box_of(&TUI_CMD_WIN->generic), command);
      EXPECT_TRUE(tui_win_has_locator(lower));
      EXPECT_EQ(tui_win_with_focus(), lower);
      EXPECT_TRUE(TUI_DATA_WIN->may_highlight);
      EXPECT_FALSE(TUI_CMD_WIN->may_highlight);
    }
  }
}

TEST(TuiLayout, SwitchingKeepsWindowsAndHidesTheOthers) {
  fresh(24, 80);
  layout(LAYOUT_SOURCE_COMMAND);
  layout(LAYOUT_SPLIT);
  // The source window had the focus: it keeps it in the split layout.
  EXPECT_EQ(tui_win_with_focus(), TUI_SRC_WIN);
  EXPECT_EQ(TUI_SRC_WIN->generic.height, 8);
  EXPECT_EQ(TUI_DISASM_WIN->generic.origin_y, 7);
  EXPECT_EQ(tui_locator_win_info_ptr()->origin_y, 15);
  layout(LAYOUT_DISASSEMBLY_COMMAND);
  // A window that leaves the layout is hidden, not destroyed, so its record can still be read here
  // and be shown again by a later switch.
  EXPECT_FALSE(TUI_SRC_WIN->generic.visible);
  EXPECT_FALSE(tui_source_exec_info_win_ptr()->visible);
  EXPECT_TRUE(TUI_DISASM_WIN->generic.visible);
  EXPECT_EQ(TUI_DISASM_WIN->generic.height, 15);
  // The same layout again, without registers, changes nothing and succeeds.
  EXPECT_EQ(tui_set_layout(LAYOUT_DISASSEMBLY_COMMAND, 0), 0);
  // An undefined layout is refused with 1; 0 means success.
  EXPECT_EQ(tui_set_layout(LAYOUT_UNDEFINED, 0), 1);
  // With the command window focused, the focus stays there.
  tui_set_win_focus_to(TUI_CMD_WIN);
  layout(LAYOUT_SOURCE_COMMAND);
  EXPECT_EQ(tui_win_with_focus(), TUI_CMD_WIN);
}

TEST(TuiLayout, LayoutNames) {
  // A refused name returns 1 and leaves the layout as it was. Names match by prefix in either
  // case, but "srcx", longer than the name, does not match. The register names keep the code
  // window: from the split layout, where the disassembly window has the focus, "regs" gives the
  // disassembly layout. "next" and "prev" wrap around at the ends of the cycle.
  struct Case {
    tui_layout_type from;
    const char* name;
    int result;
    tui_layout_type to;
  } cases[] = {
      {LAYOUT_SOURCE_COMMAND, "s", 1, LAYOUT_SOURCE_COMMAND},
      {LAYOUT_SOURCE_COMMAND, "$", 1, LAYOUT_SOURCE_COMMAND},
      {LAYOUT_SOURCE_COMMAND, "sp", 0, LAYOUT_SPLIT},
      {LAYOUT_SPLIT, "sr", 0, LAYOUT_SOURCE_COMMAND},
      {LAYOUT_SPLIT, "SrC", 0, LAYOUT_SOURCE_COMMAND},
      {LAYOUT_SOURCE_COMMAND, "asm", 0, LAYOUT_DISASSEMBLY_COMMAND},
      {LAYOUT_SOURCE_COMMAND, "r", 0, LAYOUT_SOURCE_DATA},
      {LAYOUT_SPLIT, "regs", 0, LAYOUT_DISASSEMBLY_DATA},
      {LAYOUT_DISASSEMBLY_COMMAND, "$fregs", 0, LAYOUT_DISASSEMBLY_DATA},
      {LAYOUT_SOURCE_COMMAND, "$gr", 0, LAYOUT_SOURCE_DATA},
      {LAYOUT_DISASSEMBLY_DATA, "next", 0, LAYOUT_SOURCE_COMMAND},
      {LAYOUT_SOURCE_COMMAND, "n", 0, LAYOUT_DISASSEMBLY_COMMAND},
      {LAYOUT_SOURCE_COMMAND, "prev", 0, LAYOUT_DISASSEMBLY_DATA},
      {LAYOUT_SPLIT, "PREV", 0, LAYOUT_DISASSEMBLY_COMMAND},
      {LAYOUT_SOURCE_COMMAND, "bogus", 1, LAYOUT_SOURCE_COMMAND},
      {LAYOUT_SOURCE_COMMAND, "srcx", 1, LAYOUT_SOURCE_COMMAND},
  };
  namespace test = ixo::dorv::test;
  // Drops output left by earlier tests, so that the first case reads back just its own warning.
  test::reset_output();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh(24, 80);
    layout(c.from);
    EXPECT_EQ(tui_set_layout_for_display_command(c.name), c.result);
    EXPECT_EQ(tui_current_layout(), c.to);
    // Just "s" (source or split) and a bare "$" warn. "bogus" and "srcx" fail too, but print
    // nothing, so a failure result alone does not imply a message.
    bool ambiguous = std::string(c.name).size() == 1 && (c.name[0] == 's' || c.name[0] == '$');
    EXPECT_EQ(test::take_stderr(), ambiguous ? "warning: Ambiguous command input.\n" : "");
  }
  EXPECT_EQ(tui_set_layout_for_display_command(nullptr), 1);
}

TEST(TuiData, LookupByPartialNameAndNeighbours) {
  fresh(24, 80);
  // Only the source and command windows exist: the other slots are skipped.
  layout(LAYOUT_SOURCE_COMMAND);
  // The lookup is case-sensitive: "src" finds nothing, so callers must pass upper case. An empty
  // name is a prefix of everything and gives the first window, the source one. "A" and "RE" fail
  // here because their windows have not been created yet.
  struct Case {
    const char* name;
    tui_win_info* win;
  } cases[] = {
      {"SR", TUI_SRC_WIN}, {"SRC", TUI_SRC_WIN}, {"SRCX", nullptr}, {"C", TUI_CMD_WIN},
      {"", TUI_SRC_WIN},   {"A", nullptr},       {"RE", nullptr},   {"src", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(tui_partial_win_by_name(c.name), c.win) << c.name;
  EXPECT_EQ(tui_partial_win_by_name(nullptr), nullptr);
  // With two visible windows, next and previous both lead to the other one, wrapping around at the
  // ends.
  EXPECT_EQ(tui_next_win(TUI_SRC_WIN), TUI_CMD_WIN);
  EXPECT_EQ(tui_next_win(TUI_CMD_WIN), TUI_SRC_WIN);
  EXPECT_EQ(tui_prev_win(TUI_SRC_WIN), TUI_CMD_WIN);

  layout(LAYOUT_SOURCE_DATA);
  EXPECT_EQ(tui_partial_win_by_name("RE"), TUI_DATA_WIN);
  EXPECT_EQ(tui_partial_win_by_name("REGSX"), nullptr);
  // The disassembly window exists but is hidden: next and previous skip it.
  layout(LAYOUT_SPLIT);
  // Passing through the split layout first is what creates the disassembly window; going straight
  // to this one would leave its slot empty and not test the hidden case.
  layout(LAYOUT_SOURCE_DATA);
  EXPECT_EQ(tui_next_win(TUI_SRC_WIN), TUI_DATA_WIN);
  EXPECT_EQ(tui_next_win(TUI_DATA_WIN), TUI_CMD_WIN);
  EXPECT_EQ(tui_next_win(TUI_CMD_WIN), TUI_SRC_WIN);
  EXPECT_EQ(tui_prev_win(TUI_SRC_WIN), TUI_CMD_WIN);
  EXPECT_EQ(tui_prev_win(TUI_CMD_WIN), TUI_DATA_WIN);

  // With only the command window visible, it has no next window.
  tui_make_all_invisible();
  EXPECT_EQ(tui_next_win(TUI_CMD_WIN), nullptr);
  // The locator has no name: the result is an empty string, not null.
  EXPECT_STREQ(tui_win_name(tui_locator_win_info_ptr()), "");
}

TEST(TuiData, SourceWindowListHoldsTwo) {
  fresh(24, 80);
  layout(LAYOUT_SPLIT);
  // Both places are taken by the source and disassembly windows, so a third window must be dropped
  // without an overflow or a replaced entry.
  tui_add_to_source_windows(TUI_CMD_WIN);
  EXPECT_EQ(tui_source_windows()->count, 2);
  EXPECT_EQ(tui_source_windows()->list[1], TUI_DISASM_WIN);
}

// The line counts and positions a height change can move, gathered so that one comparison also
// catches a window that should have stayed put.
struct Heights {
  int source, second, command, locator_y, command_y;
  bool operator==(const Heights&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Heights& h) {
  return out << "{" << h.source << ", " << h.second << ", " << h.command << ", loc " << h.locator_y
             << ", cmd y " << h.command_y << "}";
}

// The second height is 0 outside the split layout. The source and command windows must exist,
// since their records are read unchecked.
Heights heights() {
  tui_win_info* second = tui_current_layout() == LAYOUT_SPLIT ? TUI_DISASM_WIN : nullptr;
  return {TUI_SRC_WIN->generic.height, second != nullptr ? second->generic.height : 0,
          TUI_CMD_WIN->generic.height, tui_locator_win_info_ptr()->origin_y,
          TUI_CMD_WIN->generic.origin_y};
}

TEST(TuiWin, AdjustHeightsInTheSourceLayout) {
  struct Case {
    tui_win_type kind;
    int height;
    int result;
    Heights after;
  } cases[] = {
      {WINTYPE_SOURCE, 10, 0, {10, 0, 13, 10, 11}},
      {WINTYPE_SOURCE, 15, 0, {15, 0, 8, 15, 16}},
      {WINTYPE_SOURCE, 22, 0, {22, 0, 1, 22, 23}},
      {WINTYPE_SOURCE, 2, 1, {15, 0, 8, 15, 16}},
      {WINTYPE_SOURCE, 23, 1, {15, 0, 8, 15, 16}},
      {WINTYPE_SOURCE, 24, 1, {15, 0, 8, 15, 16}},
      {WINTYPE_COMMAND, 20, 0, {3, 0, 20, 3, 4}},
      {WINTYPE_COMMAND, 21, 1, {15, 0, 8, 15, 16}},
      {WINTYPE_COMMAND, 3, 0, {20, 0, 3, 20, 21}},
      {WINTYPE_COMMAND, 2, 1, {15, 0, 8, 15, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " to " + std::to_string(c.height));
    // Starting afresh for each row is what makes 15 and 8 the expected heights after a refusal.
    fresh(24, 80);
    layout(LAYOUT_SOURCE_COMMAND);
    tui_win_info* win = tui_win_list[c.kind];
    // The check must agree with the change itself, and has to come first because it judges against
    // the current heights.
    EXPECT_EQ(new_height_ok(win, c.height), c.result == 0);
    EXPECT_EQ(tui_adjust_win_heights(win, c.height), c.result);
    EXPECT_EQ(heights(), c.after);
  }
}

TEST(TuiWin, AdjustHeightsInTheSplitLayout) {
  // The three heights add up to 24, since the line shared by the two code windows makes up for the
  // locator's. Command 5 frees 3 lines: 1 goes to the source, 2 to the disassembly, giving 9 and
  // 10. Command 19 would leave 5 lines, fewer than the 3 each that both need. Resizing one code
  // window is paid for by the command window alone: source 12 leaves it 4, and source 16 would
  // leave it none.
  struct Step {
    tui_win_type kind;
    int height;
    int result;
    Heights after;
  };
  // Each sequence starts from the split layout at 24x80: 8, 8 and 8 lines.
  std::vector<std::vector<Step>> sequences = {
      // Odd shares go to the second window when the two are equal...
      {{WINTYPE_COMMAND, 5, 0, {9, 10, 5, 18, 19}}},
      {{WINTYPE_COMMAND, 11, 0, {7, 6, 11, 12, 13}}},
      {{WINTYPE_COMMAND, 3, 0, {10, 11, 3, 20, 21}}},
      {{WINTYPE_COMMAND, 13, 0, {6, 5, 13, 10, 11}}},
      {{WINTYPE_COMMAND, 19, 1, {8, 8, 8, 15, 16}}},
      // ... and to the first when it is the taller.
      {{WINTYPE_SOURCE, 12, 0, {12, 8, 4, 19, 20}}, {WINTYPE_COMMAND, 7, 0, {10, 7, 7, 16, 17}}},
      {{WINTYPE_DISASSEMBLY, 10, 0, {8, 10, 6, 17, 18}}},
      {{WINTYPE_SOURCE, 16, 1, {8, 8, 8, 15, 16}}},
      {{WINTYPE_SOURCE, 2, 1, {8, 8, 8, 15, 16}}},
  };
  for (const auto& steps : sequences) {
    fresh(24, 80);
    layout(LAYOUT_SPLIT);
    // The steps of one sequence build on each other: after source 12, command 7 takes 3 lines, 2
    // from the taller source and 1 from the disassembly window.
    for (const Step& s : steps) {
      SCOPED_TRACE(std::to_string(s.kind) + " to " + std::to_string(s.height));
      EXPECT_EQ(tui_adjust_win_heights(tui_win_list[s.kind], s.height), s.result);
      EXPECT_EQ(heights(), s.after);
      // The disassembly window always starts on the source window's last line.
      EXPECT_EQ(TUI_DISASM_WIN->generic.origin_y, TUI_SRC_WIN->generic.height - 1);
    }
  }
}

TEST(TuiWin, AdjustHeightsInADataLayout) {
  fresh(24, 80);
  layout(LAYOUT_SOURCE_DATA);
  // Data 8, source 8 from line 7, command 8.
  EXPECT_EQ(tui_adjust_win_heights(TUI_CMD_WIN, 5), 0);
  EXPECT_EQ(TUI_DATA_WIN->generic.height, 9);
  EXPECT_EQ(TUI_SRC_WIN->generic.height, 10);
  EXPECT_EQ(TUI_SRC_WIN->generic.origin_y, 8);
  EXPECT_EQ(tui_locator_win_info_ptr()->origin_y, 18);
  EXPECT_EQ(TUI_CMD_WIN->generic.origin_y, 19);
}

TEST(TuiKeys, CompletionListingShape) {
  // A column is the longest match plus 2 characters, and a row must stay short of the full width.
  // A length of 17 gives columns of 19, four of which take 76 of 80. Rows round up: 40 matches in
  // 3 columns need 14. There is at least one column, even when a match is wider than the window.
  struct Case {
    int count, longest, width, columns, rows;
  } cases[] = {
      {40, 18, 80, 3, 14},  // 4 columns of 20 would fill the line exactly
      {40, 17, 80, 4, 10},
      {5, 100, 80, 1, 5},   // wider than the window
      {3, 38, 80, 1, 3},    // 2 columns of 40 fill it exactly: 1
      {7, 8, 80, 7, 1},     // 8 columns of 10 fill it exactly: 7
  };
  for (const Case& c : cases) {
    int columns, rows;
    tui_match_list_shape(c.count, c.longest, c.width, &columns, &rows);
    EXPECT_EQ(columns, c.columns) << c.count << " " << c.longest;
    EXPECT_EQ(rows, c.rows) << c.count << " " << c.longest;
  }
}

TEST(TuiKeys, XtermPageKeys) {
  struct Case {
    const char* keys;  // what follows the escape; '@' stands for a NUL key, '!' for ERR
    int result;
  } cases[] = {
      {"5@", 0x153 /* KEY_PPAGE */}, {"6@", 0x152 /* KEY_NPAGE */}, {"[", 0},
      {"5~", 0}, {"6x", 0}, {"!", 27}, {"@", 0},
  };
  for (const Case& c : cases) {
    // Static so that the lambda can use it without a capture and still convert to a plain function
    // pointer; it is set again for each case.
    static const char* next;
    next = c.keys;
    int key = tui_xterm_page_key([] {
      char k = *next++;
      return k == '@' ? 0 : k == '!' ? -1 : static_cast<int>(k);
    });
    // A page key needs both the digit and the NUL key after it; "5~" gives 0. When no key follows,
    // the escape itself comes back as 27.
    EXPECT_EQ(key, c.result) << c.keys;
  }
}

}  // namespace
