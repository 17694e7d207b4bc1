// What the parts of the ELF back end share inside the library: byte-order helpers over a
// file's vector, section numbering, and the routines that one ELF file of this directory
// calls in another. Programs use zel/elf/elf.h instead.
#pragma once

#include <cstdint>

#include "zel/elf/elf.h"
#include "zel/elf/elf_backend.h"
#include "zel/elf/elf_data.h"
#include "zel/elf/elf_external.h"
#include "zel/elf/elf_records.h"
#include "zel/libzel/file_map.h"
#include "zel/libzel/libzel.h"
#include "zel/zel.h"

inline int32_t elf_h_get_s32(const zel* file, const uint8_t* p) {
  return static_cast<int32_t>(file->target->zel_h_getx_signed_32(p));
}

// ELF section numbers skip the reserved range: after 0xfeff comes 0x10000.
inline unsigned elf_next_section_index(unsigned i) {
  return i == SHN_LORESERVE - 1 ? SHN_HIRESERVE + 1 : i + 1;
}
inline bool elf_is_reserved_index(unsigned i) { return i >= SHN_LORESERVE && i <= SHN_HIRESERVE; }

// A file with more than 0xff00 section headers names header k >= 0xff00 by its own index
// k in its 32-bit section-index fields (sh_link, sh_info, e_shstrndx through header 0,
// the extended symbol indices, group members); the library numbers that header
// k + 256. Files of fewer headers keep their special indices as they are.
inline unsigned elf_file_section_number(unsigned header_count, unsigned v) {
  return header_count > SHN_LORESERVE && v >= SHN_LORESERVE && v < header_count
             ? v + (SHN_HIRESERVE + 1 - SHN_LORESERVE)
             : v;
}

// Record swaps (elf32_swap.cc).
void elf_swap_ehdr_in(zel* file, const elf32_external_ehdr* src, elf_ehdr* dst);
void elf_swap_ehdr_out(zel* file, const elf_ehdr* src, elf32_external_ehdr* dst);
void elf_swap_shdr_in(zel* file, const elf32_external_shdr* src, elf_shdr* dst);
void elf_swap_shdr_out(zel* file, const elf_shdr* src, elf32_external_shdr* dst);

// Groups (elf_groups.cc).
bool elf_setup_group(zel* file, elf_shdr* hdr, zel_section* sec);
bool elf_group_section_from_shdr(zel* file, elf_shdr* hdr, unsigned shindex);
const char* elf_group_signature(zel* file, const elf_shdr* ghdr);

// Notes (elf_notes.cc).
bool elf_read_notes(zel* file, int64_t offset, uint32_t size);
bool elf_parse_notes(zel* file, const uint8_t* buf, uint32_t size, int64_t offset);
// Resets the note readers' per-file state before a core file's notes are read.
void elfcore_start_file();

// Reads size bytes at a file offset into buf; false (file truncated, or the read's own
// error) when they are not all there. elf_read_malloc returns a malloc'd buffer (freed by
// the caller) or null; a range that cannot lie inside the file is refused before any
// memory is allocated for it (elf_file_io.cc).
bool elf_read_at(zel* file, int64_t offset, void* buf, uint32_t size);
uint8_t* elf_read_malloc(zel* file, int64_t offset, uint32_t size);
// True when [offset, offset + size) may lie inside the file.
bool elf_range_in_file(zel* file, int64_t offset, uint64_t size);
// Size bytes at a file offset where they lie in the file's mapping, for a reader that is
// done with them before it returns: their address, or null when the file is not mapped
// now or they are not all there (the caller reads a copy instead). Once done, the caller
// asks elf_view_intact, false (file truncated) when pages were lost meanwhile: those read
// as zeros.
const uint8_t* elf_view_at(zel* file, int64_t offset, uint64_t size, zel_file_view* view);
bool elf_view_intact(const zel_file_view& view);
