// The source window's content: lines of a source file read from the symtab's table of
// line offsets, numbered, with tabs expanded and control characters made visible.
#pragma once

#include <cstdio>

#include "dorv/tui/tui_data.h"

struct symtab;

int tui_set_source_content(symtab* s, int line_no, int noerror);
void tui_show_symtab_source(symtab* s, tui_line_or_address position, int noerror);
int tui_source_is_displayed(const char* file_name);
void tui_vertical_source_scroll(tui_scroll_direction direction, int n);
// The symtab scrolling works in: the current source file, else the selected frame's.
symtab* tui_scroll_symtab();
// Shows line LINE of the current source file, FILE naming it in the status line.
void tui_show_source(const char* file, int line);

// Builds line LINE_NO as the window shows it into OUT (LIMIT + 1 bytes): the number in
// "%-6d" padded to the next multiple of TAB_LEN, then the text read from STREAM up to the
// end of its line, cut at LIMIT characters. Reads the rest of the line and its end.
void tui_build_source_line(FILE* stream, int line_no, int tab_len, int limit, char* out);
