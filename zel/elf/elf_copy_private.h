// The copy-private-data entries of the ELF vectors (what a copy of an ELF file carries
// over beyond the generic records), and the copy of object attributes they use.
#pragma once

struct zel;
struct zel_section;
struct zel_symbol;
struct zel_link_info;

bool _zel_elf_copy_private_zel_data(zel* input, zel* output);
bool _zel_elf_init_private_section_data(zel* input, zel_section* isec, zel* output, zel_section* osec,
                                        zel_link_info* link_info);
bool _zel_elf_copy_private_section_data(zel* input, zel_section* isec, zel* output, zel_section* osec);
bool _zel_elf_copy_private_symbol_data(zel* input, zel_symbol* isym, zel* output, zel_symbol* osym);
bool _zel_elf_copy_private_header_data(zel* input, zel* output);

// Object attributes (elf_attributes_write.cc).
void _zel_elf_copy_obj_attributes(zel* input, zel* output);
bool _zel_elf_merge_object_attributes(zel* input, zel* output);
unsigned zel_elf_obj_attr_size(zel* file);
void zel_elf_set_obj_attr_contents(zel* file, unsigned char* contents, unsigned size);
