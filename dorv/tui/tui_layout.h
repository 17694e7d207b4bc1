// The five layouts, the "layout" command and the window primitives that make, box,
// show, hide and refresh the windows' curses windows.
#pragma once

#include "dorv/tui/tui_data.h"

int tui_set_layout(tui_layout_type layout, int regs);
int tui_set_layout_for_display_command(const char* name);
void tui_add_win_to_layout(tui_win_type kind);
int tui_default_win_height(tui_win_type kind, tui_layout_type layout);
int tui_default_win_viewport_height(tui_win_type kind, tui_layout_type layout);
void init_gen_win_info(tui_gen_win_info* win, tui_win_type kind, int height, int width,
                       int origin_x, int origin_y);

// Window primitives. Until the screen is started (tui_screen_started) they keep the
// records alone, so that layouts can be computed without a terminal.
extern int tui_screen_started;
void tui_make_window(tui_gen_win_info* win, int box);
void tui_delete_win(WINDOW* window);
void tui_make_visible(tui_gen_win_info* win);
void tui_make_invisible(tui_gen_win_info* win);
void tui_make_all_visible();
void tui_make_all_invisible();
void tui_refresh_win(tui_gen_win_info* win);
void tui_refresh_all(tui_win_info** windows);
void box_win(tui_gen_win_info* win, int highlight);
void tui_highlight_win(tui_win_info* win);
void tui_unhighlight_win(tui_win_info* win);
void tui_check_and_display_highlight_if_needed(tui_win_info* win);
