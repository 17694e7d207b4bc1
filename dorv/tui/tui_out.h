// The text-window output object, wrapping the console's.
#pragma once

struct ui_out;

ui_out* tui_out_new(ui_out* console_out);
// With the windows on, listings come as rows that move the source window.
void tui_out_set_windows(ui_out* u, int on);
// The row written so far ends without its newline: the next field starts a row.
void tui_out_end_row(ui_out* u);
