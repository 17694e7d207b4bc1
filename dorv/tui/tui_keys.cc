// Key bindings of the text windows, control-key dispatch and the completion listing.
#include "dorv/tui/tui_keys.h"

#include <curses.h>
#include <readline/readline.h>

#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <strings.h>

#include "dorv/errors/exceptions.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/shell/top.h"
#include "dorv/text/utils.h"
#include "dorv/tui/tui.h"
#include "dorv/tui/tui_data.h"
#include "dorv/tui/tui_io.h"
#include "dorv/tui/tui_layout.h"
#include "dorv/tui/tui_stack.h"
#include "dorv/tui/tui_win.h"

// Connects keystrokes to the text windows through the line editor's keymaps, in two stages.
// tui_initialize_readline fills the keymaps once, and tui_set_key_mode then picks the one in force
// from tui_current_key_mode, which outlives switching the windows off and on. Special keys take
// another path: tui_getc passes them to tui_dispatch_ctrl_char, which either scrolls the focused
// window or hands the key back to the line editor. Completion matches are laid out in columns and
// written with tui_puts, as all output to the command window must go through curses.
tui_key_mode tui_current_key_mode = KEYMODE_COMMAND;

namespace {

Keymap tui_keymap;
// The keymap that was current when the bindings were made; command mode and one-command mode both
// go back to it.
Keymap tui_readline_standard_keymap;

struct tui_command {
  char key;
  const char* command;
};

// Single-key commands. The entry with a null command ends the table, and each loop over it tests
// that field, not the key.
const tui_command tui_commands[] = {
    {'c', "continue"}, {'d', "down"},        {'f', "finish"}, {'n', "next"}, {'r', "run"},
    {'s', "step"},     {'u', "up"},          {'v', "info locals"}, {'w', "where"}, {0, nullptr},
};

// Switching from a key binding: an error cannot pass through the line editor, so it is
// printed here.
int enable_from_key() {
  if (tui_active) return 1;
  try {
    tui_enable_or_error();
  } catch (const dorv_exception& e) {
    if (e.message != nullptr) fprintf_unfiltered(dorv_stderr, "%s\n", e.message);
    return 0;
  }
  return tui_active;
}

// The line editor re-reads the (emptied) line under the new terminal state.
void return_empty_line() {
  // The typed text goes to the kill ring, so the user can still yank it back after the switch.
  if (rl_end > 0) {
    rl_kill_text(0, rl_end);
  }
  rl_newline(1, '\n');
  // Without this the empty line just accepted would repeat the previous command.
  dont_repeat();
}

int tui_rl_switch_mode(int, int) {
  if (tui_active) {
    // Order matters: tui_disable puts the line editor's own terminal hooks back and ends curses,
    // and only then can the terminal be prepared for line editing again.
    tui_disable();
    rl_prep_terminal(0);
  } else {
    // The line editor's terminal settings are undone before curses takes the terminal over; if the
    // windows fail to come on, they are put back for the line mode that goes on.
    rl_deprep_terminal();
    if (!enable_from_key()) rl_prep_terminal(0);
  }
  return_empty_line();
  return 0;
}

int tui_rl_delete_other_windows(int, int) {
  if (!enable_from_key()) return 0;
  // Keeps the kind of code being viewed: a disassembly layout, with or without the data window,
  // stays disassembly, and everything else becomes source.
  tui_layout_type layout = tui_current_layout();
  tui_set_layout(layout == LAYOUT_DISASSEMBLY_COMMAND || layout == LAYOUT_DISASSEMBLY_DATA
                     ? LAYOUT_DISASSEMBLY_COMMAND
                     : LAYOUT_SOURCE_COMMAND,
                 0);
  return 0;
}

int tui_rl_change_windows(int, int) {
  if (!enable_from_key()) return 0;
  tui_layout_type next = LAYOUT_UNDEFINED;
  // Repeated presses from the source layout give split, disassembly with data, source with data,
  // then split again; the two plain layouts are only entry points to this cycle.
  switch (tui_current_layout()) {
    case LAYOUT_SOURCE_COMMAND:
    case LAYOUT_DISASSEMBLY_COMMAND:
    case LAYOUT_SOURCE_DATA: next = LAYOUT_SPLIT; break;
    case LAYOUT_SPLIT: next = LAYOUT_DISASSEMBLY_DATA; break;
    case LAYOUT_DISASSEMBLY_DATA: next = LAYOUT_SOURCE_DATA; break;
    default: next = LAYOUT_SOURCE_COMMAND; break;
  }
  tui_set_layout(next, 0);
  return 0;
}

int tui_rl_other_window(int, int) {
  if (!enable_from_key()) return 0;
  tui_win_info* focus = tui_win_with_focus();
  tui_win_info* win = focus != nullptr ? tui_next_win(focus) : nullptr;
  if (win != nullptr) {
    tui_set_win_focus_to(win);
    if (TUI_DATA_WIN != nullptr && TUI_DATA_WIN->generic.visible)
      tui_refresh_win(&TUI_DATA_WIN->generic);
    if (TUI_CMD_WIN->generic.curses_win != nullptr)
      keypad(TUI_CMD_WIN->generic.curses_win, win != TUI_CMD_WIN);
  }
  return 0;
}

int tui_rl_command_key(int, int key) {
  reinitialize_more_filter();
  for (const tui_command* c = tui_commands; c->command != nullptr; c++) {
    if (c->key != key) continue;
    char* line = xstrdup(c->command);
    try {
      execute_command(line, 1);
    } catch (const dorv_exception& e) {
      // Reported here for the same reason as in enable_from_key: the caller is the line editor,
      // which an exception must not cross.
      if (e.message != nullptr) fprintf_unfiltered(dorv_stderr, "%s\n", e.message);
    }
    xfree(line);
    // The command's output moved the cursor: the (empty) prompt follows it.
    tui_redisplay_readline();
    return 0;
  }
  return 0;
}

int tui_rl_command_mode(int count, int key) {
  // The mode changes before the key is inserted, so the rest of the line is edited with the
  // standard keymap. Single-key mode returns when the line becomes empty or the next line starts.
  tui_set_key_mode(KEYMODE_ONE_COMMAND);
  return rl_insert(count, key);
}

int tui_rl_next_keymap(int, int) {
  if (!enable_from_key()) return 0;
  tui_set_key_mode(tui_current_key_mode == KEYMODE_COMMAND ? KEYMODE_SINGLE_KEY : KEYMODE_COMMAND);
  return 0;
}

int read_command_key() {
  WINDOW* w = TUI_CMD_WIN != nullptr ? TUI_CMD_WIN->generic.curses_win : nullptr;
  return w != nullptr ? wgetch(w) : ERR;
}

}  // namespace

// Leaves tui_current_key_mode alone, so tui_enable_or_error can bring the same mode back later.
void tui_restore_standard_keymap() { rl_set_keymap(tui_readline_standard_keymap); }

void tui_set_key_mode(tui_key_mode mode) {
  tui_current_key_mode = mode;
  rl_set_keymap(mode == KEYMODE_SINGLE_KEY ? tui_keymap : tui_readline_standard_keymap);
  tui_show_locator_content();
}

int tui_rl_startup_hook() {
  // Tells the line editor that the prompt is already shown, since the redisplay below draws it in
  // the window.
  rl_already_prompted = 1;
  tui_check_terminal_size();
  // Ends a one-command line: both modes other than KEYMODE_COMMAND start the new line in
  // single-key mode.
  if (tui_current_key_mode != KEYMODE_COMMAND) tui_set_key_mode(KEYMODE_SINGLE_KEY);
  tui_redisplay_readline();
  return 0;
}

void tui_initialize_readline() {
  // The line editor is not initialised here: in line mode it must start exactly as it
  // does without the windows, so the bindings go into its default keymaps.
  rl_add_defun("tui-switch-mode", tui_rl_switch_mode, -1);
  rl_add_defun("dorv-command", tui_rl_command_key, -1);
  rl_add_defun("next-keymap", tui_rl_next_keymap, -1);

  tui_keymap = rl_make_bare_keymap();
  Keymap ctlx_keymap = rl_make_bare_keymap();
  // Taken before anything installs tui_keymap; otherwise there would be no ordinary keymap to
  // return to.
  tui_readline_standard_keymap = rl_get_keymap();

  for (const tui_command* c = tui_commands; c->command != nullptr; c++)
    rl_bind_key_in_map(c->key, tui_rl_command_key, tui_keymap);
  // Every other printable key starts one command line.
  for (int key = ' '; key < 0x7f; key++) {
    const tui_command* c = tui_commands;
    while (c->command != nullptr && c->key != key) c++;
    if (c->command == nullptr) rl_bind_key_in_map(key, tui_rl_command_mode, tui_keymap);
  }
  rl_generic_bind(ISKMAP, "\\C-x", reinterpret_cast<char*>(ctlx_keymap), tui_keymap);
  // Must follow the loop above, which has bound 'q' to tui_rl_command_mode like other keys outside
  // the table.
  rl_bind_key_in_map('q', tui_rl_next_keymap, tui_keymap);

  Keymap standard_ctlx = emacs_ctlx_keymap;
  // Both prefix maps get the same bindings, so the Ctrl-X keys work in ordinary editing and in
  // single-key mode alike.
  for (Keymap map : {standard_ctlx, ctlx_keymap}) {
    if (map == nullptr) continue;
    rl_bind_key_in_map('a', tui_rl_switch_mode, map);
    rl_bind_key_in_map('A', tui_rl_switch_mode, map);
    rl_bind_key_in_map(CTRL('A'), tui_rl_switch_mode, map);
    rl_bind_key_in_map('1', tui_rl_delete_other_windows, map);
    rl_bind_key_in_map('2', tui_rl_change_windows, map);
    rl_bind_key_in_map('o', tui_rl_other_window, map);
    rl_bind_key_in_map('s', tui_rl_next_keymap, map);
  }
}

int key_is_command_char(int key) {
  return key == KEY_NPAGE || key == KEY_PPAGE || key == KEY_LEFT || key == KEY_RIGHT ||
         key == KEY_UP || key == KEY_DOWN || key == KEY_SF || key == KEY_SR || key == '\f' ||
         key == 27;
}

int tui_xterm_page_key(int (*read_key)()) {
  // Only a NUL ends a page key's sequence; any other key, the tilde too, is swallowed
  // with it.
  int noted = 0;
  for (;;) {
    int key = read_key();
    // No more input: 27 tells the caller to treat the escape as a key by itself.
    if (key == ERR) return 27;
    if (key == 0) return noted;
    if (key == '5')
      noted = KEY_PPAGE;
    else if (key == '6')
      noted = KEY_NPAGE;
    else
      return 0;
  }
}

// Returns 0 when the key was used up here, otherwise the key for the line editor. A form feed
// repaints whatever has the focus, but is passed on only when the command window has it or nothing
// does.
int tui_dispatch_ctrl_char(unsigned int key) {
  tui_win_info* focus = tui_win_with_focus();
  if (key == '\f') tui_refresh_all_win();
  if (focus == nullptr || focus == TUI_CMD_WIN) return key;
  if (key == 27) {
    const char* term = getenv("TERM");
    if (term == nullptr || strcasecmp(term, "xterm") != 0) return key;
    int page = tui_xterm_page_key(read_command_key);
    if (page == 27) return key;
    if (page == 0) return 0;
    key = page;
  }
  switch (key) {
    case KEY_DOWN: case KEY_SF: tui_scroll_forward(focus, 1); return 0;
    case KEY_UP: case KEY_SR: tui_scroll_backward(focus, 1); return 0;
    case KEY_NPAGE: tui_scroll_forward(focus, 0); return 0;
    case KEY_PPAGE: tui_scroll_backward(focus, 0); return 0;
    case KEY_LEFT: tui_scroll_right(focus, 1); return 0;
    case KEY_RIGHT: tui_scroll_left(focus, 1); return 0;
    case '\f': return 0;
    default: return key;
  }
}

// Columns are two wider than the longest match. An exact fit loses a column so that text stays off
// the right edge: width 80 and longest 18 give 80 / 20 = 4, cut to 3, and 10 matches then need (10
// + 2) / 3 = 4 rows. A width too small for one column still gives 1, which also keeps the row
// division from dividing by zero.
void tui_match_list_shape(int count, int longest, int width, int* columns, int* rows) {
  int column_width = longest + 2;
  int cols = width / column_width;
  if (cols != 1 && cols * column_width == width) cols--;
  if (cols < 1) cols = 1;
  *columns = cols;
  *rows = (count + cols - 1) / cols;
}

namespace {

int get_y_or_n() {
  for (;;) {
    int c = rl_read_key();
    if (c == 'y' || c == 'Y' || c == ' ') return 1;
    if (c == 'n' || c == 'N' || c == 127) return 0;
    // The line editor's abort jumps back to its top level, so the loop does not go on from here.
    if (c == CTRL('G')) rl_abort(0, 0);
    rl_ding();
  }
}

// Returns the screen columns used, which pad needs: a control character counts two, as byte 1
// shows as ^A.
int print_filename(const char* name) {
  const char* part = name;
  if (rl_filename_completion_desired) {
    const char* slash = strrchr(name, '/');
    // Only the last path component is shown, "lib" for "/usr/lib", but a name ending in a slash is
    // kept whole, as nothing would be left of it.
    if (slash != nullptr && slash[1] != '\0') part = slash + 1;
  }
  int printed = 0;
  char shown[3] = {0, 0, 0};
  for (const char* p = part; *p != '\0'; p++) {
    int c = static_cast<unsigned char>(*p);
    if (c < 32 || c == 127) {
      shown[0] = '^';
      shown[1] = c == 127 ? '?' : static_cast<char>(c + 64);
      printed += 2;
    } else {
      shown[0] = static_cast<char>(c);
      shown[1] = '\0';
      printed++;
    }
    tui_puts(shown);
    shown[1] = '\0';
  }
  return printed;
}

void pad(int printed, int width) {
  for (; printed < width; printed++) tui_puts(" ");
}

}  // namespace

void tui_rl_display_match_list(char** matches, int count, int longest) {
  // A limit of zero or less turns the question off.
  if (rl_completion_query_items > 0 && count >= rl_completion_query_items) {
    char message[80];
    xsnprintf(message, sizeof message, "\nDisplay all %d possibilities? (y or n)", count);
    tui_puts(message);
    if (!get_y_or_n()) {
      tui_puts("\n");
      return;
    }
  }
  int width = TUI_CMD_WIN != nullptr ? TUI_CMD_WIN->generic.width : 80;
  int columns, rows;
  tui_match_list_shape(count, longest, width, &columns, &rows);
  int column_width = longest + 2;
  if (!rl_ignore_completion_duplicates)
    qsort(matches + 1, count, sizeof(char*), [](const void* a, const void* b) {
      return strcmp(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
    });
  tui_puts("\n");
  const char* horizontal = rl_variable_value("print-completions-horizontally");
  if (horizontal != nullptr && strcmp(horizontal, "on") == 0) {
    for (int i = 1; i <= count; i++) {
      pad(print_filename(matches[i]), column_width);
      if (i % columns == 0 || i == count) tui_puts("\n");
    }
    return;
  }
  // Matches run down the columns, so neighbours in a row are rows apart: 10 matches in 3 columns
  // and 4 rows print 1 5 9, 2 6 10, 3 7, 4 8.
  for (int row = 0; row < rows; row++) {
    for (int col = 0, index = row + 1; col < columns && index <= count; col++, index += rows) {
      int printed = print_filename(matches[index]);
      // The last match in a row gets no padding, so no spaces trail towards the edge.
      if (col + 1 < columns && index + rows <= count) pad(printed, column_width);
    }
    tui_puts("\n");
  }
}
