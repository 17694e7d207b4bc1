// The ELF data of an open file (hung on the file's private data) and of one section, and
// the symbol record that an ELF file hands out.
#pragma once

#include <cstdint>
#include <type_traits>

#include "zel/elf/elf_records.h"
#include "zel/zel.h"

struct elf_backend_data;
struct elf_segment_map;
struct elf_strtab;
struct zel_strtab_hash;

// The symbol record of an ELF file: the generic symbol, the ELF symbol it was read from,
// one back-end word and the version index (bit 15 hidden, bits 0-14 the version).
struct elf_symbol {
  zel_symbol symbol;
  elf_sym internal_elf_sym;
  uintptr_t backend_word;
  uint16_t version;
};

// Kinds of extended private-data records (`object_id`).
enum elf_object_id : int {
  GENERIC_ELF_DATA = 0,
  I386_ELF_DATA = 4,
  ELF_GENERIC_OBJECT_ID = 11,
};

struct elf_object_data {
  elf_ehdr elf_header;
  elf_shdr** section_headers;
  elf_phdr* program_headers;
  elf_segment_map* segment_map;
  // The map was recorded header by header (a script's PHDRS, a core writer): it is the
  // caller's, and a final link keeps it instead of mapping the sections itself.
  bool segment_map_recorded;
  elf_strtab* section_name_strings;
  int local_symbol_count;
  int global_symbol_count;
  unsigned section_header_count;
  int section_symbol_count;
  zel_symbol** section_symbols;
  elf_shdr symtab_header;
  elf_shdr section_names_header;
  elf_shdr strtab_header;
  elf_shdr dynsym_header;
  elf_shdr dynstr_header;
  elf_shdr versym_header;
  elf_shdr verneed_header;
  elf_shdr verdef_header;
  elf_shdr symtab_shndx_header;
  unsigned symtab_index;
  unsigned section_names_index;
  unsigned strtab_index;
  unsigned dynsym_index;
  unsigned dynstr_index;
  unsigned symtab_shndx_index;
  unsigned versym_index;
  unsigned verdef_index;
  unsigned verneed_index;
  int64_t next_file_position;
  elf_vma gp_value;
  unsigned gp_size;
  int core_signal;
  int core_pid;
  int core_lwpid;
  char* core_program;
  char* core_command;
  uint32_t program_header_size;
  void* stabs_line_info;
  void* dwarf2_line_info;
  void* dwarf1_line_info;
  void* function_index;  // symbols by address, for the symbol-only answer
  zel_section* eh_frame_header;
  elf_shdr** group_headers;
  unsigned group_count;
  unsigned verdef_count;
  unsigned verneed_count;
  unsigned stack_flags;
  elf_verdef* verdefs;
  elf_verneed* verneeds;
  bool linker_output;
  bool flags_initialised;
  bool (*after_write_hook)(zel*);
  unsigned build_id_size;
  uint8_t* build_id;
  elf_object_id object_id;
  // Object attributes, per vendor: the known tags 0-31 and the list of the others.
  object_attribute known_obj_attributes[OBJ_ATTR_LAST + 1][NUM_KNOWN_OBJ_ATTRIBUTES];
  object_attribute_node* other_obj_attributes[OBJ_ATTR_LAST + 1];
  // The DT_SONAME of a shared object being linked (set by the linker's loading).
  const char* dt_name;
  // For a shared input: how the linker treats it (`elf_dyn_lib_class`, elf_link.h) and
  // the run path it asks for (its DT_RUNPATH or DT_RPATH), read with its soname.
  unsigned dyn_lib_class;
  const char* dt_runpath;
  // Its DT_NEEDED names in order (`by` is the file itself), once ".dynamic" was read.
  struct elf_link_needed* dt_needs;
  bool dynamic_names_read;
  // While sections are made: for each section number, the headers that link to it
  // (links[links_first[k] .. links_first[k + 1])), and the symbol tables of the file.
  unsigned* links_first;
  unsigned* links;
  unsigned symbol_table_count;
  unsigned last_symbol_table;
  unsigned first_dynsym;
  // For each section number, 1 + the first group (in `group_headers`) that lists it, or 0.
  unsigned* section_group_of;
  // For each group, the first of its members that became a section (the ring's anchor).
  zel_section** group_first_member;
  // 0: not yet known; 1: no program header has a physical address; 2: one has.
  uint8_t segments_have_paddr;
  // What a link keeps of an input (`elf_link_file_data`, zel/elf/elf_link.h).
  void* link_data;
  // For a linked output: the link whose settings place its segments when it is written.
  zel_link_info* segment_link_info;
  // Of a copy's output in its input's format: the input's OS ABI and ABI version, which
  // the file header keeps (the back end's own otherwise).
  bool osabi_kept;
  uint8_t kept_osabi;
  uint8_t kept_abiversion;
};

// The i386 record: the generic one followed by the per-local-symbol arrays of the
// dynamic-linking scan.
struct elf_i386_object_data {
  elf_object_data root;
  int* local_got_refcounts;
  uint8_t* local_got_tls_type;
};

struct elf_section_data {
  elf_shdr this_header;
  elf_shdr rel_header;
  elf_shdr* rel_header2;
  unsigned this_index;
  unsigned rel_index;
  unsigned rel_index2;
  zel_section* linked_to;
  union {
    const char* name;
    zel_symbol* id;
  } group;
  zel_section* group_section;
  zel_section* next_in_group;
  void* section_info;
  // Of an input section of a position-independent link: the R_386_32 fields against
  // local symbols, each a relative relocation for the loader.
  uint32_t dynamic_relocs;
  // Of a relocation section that a copy writes as a plain section: the input section its
  // sh_info named (null for none), whose output section the output's sh_info names.
  bool info_from_copy;
  zel_section* info_section;
  // Of an output section that lists symbols by index (`elf_symbol_index_list`): the
  // symbols, whose indices are its contents once the symbol table is numbered.
  bool lists_symbols;
  unsigned listed_symbol_count;
  zel_symbol** listed_symbols;
  // Of an input section whose relocations the link changed (garbage collection clears
  // those of unused virtual-table slots): `relocation_count` records, in the owner's
  // arena, that every later reader takes instead of the file's.
  elf_rela* relocs;
};

static_assert(std::is_trivially_destructible_v<elf_object_data>);
static_assert(std::is_trivially_destructible_v<elf_section_data>);

inline elf_object_data* elf_tdata(const zel* file) {
  return static_cast<elf_object_data*>(file->private_data);
}
inline elf_ehdr* elf_elfheader(const zel* file) { return &elf_tdata(file)->elf_header; }
inline elf_section_data* elf_section_data_of(const zel_section* sec) {
  return static_cast<elf_section_data*>(sec->backend_section_data);
}
