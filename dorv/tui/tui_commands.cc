// The window commands (focus, winheight, info win, refresh, tabset), the border settings
// under "set tui" and "show tui", and the full repaint.
#include <curses.h>

#include <csignal>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/shell/top.h"
#include "dorv/text/utils.h"
#include "dorv/shell/init.h"
#include "dorv/tui/tui.h"
#include "dorv/tui/tui_commands.h"
#include "dorv/tui/tui_regs.h"
#include "dorv/tui/tui_stack.h"
#include "dorv/tui/tui_winsource.h"
#include "dorv/tui/tui_io.h"
#include "dorv/tui/tui_layout.h"
#include "dorv/tui/tui_win.h"

// Registers the window commands and border settings, and carries them out on the shared window
// records. A typical command first switches the windows on, then parses a copy of its argument,
// looks up a visible window by its upper-case name and hands it to the scrolling, height or focus
// code. Border settings are stored as names, and tui_update_variables must run to turn them into
// the curses attributes and characters held here. After a successful winheight, the pager's width
// and height are set again from the command window.
int tui_border_attrs;
int tui_active_border_attrs;
// Plain ASCII until tui_update_variables first runs; the default kind, "acs", then replaces them
// with line-drawing characters.
unsigned long tui_border_vline = '|', tui_border_hline = '-', tui_border_ulcorner = '+',
              tui_border_urcorner = '+', tui_border_llcorner = '+', tui_border_lrcorner = '+';

namespace {

const char invalid_window[] =
    "Invalid window specified. \nThe window name specified must be valid and visible.\n";
const char winheight_usage[] = "Usage: winheight <win_name> [+ | -] <#lines>\n";
const char focus_usage[] = "Usage: focus {<win> | next | prev}\n";

// A (name, value) table ended by an empty row, then the row an unknown name gives. A
// negative value stands for the alternate character set's character of that number.
struct translate_row {
  const char* name;
  long value;
};

// The row after the empty one is reached just by falling off the search, so it must stay last and
// must not be left out when rows are added.
const translate_row border_mode_translate[] = {
    {"normal", A_NORMAL},
    {"standout", A_STANDOUT},
    {"reverse", A_REVERSE},
    {"half", A_DIM},
    {"half-standout", A_DIM | A_STANDOUT},
    {"bold", A_BOLD},
    {"bold-standout", A_BOLD | A_STANDOUT},
    {nullptr, 0},
    {"normal", A_NORMAL},
};

// Numbering starts at 1 because the tables store these negated, and a negated 0 could not be told
// from an ordinary value. The curses ACS characters are read from a table filled in when the
// terminal is set up, so they cannot be constants in a static table.
enum { ACS_V = 1, ACS_H, ACS_UL, ACS_UR, ACS_LL, ACS_LR };

const translate_row border_kind_translate_vline[] = {
    {"space", ' '}, {"ascii", '|'}, {"acs", -ACS_V}, {nullptr, 0}, {"ascii", '|'}};
const translate_row border_kind_translate_hline[] = {
    {"space", ' '}, {"ascii", '-'}, {"acs", -ACS_H}, {nullptr, 0}, {"ascii", '-'}};
const translate_row border_kind_translate_ulcorner[] = {
    {"space", ' '}, {"ascii", '+'}, {"acs", -ACS_UL}, {nullptr, 0}, {"ascii", '+'}};
const translate_row border_kind_translate_urcorner[] = {
    {"space", ' '}, {"ascii", '+'}, {"acs", -ACS_UR}, {nullptr, 0}, {"ascii", '+'}};
const translate_row border_kind_translate_llcorner[] = {
    {"space", ' '}, {"ascii", '+'}, {"acs", -ACS_LL}, {nullptr, 0}, {"ascii", '+'}};
const translate_row border_kind_translate_lrcorner[] = {
    {"space", ' '}, {"ascii", '+'}, {"acs", -ACS_LR}, {nullptr, 0}, {"ascii", '+'}};

// Null-terminated lists of the accepted values. Each name also needs a row in the translation
// tables; one without a row would be accepted and then silently drawn with the fallback.
const char* tui_border_kind_enums[] = {"space", "ascii", "acs", nullptr};
const char* tui_border_mode_enums[] = {"normal", "standout", "reverse", "half",
                                       "half-standout", "bold", "bold-standout", nullptr};
const char* tui_border_kind = "acs";
const char* tui_border_mode = "normal";
const char* tui_active_border_mode = "bold-standout";

// Returns the matching row, or the one after the empty row. A null name matches nothing and so
// takes the fallback too: an unknown kind looked up in the vertical-line table gives '|'.
const translate_row* translate(const char* name, const translate_row* table) {
  for (; table->name != nullptr; table++)
    if (name != nullptr && strcmp(name, table->name) == 0) return table;
  return table + 1;
}

// A value of 0 or more is the character itself. "acs" in the vertical-line table gives -1, which
// selects ACS_VLINE here, at call time, so curses must already be set up for that kind.
unsigned long border_char(const char* kind, const translate_row* table) {
  long value = translate(kind, table)->value;
  if (value >= 0) return static_cast<unsigned long>(value);
  switch (-value) {
    case ACS_V: return ACS_VLINE;
    case ACS_H: return ACS_HLINE;
    case ACS_UL: return ACS_ULCORNER;
    case ACS_UR: return ACS_URCORNER;
    case ACS_LL: return ACS_LLCORNER;
    default: return ACS_LRCORNER;
  }
}

// The caller owns the result and releases it with xfree. Window names are compared in upper case,
// which is why commands convert what the user typed. The cast matters: toupper is undefined for
// negative char values.
char* upper_copy(const char* text) {
  char* copy = xstrdup(text);
  for (char* p = copy; *p != '\0'; p++) *p = toupper(static_cast<unsigned char>(*p));
  return copy;
}

void refresh_data_window() {
  if (TUI_DATA_WIN != nullptr && TUI_DATA_WIN->generic.visible) tui_refresh_win(&TUI_DATA_WIN->generic);
}

void tui_refresh_all_win_command(char*, int) {
  tui_enable_or_error();
  tui_refresh_all_win();
}

void tui_set_tab_width_command(char* arg, int) {
  tui_enable_or_error();
  // The windows are switched on before the argument is looked at, so a bare "tabset" still has
  // that effect.
  if (arg == nullptr) return;
  // Text that is not a number gives 0 from atoi and is refused by the same test as a real 0.
  int width = atoi(arg);
  if (width < 1)
    warning(_("Tab widths greater than 0 must be specified."));
  else
    tui_set_default_tab_len(width);
}

void tui_set_win_height(char* arg, int) {
  tui_enable_or_error();
  if (arg == nullptr) {
    printf_filtered("%s", winheight_usage);
    return;
  }
  // A copy, because the blank after the window name is overwritten below to end it. Both copies go
  // on the cleanup chain, so the returns below, and an error raised by a callee, need no separate
  // release.
  char* buffer = xstrdup(arg);
  cleanup* chain = make_cleanup(xfree, buffer);
  char* blank = strchr(buffer, ' ');
  if (blank == nullptr) {
    printf_filtered("%s", winheight_usage);
    do_cleanups(chain);
    return;
  }
  *blank = '\0';
  char* name = upper_copy(buffer);
  make_cleanup(xfree, name);
  tui_win_info* win = tui_partial_win_by_name(name);
  // A window hidden by a layout switch keeps its record, so finding one by name is not enough.
  if (win == nullptr || !win->generic.visible) {
    warning(_("%s"), invalid_window);
    do_cleanups(chain);
    return;
  }
  char* rest = blank + 1;
  while (*rest == ' ') rest++;
  // With nothing but blanks after the name, the command ends without a change or a message.
  if (*rest != '\0') {
    int sign = 0;
    // Reads the sign and steps past it. For a window of 15 lines, "+3" asks for 18, "-3" for 12
    // and a plain "10" for 10.
    if (*rest == '+' || *rest == '-') sign = *rest++ == '+' ? 1 : -1;
    int lines = atoi(rest);
    // Tests the number before the sign is applied, so "+0" and "-0" are refused, as is text that
    // is not a number.
    if (lines < 1) {
      warning(_("Invalid window height specified.\n%s"), winheight_usage);
    } else {
      int height = sign == 0 ? lines : win->generic.height + sign * lines;
      // The upper and lower limits are left to this call, which returns non-zero when the height
      // does not fit the layout.
      if (tui_adjust_win_heights(win, height) != 0)
        warning(_("Invalid window height specified.\n%s"), winheight_usage);
      else
        tui_update_dorv_sizes();
    }
  }
  do_cleanups(chain);
}

void tui_xdb_set_win_height_command(char* arg, int) {
  tui_enable_or_error();
  int lines = arg != nullptr ? atoi(arg) : 0;
  // The argument counts the lines above the command window, and one more goes to the locator: on
  // 24 lines, "w 15" leaves the command window 24 - 15 - 1 = 8.
  int height = tui_term_height() - lines - 1;
  // The order of the tests matters: a missing or non-positive count stops before any height is
  // tried, and the last test is the one that makes the change.
  if (lines <= 0 || !new_height_ok(TUI_CMD_WIN, height) || tui_adjust_win_heights(TUI_CMD_WIN, height) != 0)
    warning(_("Invalid window height specified.\n%s"), "Usage: w <#lines>\n");
}

void tui_set_focus_command(char* arg, int) {
  tui_enable_or_error();
  if (arg == nullptr) {
    warning(_("Incorrect Number of Arguments.\n%s"), focus_usage);
    return;
  }
  char* name = upper_copy(arg);
  tui_win_info* focus = tui_win_with_focus();
  tui_win_info* win;
  // The two directions are tried before the window names. Without a focus window there is nothing
  // to step from, so the result is null and ends in the warning below.
  if (subset_compare(name, "NEXT"))
    win = focus != nullptr ? tui_next_win(focus) : nullptr;
  else if (subset_compare(name, "PREV"))
    win = focus != nullptr ? tui_prev_win(focus) : nullptr;
  else
    win = tui_partial_win_by_name(name);
  xfree(name);
  if (win == nullptr || !win->generic.visible) {
    warning(_("%s"), invalid_window);
  } else {
    tui_set_win_focus_to(win);
    // The curses window may not exist yet, and keypad needs a real one. Function-key decoding is
    // on while another window has the focus and off when the command window has it.
    if (TUI_CMD_WIN->generic.curses_win != nullptr)
      keypad(TUI_CMD_WIN->generic.curses_win, win != TUI_CMD_WIN);
  }
  // This and the message below also run after a refused name; the message then reports the focus
  // that was kept.
  refresh_data_window();
  if (tui_win_with_focus() != nullptr)
    printf_filtered("Focus set to %s window.\n", tui_win_name(&tui_win_with_focus()->generic));
}

// The count (when asked for) and the window of a scrolling command's argument.
void parse_scrolling_args(char* arg, tui_win_info** win_to_scroll, int* num_to_scroll) {
  // Both results get defaults before any return: count 0 and the focus window. The count pointer
  // may be null when the caller has no use for it.
  if (num_to_scroll != nullptr) *num_to_scroll = 0;
  *win_to_scroll = tui_win_with_focus();
  if (arg == nullptr) return;
  char* buffer = xstrdup(arg);
  cleanup* chain = make_cleanup(xfree, buffer);
  char* name = buffer;
  // A leading digit means a count first: "3 src" gives 3 and the source window, "3" alone gives 3
  // and the focus window. Without one, the whole text is taken as a window name.
  if (isdigit(static_cast<unsigned char>(*buffer))) {
    char* blank = strchr(buffer, ' ');
    if (num_to_scroll != nullptr) *num_to_scroll = atoi(buffer);
    // A count alone scrolls the focus window.
    if (blank == nullptr) {
      do_cleanups(chain);
      return;
    }
    *blank = '\0';
    name = blank + 1;
  }
  while (*name == ' ') name++;
  char question[] = "?";
  // An empty name would match the first window in the lookup. A question mark begins no window
  // name, so "3 " ends in the error below instead.
  if (*name == '\0') name = question;
  char* upper = upper_copy(name);
  make_cleanup(xfree, upper);
  tui_win_info* win = tui_partial_win_by_name(upper);
  // error does not return, so the caller never goes on to scroll with a half-parsed argument.
  if (win == nullptr || !win->generic.visible) error(_("%s"), invalid_window);
  // The command window is not scrolled by these commands; naming it picks the first window in the
  // source window list instead.
  if (win == TUI_CMD_WIN) win = tui_source_windows()->list[0];
  *win_to_scroll = win;
  do_cleanups(chain);
}

// The count of the plus and minus commands: 1 without an argument.
void scroll_vertically(char* arg, tui_scroll_direction direction) {
  tui_enable_or_error();
  int n = 1;
  // These defaults serve the call without an argument: one line in the focus window. With an
  // argument, the parser overwrites both.
  tui_win_info* win = tui_win_with_focus();
  if (arg != nullptr) parse_scrolling_args(arg, &win, &n);
  tui_scroll(direction, win, n);
}

void scroll_horizontally(char* arg, tui_scroll_direction direction) {
  tui_enable_or_error();
  int n;
  tui_win_info* win;
  // Called even for a null argument, because the parser is what gives the two uninitialized
  // variables their values.
  parse_scrolling_args(arg, &win, &n);
  tui_scroll(direction, win, n);
}

void tui_scroll_forward_command(char* arg, int) { scroll_vertically(arg, FORWARD_SCROLL); }
void tui_scroll_backward_command(char* arg, int) { scroll_vertically(arg, BACKWARD_SCROLL); }
void tui_scroll_left_command(char* arg, int) { scroll_horizontally(arg, LEFT_SCROLL); }
void tui_scroll_right_command(char* arg, int) { scroll_horizontally(arg, RIGHT_SCROLL); }

void tui_all_windows_info(char*, int) {
  tui_win_info* focus = tui_win_with_focus();
  for (tui_win_info* win : tui_win_list) {
    // A slot stays null until some layout first needs its window, and a hidden window keeps its
    // slot, so both must be skipped.
    if (win == nullptr || !win->generic.visible) continue;
    printf_filtered(win == focus ? "        %s\t(%d lines)  <has focus>\n" : "        %s\t(%d lines)\n",
                    tui_win_name(&win->generic), win->generic.height);
  }
}

void show_tui_border_kind(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("The kind of border for TUI windows is \"%s\".\n"), value);
}
void show_tui_border_mode(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("The attribute mode to use for the TUI window borders is \"%s\".\n"),
                   value);
}
void show_tui_active_border_mode(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("The attribute mode to use for the active TUI window border is \"%s\".\n"),
                   value);
}

cmd_list_element* tui_setlist;
cmd_list_element* tui_showlist;
cmd_list_element* tui_cmd_list;

// The bare prefixes do nothing; they exist to carry the subcommands registered under them.
void set_tui_cmd(char*, int) {}
void show_tui_cmd(char*, int) {}

void tui_command(char*, int) {
  printf_unfiltered(_("\"tui\" must be followed by the name of a tui command.\n"));
  help_list(tui_cmd_list, "tui ", -1, dorv_stdout);
}

}  // namespace

// Returns the address of the list head rather than the list, because adding the first subcommand
// to an empty list has to change the head.
cmd_list_element** tui_get_cmd_list() {
  if (tui_cmd_list == nullptr)
    add_prefix_cmd("tui", class_tui, tui_command, _("Text User Interface commands."), &tui_cmd_list,
                   "tui ", 0, &cmdlist);
  return &tui_cmd_list;
}

// Returns 1 when a value in use has changed, so the caller can tell whether borders need
// redrawing. With the default settings the first call returns 1, since the active attributes start
// at 0 and become bold and standout.
int tui_update_variables() {
  int changed = 0;
  auto update = [&](auto& variable, auto value) {
    if (variable != value) {
      variable = value;
      changed = 1;
    }
  };
  update(tui_border_attrs, static_cast<int>(translate(tui_border_mode, border_mode_translate)->value));
  update(tui_active_border_attrs,
         static_cast<int>(translate(tui_active_border_mode, border_mode_translate)->value));
  // The lower-right corner stands for all six characters.
  update(tui_border_lrcorner, border_char(tui_border_kind, border_kind_translate_lrcorner));
  tui_border_llcorner = border_char(tui_border_kind, border_kind_translate_llcorner);
  tui_border_ulcorner = border_char(tui_border_kind, border_kind_translate_ulcorner);
  tui_border_urcorner = border_char(tui_border_kind, border_kind_translate_urcorner);
  tui_border_hline = border_char(tui_border_kind, border_kind_translate_hline);
  tui_border_vline = border_char(tui_border_kind, border_kind_translate_vline);
  return changed;
}

void tui_refresh_all_win() {
  // Makes the next refresh repaint the whole terminal rather than just the differences curses
  // knows of, which is what removes text written behind its back. It needs a started screen.
  if (tui_screen_started) clearok(curscr, TRUE);
  // The windows come first and their contents after, since the loop below writes into windows that
  // must already be up to date.
  tui_refresh_all(tui_win_list);
  for (int i = 0; i < tui_source_windows()->count; i++) {
    tui_win_info* win = tui_source_windows()->list[i];
    if (win == nullptr || !win->generic.visible) continue;
    tui_show_source_content(win);
    tui_check_and_display_highlight_if_needed(win);
    // The margin is cleared before it is drawn, so that marks from the previous state do not
    // remain.
    tui_erase_exec_info_content(win);
    tui_update_exec_info(win);
  }
  if (TUI_DATA_WIN != nullptr && TUI_DATA_WIN->generic.visible) tui_refresh_data_win();
  tui_show_locator_content();
}

void tui_update_dorv_sizes() {
  int width = tui_term_width(), height = tui_term_height();
  // While the windows are on, output is paged within the command window, not the terminal. At
  // 24x80 in the source layout this gives width 80 and height 8; with the windows off, 80 and 24.
  if (tui_active && TUI_CMD_WIN != nullptr) {
    width = TUI_CMD_WIN->generic.width;
    height = TUI_CMD_WIN->generic.height;
  }
  char command[64];
  xsnprintf(command, sizeof command, "set width %d", width);
  // Going through the command interpreter makes this equal to the user typing the setting, so
  // whatever the set commands do besides storing the value happens too.
  execute_command(command, 0);
  xsnprintf(command, sizeof command, "set height %d", height);
  execute_command(command, 0);
}

namespace {

// A signal can arrive in the middle of a curses call or an allocation, so the handler does no more
// than note the resize. Redrawing must not be added here.
void tui_sigwinch_handler(int) { tui_note_resize(); }

}  // namespace

void tui_initialize_win() {
  struct sigaction action = {};
  action.sa_handler = tui_sigwinch_handler;
  sigemptyset(&action.sa_mask);
  // Without SA_RESTART, a blocking read is interrupted by the signal instead of being resumed, so
  // waiting for a key does not hide a resize.
  action.sa_flags = 0;
  sigaction(SIGWINCH, &action, nullptr);
}

// Order matters: the "set tui" and "show tui" prefixes come before the border settings that join
// their lists, and a command comes before its alias, which refers to it by name.
void _initialize_tui_win() {
  add_prefix_cmd("tui", class_tui, set_tui_cmd, _("TUI configuration variables"), &tui_setlist,
                 "set tui ", 0, &setlist);
  add_prefix_cmd("tui", class_tui, show_tui_cmd, _("TUI configuration variables"), &tui_showlist,
                 "show tui ", 0, &showlist);
  tui_get_cmd_list();

  add_com("+", class_tui, tui_scroll_forward_command,
          _("Scroll window forward.\nUsage: + [win] [n]\n"));
  add_com("-", class_tui, tui_scroll_backward_command,
          _("Scroll window backward.\nUsage: - [win] [n]\n"));
  add_com("<", class_tui, tui_scroll_left_command, _("Scroll window forward.\nUsage: < [win] [n]\n"));
  add_com(">", class_tui, tui_scroll_right_command, _("Scroll window backward.\nUsage: > [win] [n]\n"));
  add_com("refresh", class_tui, tui_refresh_all_win_command, _("Refresh the terminal display.\n"));
  // xdb_commands is read once, here and below for "w", so it must have its final value before this
  // runs.
  if (xdb_commands) add_com_alias("U", "refresh", class_tui, 0);
  add_com("tabset", class_tui, tui_set_tab_width_command,
          _("Set the width (in characters) of tab stops.\nUsage: tabset <n>\n"));
  add_com("winheight", class_tui, tui_set_win_height,
          _("Set the height of a specified window.\n"
            "Usage: winheight <win_name> [+ | -] <#lines>\n"
            "Window names are:\n"
            "src  : the source window\n"
            "cmd  : the command window\n"
            "asm  : the disassembly window\n"
            "regs : the register display\n"));
  add_com_alias("wh", "winheight", class_tui, 0);
  add_info("win", tui_all_windows_info, _("List of all displayed windows.\n"));
  add_com("focus", class_tui, tui_set_focus_command,
          _("Set focus to named window or next/prev window.\n"
            "Usage: focus {<win> | next | prev}\n"
            "Valid Window names are:\n"
            "src  : the source window\n"
            "asm  : the disassembly window\n"
            "regs : the register display\n"
            "cmd  : the command window\n"));
  add_com_alias("fs", "focus", class_tui, 0);
  if (xdb_commands)
    add_com("w", class_xdb, tui_xdb_set_win_height_command,
            _("XDB compatibility command for setting the height of a command window.\n"
              "Usage: w <#lines>\n"));

  add_setshow_enum_cmd("border-kind", no_class, tui_border_kind_enums, &tui_border_kind,
                       _("Set the kind of border for TUI windows."),
                       _("Show the kind of border for TUI windows."),
                       _("This variable controls the border of TUI windows:\n"
                         "space           use a white space\n"
                         "ascii           use ascii characters + - | for the border\n"
                         "acs             use the Alternate Character Set"),
                       nullptr, show_tui_border_kind, &tui_setlist, &tui_showlist);
  add_setshow_enum_cmd("border-mode", no_class, tui_border_mode_enums, &tui_border_mode,
                       _("Set the attribute mode to use for the TUI window borders."),
                       _("Show the attribute mode to use for the TUI window borders."),
                       _("This variable controls the attributes to use for the window borders:\n"
                         "normal          normal display\n"
                         "standout        use highlight mode of terminal\n"
                         "reverse         use reverse video mode\n"
                         "half            use half bright\n"
                         "half-standout   use half bright and standout mode\n"
                         "bold            use extra bright or bold\n"
                         "bold-standout   use extra bright or bold with standout mode"),
                       nullptr, show_tui_border_mode, &tui_setlist, &tui_showlist);
  // Shares its list of values with border-mode but stores into its own variable, so the focused
  // window can look different from the rest.
  add_setshow_enum_cmd("active-border-mode", no_class, tui_border_mode_enums,
                       &tui_active_border_mode,
                       _("Set the attribute mode to use for the active TUI window border."),
                       _("Show the attribute mode to use for the active TUI window border."),
                       _("This variable controls the attributes to use for the active window border:\n"
                         "normal          normal display\n"
                         "standout        use highlight mode of terminal\n"
                         "reverse         use reverse video mode\n"
                         "half            use half bright\n"
                         "half-standout   use half bright and standout mode\n"
                         "bold            use extra bright or bold\n"
                         "bold-standout   use extra bright or bold with standout mode"),
                       nullptr, show_tui_active_border_mode, &tui_setlist, &tui_showlist);
}
