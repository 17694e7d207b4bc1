// The writing half of the COFF/PE back end: symbol-table writing, line numbers and
// relocations of an output, the object writer's layout and contents, and the checksum.
#pragma once

#include "zel/coff/coff_backend.h"

bool coff_renumber_symbols(zel* file, int* first_undef);
void coff_mangle_symbols(zel* file);
bool coff_write_symbols(zel* file);
unsigned coff_count_linenumbers(zel* file);
bool coff_write_linenumbers(zel* file);

bool coff_compute_section_file_positions(zel* file);
bool coff_set_section_contents(zel* file, zel_section* section, const void* location,
                               file_ptr offset, zel_size_type count);
bool coff_write_object_contents(zel* file);
bool coff_apply_checksum(zel* file);
// The 16-bit folded sum of the file's little-endian 16-bit words; BYTES gets the length.
uint32_t coff_compute_checksum(zel* file, uint32_t* bytes);

bool pe_zel_copy_private_zel_data(zel* input, zel* output);
bool _zel_pe_zel_copy_private_section_data(zel* input, zel_section* isec, zel* output,
                                           zel_section* osec);
bool _zel_pei_final_link_postscript(zel* file, zel_link_info* info);
bool pe_print_private_zel_data(zel* file, void* stream);
