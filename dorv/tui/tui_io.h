// Command-window I/O: the debugger's output and the line editor's input, echo and
// redisplay pass through the command window while the windows are on.
#pragma once

#include <cstdio>

struct ui_file;
struct ui_out;

extern ui_out* tui_out;
extern ui_out* tui_old_uiout;

void tui_initialize_io();
void tui_setup_io(int mode);
// A new terminal size or a return from the background: sets the resized flag and has
// the event loop repaint at the prompt. Safe in a signal handler.
void tui_note_resize();
// The terminal's size changes while the program runs in the foreground are signalled to the
// program's process group only: each new input line compares the size with the windows'.
void tui_check_terminal_size();
void tui_puts(const char* text);
// The line editor's key reader while the windows are on.
int tui_getc(FILE* stream);
// Set while a query reads its answer, which it shows itself.
extern int tui_reading_answer;
void tui_redisplay_readline();
ui_file* tui_fileopen(FILE* stream);
ui_file* tui_sfileopen(int size);
char* tui_file_get_strbuf(ui_file* file);
void tui_file_adjust_strbuf(int n, ui_file* file);

// The annotation filter on its own: whether character C is shown, COUNTER being the
// filter's state (-1 at start).
int tui_annotation_filter(int c, int* counter);
