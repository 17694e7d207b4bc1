// Window commands, the border settings, window heights and focus.
#pragma once

#include "dorv/tui/tui_data.h"

// The border: attributes and characters, recomputed from the settings each time the
// windows are switched on.
extern int tui_border_attrs;
extern int tui_active_border_attrs;
extern unsigned long tui_border_vline, tui_border_hline, tui_border_ulcorner, tui_border_urcorner,
    tui_border_llcorner, tui_border_lrcorner;
int tui_update_variables();

void tui_set_win_focus_to(tui_win_info* win);
int new_height_ok(tui_win_info* win, int height);
int tui_adjust_win_heights(tui_win_info* win, int height);
void tui_refresh_all_win();
void tui_update_dorv_sizes();
void tui_initialize_win();

void tui_scroll_forward(tui_win_info* win, int n);
void tui_scroll_backward(tui_win_info* win, int n);
void tui_scroll_left(tui_win_info* win, int n);
void tui_scroll_right(tui_win_info* win, int n);
void tui_scroll(tui_scroll_direction direction, tui_win_info* win, int n);
