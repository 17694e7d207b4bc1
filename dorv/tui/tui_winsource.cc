// The source and disassembly windows' common parts: filling from a position, drawing the
// lines, the "no source" picture, the execution-information column and breakpoint bits.
#include "dorv/tui/tui_winsource.h"

#include <curses.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "dorv/breakpoint/breakpoint.h"
#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/source.h"
#include "dorv/text/utils.h"
#include "dorv/tui/tui_disasm.h"
#include "dorv/tui/tui_layout.h"
#include "dorv/tui/tui_source.h"
#include "dorv/tui/tui_stack.h"
#include "dorv/tui/tui_win.h"

// Fills a source or disassembly window from a position and draws its text, its breakpoint bits and
// the marker column beside it. An update loads the content, computes the breakpoint bits, draws
// the lines and then rebuilds the column, in that order because the markers are derived from the
// bits. If loading fails, a message takes the place of the text and the column is erased. The
// functions that take a bare address or line choose the windows to fill from the current layout.
// Content element i is drawn on window row i + 1, since row 0 belongs to the border.
const char* const NO_SRC_STRING = "[ No Source Available ]";
const char* const NO_DISASSEM_STRING = "[ No Assembly Available ]";
// The initial 0 hides nothing extra, because tui_update_breakpoint_info already skips numbers of 0
// and below.
int tui_deleted_breakpoint;

namespace {

const char* no_source_message(tui_win_info* win) {
  return win->generic.type == WINTYPE_SOURCE ? NO_SRC_STRING : NO_DISASSEM_STRING;
}

// The column where a message of LENGTH characters starts, centred in a window WIDTH wide.
int message_column(int width, int length) {
  int half = (width - 2) / 2;
  return length >= half ? 1 : half - length;
}

// Returns a reference into the window's content, so assignments through it change the stored line.
// The content must be allocated and i is zero-based.
tui_source_element& line_of(tui_win_info* win, int i) {
  return win->generic.content[i]->which_element.source;
}

// Stops with an internal error when a position is neither a line nor an address; the text in what
// is the condition reported.
void check_position_kind(tui_line_or_address_kind kind, const char* what) {
  if (kind != LOA_ADDRESS && kind != LOA_LINE) internal_error(__FILE__, __LINE__, "%s", what);
}

// Takes a window row counted from 1, not a content index. The caller must have checked that the
// curses window exists.
void show_source_line(tui_win_info* win, int row) {
  WINDOW* w = win->generic.curses_win;
  tui_source_element& line = line_of(win, row - 1);
  if (line.is_exec_point) wattron(w, A_STANDOUT);
  mvwaddstr(w, row, 1, line.line);
  if (line.is_exec_point) wattroff(w, A_STANDOUT);
  // Blanks over what a longer line left, up to the border.
  int y, x;
  getyx(w, y, x);
  (void)y;
  // The fill stops before the right border: in a window 80 wide the last blank goes to column 78.
  // If the text ran over the edge and the cursor wrapped to column 0, x > 0 fails at once and the
  // next row is not blanked.
  for (; x > 0 && x < win->generic.width - 1; x++) waddch(w, ' ');
}

}  // namespace

// Starts the view again at the left edge. Horizontal scrolling calls
// tui_update_source_window_as_is directly, because this reset would undo its new offset.
void tui_update_source_window(tui_win_info* win, symtab* s, tui_line_or_address position, int noerror) {
  win->detail.source_info.horizontal_offset = 0;
  tui_update_source_window_as_is(win, s, position, noerror);
}

void tui_update_source_window_as_is(tui_win_info* win, symtab* s, tui_line_or_address position,
                                    int noerror) {
  int failed = win->generic.type == WINTYPE_SOURCE ? tui_set_source_content(s, position.u.line_no, noerror)
                                                   : tui_set_disassem_content(position.u.addr);
  // A nonzero result means that no content could be loaded. Text and column are both cleared, so
  // that no markers stay beside the message.
  if (failed) {
    tui_clear_source_content(win, 1);
    tui_clear_exec_info_content(win);
    return;
  }
  // Must come before tui_update_exec_info, which recomputes the bits only for lines at the
  // execution point and takes the others as they are.
  tui_update_breakpoint_info(win, 0);
  tui_show_source_content(win);
  tui_update_exec_info(win);
  if (win->generic.type == WINTYPE_SOURCE) {
    symtab_and_line sal{};
    sal.symtab = s;
    sal.line = position.u.line_no + (win->generic.content_size - 2);
    set_current_source_symtab_and_line(&sal);
    // Outside the split layout, focus still held by the disassembly window passes to the source
    // window that has just been filled.
    if (tui_win_with_focus() == TUI_DISASM_WIN && tui_current_layout() != LAYOUT_SPLIT)
      tui_set_win_focus_to(TUI_SRC_WIN);
  }
}

void tui_update_source_windows_with_addr(CORE_ADDR address) {
  // Address 0 stands for "no position": each listed window shows its message and loses its
  // markers.
  if (address == 0) {
    tui_list* list = tui_source_windows();
    for (int i = 0; i < list->count; i++) {
      tui_clear_source_content(list->list[i], 1);
      tui_clear_exec_info_content(list->list[i]);
    }
    return;
  }
  switch (tui_current_layout()) {
    case LAYOUT_DISASSEMBLY_COMMAND:
    case LAYOUT_DISASSEMBLY_DATA:
      tui_show_disassem(address);
      break;
    case LAYOUT_SPLIT:
      tui_show_disassem_and_update_source(address);
      break;
    default: {
      // The remaining layouts are filled by line, so the address is first translated through the
      // line table.
      symtab_and_line sal = find_pc_line(address, 0);
      tui_line_or_address position;
      position.loa = LOA_LINE;
      position.u.line_no = sal.line;
      tui_show_symtab_source(sal.symtab, position, 0);
      break;
    }
  }
}

void tui_update_source_windows_with_line(symtab* s, int line) {
  CORE_ADDR pc;
  switch (tui_current_layout()) {
    case LAYOUT_DISASSEMBLY_COMMAND:
    case LAYOUT_DISASSEMBLY_DATA:
      // A line without code gives pc 0, which makes tui_update_source_windows_with_addr clear the
      // windows instead of showing stale instructions.
      if (!find_line_pc(s, line, &pc)) pc = 0;
      tui_update_source_windows_with_addr(pc);
      break;
    default: {
      tui_line_or_address position;
      position.loa = LOA_LINE;
      position.u.line_no = line;
      tui_show_symtab_source(s, position, 0);
      // The split layout shows both views, so the line just used for the source is also translated
      // to an address for the disassembly.
      if (tui_current_layout() == LAYOUT_SPLIT) {
        if (!find_line_pc(s, line, &pc)) pc = 0;
        tui_show_disassem(pc);
      }
      break;
    }
  }
}

// The flags are reset after the erase because that step may allocate or replace the content. A
// null window is ignored.
void tui_clear_source_content(tui_win_info* win, int display_prompt) {
  if (win == nullptr) return;
  win->generic.content_shown = 0;
  tui_erase_source_content(win, display_prompt);
  for (int i = 0; i < win->generic.content_size; i++) {
    line_of(win, i).is_exec_point = 0;
    line_of(win, i).has_break = 0;
  }
}

void tui_erase_source_content(tui_win_info* win, int display_prompt) {
  WINDOW* w = win->generic.curses_win;
  if (w == nullptr) return;
  werase(w);
  // werase also removed the border, so it is drawn again here, in the attributes that match the
  // window's highlight state.
  tui_check_and_display_highlight_if_needed(win);
  if (display_prompt) {
    const char* message = no_source_message(win);
    mvwaddstr(w, win->generic.height / 2, message_column(win->generic.width, strlen(message)), message);
    // The picture becomes the content, so that a repaint shows it again.
    tui_set_source_content_nil(win, message);
  }
  tui_refresh_win(&win->generic);
}

void tui_set_source_content_nil(tui_win_info* win, const char* message) {
  // Without a buffer there is nowhere to store the message, so the content stays as it was.
  if (tui_alloc_source_buffer(win) != 0) return;
  int line_width = win->generic.width - 1;
  int middle = (win->generic.height - 2) / 2 + 1;
  int length = strlen(message);
  int column = message_column(win->generic.width, length);
  for (int i = 0; i < win->generic.height - 2; i++) {
    tui_source_element& line = line_of(win, i);
    line.line_or_addr.loa = LOA_LINE;
    line.line_or_addr.u.line_no = 0;
    line.is_exec_point = 0;
    line.has_break = 0;
    if (i != middle) {
      // An empty string is enough for the other rows, since show_source_line pads each row with
      // blanks.
      line.line[0] = '\0';
      continue;
    }
    // Blanks, the message and blanks, cut to the line's slot.
    std::string text(column, ' ');
    text += message;
    if (static_cast<int>(text.size()) < win->generic.width - 2) text.resize(win->generic.width - 2, ' ');
    // A slot is width - 1 bytes including the NUL. For a width of 80 that is 79 bytes, so the text
    // is cut to 78 characters and the copy of size + 1 bytes below just fits.
    if (static_cast<int>(text.size()) > line_width - 1) text.resize(line_width > 0 ? line_width - 1 : 0);
    memcpy(line.line, text.c_str(), text.size() + 1);
  }
}

void tui_show_source_content(tui_win_info* win) {
  if (win->generic.content_size > 0) {
    for (int row = 1; row <= win->generic.content_size; row++)
      if (win->generic.curses_win != nullptr) show_source_line(win, row);
  } else {
    // With no lines to draw, the message is shown instead; the erase also stores it in the content
    // when a curses window exists.
    tui_erase_source_content(win, 1);
  }
  tui_check_and_display_highlight_if_needed(win);
  tui_refresh_win(&win->generic);
  win->generic.content_shown = 1;
}

// Returns 0 when the content is ready and 1 when the window is too small to hold any. Existing
// content is kept without comparing it with the window's present size, so after a resize the old
// content must be released before this is called.
int tui_alloc_source_buffer(tui_win_info* win) {
  if (win->generic.content != nullptr) return 0;
  int height = win->generic.height, line_width = win->generic.width - 1;
  if (height <= 0 || line_width <= 0) {
    fputs_unfiltered(_("Unable to Allocate Memory for Source or Disassembly Display.\n"), dorv_stderr);
    return 1;
  }
  char* buffer = static_cast<char*>(xcalloc(height, line_width));
  win->generic.content = tui_alloc_content(height, win->generic.type);
  for (int i = 0; i < height; i++) line_of(win, i).line = buffer + i * line_width;
  // Every element points into the buffer, so that all are valid before they are filled.
  win->generic.content_size = 0;
  return 0;
}

void tui_horizontal_source_scroll(tui_win_info* win, tui_scroll_direction direction, int n) {
  if (win->generic.content == nullptr || win->generic.content_size == 0) return;
  int& offset = win->detail.source_info.horizontal_offset;
  // Scrolling left moves the text left, so the offset into each line grows; the opposite direction
  // stops at offset 0.
  if (direction == LEFT_SCROLL) {
    offset += n;
  } else {
    offset -= n;
    if (offset < 0) offset = 0;
  }
  symtab* s = tui_scroll_symtab();
  // Refilling from the position of the first line keeps the vertical place while the new offset
  // takes effect.
  tui_update_source_window_as_is(win, s, line_of(win, 0).line_or_addr, 0);
}

// Sets the flag on matching lines and removes it from the others, redrawing only rows whose flag
// changed. The marker column is not touched; tui_update_exec_info brings it up to date.
void tui_set_is_exec_point_at(tui_line_or_address position, tui_win_info* win) {
  check_position_kind(position.loa, "l.loa == LOA_ADDRESS || l.loa == LOA_LINE");
  int changed = 0;
  for (int i = 0; i < win->generic.content_size; i++) {
    tui_source_element& line = line_of(win, i);
    check_position_kind(line.line_or_addr.loa, "content_loa.loa == LOA_LINE || content_loa.loa == LOA_ADDRESS");
    // The kinds are compared as well as the values, so a line number cannot match an address that
    // happens to be equal.
    int same = line.line_or_addr.loa == position.loa &&
               (position.loa == LOA_LINE ? line.line_or_addr.u.line_no == position.u.line_no
                                         : line.line_or_addr.u.addr == position.u.addr);
    if (same != line.is_exec_point) {
      line.is_exec_point = same;
      changed = 1;
      if (win->generic.curses_win != nullptr) show_source_line(win, i + 1);
    }
  }
  if (changed) tui_refresh_win(&win->generic);
}

// With check_threshold the last two content lines count as not displayed: of 20 lines only indices
// 0 to 17 are searched. With two lines or fewer nothing is searched and the result is 0.
int tui_line_is_displayed(int line, tui_win_info* win, int check_threshold) {
  int last = win->generic.content_size - (check_threshold ? 2 : 0);
  for (int i = 0; i < last; i++) {
    tui_line_or_address& at = line_of(win, i).line_or_addr;
    if (at.loa == LOA_LINE && at.u.line_no == line) return 1;
  }
  return 0;
}

// Applies the same two-line threshold as tui_line_is_displayed, but matches only lines that hold
// addresses.
int tui_addr_is_displayed(CORE_ADDR address, tui_win_info* win, int check_threshold) {
  int last = win->generic.content_size - (check_threshold ? 2 : 0);
  for (int i = 0; i < last; i++) {
    tui_line_or_address& at = line_of(win, i).line_or_addr;
    if (at.loa == LOA_ADDRESS && at.u.addr == address) return 1;
  }
  return 0;
}

// Recomputes each line's bits from the breakpoint list and returns 1 if any line changed, which
// lets callers skip redrawing. With current_only, lines away from the execution point keep their
// old bits.
int tui_update_breakpoint_info(tui_win_info* win, int current_only) {
  int changed = 0;
  const char* file_name = win->detail.source_info.file_name;
  for (int i = 0; i < win->generic.content_size; i++) {
    tui_source_element& line = line_of(win, i);
    if (current_only && !line.is_exec_point) continue;
    tui_line_or_address& at = line.line_or_addr;
    if (at.loa != LOA_LINE && at.loa != LOA_ADDRESS)
      internal_error(__FILE__, __LINE__, "%s",
                     "line->line_or_addr.loa == LOA_LINE || line->line_or_addr.loa == LOA_ADDRESS");
    int mode = 0;
    breakpoint* b;
    ALL_BREAKPOINTS(b) {
      // The debugger's own breakpoints (a finish's return, stepping's resume) are no
      // user's.
      if (b->number <= 0 || b->number == tui_deleted_breakpoint) continue;
      // The source window matches by file name and line, the other by address. A breakpoint
      // without a location can thus show up in the source window but not in the disassembly.
      int here = win == TUI_SRC_WIN
                     ? b->source_file != nullptr && file_name != nullptr &&
                           strcmp(file_name, b->source_file) == 0 && at.loa == LOA_LINE &&
                           at.u.line_no == b->line
                     : b->loc != nullptr && at.loa == LOA_ADDRESS && b->loc->address == at.u.addr;
      if (!here) continue;
      // Bits gather over all breakpoints on the line, so one enabled and one disabled breakpoint
      // set both BRK_ENABLED and BRK_DISABLED.
      mode |= b->enable_state == bp_disabled ? BRK_DISABLED : BRK_ENABLED;
      if (b->hit_count > 0) mode |= BRK_HIT;
      if (b->loc != nullptr && b->loc->condition != nullptr) mode |= BRK_CONDITIONAL;
      if (b->type == bp_hardware_breakpoint) mode |= BRK_HARDWARE;
    }
    if (line.has_break != mode) {
      line.has_break = mode;
      changed = 1;
    }
  }
  return changed;
}

void tui_update_all_breakpoint_info() {
  tui_list* list = tui_source_windows();
  for (int i = 0; i < list->count; i++)
    if (tui_update_breakpoint_info(list->list[i], 0)) tui_update_exec_info(list->list[i]);
}

// The first character tells hit from not yet hit by case, and the second prefers '+' when enabled
// and disabled breakpoints share the line. An enabled software breakpoint that was hit, on the
// execution line, gives "B+>"; a disabled hardware one never hit gives "h- ". BRK_CONDITIONAL has
// no character of its own.
void tui_exec_marker(int break_mode, int exec_point, char marker[TUI_EXECINFO_SIZE]) {
  int hardware = break_mode & BRK_HARDWARE;
  if (break_mode & BRK_HIT)
    marker[0] = hardware ? 'H' : 'B';
  else if (break_mode & (BRK_ENABLED | BRK_DISABLED))
    marker[0] = hardware ? 'h' : 'b';
  else
    marker[0] = ' ';
  marker[1] = break_mode & BRK_ENABLED ? '+' : break_mode & BRK_DISABLED ? '-' : ' ';
  marker[2] = exec_point ? '>' : ' ';
  marker[3] = '\0';
}

void tui_set_exec_info_content(tui_win_info* win) {
  tui_gen_win_info* exec = win->detail.source_info.exec_info;
  if (exec == nullptr) return;
  // Allocated for the owner window's full height, which the loop below relies on when it writes
  // one marker for each of those rows.
  if (exec->content == nullptr) exec->content = tui_alloc_content(win->generic.height, WINTYPE_EXEC_INFO);
  if (exec->content == nullptr) return;
  tui_update_breakpoint_info(win, 1);
  // Rows beyond the text get blank markers: with 5 lines in a window of height 20, elements 5 to
  // 19 are blanked, so no old marker survives there.
  int count = std::min(win->generic.content_size, win->generic.height);
  for (int i = 0; i < win->generic.height; i++) {
    char* marker = exec->content[i]->which_element.simple_string;
    if (i < count)
      tui_exec_marker(line_of(win, i).has_break, line_of(win, i).is_exec_point, marker);
    else
      tui_exec_marker(0, 0, marker);
  }
  exec->content_size = win->generic.height;
}

namespace {

// With the data window above a source or disassembly window, the two share a border row,
// and the execution column's first row lies on the data window's bottom-left corner: the
// column draws that part of the border again whenever it erases itself.
void draw_shared_border(tui_gen_win_info* exec) {
  tui_win_info* data = TUI_DATA_WIN;
  // The border is shared only when the data window's last row is the column's first: a data window
  // at row 0 with height 10 ends on row 9, so origin_y must be 9.
  if (data == nullptr || !data->generic.visible || exec->origin_y == 0 || data->generic.origin_x != 0 ||
      data->generic.origin_y + data->generic.height - 1 != exec->origin_y)
    return;
  WINDOW* w = exec->curses_win;
  int attrs = data->highlighted ? tui_active_border_attrs : tui_border_attrs;
  wattron(w, attrs);
  mvwaddch(w, 0, 0, tui_border_llcorner);
  for (int x = 1; x < exec->width; x++) mvwaddch(w, 0, x, tui_border_hline);
  wattroff(w, attrs);
}

}  // namespace

void tui_show_exec_info_content(tui_win_info* win) {
  tui_gen_win_info* exec = win->detail.source_info.exec_info;
  if (exec == nullptr || exec->curses_win == nullptr) return;
  werase(exec->curses_win);
  draw_shared_border(exec);
  tui_refresh_win(exec);
  // Row 0 is left to the border, and both counts bound the loop because the column's content and
  // the text can differ in length.
  for (int row = 1; row <= win->generic.content_size && row <= exec->content_size; row++)
    mvwaddstr(exec->curses_win, row, 0, exec->content[row - 1]->which_element.simple_string);
  tui_refresh_win(exec);
  exec->content_shown = 1;
}

// Only the screen is erased; the stored markers and content_shown stay as they are.
void tui_erase_exec_info_content(tui_win_info* win) {
  tui_gen_win_info* exec = win->detail.source_info.exec_info;
  if (exec == nullptr || exec->curses_win == nullptr) return;
  werase(exec->curses_win);
  draw_shared_border(exec);
  tui_refresh_win(exec);
}

void tui_clear_exec_info_content(tui_win_info* win) {
  tui_gen_win_info* exec = win->detail.source_info.exec_info;
  // The flag is cleared even when the column has no curses window, in which case the erase below
  // does nothing.
  if (exec != nullptr) exec->content_shown = 0;
  tui_erase_exec_info_content(win);
}

void tui_update_exec_info(tui_win_info* win) {
  tui_set_exec_info_content(win);
  tui_show_exec_info_content(win);
}
