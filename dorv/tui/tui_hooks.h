// The debugger's hooks pointed at the windows while they are on: stops, frame changes,
// listings, queries, register writes, detaching and breakpoint events.
#pragma once

void tui_install_hooks();
void tui_remove_hooks();
