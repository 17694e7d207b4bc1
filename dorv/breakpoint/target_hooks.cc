// The defaults of target_hooks.h.
#include "dorv/breakpoint/target_hooks.h"

#include "dorv/breakpoint/breakpoint.h"

// Weak symbols give way at link time to an ordinary definition of the same name, with no
// duplicate-symbol error. Left in place, software breakpoints go through the memory routines and
// the other hooks do nothing.
#define WEAK __attribute__((weak))

WEAK int target_insert_breakpoint(bp_target_info* bp_tgt) { return memory_insert_breakpoint(bp_tgt); }
WEAK int target_remove_breakpoint(bp_target_info* bp_tgt) { return memory_remove_breakpoint(bp_tgt); }
WEAK bool insert_process_catchpoint(breakpoint*, ui_file*) { return false; }
WEAK int remove_process_catchpoint(breakpoint*) { return 0; }
WEAK bool address_in_loaded_library(CORE_ADDR) { return false; }
WEAK bool address_in_library(CORE_ADDR, so_list*) { return false; }
WEAK const char* library_name(so_list*) { return ""; }
WEAK void create_overlay_event_breakpoint(const char*) {}
WEAK int executing_breakpoint_commands = 0;
