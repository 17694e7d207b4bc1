// Address maps: at most one value per target address. The mutable kind (a splay tree of
// transitions) is built while a unit is read, then frozen into the fixed kind (a sorted
// array of transitions) that block lookups search.
#pragma once

#include "dorv/shell/defs.h"

struct obstack;
struct addrmap;

addrmap* addrmap_create_mutable(obstack* obstack);
void addrmap_set_empty(addrmap* map, CORE_ADDR start, CORE_ADDR end_inclusive, void* obj);
void* addrmap_find(addrmap* map, CORE_ADDR addr);
addrmap* addrmap_create_fixed(addrmap* original, obstack* obstack);
void addrmap_relocate(addrmap* map, CORE_ADDR offset);
