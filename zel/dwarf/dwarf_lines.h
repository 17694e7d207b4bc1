// Source file, function and line for an address (and the declaration of a symbol) from a
// file's DWARF debugging information: the version 2 reader and the version 1 reader. The
// caller owns the slot in which each reader keeps what it has parsed of one file.
#pragma once

#include "zel/zel.h"

bool _zel_dwarf2_find_nearest_line(zel* file, zel_section* section, zel_symbol** symbols,
                                   zel_vma offset, const char** filename_ptr,
                                   const char** functionname_ptr, unsigned int* linenumber_ptr,
                                   unsigned int addr_size, void** pinfo);
bool _zel_dwarf2_find_line(zel* file, zel_symbol** symbols, zel_symbol* symbol,
                           const char** filename_ptr, unsigned int* linenumber_ptr,
                           unsigned int addr_size, void** pinfo);
bool _zel_dwarf2_find_inliner_info(zel* file, const char** filename_ptr,
                                   const char** functionname_ptr, unsigned int* linenumber_ptr,
                                   void** pinfo);
// Frees what the version 2 reader holds for a file (called when the file is closed).
void _zel_dwarf2_cleanup_debug_info(zel* file, void** pinfo);

bool _zel_dwarf1_find_nearest_line(zel* file, zel_section* section, zel_symbol** symbols,
                                   zel_vma offset, const char** filename_ptr,
                                   const char** functionname_ptr, unsigned int* linenumber_ptr,
                                   void** pinfo);
void _zel_dwarf1_cleanup_debug_info(zel* file, void** pinfo);
