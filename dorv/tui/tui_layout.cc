// The five layouts: where each window goes, switching between them, and the "layout"
// command.
#include "dorv/tui/tui_layout.h"

#include <curses.h>
#include <readline/readline.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cstring>

#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/shell/init.h"
#include "dorv/tui/tui.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/source.h"
#include "dorv/tui/tui_disasm.h"
#include "dorv/tui/tui_keys.h"
#include "dorv/tui/tui_regs.h"
#include "dorv/tui/tui_stack.h"
#include "dorv/tui/tui_winsource.h"
#include "dorv/tui/tui_win.h"

namespace {

// Works out where each text window goes for the five layouts and switches between them. Requests
// by name or by toggle end in tui_set_layout, which reads the address and focus to carry over, has
// show_layout rebuild the windows, then moves the focus and refills the source windows. The
// helpers share one table, tui_win_list, and reuse the records found there. The other windows are
// measured from the command window's height, so that height must be known first, even before the
// window exists.
const char layout_usage[] = "Usage: layout prev | next | <layout_name> \n";

int is_data_layout(tui_layout_type layout) {
  return layout == LAYOUT_SOURCE_DATA || layout == LAYOUT_DISASSEMBLY_DATA;
}

// The command window's height, or what it will be when it is first made.
int command_height() {
  return TUI_CMD_WIN != nullptr ? TUI_CMD_WIN->generic.height : tui_term_height() / 3;
}

// The command window must stay on the screen whatever the terminal's height, since the
// line editor reads its keys there: on a terminal too short for the layout it takes what
// there is, at least one line.
int command_height_on_screen(int height) {
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires. On a terminal of 2 rows the first height is 2 / 3 = 0, raised here to 1.
  return std::clamp(height, 1, std::max(1, tui_term_height()));
}

// Sets a record's geometry and gives it a curses window there; an existing record keeps
// its width.
void place(tui_gen_win_info* win, tui_win_type kind, int height, int width, int x, int y) {
  // Hidden before the record changes and shown after, so that the window shown has the new
  // geometry. A width of 0 counts as not set, which tui_resize_all uses to make windows take a new
  // width.
  tui_make_invisible(win);
  init_gen_win_info(win, kind, height, win->width > 0 ? win->width : width, x, y);
  tui_make_visible(win);
}

// WIN is a reference into tui_win_list, so a record made here is in the table at once and the next
// layout that needs this kind reuses it.
tui_win_info* place_main(tui_win_type kind, int height, int width, int x, int y) {
  tui_win_info*& win = tui_win_list[kind];
  if (win == nullptr) {
    win = tui_alloc_win_info(kind);
    win->may_highlight = kind != WINTYPE_COMMAND;
  }
  place(&win->generic, kind, height, width, x, y);
  return win;
}

// A source or disassembly window with its execution column on its left.
tui_win_info* place_source_type(tui_win_type kind, int height, int y, int has_locator) {
  tui_gen_win_info* exec = kind == WINTYPE_SOURCE ? tui_source_exec_info_win_ptr()
                                                  : tui_disassem_exec_info_win_ptr();
  place(exec, WINTYPE_EXEC_INFO, height, 3, 0, y);
  tui_win_info* win = place_main(kind, height, tui_term_width() - 3, 3, y);
  win->detail.source_info.exec_info = exec;
  win->detail.source_info.has_locator = has_locator;
  return win;
}

void place_locator(int y) {
  place(tui_locator_win_info_ptr(), WINTYPE_LOCATOR, 2, tui_term_width(), 0, y);
}

// Made on the bottom rows the first time. Later calls keep its curses window, height, width and
// row and change at most the left edge; a negative ORIGIN_X keeps that too. It does not go through
// place, which would hide and show it.
void place_command(int origin_x) {
  int height = command_height_on_screen(command_height());
  tui_win_info*& win = TUI_CMD_WIN;
  if (win == nullptr) {
    win = tui_alloc_win_info(WINTYPE_COMMAND);
    init_gen_win_info(&win->generic, WINTYPE_COMMAND, height, tui_term_width(), 0,
                      tui_term_height() - height);
    tui_make_window(&win->generic, 0);
  } else {
    tui_gen_win_info& g = win->generic;
    init_gen_win_info(&g, WINTYPE_COMMAND, g.height, g.width, origin_x < 0 ? g.origin_x : origin_x,
                      g.origin_y);
  }
  win->may_highlight = 0;
  win->generic.visible = 1;
}

// With 24 rows and no command window yet, command_height gives 8, so the text window gets 24 - 8 -
// 1 = 15 rows from row 0, the locator starts at row 15 and the command window at row 16.
void show_source_or_disasm_and_command(tui_layout_type layout, tui_win_type kind) {
  int height = tui_term_height() - command_height() - 1;
  tui_win_info* win = place_source_type(kind, height, 0, 1);
  place_locator(height);
  tui_show_locator_content();
  if (tui_screen_started) tui_show_source_content(win);
  place_command(-1);
  tui_set_current_layout_to(layout);
}

void show_source_disasm_command() {
  if (tui_current_layout() == LAYOUT_SPLIT) return;
  // The lower window starts on the upper one's last row, so the two share it. With 24 rows and a
  // command window of 8, source takes rows 0 to 7, disassembly 7 to 14, and the locator starts at
  // 15. An odd remainder gives disassembly the extra row.
  int rest = tui_term_height() - command_height();
  int source_height = rest / 2;
  int asm_height = rest - source_height;
  tui_win_info* source = place_source_type(WINTYPE_SOURCE, source_height, 0, 0);
  if (tui_screen_started) tui_show_source_content(source);
  tui_win_info* disasm = place_source_type(WINTYPE_DISASSEMBLY, asm_height, source_height - 1, 1);
  place_locator(source_height + asm_height - 1);
  tui_show_locator_content();
  if (tui_screen_started) tui_show_source_content(disasm);
  place_command(0);
  tui_set_current_layout_to(LAYOUT_SPLIT);
}

// Registers above, source or disassembly below, sharing a row as in the split layout. The lower
// window is placed without contents; tui_set_layout has them filled in afterwards.
void show_data(tui_layout_type layout) {
  tui_make_all_invisible();
  tui_make_invisible(tui_locator_win_info_ptr());
  int rest = tui_term_height() - command_height();
  int data_height = rest / 2;
  place_main(WINTYPE_DATA, data_height, tui_term_width(), 0, 0);
  tui_win_type kind = layout == LAYOUT_SOURCE_DATA ? WINTYPE_SOURCE : WINTYPE_DISASSEMBLY;
  tui_win_info* lower = place_source_type(kind, rest - data_height, data_height - 1, 1);
  place_locator(rest - 1);
  tui_show_locator_content();
  place_command(-1);
  tui_add_to_source_windows(lower);
  tui_set_current_layout_to(layout);
}

// Empties the list of source windows first and lets each branch add the ones it shows, so a window
// missing from the new layout leaves the list too. The layout already recorded as current is not
// built again.
void show_layout(tui_layout_type layout) {
  if (layout == tui_current_layout()) return;
  tui_free_all_source_wins_content();
  tui_clear_source_windows();
  if (is_data_layout(layout)) {
    show_data(layout);
    tui_refresh_all(tui_win_list);
    return;
  }
  tui_make_all_invisible();
  tui_make_invisible(tui_locator_win_info_ptr());
  switch (layout) {
    case LAYOUT_SOURCE_COMMAND:
      show_source_or_disasm_and_command(layout, WINTYPE_SOURCE);
      tui_add_to_source_windows(TUI_SRC_WIN);
      break;
    case LAYOUT_DISASSEMBLY_COMMAND:
      show_source_or_disasm_and_command(layout, WINTYPE_DISASSEMBLY);
      tui_add_to_source_windows(TUI_DISASM_WIN);
      break;
    case LAYOUT_SPLIT:
      show_source_disasm_command();
      tui_add_to_source_windows(TUI_SRC_WIN);
      tui_add_to_source_windows(TUI_DISASM_WIN);
      break;
    default:
      break;
  }
}

}  // namespace

// Fills in the record alone and makes no curses window. The viewport is two lines less than the
// height, or one less for the command window: a source window of 15 gets 13, a command window of 8
// gets 7.
void init_gen_win_info(tui_gen_win_info* win, tui_win_type kind, int height, int width,
                       int origin_x, int origin_y) {
  win->type = kind;
  win->height = height;
  win->width = width;
  win->origin_x = origin_x;
  win->origin_y = origin_y;
  int lines = height < 2 ? 1 : height - 1;
  if (kind != WINTYPE_COMMAND) lines--;
  win->viewport_lines = lines;
}

namespace {

// The code address a new layout keeps showing: the source window's first line in the
// current source file, or the disassembly window's start.
CORE_ADDR extract_display_start_addr() {
  // Zero means no address: no layout yet, no such window, or a failed line lookup, after which
  // ADDR is set back to 0.
  CORE_ADDR addr = 0;
  switch (tui_current_layout()) {
    case LAYOUT_SOURCE_COMMAND:
    case LAYOUT_SOURCE_DATA: {
      symtab_and_line cursal = get_current_source_symtab_and_line();
      if (TUI_SRC_WIN == nullptr || cursal.symtab == nullptr ||
          !find_line_pc(cursal.symtab, TUI_SRC_WIN->detail.source_info.start.u.line_no, &addr))
        addr = 0;
      break;
    }
    case LAYOUT_DISASSEMBLY_COMMAND:
    case LAYOUT_SPLIT:
    case LAYOUT_DISASSEMBLY_DATA:
      addr = TUI_DISASM_WIN != nullptr ? TUI_DISASM_WIN->detail.source_info.start.u.addr : 0;
      break;
    default:
      break;
  }
  return addr;
}

}  // namespace

// Returns 1 only when there is neither a layout nor a register request, which is how an unknown
// name is reported. The address and focus must be read before show_layout: the first depends on
// which layout is current, and the second decides where the new focus goes.
int tui_set_layout(tui_layout_type layout, int regs) {
  if (layout == LAYOUT_UNDEFINED && !regs) return 1;
  CORE_ADDR addr = extract_display_start_addr();
  tui_layout_type current = tui_current_layout();
  tui_win_info* focus = tui_win_with_focus();
  struct tui_layout_def* def = tui_layout_def();

  tui_layout_type new_layout = layout;
  // A register request alone keeps the kind of text on show; split counts as disassembly. With no
  // current layout the choice stays undefined.
  if (layout == LAYOUT_UNDEFINED) {
    if (current == LAYOUT_SOURCE_COMMAND || current == LAYOUT_SOURCE_DATA)
      new_layout = LAYOUT_SOURCE_DATA;
    else if (current == LAYOUT_DISASSEMBLY_COMMAND || current == LAYOUT_SPLIT ||
             current == LAYOUT_DISASSEMBLY_DATA)
      new_layout = LAYOUT_DISASSEMBLY_DATA;
  }
  int show_regs = is_data_layout(new_layout) || regs;
  if (new_layout != current) {
    show_layout(new_layout);
    // Focus on the command window survives the switch. Any other window may be absent from the new
    // layout, so the focus goes to one that is in it.
    if (focus == nullptr || focus != TUI_CMD_WIN) {
      tui_win_info* new_focus = nullptr;
      switch (new_layout) {
        case LAYOUT_SOURCE_COMMAND:
          new_focus = TUI_SRC_WIN;
          *def = {0, 0};
          break;
        case LAYOUT_DISASSEMBLY_COMMAND:
          addr = tui_get_begin_asm_address();
          new_focus = TUI_DISASM_WIN;
          *def = {1, 0};
          break;
        case LAYOUT_SPLIT:
          addr = tui_get_begin_asm_address();
          new_focus = focus == TUI_SRC_WIN && focus != nullptr ? TUI_SRC_WIN : TUI_DISASM_WIN;
          // display_mode keeps its value, so that turning split off with the toggle returns to the
          // layout it names.
          def->split = 1;
          break;
        case LAYOUT_SOURCE_DATA:
          new_focus = focus == TUI_DATA_WIN && focus != nullptr ? TUI_DATA_WIN : TUI_SRC_WIN;
          *def = {0, 0};
          break;
        case LAYOUT_DISASSEMBLY_DATA:
          addr = tui_get_begin_asm_address();
          new_focus = focus == TUI_DATA_WIN && focus != nullptr ? TUI_DATA_WIN : TUI_DISASM_WIN;
          *def = {1, 0};
          break;
        default:
          break;
      }
      tui_set_win_focus_to(new_focus);
    }
    // Without a screen the layout is only computed.
    if (tui_screen_started) tui_update_source_windows_with_addr(addr);
  } else if (!regs) {
    return 0;
  }
  if (show_regs && tui_screen_started && TUI_DATA_WIN != nullptr)
    tui_show_registers(TUI_DATA_WIN->detail.data_display_info.reg_group);
  return 0;
}

// Ignores case by comparing an upper-case copy. Returns 1 for a null, ambiguous or unknown name;
// the last leaves LAYOUT undefined, which tui_set_layout refuses when REGS is 0.
int tui_set_layout_for_display_command(const char* name) {
  if (name == nullptr) return 1;
  char* upper = xstrdup(name);
  for (char* p = upper; *p != '\0'; p++) *p = toupper(static_cast<unsigned char>(*p));
  // A lone S fits both SRC and SPLIT, and a lone $ fits four register names, so neither is left to
  // the order of the tests below.
  if (strlen(upper) <= 1 && (upper[0] == 'S' || upper[0] == '$')) {
    xfree(upper);
    warning(_("Ambiguous command input."));
    return 1;
  }
  tui_layout_type current = tui_current_layout();
  tui_layout_type layout = LAYOUT_UNDEFINED;
  static const char* const register_names[] = {"REGS", "$REGS", "$GREGS", "$FREGS", "$SREGS"};
  if (subset_compare(upper, "SRC")) {
    layout = LAYOUT_SOURCE_COMMAND;
  } else if (subset_compare(upper, "ASM")) {
    layout = LAYOUT_DISASSEMBLY_COMMAND;
  } else if (subset_compare(upper, "SPLIT")) {
    layout = LAYOUT_SPLIT;
  } else if (std::any_of(std::begin(register_names), std::end(register_names),
                         [&](const char* r) { return subset_compare(upper, r) != 0; })) {
    layout = current == LAYOUT_SOURCE_COMMAND || current == LAYOUT_SOURCE_DATA
                 ? LAYOUT_SOURCE_DATA
                 : LAYOUT_DISASSEMBLY_DATA;
  } else if (subset_compare(upper, "NEXT")) {
    // Next and previous step through the enum's values and wrap, so LAYOUT_SOURCE_COMMAND must
    // stay the first layout and LAYOUT_DISASSEMBLY_DATA the last.
    layout = current >= LAYOUT_DISASSEMBLY_DATA ? LAYOUT_SOURCE_COMMAND
                                                : static_cast<tui_layout_type>(current + 1);
  } else if (subset_compare(upper, "PREV")) {
    layout = current == LAYOUT_SOURCE_COMMAND || current == LAYOUT_UNDEFINED
                 ? LAYOUT_DISASSEMBLY_DATA
                 : static_cast<tui_layout_type>(current - 1);
  }
  xfree(upper);
  return tui_set_layout(layout, 0);
}

// Changes the layout only if the current one lacks this kind, and keeps the registers where it
// can: source added to LAYOUT_DISASSEMBLY_DATA gives LAYOUT_SOURCE_DATA. It bypasses
// tui_set_layout, and with it the choice of focus and the toggles' record.
void tui_add_win_to_layout(tui_win_type kind) {
  tui_layout_type current = tui_current_layout();
  switch (kind) {
    case WINTYPE_SOURCE:
      if (current != LAYOUT_SOURCE_COMMAND && current != LAYOUT_SPLIT &&
          current != LAYOUT_SOURCE_DATA) {
        tui_clear_source_windows_detail();
        show_layout(current == LAYOUT_DISASSEMBLY_DATA ? LAYOUT_SOURCE_DATA : LAYOUT_SOURCE_COMMAND);
      }
      break;
    case WINTYPE_DISASSEMBLY:
      if (current != LAYOUT_DISASSEMBLY_COMMAND && current != LAYOUT_SPLIT &&
          current != LAYOUT_DISASSEMBLY_DATA) {
        tui_clear_source_windows_detail();
        show_layout(current == LAYOUT_SOURCE_DATA ? LAYOUT_DISASSEMBLY_DATA
                                                  : LAYOUT_DISASSEMBLY_COMMAND);
      }
      break;
    case WINTYPE_DATA:
      if (!is_data_layout(current))
        show_layout(current == LAYOUT_DISASSEMBLY_COMMAND ? LAYOUT_DISASSEMBLY_DATA
                                                          : LAYOUT_SOURCE_DATA);
      break;
    default:
      break;
  }
}

// An existing window gives its present height whatever LAYOUT is. Otherwise this is an estimate:
// with 24 rows and a command window of 8, 16 for a layout with one window above it and 8 for one
// with two; without a command window, 12 and 8.
int tui_default_win_height(tui_win_type kind, tui_layout_type layout) {
  if (tui_win_list[kind] != nullptr) return tui_win_list[kind]->generic.height;
  int h = tui_term_height();
  switch (layout) {
    case LAYOUT_SOURCE_COMMAND:
    case LAYOUT_DISASSEMBLY_COMMAND:
      return TUI_CMD_WIN == nullptr ? h / 2 : h - TUI_CMD_WIN->generic.height;
    case LAYOUT_SPLIT:
    case LAYOUT_SOURCE_DATA:
    case LAYOUT_DISASSEMBLY_DATA:
      return TUI_CMD_WIN == nullptr ? h / 3 : (h - TUI_CMD_WIN->generic.height) / 2;
    default:
      return 0;
  }
}

// Takes off the same lines as init_gen_win_info: one for the command window, two for the others.
int tui_default_win_viewport_height(tui_win_type kind, tui_layout_type layout) {
  return tui_default_win_height(kind, layout) - (kind == WINTYPE_COMMAND ? 1 : 2);
}

namespace {

void tui_layout_command(char* arg, int) {
  tui_enable_or_error();
  if (tui_set_layout_for_display_command(arg) != 0)
    warning(_("Invalid layout specified.\n%s"), layout_usage);
}

// The xdb toggles' choice applied. Display mode disassembly shows the disassembly and
// command layout, as the toggles' help says.
void tui_handle_xdb_layout(struct tui_layout_def* def) {
  // Split shows both text windows, so display_mode picks the focus instead of the layout. It is
  // set after tui_set_layout, which may have chosen another focus while switching.
  if (def->split) {
    tui_set_layout(LAYOUT_SPLIT, 0);
    tui_set_win_focus_to(def->display_mode == 0 ? TUI_SRC_WIN : TUI_DISASM_WIN);
  } else {
    tui_set_layout(def->display_mode == 0 ? LAYOUT_SOURCE_COMMAND : LAYOUT_DISASSEMBLY_COMMAND, 0);
  }
}

void tui_toggle_layout_command(char*, int) {
  tui_enable_or_error();
  struct tui_layout_def* def = tui_layout_def();
  // While split is on the new mode is only recorded; it takes effect when the split is turned off.
  def->display_mode = def->display_mode == 0 ? 1 : 0;
  if (!def->split) tui_handle_xdb_layout(def);
}

void tui_toggle_split_layout_command(char*, int) {
  tui_enable_or_error();
  struct tui_layout_def* def = tui_layout_def();
  def->split = !def->split;
  tui_handle_xdb_layout(def);
}

}  // namespace

void _initialize_tui_layout() {
  add_com("layout", class_tui, tui_layout_command,
          _("Change the layout of windows.\n"
            "Usage: layout prev | next | <layout_name> \n"
            "Layout names are:\n"
            "   src   : Displays source and command windows.\n"
            "   asm   : Displays disassembly and command windows.\n"
            "   split : Displays source, disassembly and command windows.\n"
            "   regs  : Displays register window. If existing layout\n"
            "           is source/command or assembly/command, the \n"
            "           register window is displayed. If the\n"
            "           source/assembly/command (split) is displayed, \n"
            "           the register window is displayed with \n"
            "           the window that has current logical focus.\n"));
  if (xdb_commands) {
    add_com("td", class_tui, tui_toggle_layout_command,
            _("Toggle between Source/Command and Disassembly/Command layouts.\n"));
    add_com("ts", class_tui, tui_toggle_split_layout_command,
            _("Toggle between Source/Command or Disassembly/Command and \n"
              "Source/Disassembly/Command layouts.\n"));
  }
}

// A new terminal size: curses and the line editor take it first, then the current layout
// is laid out again at the new size, the command window keeping its share of the height.
void tui_resize_all() {
  struct winsize size;
  // A failed query or a size of zero leaves the windows as they are.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  int height = size.ws_row, width = size.ws_col;
  if (tui_screen_started) {
    resizeterm(height, width);
    rl_resize_terminal();
  }
  int old_height = tui_term_height();
  if (height == old_height && width == tui_term_width()) return;
  tui_layout_type layout = tui_current_layout();
  // The command window takes half the change with one window above it, a third otherwise. From 24
  // to 40 rows that is 16 / 2 = 8, so a height of 8 becomes 16; going back gives -8 and restores
  // it.
  int share = (height - old_height) / (layout == LAYOUT_SOURCE_COMMAND ||
                                               layout == LAYOUT_DISASSEMBLY_COMMAND
                                           ? 2
                                           : 3);
  tui_set_term_height_to(height);
  tui_set_term_width_to(width);
  tui_win_info* cmd = TUI_CMD_WIN;
  if (cmd != nullptr) {
    // At least 3 rows, leaving 4 for the rest once the terminal has 7. Below 3 rows the outer call
    // cuts the height to what the screen has.
    int cmd_height =
        command_height_on_screen(std::clamp(cmd->generic.height + share, 3, std::max(3, height - 4)));
    // The old curses window has the old size, so it is replaced before show_layout runs, which
    // measures the other windows from this one's new height.
    tui_delete_win(cmd->generic.curses_win);
    cmd->generic.curses_win = nullptr;
    init_gen_win_info(&cmd->generic, WINTYPE_COMMAND, cmd_height, width, 0, height - cmd_height);
    tui_make_window(&cmd->generic, 0);
  }
  if (tui_screen_started) clear();
  // Every other window takes the table's width again.
  tui_make_all_invisible();
  tui_make_invisible(tui_locator_win_info_ptr());
  // The command window already has its new width, so the loop stops short of it; this relies on
  // WINTYPE_COMMAND following the other main kinds in the enum.
  for (int kind = 0; kind < WINTYPE_COMMAND; kind++)
    if (tui_win_list[kind] != nullptr) tui_win_list[kind]->generic.width = 0;
  tui_locator_win_info_ptr()->width = 0;
  tui_win_info* focus = tui_win_with_focus();
  // With the old layout still recorded as current, show_layout would return at once and place
  // nothing.
  tui_set_current_layout_to(LAYOUT_UNDEFINED);
  show_layout(layout);
  tui_set_win_focus_to(focus);
  if (cmd != nullptr && cmd->generic.curses_win != nullptr) {
    // keypad is set per curses window, so the new one needs it again, and the positions kept for
    // the old one start over.
    keypad(cmd->generic.curses_win, TRUE);
    cmd->detail.command_info.cursor_line = cmd->detail.command_info.cursor_col = 0;
    cmd->detail.command_info.prompt_line = 0;
  }
  // The windows were laid out empty: they show the frame and the registers again.
  if (frame_info* frame = deprecated_safe_get_selected_frame()) {
    // An error while showing the frame is caught and printed, so the registers and sizes below are
    // still updated.
    dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { tui_show_frame_info(frame); });
    if (e.reason < 0) exception_print(dorv_stderr, e);
  }
  if (TUI_DATA_WIN != nullptr && TUI_DATA_WIN->generic.visible && TUI_DATA_WIN->detail.data_display_info.show_regs)
    tui_show_registers(TUI_DATA_WIN->detail.data_display_info.reg_group);
  tui_update_dorv_sizes();
}
