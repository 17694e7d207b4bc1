// The text-window interface as the rest of the debugger sees it: switching the windows
// on and off.
#pragma once

extern int tui_active;

// Switches the windows on; raises the error that says why when that cannot be done.
void tui_enable_or_error();
void tui_enable();
void tui_disable();
int tui_get_command_dimension(unsigned int* width, unsigned int* height);
