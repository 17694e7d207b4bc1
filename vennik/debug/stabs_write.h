// Writing a generic debugging model as stabs: the 12-byte entries and their string table,
// which the copier stores as ".stab" and ".stabstr".
#pragma once

#include <cstddef>
#include <cstdint>

#include "vennik/debug/debug.h"

struct zel;

// On success the caller owns the two new buffers (released with free): the entries, a
// multiple of 12 bytes in the output's byte order, and the string table. The first entry's
// value is the string table's size, the second names the output file: `output_name`, or
// the file's own name when null (an in-place copy writes a temporary file first).
bool write_stabs_in_sections_debugging_info(zel* file, debug_model* m, uint8_t** symbols,
                                            size_t* symbols_size, uint8_t** strings,
                                            size_t* strings_size,
                                            const char* output_name = nullptr);
