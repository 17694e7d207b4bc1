// The data window: the registers of one group in columns of one-line cells, the ones
// that changed since the last check in standout, and the "tui reg" commands.
#pragma once

#include "dorv/tui/tui_data.h"

struct reggroup;
struct frame_info;

void tui_show_registers(reggroup* group);
void tui_check_data_values(frame_info* frame);
void tui_display_all_data();
void tui_refresh_data_win();
void tui_erase_data_content(const char* message);
void tui_display_data_from_line(int line);
void tui_vertical_data_scroll(tui_scroll_direction direction, int n);
int tui_first_data_item_displayed();
void tui_delete_data_content_windows();

// Lines and elements of the register cells in the data window's columns.
int tui_last_regs_line_no();
int tui_line_from_reg_element_no(int element);
int tui_first_reg_element_no_inline(int line);
int tui_last_reg_element_no_in_line(int line);
void tui_display_reg_element_at_line(int element, int line);
int tui_display_registers_from_line(int line, int force);
// The columns a cell text takes, a tab moving to the next multiple of 8.
int tui_text_columns(const char* text);
