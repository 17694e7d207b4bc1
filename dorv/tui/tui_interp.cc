// The "tui" interpreter, which replaces "console": in line mode it behaves exactly as the
// console does; with the windows on, the debugger's I/O goes through the command window.
// Switching the windows on and off.
#include <curses.h>
#include <readline/readline.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/shell/event_loop.h"
#include "dorv/shell/event_top.h"
#include "dorv/shell/interps.h"
#include "dorv/target/target.h"
#include "dorv/text/utils.h"
#include "dorv/shell/init.h"
#include "dorv/tui/tui.h"
#include "dorv/tui/tui_data.h"
#include "dorv/tui/tui_io.h"
#include "dorv/tui/tui_keys.h"
#include "dorv/frame/frame.h"
#include "dorv/tui/tui_hooks.h"
#include "dorv/tui/tui_layout.h"
#include "dorv/tui/tui_stack.h"
#include "dorv/tui/tui_winsource.h"
#include "dorv/tui/tui_out.h"
#include "dorv/tui/tui_win.h"

int tui_active;

namespace {

int tui_finish_init = 1;
int tui_start_enabled;

void tui_exit() { tui_disable(); }

void* tui_init() {
  atexit(tui_exit);
  tui_initialize_static_data();
  // The console's own output object, so that line mode prints exactly as the console
  // does; the streams, the pipe and the signal handlers are made when the windows first
  // come on, so that nothing changes for a session that never shows them.
  tui_old_uiout = cli_uiout;
  tui_initialize_readline();
  return nullptr;
}

int tui_resume(void*) {
  // The console object follows the standard output that the line editor's set-up
  // makes, unless it was writing somewhere else.
  ui_file* stream = cli_out_set_stream(tui_old_uiout, dorv_stdout);
  if (stream != dorv_stdout) {
    cli_out_set_stream(tui_old_uiout, stream);
    stream = nullptr;
  }
  dorv_setup_readline();
  console_streams_resume();
  if (stream != nullptr) cli_out_set_stream(tui_old_uiout, dorv_stdout);
  uiout = tui_out;
  if (tui_start_enabled) {
    tui_start_enabled = 0;
    try {
      tui_enable_or_error();
    } catch (const dorv_exception& e) {
      if (isatty(0) && e.message != nullptr) warning("%s", e.message);
    }
  }
  return 1;
}

int tui_suspend(void*) {
  tui_start_enabled = tui_active;
  tui_disable();
  console_streams_suspend();
  dorv_disable_readline();
  return 1;
}

int tui_display_prompt_p(void*) { return !interp_quiet_p(nullptr); }

// No exec procedure: "interpreter-exec tui" and "-interpreter-exec tui" are refused as
// unsupported.
const interp_procs tui_interp_procs = {
    tui_init, tui_resume, tui_suspend, nullptr, tui_display_prompt_p, nullptr,
};

}  // namespace

void tui_enable_or_error() {
  if (tui_active) return;
  if (tui_finish_init) {
    if (!isatty(0) || !isatty(1)) error(_("Cannot enable the TUI when output is not a terminal"));
    tui_initialize_io();
    // Unlike initscr, newterm returns when the terminal type is unknown.
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr) {
      const char* term = getenv("TERM");
      error(_("Cannot enable the TUI: error opening terminal [TERM=%s]"), term != nullptr ? term : "");
    }
    set_term(screen);
    cbreak();
    noecho();
    nodelay(stdscr, FALSE);
    nl();
    keypad(stdscr, TRUE);
    tui_screen_started = 1;
    tui_initialize_win();
    tui_set_term_height_to(LINES);
    tui_set_term_width_to(COLS);
    def_prog_mode();
    tui_show_frame_info(nullptr);
    tui_update_variables();
    tui_set_layout(LAYOUT_SOURCE_COMMAND, 0);
    tui_set_win_focus_to(TUI_SRC_WIN);
    keypad(TUI_CMD_WIN->generic.curses_win, TRUE);
    wrefresh(TUI_CMD_WIN->generic.curses_win);
    tui_finish_init = 0;
  } else {
    if (!isatty(0) || !isatty(1)) error(_("Cannot enable the TUI when output is not a terminal"));
    def_shell_mode();
    clearok(stdscr, TRUE);
  }
  tui_install_hooks();
  rl_startup_hook = tui_rl_startup_hook;
  tui_update_variables();
  tui_setup_io(1);
  tui_active = 1;
  if (frame_info* frame = deprecated_safe_get_selected_frame()) tui_show_frame_info(frame);
  tui_set_key_mode(tui_current_key_mode);
  tui_refresh_all_win();
  target_terminal_save_ours();
  tui_update_dorv_sizes();
}

void tui_enable() {
  try {
    tui_enable_or_error();
  } catch (const dorv_exception& e) {
    if (e.message != nullptr) warning("%s", e.message);
  }
}

void tui_disable() {
  if (!tui_active) return;
  tui_remove_hooks();
  tui_restore_standard_keymap();
  rl_startup_hook = nullptr;
  rl_already_prompted = 0;
  endwin();
  tui_setup_io(0);
  target_terminal_save_ours();
  tui_active = 0;
  tui_update_dorv_sizes();
}

int tui_get_command_dimension(unsigned int* width, unsigned int* height) {
  if (!tui_active || TUI_CMD_WIN == nullptr) return 0;
  *width = TUI_CMD_WIN->generic.width;
  *height = TUI_CMD_WIN->generic.height;
  return 1;
}

int tui_is_window_visible(tui_win_type kind) {
  return tui_active && tui_win_list[kind] != nullptr && tui_win_list[kind]->generic.visible;
}

void tui_show_assembly(CORE_ADDR address) {
  tui_add_win_to_layout(WINTYPE_DISASSEMBLY);
  tui_update_source_windows_with_addr(address);
}

void _initialize_tui_interp() {
  // The interpreter's own object, which the command loop makes current before every
  // event: in line mode it prints as the console's does.
  tui_out = tui_out_new(cli_uiout);
  interp_add(interp_new("tui", nullptr, tui_out, &tui_interp_procs));
  if (interpreter_p == nullptr) return;
  if (strcmp(interpreter_p, "tui") == 0) {
    tui_start_enabled = 1;
  } else if (strcmp(interpreter_p, "console") == 0) {
    xfree(interpreter_p);
    interpreter_p = xstrdup("tui");
  }
}
