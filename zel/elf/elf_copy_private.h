// The copy-private-data entries of the ELF vectors (what a copy of an ELF file carries
// over beyond the generic records), and the copy of object attributes they use.
#pragma once

struct zel;
struct zel_section;
struct zel_symbol;
struct zel_link_info;

bool _zel_elf_copy_private_zel_data(zel* ibfd, zel* obfd);
bool _zel_elf_init_private_section_data(zel* ibfd, zel_section* isec, zel* obfd, zel_section* osec,
                                        zel_link_info* link_info);
bool _zel_elf_copy_private_section_data(zel* ibfd, zel_section* isec, zel* obfd, zel_section* osec);
bool _zel_elf_copy_private_symbol_data(zel* ibfd, zel_symbol* isym, zel* obfd, zel_symbol* osym);
bool _zel_elf_copy_private_header_data(zel* ibfd, zel* obfd);

// Object attributes (elf_attributes_write.cc).
void _zel_elf_copy_obj_attributes(zel* ibfd, zel* obfd);
bool _zel_elf_merge_object_attributes(zel* ibfd, zel* obfd);
unsigned zel_elf_obj_attr_size(zel* abfd);
void zel_elf_set_obj_attr_contents(zel* abfd, unsigned char* contents, unsigned size);
