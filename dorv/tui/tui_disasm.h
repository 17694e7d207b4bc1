// The disassembly window's content and where it starts, so that the program counter sits
// about in its middle; going backwards re-synchronises on the preceding symbol.
#pragma once

#include "dorv/tui/tui_data.h"

int tui_set_disassem_content(CORE_ADDR address);
void tui_show_disassem(CORE_ADDR address);
void tui_show_disassem_and_update_source(CORE_ADDR address);
CORE_ADDR tui_get_begin_asm_address();
void tui_display_main();
CORE_ADDR tui_find_disassembly_address(CORE_ADDR pc, int n);
CORE_ADDR tui_get_low_disassembly_address(CORE_ADDR low, CORE_ADDR pc);
void tui_vertical_disassem_scroll(tui_scroll_direction direction, int n);
