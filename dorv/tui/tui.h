// The text-window interface as the rest of the debugger sees it: switching the windows
// on and off.
#pragma once

#include "dorv/tui/tui_data.h"

extern int tui_active;

// Switches the windows on; raises the error that says why when that cannot be done.
void tui_enable_or_error();
void tui_enable();
void tui_disable();
int tui_get_command_dimension(unsigned int* width, unsigned int* height);

// For the disassemble command: whether a window of that kind is on the screen, where the
// disassembly window wants to start for a function from LOW holding PC, and moving it.
int tui_is_window_visible(tui_win_type kind);
CORE_ADDR tui_get_low_disassembly_address(CORE_ADDR low, CORE_ADDR pc);
void tui_show_assembly(CORE_ADDR address);
