// In-memory forms of the ELF records, shared by every part of the ELF back end, and the
// size record through which the class-independent code reaches the ELF32 routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "zel/elf/elf_constants.h"

struct zel;
struct zel_section;
struct zel_symbol;

using elf_vma = uint32_t;

// File header. The six small counts are widened so that values of 0xff00 and above fit.
struct elf_ehdr {
  uint8_t e_ident[EI_NIDENT];
  elf_vma e_entry;
  uint32_t e_phoff;
  uint32_t e_shoff;
  uint32_t e_version;
  uint32_t e_flags;
  uint16_t e_type;
  uint16_t e_machine;
  uint32_t e_ehsize;
  uint32_t e_phentsize;
  uint32_t e_phnum;
  uint32_t e_shentsize;
  uint32_t e_shnum;
  uint32_t e_shstrndx;
};

// Section header, with the section made from it and its contents when in memory.
struct elf_shdr {
  uint32_t sh_name;
  uint32_t sh_type;
  elf_vma sh_flags;
  elf_vma sh_addr;
  uint32_t sh_size;
  uint32_t sh_entsize;
  uint32_t sh_link;
  uint32_t sh_info;
  int64_t sh_offset;
  uint32_t sh_addralign;
  zel_section* zel_section_ptr;
  uint8_t* contents;
};

struct elf_phdr {
  uint32_t p_type;
  uint32_t p_flags;
  uint32_t p_offset;
  elf_vma p_vaddr;
  elf_vma p_paddr;
  uint32_t p_filesz;
  uint32_t p_memsz;
  uint32_t p_align;
};

struct elf_sym {
  elf_vma st_value;
  uint32_t st_size;
  uint32_t st_name;
  uint8_t st_info;
  uint8_t st_other;
  uint32_t st_shndx;
};

// A REL record is read with an addend of 0.
struct elf_rela {
  elf_vma r_offset;
  uint32_t r_info;
  int32_t r_addend;
};

struct elf_dyn {
  uint32_t d_tag;
  uint32_t d_val;
};

// A parsed note; the pointers are valid while the buffer it was parsed from lives.
struct elf_note {
  uint32_t name_size;
  uint32_t desc_size;
  uint32_t type;
  const char* name_data;
  const uint8_t* desc_data;
  int64_t desc_position;
};

// Symbol versions (in the file's arena).
struct elf_verdaux {
  uint32_t vda_name;
  uint32_t vda_next;
  const char* vda_text;
  elf_verdaux* vda_next_aux;
};

struct elf_verdef {
  uint16_t vd_version;
  uint16_t vd_flags;
  uint16_t vd_ndx;
  uint16_t vd_cnt;
  uint32_t vd_hash;
  uint32_t vd_aux;
  uint32_t vd_next;
  zel* vd_owner;
  const char* vd_name;
  elf_verdef* vd_next_def;
  elf_verdaux* vd_aux_list;
  unsigned vd_export_refno;
};

struct elf_vernaux {
  uint32_t vna_hash;
  uint16_t vna_flags;
  uint16_t vna_other;
  uint32_t vna_name;
  uint32_t vna_next;
  const char* vna_text;
  elf_vernaux* vna_next_aux;
};

struct elf_verneed {
  uint16_t vn_version;
  uint16_t vn_cnt;
  uint32_t vn_file;
  uint32_t vn_aux;
  uint32_t vn_next;
  zel* vn_owner;
  const char* vn_file_name;
  elf_vernaux* vn_aux_list;
  elf_verneed* vn_next_need;
};

// Object attributes: type bit 0 = integer present, bit 1 = string present.
struct object_attribute {
  int type;
  uint32_t i;
  char* s;
};

struct object_attribute_node {
  object_attribute_node* next;
  int tag;
  object_attribute attr;
};

constexpr int OBJ_ATTR_PROC = 0, OBJ_ATTR_REZ = 1, OBJ_ATTR_FIRST = 0, OBJ_ATTR_LAST = 1;
constexpr int NUM_KNOWN_OBJ_ATTRIBUTES = 32;
constexpr int Tag_File = 1, Tag_Section = 2, Tag_Symbol = 3, Tag_compatibility = 32;

// Digest callback of the checksum routine: (data, length, argument).
using elf_checksum_fn = void (*)(const void* data, size_t length, void* arg);

// The class-specific layer: sizes of the on-disk records and the ELF32 routines.
struct elf_size_info {
  uint8_t sizeof_ehdr, sizeof_phdr, sizeof_shdr;
  uint8_t sizeof_rel, sizeof_rela, sizeof_sym, sizeof_dyn, sizeof_note;
  uint8_t sizeof_hash_entry;
  uint8_t int_rels_per_ext_rel;
  uint8_t arch_size, log_file_align;
  uint8_t elfclass, ev_current;
  int (*write_out_phdrs)(zel*, const elf_phdr*, unsigned);
  bool (*write_shdrs_and_ehdr)(zel*);
  bool (*checksum_contents)(zel*, elf_checksum_fn, void*);
  void (*write_relocs)(zel*, zel_section*, void*);
  bool (*swap_symbol_in)(zel*, const void*, const void*, elf_sym*);
  void (*swap_symbol_out)(zel*, const elf_sym*, void*, void*);
  bool (*slurp_reloc_table)(zel*, zel_section*, zel_symbol**, bool);
  long (*slurp_symbol_table)(zel*, zel_symbol**, bool);
  void (*swap_dyn_in)(zel*, const void*, elf_dyn*);
  void (*swap_dyn_out)(zel*, const elf_dyn*, void*);
  void (*swap_reloc_in)(zel*, const uint8_t*, elf_rela*);
  void (*swap_reloc_out)(zel*, const elf_rela*, uint8_t*);
  void (*swap_reloca_in)(zel*, const uint8_t*, elf_rela*);
  void (*swap_reloca_out)(zel*, const elf_rela*, uint8_t*);
};

extern const elf_size_info _zel_elf32_size_info;

static_assert(std::is_trivially_destructible_v<elf_shdr>);
static_assert(std::is_trivially_destructible_v<elf_verdef>);
