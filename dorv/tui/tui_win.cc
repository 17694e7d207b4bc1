// Window heights and focus: the rules that keep the layout consistent when one window is
// resized, and moving the focus with its border highlighting.
#include "dorv/tui/tui_win.h"

#include <curses.h>

#include "dorv/frame/frame.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/source.h"
#include "dorv/tui/tui_disasm.h"
#include "dorv/tui/tui_layout.h"
#include "dorv/tui/tui_regs.h"
#include "dorv/tui/tui_source.h"
#include "dorv/tui/tui_stack.h"
#include "dorv/tui/tui_winsource.h"

namespace {

// Resizes windows, moves the focus and routes scrolling to the module that owns each window's
// content. A resize is first checked by new_height_ok, then tui_adjust_win_heights shares out the
// difference between old and new height, positive when the window shrinks, among the other
// windows. New sizes are applied in two passes: the windows are hidden and their records changed,
// then they are shown and filled again. The locator's row links the two passes, since the window
// that carries the locator moves it and the command window is placed one row below.
int is_single_layout(tui_layout_type layout) {
  return layout == LAYOUT_SOURCE_COMMAND || layout == LAYOUT_DISASSEMBLY_COMMAND;
}

// The two windows above the command window in the split and data layouts.
void first_and_second(tui_win_info** first, tui_win_info** second) {
  // Either result can be null when its window does not exist, which new_height_ok checks before
  // the heights are read.
  if (tui_current_layout() == LAYOUT_SPLIT) {
    *first = TUI_SRC_WIN;
    *second = TUI_DISASM_WIN;
  } else {
    *first = TUI_DATA_WIN;
    *second = tui_source_windows()->list[0];
  }
}

// The command window's curses window follows its record.
void remake_command_window(tui_win_info* win) {
  if (!tui_screen_started) return;
  tui_delete_win(win->generic.curses_win);
  win->generic.curses_win = nullptr;
  tui_make_window(&win->generic, 0);
  // A new curses window starts with keypad translation off, so it is set again here: on only while
  // another window has the focus.
  if (win->generic.curses_win != nullptr) keypad(win->generic.curses_win, win != tui_win_with_focus());
}

void make_invisible_and_set_new_height(tui_win_info* win, int height) {
  tui_gen_win_info& g = win->generic;
  tui_make_invisible(&g);
  g.height = height;
  // A window other than the command window loses two lines: height 10 leaves 8 visible, against 9
  // in the command window. A command window of height 1 keeps its single line.
  g.viewport_lines = height > 1 ? height - 1 : height;
  if (g.type != WINTYPE_COMMAND) g.viewport_lines--;
  if (tui_win_is_source_type(g.type)) {
    // The execution marks sit in a window of their own that has to match the source window's top
    // and height, or its marks would stand beside the wrong lines.
    tui_gen_win_info* exec = win->detail.source_info.exec_info;
    if (exec != nullptr) {
      tui_make_invisible(exec);
      exec->height = height;
      exec->origin_y = g.origin_y;
      exec->viewport_lines = g.viewport_lines;
    }
    // The locator goes on the row just below this window. This uses origin_y, so a caller moving
    // the window must set its origin before calling here.
    if (win->detail.source_info.has_locator) {
      tui_gen_win_info* locator = tui_locator_win_info_ptr();
      tui_make_invisible(locator);
      locator->origin_y = g.origin_y + height;
    }
  }
}

void refill_at_new_height(tui_win_info* win);

void make_visible_with_new_height(tui_win_info* win) {
  tui_gen_win_info& g = win->generic;
  if (g.type == WINTYPE_COMMAND) {
    remake_command_window(win);
    // The curses window was just made again and is empty, so the remembered cursor and prompt
    // positions start over.
    win->detail.command_info.cursor_line = win->detail.command_info.cursor_col = 0;
    win->detail.command_info.prompt_line = 0;
    if (g.curses_win != nullptr) wmove(g.curses_win, 0, 0);
    return;
  }
  tui_make_visible(&g);
  tui_check_and_display_highlight_if_needed(win);
  if (tui_win_is_source_type(g.type)) {
    tui_gen_win_info* exec = win->detail.source_info.exec_info;
    if (exec != nullptr) {
      // The old marks were made for the old number of rows, so they are dropped before the window
      // is shown.
      tui_free_win_content(exec);
      tui_make_visible(exec);
    }
    refill_at_new_height(win);
    if (win->detail.source_info.has_locator) {
      tui_make_visible(tui_locator_win_info_ptr());
      tui_show_locator_content();
    }
  } else if (g.type == WINTYPE_DATA) {
    tui_display_all_data();
  }
}

// A source-type window whose height changed is filled again: at its start when it had
// content, else at the selected frame's line.
void refill_at_new_height(tui_win_info* win) {
  tui_gen_win_info& g = win->generic;
  // Existing content means there is a start position to keep, so the resized window still begins
  // at the same line or address.
  if (g.content != nullptr) {
    tui_line_or_address start = win->detail.source_info.start;
    tui_free_win_content(&g);
    symtab* s = tui_scroll_symtab();
    tui_update_source_window(win, s, start, 1);
    return;
  }
  frame_info* frame = deprecated_safe_get_selected_frame();
  if (frame == nullptr) return;
  symtab_and_line cursal = get_current_source_symtab_and_line();
  symtab* s = find_pc_symtab(get_frame_pc(frame));
  tui_line_or_address position;
  if (g.type == WINTYPE_SOURCE) {
    position.loa = LOA_LINE;
    position.u.line_no = cursal.line;
  } else {
    position.loa = LOA_ADDRESS;
    // A line with no code address falls back to address 0.
    if (!find_line_pc(s, cursal.line, &position.u.addr)) position.u.addr = 0;
  }
  tui_update_source_window(win, s, position, 1);
}

}  // namespace

void tui_set_win_focus_to(tui_win_info* win) {
  if (win == nullptr) return;
  tui_win_info* old = tui_win_with_focus();
  // The command window is left out here and below, so it never gets a highlight; moving the focus
  // to it just removes the old one.
  if (old != nullptr && old != TUI_CMD_WIN) tui_unhighlight_win(old);
  tui_set_win_with_focus(win);
  if (win != TUI_CMD_WIN) tui_highlight_win(win);
}

int new_height_ok(tui_win_info* win, int height) {
  int total_height = tui_term_height();
  if (win == nullptr || height >= total_height) return 0;
  // Positive when the window shrinks and frees lines, negative when it grows and takes them from
  // the others.
  int diff = win->generic.height - height;
  if (is_single_layout(tui_current_layout())) {
    tui_win_info* other = win == TUI_CMD_WIN ? tui_source_windows()->list[0] : TUI_CMD_WIN;
    if (other == nullptr) return 0;
    // On a 24-line terminal the command window may take 3 to 20 lines, leaving 3 for the upper
    // window and 1 for the locator. The upper window may take 3 to 22, leaving the command window
    // at least 1.
    int ok = win == TUI_CMD_WIN ? height >= 3 && height <= total_height - 4
                                : height >= 3 && height <= total_height - 2;
    return ok && height + other->generic.height + diff <= total_height;
  }
  tui_win_info *first, *second;
  first_and_second(&first, &second);
  if (first == nullptr || second == nullptr || TUI_CMD_WIN == nullptr) return 0;
  int first_h = first->generic.height, second_h = second->generic.height;
  int cmd_h = TUI_CMD_WIN->generic.height;
  int current_total = first_h + second_h + cmd_h;
  // The two upper windows together must keep 6 lines, 3 each; the split in tui_adjust_win_heights
  // depends on this.
  if (win == TUI_CMD_WIN)
    return first_h + second_h + diff >= 6 && height >= 3 &&
           height + first_h + second_h + diff <= current_total;
  int other_h = win == first ? second_h : first_h;
  // The command window gives up lines first. If that would use it up, the other upper window has
  // to be able to absorb the change and still keep 3 lines.
  if (cmd_h + diff <= 0 && other_h + diff < 3) return 0;
  return height >= 3 && height + other_h + cmd_h + diff <= current_total;
}

int tui_adjust_win_heights(tui_win_info* win, int height) {
  // Returns 1 when the height is refused and 0 when it is applied or already in place.
  if (!new_height_ok(win, height)) return 1;
  if (height == win->generic.height) return 0;
  int diff = win->generic.height - height;
  tui_win_info* cmd = TUI_CMD_WIN;
  tui_gen_win_info* locator = tui_locator_win_info_ptr();

  if (is_single_layout(tui_current_layout())) {
    tui_win_info* other = win == cmd ? tui_source_windows()->list[0] : cmd;
    tui_win_info* source = win == cmd ? other : win;
    // The upper window goes first: the status line and the command window follow it.
    if (win == cmd) {
      make_invisible_and_set_new_height(source, source->generic.height + diff);
      make_invisible_and_set_new_height(cmd, height);
    } else {
      make_invisible_and_set_new_height(source, height);
      make_invisible_and_set_new_height(cmd, cmd->generic.height + diff);
    }
    // Read only after the source window was resized, as that call moved the locator to its new
    // row.
    cmd->generic.origin_y = locator->origin_y + 1;
    make_visible_with_new_height(source);
    make_visible_with_new_height(cmd);
    return 0;
  }

  tui_win_info *first, *second;
  first_and_second(&first, &second);
  int first_h = first->generic.height, second_h = second->generic.height;
  int cmd_h;
  if (win == cmd) {
    // Division rounds toward zero, so an odd difference leaves one line over. It goes to the first
    // window if that is taller, else to the second: with heights 10 and 8 and a difference of -5,
    // they lose 3 and 2.
    int first_split = diff / 2, second_split = diff / 2;
    if (diff % 2 != 0) {
      int extra = diff > 0 ? 1 : -1;
      if (first_h > second_h)
        first_split += extra;
      else
        second_split += extra;
    }
    // Lines are shifted between the two until each has 3. With heights 4 and 10 and a difference
    // of -6, the even split of -3 each becomes -1 and -5, giving 3 and 5. The second loop cannot
    // undo the first, because the check guaranteed 6 lines in total.
    while (first_h + first_split < 3) {
      first_split++;
      second_split--;
    }
    while (second_h + second_split < 3) {
      second_split++;
      first_split--;
    }
    first_h += first_split;
    second_h += second_split;
    cmd_h = height;
  } else {
    if (win == first)
      first_h = height;
    else
      second_h = height;
    cmd_h = cmd->generic.height + diff;
    // The command window keeps at least one line and the other upper window pays for the rest.
    // With heights 10, 10 and 5, growing the first to 17 would put the command window at -2, so it
    // gets 1 and the second drops by 3 to 7; the total stays 25.
    if (cmd_h < 1) {
      int missing = 1 - cmd_h;
      if (win == first)
        second_h -= missing;
      else
        first_h -= missing;
      cmd_h = 1;
    }
  }
  make_invisible_and_set_new_height(first, first_h);
  // The second window starts on the first one's last row, so they share that row. Set before the
  // resize below, which derives the positions of the marks and the locator from it: with heights
  // 10 and 10, the second starts at row 9, the locator is at 19 and the command window at 20.
  second->generic.origin_y = first_h - 1;
  make_invisible_and_set_new_height(second, second_h);
  make_invisible_and_set_new_height(cmd, cmd_h);
  cmd->generic.origin_y = locator->origin_y + 1;
  make_visible_with_new_height(cmd);
  make_visible_with_new_height(second);
  make_visible_with_new_height(first);
  return 0;
}

void tui_scroll_forward(tui_win_info* win, int n) {
  if (win == nullptr || win == TUI_CMD_WIN) return;
  // Zero means a page: at height 20 there are 18 visible lines and the scroll is 17, so one line
  // stays in view.
  if (n == 0) n = win->generic.height - 3;
  if (win == TUI_SRC_WIN)
    tui_vertical_source_scroll(FORWARD_SCROLL, n);
  else if (win == TUI_DISASM_WIN)
    tui_vertical_disassem_scroll(FORWARD_SCROLL, n);
  else if (win == TUI_DATA_WIN)
    tui_vertical_data_scroll(FORWARD_SCROLL, n);
}

void tui_scroll_backward(tui_win_info* win, int n) {
  if (win == nullptr || win == TUI_CMD_WIN) return;
  if (n == 0) n = win->generic.height - 3;
  if (win == TUI_SRC_WIN)
    tui_vertical_source_scroll(BACKWARD_SCROLL, n);
  else if (win == TUI_DISASM_WIN)
    tui_vertical_disassem_scroll(BACKWARD_SCROLL, n);
  else if (win == TUI_DATA_WIN)
    tui_vertical_data_scroll(BACKWARD_SCROLL, n);
}

void tui_scroll_left(tui_win_info* win, int n) {
  if (win == nullptr || win == TUI_CMD_WIN) return;
  if (n == 0) n = 1;
  // Sideways scrolling applies to the source and disassembly windows; a call for the data window
  // does nothing.
  if (win == TUI_SRC_WIN || win == TUI_DISASM_WIN) tui_horizontal_source_scroll(win, LEFT_SCROLL, n);
}

void tui_scroll_right(tui_win_info* win, int n) {
  if (win == nullptr || win == TUI_CMD_WIN) return;
  if (n == 0) n = 1;
  if (win == TUI_SRC_WIN || win == TUI_DISASM_WIN) tui_horizontal_source_scroll(win, RIGHT_SCROLL, n);
}

// An n of 0 is passed on as it is, leaving each function to use its own default: a page
// vertically, one column sideways.
void tui_scroll(tui_scroll_direction direction, tui_win_info* win, int n) {
  switch (direction) {
    case FORWARD_SCROLL: tui_scroll_forward(win, n); break;
    case BACKWARD_SCROLL: tui_scroll_backward(win, n); break;
    case LEFT_SCROLL: tui_scroll_left(win, n); break;
    case RIGHT_SCROLL: tui_scroll_right(win, n); break;
  }
}
