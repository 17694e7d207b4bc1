// The data window's register cells.
#include "dorv/tui/tui_regs.h"

#include <curses.h>

#include <algorithm>
#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/arch/reggroups.h"
#include "dorv/cli/command.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/shell/init.h"
#include "dorv/target/target.h"
#include "dorv/text/utils.h"
#include "dorv/tui/tui.h"
#include "dorv/tui/tui_commands.h"
#include "dorv/tui/tui_layout.h"
#include "dorv/tui/tui_win.h"
#include "dorv/value/regcache.h"

namespace {

// Fills the data window with one cell per register of a group and keeps the cells current.
// tui_show_registers chooses the group, tui_show_register_group builds the cells and their text,
// and the display functions lay them out in columns and draw them. tui_check_data_values later
// compares fresh values with the saved bytes and redraws the cells that differ. The state is
// shared through the data window's tui_data_info; its reg_columns is set by drawing, and the line
// arithmetic used for scrolling and refreshing depends on it.
const char NO_REGS_STRING[] = "[ Register Values Unavailable ]";
const char NO_DATA_STRING[] = "[ No Data Values Displayed ]";

// Dereferences TUI_DATA_WIN without a test, so callers make sure the window exists first.
tui_data_info& data_info() { return TUI_DATA_WIN->detail.data_display_info; }

tui_gen_win_info& cell_window(int i) { return data_info().reg_items[i]->which_element.data_window; }
tui_data_element& cell_item(int i) { return cell_window(i).content[0]->which_element.data; }

int register_count(dorvarch* arch) { return dorvarch_num_regs(arch) + dorvarch_num_pseudo_regs(arch); }

// A register without a name is left out. Counting and filling both use this test, so the number of
// cells made matches the number filled.
bool shown_register(dorvarch* arch, int regnum, reggroup* group) {
  const char* name = dorvarch_register_name(arch, regnum);
  return dorvarch_register_reggroup_p(arch, regnum, group) && name != nullptr && *name != '\0';
}

// Prints the register into a memory stream and keeps the text as the cell's content, which the
// cell owns; the previous text is freed. Paging is off meanwhile so that the printing does not
// stop for a prompt. The final newline is dropped because a cell is one row high.
void tui_register_format(dorvarch* arch, frame_info* frame, tui_data_element& item, int regnum) {
  const char* name = dorvarch_register_name(arch, regnum);
  if (name == nullptr || *name == '\0') return;
  int saved_pagination = pagination_enabled;
  pagination_enabled = 0;
  ui_file* stream = mem_fileopen();
  cleanup* chain = make_cleanup_ui_file_delete(stream);
  dorvarch_print_registers_info(arch, stream, frame, regnum, 1);
  long length;
  char* text = ui_file_xstrdup(stream, &length);
  if (length > 0 && text[length - 1] == '\n') text[length - 1] = '\0';
  xfree(item.content);
  item.content = text;
  do_cleanups(chain);
  pagination_enabled = saved_pagination;
}

// Reads the register and reformats its cell. With CHANGED, the value is compared with the
// bytes last seen; without, they are only taken, so that the next check compares with the
// value the cell shows.
int tui_get_register(dorvarch* arch, frame_info* frame, tui_data_element& item, int regnum, int* changed) {
  if (changed != nullptr) *changed = 0;
  if (!target_has_registers()) return 1;
  unsigned char buffer[64] = {};
  int size = std::min<int>(register_size(arch, regnum), sizeof buffer);
  get_frame_register(frame, regnum, buffer);
  if (item.value == nullptr) item.value = static_cast<unsigned char*>(xcalloc(1, sizeof buffer));
  if (changed != nullptr) {
    for (int i = 0; i < size; i++)
      if (item.value[i] != buffer[i]) *changed = 1;
  }
  memcpy(item.value, buffer, size);
  // An unchanged register keeps its text, which saves printing it again at each check.
  if (changed == nullptr || *changed) tui_register_format(arch, frame, item, regnum);
  return 0;
}

// With VALUES_ONLY the existing cells are kept and just their values are read again, which is
// right only for the group already shown. Otherwise the cells are built anew, one for each
// register that shown_register accepts.
int tui_show_register_group(dorvarch* arch, reggroup* group, frame_info* frame, int values_only) {
  tui_win_info* win = TUI_DATA_WIN;
  tui_data_info& info = data_info();
  char* title = xstrprintf("Register group: %s", reggroup_name(group));
  if (strlen(title) > 78) title[78] = '\0';
  xfree(win->generic.title);
  win->generic.title = title;

  int count = 0;
  for (int regnum = 0; regnum < register_count(arch); regnum++)
    if (shown_register(arch, regnum, group)) count++;

  if (info.reg_item_count > 0 && !values_only) {
    tui_free_data_content(info.reg_items, info.reg_item_count);
    info.reg_items = nullptr;
    info.reg_item_count = 0;
    // reg_items and content point at the same array, just freed, so both are cleared before
    // tui_free_win_content below looks at content.
    win->generic.content = nullptr;
    win->generic.content_size = 0;
  }
  // With no cells to reuse, a values-only request becomes a full build.
  if (info.reg_item_count <= 0) values_only = 0;
  if (!values_only) {
    tui_free_win_content(&win->generic);
    if (count > 0) tui_add_content_elements(&win->generic, count);
    info.reg_items = win->generic.content;
    info.reg_item_count = count;
  }
  int pos = 0;
  for (int regnum = 0; regnum < register_count(arch) && pos < info.reg_item_count; regnum++) {
    if (!shown_register(arch, regnum, group)) continue;
    tui_data_element& item = cell_item(pos);
    if (!values_only) {
      item.item_no = regnum;
      item.name = dorvarch_register_name(arch, regnum);
      item.highlight = 0;
    }
    tui_get_register(arch, frame, item, regnum, nullptr);
    pos++;
  }
  win->generic.content_size = info.reg_item_count + info.other_item_count;
  return 0;
}

// Does nothing for a cell without a curses window, such as one scrolled out of view. The row is
// blanked first so that a shorter value leaves nothing of a longer one, and the blanks take the
// highlight too.
void tui_display_register(int i) {
  tui_gen_win_info& cell = cell_window(i);
  tui_data_element& item = cell_item(i);
  WINDOW* w = cell.curses_win;
  if (w == nullptr) return;
  if (item.highlight) wstandout(w);
  wmove(w, 0, 0);
  for (int x = 0; x < cell.width - 1; x++) waddch(w, ' ');
  wmove(w, 0, 0);
  if (item.content != nullptr) waddstr(w, item.content);
  if (item.highlight) wstandend(w);
  wrefresh(w);
}

// Draws cells row by row from START until the registers or the viewport's rows run out. Columns
// are as wide as the widest text plus a gap: in a window 80 wide with texts up to 20, 78 / 21 = 3
// columns of 78 / 3 = 26. Text wider than the window still gets one column.
void tui_display_registers_from(int start) {
  tui_data_info& info = data_info();
  if (info.reg_items == nullptr || info.reg_item_count <= 0) return;
  tui_gen_win_info& g = TUI_DATA_WIN->generic;
  int widest = 0;
  for (int i = 0; i < info.reg_item_count; i++)
    widest = std::max(widest, tui_text_columns(cell_item(i).content));
  int columns = std::max((g.width - 2) / (widest + 1), 1);
  info.reg_columns = columns;
  int cell_width = (g.width - 2) / columns;
  int i = start;
  for (int row = 1; i < info.reg_item_count && row <= g.viewport_lines; row++) {
    for (int column = 0; column < columns && i < info.reg_item_count; column++, i++) {
      tui_gen_win_info& cell = cell_window(i);
      int x = g.origin_x + 1 + column * cell_width, y = g.origin_y + row;
      if (cell.curses_win != nullptr &&
          (cell.height != 1 || cell.width != cell_width || cell.origin_x != x || cell.origin_y != y)) {
        tui_delete_win(cell.curses_win);
        cell.curses_win = nullptr;
      }
      if (cell.curses_win == nullptr) {
        cell.height = 1;
        cell.width = cell_width;
        cell.origin_x = x;
        cell.origin_y = y;
        if (tui_screen_started) {
          cell.curses_win = newwin(1, cell_width, y, x);
          if (cell.curses_win != nullptr) scrollok(cell.curses_win, FALSE);
        }
      }
      cell.visible = 1;
      // Erasing the data window has painted over the cells, so the whole cell is marked for
      // redrawing even where its text is the same.
      if (cell.curses_win != nullptr) touchwin(cell.curses_win);
      tui_display_register(i);
    }
  }
}

void tui_display_data_from(int element, int reuse) {
  if (element >= data_info().reg_item_count) return;
  int line = tui_line_from_reg_element_no(element);
  if (line < 0) return;
  tui_erase_data_content(nullptr);
  if (!reuse) tui_delete_data_content_windows();
  tui_display_data_from_line(line);
}

}  // namespace

// A tab moves to the next multiple of 8, so one at column 3 leads to 8 and one at 8 leads to 16.
// Null counts as empty.
int tui_text_columns(const char* text) {
  int columns = 0;
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; p++)
    columns = *p == '\t' ? (columns / 8 + 1) * 8 : columns + 1;
  return columns;
}

int tui_last_regs_line_no() {
  tui_data_info& info = data_info();
  if (info.reg_item_count <= 0) return -1;
  return (info.reg_item_count + info.reg_columns - 1) / info.reg_columns;
}

int tui_line_from_reg_element_no(int element) {
  tui_data_info& info = data_info();
  if (element >= info.reg_item_count) return -1;
  return element / info.reg_columns;
}

int tui_first_reg_element_no_inline(int line) {
  tui_data_info& info = data_info();
  int element = line * info.reg_columns;
  return element <= info.reg_item_count ? element : -1;
}

int tui_last_reg_element_no_in_line(int line) {
  tui_data_info& info = data_info();
  if (line * info.reg_columns > info.reg_item_count) return -1;
  return (line + 1) * info.reg_columns - 1;
}

void tui_display_reg_element_at_line(int element, int line) {
  tui_data_info& info = data_info();
  if (info.reg_items == nullptr || info.reg_item_count <= 0) return;
  if (element != 0 && line != 0) {
    int first_line_on_last_page = std::max(tui_last_regs_line_no() - (TUI_DATA_WIN->generic.height - 2), 0);
    if (line > first_line_on_last_page) element = tui_first_reg_element_no_inline(first_line_on_last_page);
  }
  tui_display_registers_from(element);
}

// A negative line becomes 0. With FORCE a line past the end becomes the last register's line;
// without it the answer is -1 and nothing is drawn. The line returned does not show a move made by
// tui_display_reg_element_at_line.
int tui_display_registers_from_line(int line, int force) {
  tui_data_info& info = data_info();
  if (info.reg_item_count <= 0) return -1;
  if (line < 0) {
    line = 0;
  } else if (force && line >= tui_last_regs_line_no()) {
    line = std::max(tui_line_from_reg_element_no(info.reg_item_count - 1), 0);
  }
  int element = tui_first_reg_element_no_inline(line);
  if (element < 0 || element >= info.reg_item_count) return -1;
  tui_display_reg_element_at_line(element, line);
  return line;
}

void tui_display_data_from_line(int line) {
  tui_check_and_display_highlight_if_needed(TUI_DATA_WIN);
  tui_display_registers_from_line(line < 0 ? 0 : line, 1);
}

void tui_erase_data_content(const char* message) {
  tui_gen_win_info& g = TUI_DATA_WIN->generic;
  if (g.curses_win == nullptr) return;
  werase(g.curses_win);
  tui_check_and_display_highlight_if_needed(TUI_DATA_WIN);
  if (message != nullptr) {
    // The message ends at the middle of the window, or starts at column 1 if it is too long for
    // that. In a window 80 wide, half is 39 and a message of 31 starts at column 8.
    int length = strlen(message), half = (g.width - 2) / 2;
    mvwaddstr(g.curses_win, g.height / 2, length >= half ? 1 : half - length, message);
  }
  wrefresh(g.curses_win);
}

void tui_display_all_data() {
  if (TUI_DATA_WIN == nullptr) return;
  if (TUI_DATA_WIN->generic.content_size <= 0) {
    tui_erase_data_content(data_info().show_regs && data_info().reg_group == nullptr ? NO_REGS_STRING
                                                                                       : NO_DATA_STRING);
    return;
  }
  tui_erase_data_content(nullptr);
  // Cells left from an earlier scroll position are removed, as drawing starts again from the first
  // register.
  tui_delete_data_content_windows();
  tui_check_and_display_highlight_if_needed(TUI_DATA_WIN);
  tui_display_registers_from(0);
}

void tui_refresh_data_win() {
  if (TUI_DATA_WIN == nullptr) return;
  tui_erase_data_content(nullptr);
  if (TUI_DATA_WIN->generic.content_size <= 0) return;
  int first = tui_first_data_item_displayed();
  if (first >= 0) tui_display_data_from(first, 1);
}

// Drawing fills the cells in index order, so the first visible one is the top left of the page; -1
// if none is shown.
int tui_first_data_item_displayed() {
  tui_data_info& info = data_info();
  for (int i = 0; i < info.reg_item_count; i++) {
    tui_gen_win_info& cell = cell_window(i);
    // Without a screen (the unit tables) a placed cell has no curses window.
    if (cell.visible && (cell.curses_win != nullptr || !tui_screen_started)) return i;
  }
  return -1;
}

void tui_delete_data_content_windows() {
  tui_data_info& info = data_info();
  if (info.reg_items != nullptr) tui_del_data_windows(info.reg_items, info.reg_item_count);
}

// The first cell shown is looked up before the cells' windows are deleted, since the lookup
// depends on them. LINE may then go below 0 or past the end; tui_display_data_from_line brings it
// back into range.
void tui_vertical_data_scroll(tui_scroll_direction direction, int n) {
  if (TUI_DATA_WIN == nullptr) return;
  int first = tui_first_data_item_displayed();
  if (first >= data_info().reg_item_count) return;
  int line = tui_line_from_reg_element_no(first);
  if (line < 0) return;
  line += direction == FORWARD_SCROLL ? n : -n;
  tui_erase_data_content(nullptr);
  tui_delete_data_content_windows();
  tui_display_data_from_line(line);
}

void tui_show_registers(reggroup* group) {
  tui_enable_or_error();
  // Switching the layout can call back here through tui_set_layout, which shows the group recorded
  // so far; this call then goes on to show the one asked for.
  if (TUI_DATA_WIN == nullptr || !TUI_DATA_WIN->generic.visible) tui_set_layout_for_display_command("REGS");
  if (TUI_DATA_WIN == nullptr) return;
  if (group == nullptr) group = general_reggroup;
  tui_data_info& info = data_info();
  info.show_regs = 1;
  int failed = 1;
  if (target_has_registers() && target_has_stack() && target_has_memory())
    failed = tui_show_register_group(current_dorvarch, group, get_selected_frame(nullptr),
                                     group == info.reg_group);
  if (failed) {
    // Forgetting the group makes the next successful call build the cells again instead of just
    // reading values into them.
    info.reg_group = nullptr;
    tui_erase_data_content(NO_REGS_STRING);
    return;
  }
  for (int i = 0; i < info.reg_item_count; i++) cell_item(i).highlight = 0;
  info.reg_group = group;
  tui_display_all_data();
}

// With registers wanted but no cells yet, this does a full show, so registers that were
// unavailable appear once they can be read. Otherwise each cell is checked and its highlight says
// whether it changed since the last check.
void tui_check_data_values(frame_info* frame) {
  tui_win_info* win = TUI_DATA_WIN;
  if (win == nullptr || !win->generic.visible || frame == nullptr) return;
  tui_data_info& info = data_info();
  if (info.reg_item_count <= 0 && info.show_regs) {
    tui_show_registers(info.reg_group);
    return;
  }
  for (int i = 0; i < info.reg_item_count; i++) {
    tui_data_element& item = cell_item(i);
    int was_highlighted = item.highlight;
    tui_get_register(current_dorvarch, frame, item, item.item_no, &item.highlight);
    // A cell that was highlighted is redrawn even if its value stayed the same, to take the
    // highlight off: changed at one check, plain at the next, untouched at the one after.
    if (item.highlight || was_highlighted) tui_display_register(i);
  }
}

namespace {

cmd_list_element* tui_reg_list;

void tui_reg_command(char*, int) {
  printf_unfiltered(_("\"tui reg\" must be followed by the name of a tui reg command.\n"));
  help_list(tui_reg_list, "tui reg ", -1, dorv_stdout);
}

void tui_reg_float_command(char*, int) { tui_show_registers(float_reggroup); }
void tui_reg_general_command(char*, int) { tui_show_registers(general_reggroup); }
void tui_reg_system_command(char*, int) { tui_show_registers(system_reggroup); }

void tui_reg_next_command(char*, int) {
  tui_enable_or_error();
  if (TUI_DATA_WIN == nullptr) return;
  reggroup* group = reggroup_next(current_dorvarch, data_info().reg_group);
  // Past the last group it starts again from the first.
  if (group == nullptr) group = reggroup_next(current_dorvarch, nullptr);
  tui_show_registers(group);
}

void tui_scroll_regs_forward_command(char*, int) {
  tui_enable_or_error();
  tui_scroll(FORWARD_SCROLL, TUI_DATA_WIN, 1);
}

void tui_scroll_regs_backward_command(char*, int) {
  tui_enable_or_error();
  tui_scroll(BACKWARD_SCROLL, TUI_DATA_WIN, 1);
}

}  // namespace

void _initialize_tui_regs() {
  cmd_list_element** tuicmd = tui_get_cmd_list();
  // Makes "reg" a prefix in the list of tui commands. The commands added next go into
  // tui_reg_list, which tui_reg_command prints when no name follows.
  add_prefix_cmd("reg", class_tui, tui_reg_command, _("TUI commands to control the register window."),
                 &tui_reg_list, "tui reg ", 0, tuicmd);
  add_cmd("float", class_tui, tui_reg_float_command, _("Display only floating point registers."),
          &tui_reg_list);
  add_cmd("general", class_tui, tui_reg_general_command, _("Display only general registers."), &tui_reg_list);
  add_cmd("system", class_tui, tui_reg_system_command, _("Display only system registers."), &tui_reg_list);
  add_cmd("next", class_tui, tui_reg_next_command, _("Display next register group."), &tui_reg_list);
  if (xdb_commands) {
    add_com("fr", class_tui, tui_reg_float_command, _("Display only floating point registers\n"));
    add_com("gr", class_tui, tui_reg_general_command, _("Display only general registers\n"));
    add_com("sr", class_tui, tui_reg_system_command, _("Display only special registers\n"));
    add_com("+r", class_tui, tui_scroll_regs_forward_command, _("Scroll the registers window forward\n"));
    add_com("-r", class_tui, tui_scroll_regs_backward_command, _("Scroll the register window backward\n"));
  }
}
