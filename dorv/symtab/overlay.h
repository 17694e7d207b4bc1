// Overlays: sections that share run addresses and are mapped in and out by the program.
// The predicates and translations are what lookups ask; with overlay debugging off every
// section counts as mapped and no address is translated.
#pragma once

#include "dorv/shell/defs.h"

struct zel_section;
struct obj_section;

enum overlay_debugging_state { ovly_off = 0, ovly_on = 1, ovly_auto = 2 };
extern enum overlay_debugging_state overlay_debugging;
extern int overlay_cache_invalid;

// Registers the "overlay" commands.
void _initialize_symfile_overlays();
// Forgets the mapping state of every overlay section (automatic mode asks again).
void overlay_invalidate_all();
int section_is_overlay(zel_section* section);
int section_is_mapped(zel_section* section);
int pc_in_unmapped_range(CORE_ADDR pc, zel_section* section);
int pc_in_mapped_range(CORE_ADDR pc, zel_section* section);
CORE_ADDR overlay_unmapped_address(CORE_ADDR pc, zel_section* section);
CORE_ADDR overlay_mapped_address(CORE_ADDR pc, zel_section* section);
CORE_ADDR symbol_overlayed_address(CORE_ADDR address, zel_section* section);
zel_section* find_pc_overlay(CORE_ADDR pc);
zel_section* find_pc_mapped_section(CORE_ADDR pc);
