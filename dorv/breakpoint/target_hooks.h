// What planting breakpoints needs of the layers below it: the target's breakpoint and
// catchpoint operations, shared libraries and the overlay manager.
// Each has a default (no process, no libraries) that the owning
// module replaces by defining it.
#pragma once

#include "dorv/shell/defs.h"

struct bp_target_info;
struct breakpoint;
struct so_list;
struct ui_file;

// The target's software breakpoints: 0 or an error number. Without a process target the
// breakpoint instruction is written into memory.
int target_insert_breakpoint(bp_target_info* bp_tgt);
int target_remove_breakpoint(bp_target_info* bp_tgt);
// A fork, vfork or exec catchpoint through the target: true when planted (a failure is
// reported into STREAM and disables the catchpoint); removal gives 0 or an error number.
bool insert_process_catchpoint(breakpoint* b, ui_file* stream);
int remove_process_catchpoint(breakpoint* b);


// Shared libraries: whether an address lies in a loaded one, or in that one; its name.
bool address_in_loaded_library(CORE_ADDR address);
bool address_in_library(CORE_ADDR address, so_list* solib);
const char* library_name(so_list* solib);

// The overlay manager's event breakpoint at the named function, when it exists.
void create_overlay_event_breakpoint(const char* func_name);
// Set while the commands of a breakpoint run.
extern int executing_breakpoint_commands;
