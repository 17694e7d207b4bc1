// The status line (the locator) above the command window, and moving the source and
// disassembly windows to a frame.
#pragma once

#include <string>

#include "dorv/tui/tui_data.h"

struct frame_info;

// The status line's element, made on first use.
tui_locator_element* tui_locator();
void tui_set_locator_info(const char* file_name, const char* proc_name, int line_no, CORE_ADDR addr);
void tui_set_locator_filename(const char* file_name);
void tui_update_locator_filename(const char* file_name);
void tui_show_locator_content();
void tui_show_frame_info(frame_info* frame);
const char* tui_get_function_from_frame(frame_info* frame);

// The status line WIDTH characters wide from its fields, dropping those that do not fit.
std::string tui_format_status_line(int width, int single_key, const char* target, const char* process,
                                   const char* proc_name, int line_no, const char* address);
char* tui_make_status_line(tui_locator_element* element);
