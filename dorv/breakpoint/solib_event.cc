// Shared-library event breakpoints.
#include "dorv/breakpoint/solib_event.h"

#include "dorv/breakpoint/breakpoint.h"

// Creates breakpoints for shared-library events at a given address and later deletes them by type,
// so callers need not keep pointers.
breakpoint* create_solib_event_breakpoint(CORE_ADDR address) {
  return create_internal_breakpoint(address, bp_shlib_event);
}

void remove_solib_event_breakpoints() {
  breakpoint* b;
  breakpoint* temp;
  ALL_BREAKPOINTS_SAFE(b, temp) {
    if (b->type == bp_shlib_event) delete_breakpoint(b);
  }
}
