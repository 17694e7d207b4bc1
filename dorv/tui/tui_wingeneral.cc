// Window primitives: curses windows for the records, their borders and refreshes.
#include <curses.h>

#include "dorv/tui/tui_layout.h"
#include "dorv/tui/tui_win.h"

// Creates, borders, shows, hides and repaints the curses windows that belong to the window
// records. Visibility changes go through make_visible, which compares the request with the
// record's visible flag and so builds or deletes a window only on a real change. The flag and the
// curses_win pointer are separate state: a record can be marked visible while it has no curses
// window, so the drawing functions test the pointer themselves.
int tui_screen_started;

void tui_delete_win(WINDOW* window) {
  if (window != nullptr) delwin(window);
}

// The title is written after wborder, over the top edge from column 3; in the other order the
// border would wipe it out.
void box_win(tui_gen_win_info* win, int highlight) {
  if (win == nullptr || win->curses_win == nullptr) return;
  WINDOW* w = win->curses_win;
  int attrs = highlight ? tui_active_border_attrs : tui_border_attrs;
  wattron(w, attrs);
  wborder(w, tui_border_vline, tui_border_vline, tui_border_hline, tui_border_hline,
          tui_border_ulcorner, tui_border_urcorner, tui_border_llcorner, tui_border_lrcorner);
  if (win->title != nullptr) mvwaddstr(w, 0, 3, win->title);
  wattroff(w, attrs);
}

// Before the screen is started only the visible flag is set, which leaves a visible record with a
// null curses_win. Once it is started, a failure to create the window returns before the flag is
// set, so a later request to show it tries again.
void tui_make_window(tui_gen_win_info* win, int box) {
  if (tui_screen_started) {
    // Curses takes a size of 0 for "up to the screen's edge": a window squeezed to nothing
    // by a small terminal stays without one.
    if (win->height < 1 || win->width < 1) return;
    win->curses_win = newwin(win->height, win->width, win->origin_y, win->origin_x);
    if (win->curses_win == nullptr) return;
    if (box) box_win(win, 0);
    scrollok(win->curses_win, TRUE);
    wrefresh(win->curses_win);
  }
  win->visible = 1;
}

namespace {

// The command window is never created or deleted here. Auxiliary windows are made without a
// border.
void make_visible(tui_gen_win_info* win, int visible) {
  if (win->type == WINTYPE_COMMAND) return;
  if (visible) {
    if (!win->visible) tui_make_window(win, !tui_win_is_auxillary(win->type));
  } else if (win->visible) {
    tui_delete_win(win->curses_win);
    // Later drawing calls test this pointer, so it must not keep pointing at the deleted window.
    win->curses_win = nullptr;
    win->visible = 0;
  }
}

void make_all_visible(int visible) {
  for (int kind = 0; kind < MAX_MAJOR_WINDOWS; kind++) {
    tui_win_info* win = tui_win_list[kind];
    if (win == nullptr || kind == WINTYPE_COMMAND) continue;
    // The execution column has its own record outside tui_win_list, so it has to follow its owner
    // explicitly.
    if (tui_win_is_source_type(win->generic.type) && win->detail.source_info.exec_info != nullptr)
      make_visible(win->detail.source_info.exec_info, visible);
    make_visible(&win->generic, visible);
  }
}

}  // namespace

void tui_make_visible(tui_gen_win_info* win) { make_visible(win, 1); }
void tui_make_invisible(tui_gen_win_info* win) { make_visible(win, 0); }
void tui_make_all_visible() { make_all_visible(1); }
void tui_make_all_invisible() { make_all_visible(0); }

void tui_refresh_win(tui_gen_win_info* win) {
  if (win->type == WINTYPE_COMMAND) return;
  if (win->curses_win != nullptr) wrefresh(win->curses_win);
}

void tui_refresh_all(tui_win_info** windows) {
  for (int kind = 0; kind < MAX_MAJOR_WINDOWS; kind++) {
    tui_win_info* win = windows[kind];
    if (win == nullptr || !win->generic.visible) continue;
    if (tui_win_is_source_type(win->generic.type)) {
      tui_gen_win_info* exec = win->detail.source_info.exec_info;
      if (exec != nullptr && exec->curses_win != nullptr) {
        // wrefresh sends only what curses believes has changed; touchwin marks the whole window so
        // that everything is repainted.
        touchwin(exec->curses_win);
        tui_refresh_win(exec);
      }
    }
    if (win->generic.curses_win != nullptr) {
      touchwin(win->generic.curses_win);
      // The command window is refreshed by its own I/O, but repainted with the rest.
      wrefresh(win->generic.curses_win);
    }
  }
  tui_gen_win_info* locator = tui_locator_win_info_ptr();
  if (locator->visible && locator->curses_win != nullptr) {
    touchwin(locator->curses_win);
    tui_refresh_win(locator);
  }
}

void tui_highlight_win(tui_win_info* win) {
  // may_highlight blocks only turning the highlight on; tui_unhighlight_win does not look at it.
  if (win == nullptr || !win->may_highlight || win->generic.curses_win == nullptr) return;
  box_win(&win->generic, 1);
  wrefresh(win->generic.curses_win);
  tui_set_win_highlight(win, 1);
}

void tui_unhighlight_win(tui_win_info* win) {
  if (win == nullptr || win->generic.curses_win == nullptr) return;
  box_win(&win->generic, 0);
  wrefresh(win->generic.curses_win);
  tui_set_win_highlight(win, 0);
}

// Redraws the border from the stored highlighted flag, for callers that have just erased it.
void tui_check_and_display_highlight_if_needed(tui_win_info* win) {
  if (win == nullptr || win->generic.type == WINTYPE_COMMAND) return;
  if (win->highlighted)
    tui_highlight_win(win);
  else
    tui_unhighlight_win(win);
}
