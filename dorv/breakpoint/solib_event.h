// The internal breakpoints at the dynamic linker's notification function, through which
// the program reports each change of its library list.
#pragma once

#include "dorv/shell/defs.h"

struct breakpoint;

breakpoint* create_solib_event_breakpoint(CORE_ADDR address);
void remove_solib_event_breakpoints();
