// What the source and disassembly windows have in common: filling and drawing their
// lines, the "no source" picture, the execution-information column with its markers,
// the breakpoint bits of each line, and horizontal scrolling.
#pragma once

#include "dorv/tui/tui_data.h"

struct symtab;

extern const char* const NO_SRC_STRING;
extern const char* const NO_DISASSEM_STRING;

void tui_update_source_window(tui_win_info* win, symtab* s, tui_line_or_address position, int noerror);
void tui_update_source_window_as_is(tui_win_info* win, symtab* s, tui_line_or_address position,
                                    int noerror);
void tui_update_source_windows_with_addr(CORE_ADDR address);
void tui_update_source_windows_with_line(symtab* s, int line);

void tui_clear_source_content(tui_win_info* win, int display_prompt);
void tui_erase_source_content(tui_win_info* win, int display_prompt);
void tui_show_source_content(tui_win_info* win);
// The "no source" picture stored into the content: every line empty but the middle one.
void tui_set_source_content_nil(tui_win_info* win, const char* message);
int tui_alloc_source_buffer(tui_win_info* win);

void tui_horizontal_source_scroll(tui_win_info* win, tui_scroll_direction direction, int n);
void tui_set_is_exec_point_at(tui_line_or_address position, tui_win_info* win);
int tui_line_is_displayed(int line, tui_win_info* win, int check_threshold);
int tui_addr_is_displayed(CORE_ADDR address, tui_win_info* win, int check_threshold);

int tui_update_breakpoint_info(tui_win_info* win, int current_only);
// The number of a breakpoint being deleted, which no line shows any more (0 for none).
extern int tui_deleted_breakpoint;
void tui_update_all_breakpoint_info();

// The marker of a line with breakpoint bits BREAK_MODE, EXEC_POINT set on the line of the
// execution point: three characters and a NUL.
void tui_exec_marker(int break_mode, int exec_point, char marker[TUI_EXECINFO_SIZE]);
void tui_set_exec_info_content(tui_win_info* win);
void tui_show_exec_info_content(tui_win_info* win);
void tui_erase_exec_info_content(tui_win_info* win);
void tui_clear_exec_info_content(tui_win_info* win);
void tui_update_exec_info(tui_win_info* win);
