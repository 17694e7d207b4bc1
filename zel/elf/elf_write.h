// Writing ELF files: output section headers and their numbering, the output symbol table,
// file positions and segments, and the vector entries that write an ELF object or core
// file. Indexes of section-header fields are the library's numbers (which skip the
// reserved range 0xff00-0xffff) while a file is laid out; they become the file's own
// header indexes only as the headers and symbols are written out.
#pragma once

#include <cstdint>

#include "zel/elf/elf_internal.h"
#include "zel/elf/elf_strtab.h"

struct zel_link_info;

// One output segment: which sections go into it, and what of its program header is
// given rather than derived from them.
struct elf_segment_map {
  elf_segment_map* next;
  uint32_t p_type;
  uint32_t p_flags;
  zel_vma p_paddr;
  zel_vma p_vaddr_offset;
  zel_vma p_align;
  zel_vma p_size;
  // The memory size of a copied relro segment (a linker may round it up to a page while
  // its file size is not).
  zel_vma p_relro_memsz;
  // A copied core file's segment: its address and memory size, which its sections (the
  // bytes that were dumped, if any) do not give.
  zel_vma core_vaddr;
  zel_vma core_memsz;
  unsigned int core_extent_valid : 1;
  unsigned int p_flags_valid : 1;
  unsigned int p_paddr_valid : 1;
  unsigned int p_align_valid : 1;
  unsigned int p_size_valid : 1;
  unsigned int includes_filehdr : 1;
  unsigned int includes_phdrs : 1;
  unsigned int count;
  zel_section* sections[1];
};

// The file's header index of a library section number.
inline unsigned elf_file_header_index(unsigned n) {
  return n > SHN_HIRESERVE ? n - (SHN_HIRESERVE + 1 - SHN_LORESERVE) : n;
}

// What the writer needs of a link: whether it is relocatable, and the end of an output
// section's last input (the size of a .tbss).
bool elf_link_is_relocatable(zel_link_info* info);
zel_vma elf_last_link_order_end(zel_section* sec);

// ---- Section headers and numbering (elf_write_sections.cc) ----
bool prep_headers(zel* file);
void elf_fake_sections(zel* file, zel_section* sec, void* failedptr);
bool _zel_elf_init_reloc_shdr(zel* file, elf_shdr* rel_hdr, zel_section* sec, bool use_rela);
bool assign_section_numbers(zel* file, zel_link_info* info);
void zel_elf_set_group_contents(zel* file, zel_section* sec, void* failedptr);
int _zel_elf_section_from_zel_section(zel* file, zel_section* sec);

// ---- The output symbol table (elf_write_symbols.cc) ----
bool elf_map_symbols(zel* file);
bool swap_out_syms(zel* file, zel_strtab_hash** sttp, bool relocatable);

// ---- Layout and writing (elf_write_object.cc) ----
bool _zel_elf_compute_section_file_positions(zel* file, zel_link_info* link_info);
int64_t _zel_elf_assign_file_position_for_section(elf_shdr* hdr, int64_t offset, bool align);
void _zel_elf_assign_file_positions_for_relocs(zel* file);
bool assign_file_positions_except_relocs(zel* file, zel_link_info* link_info);
bool _zel_elf_write_object_contents(zel* file);
bool _zel_elf_write_corefile_contents(zel* file);
bool _zel_elf_set_section_contents(zel* file, zel_section* sec, const void* data, file_ptr offset,
                                   zel_size_type count);
// The place in the output `file` of `count` bytes of `sec` at `offset`, for the
// caller to fill and then commit with _zel_elf_commit_section_window before anything
// else is done with the file: the bytes are then written as zel_set_section_contents
// would write them. Null where they must go through zel_set_section_contents (which
// also reports a range outside the section), with `*failed` set and the error too when
// the file failed.
uint8_t* _zel_elf_section_window(zel* file, zel_section* sec, file_ptr offset,
                                 zel_size_type count, bool* failed);
bool _zel_elf_commit_section_window(zel* file, zel_size_type count);

// ---- Segments (elf_segments.cc) ----
// Program headers and the positions of the sections of an executable, shared object or
// core file; sets `next_file_position` past what it placed.
bool elf_assign_segment_positions(zel* file, zel_link_info* link_info);

// ---- The segment map (elf_segment_map.cc) ----
// Section order within segments: by load address, then address, non-loaded last.
bool elf_sort_sections_before(const zel_section* a, const zel_section* b);
unsigned get_program_header_size(zel* file, zel_link_info* info);
int _zel_elf_sizeof_headers(zel* file, zel_link_info* info);
elf_segment_map* make_mapping(zel* file, zel_section** sections, unsigned from, unsigned to, bool phdr);
elf_segment_map* _zel_elf_make_dynamic_segment(zel* file, zel_section* dynsec);
bool _zel_elf_map_sections_to_segments(zel* file, zel_link_info* info);
elf_phdr* _zel_elf_find_segment_containing_section(zel* file, zel_section* section);
void print_segment_map(const elf_segment_map* m);
