// Memory maps: a target's XML description of its RAM, ROM and flash ranges, read into
// memory regions.
#pragma once

#include <vector>

#include "dorv/target/memattr.h"

// The regions of the map in document order (newly allocated), or null when the document
// cannot be used (a warning has then been given).
std::vector<mem_region>* parse_memory_map(const char* memory_map);
