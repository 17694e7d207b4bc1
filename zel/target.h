// Target vectors: one constant record per object-file format and byte order, holding the
// format's constants and the fixed table of operations through which every
// format-dependent action of the library runs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>

#include "zel/arch.h"
#include "zel/reloc.h"

struct zel;
struct zel_section;
struct zel_symbol;
struct zel_symbol_info;
struct zel_line_entry;
struct zel_link_info;
struct zel_link_hash_table;
struct zel_link_hash_entry;
struct zel_link_order;
struct orl;

typedef int64_t file_ptr;
typedef uint64_t ufile_ptr;

enum zel_format : int {
  zel_unknown = 0,
  zel_object = 1,
  zel_archive = 2,
  zel_core = 3,
  zel_type_end = 4,
};

enum zel_direction : int {
  no_direction = 0,
  read_direction = 1,
  write_direction = 2,
  both_direction = 3,
};

enum zel_flavour : int {
  zel_target_unknown_flavour = 0,
  zel_target_aout_flavour = 1,
  zel_target_coff_flavour = 2,
  zel_target_ecoff_flavour = 3,
  zel_target_xcoff_flavour = 4,
  zel_target_elf_flavour = 5,
  zel_target_ieee_flavour = 6,
  zel_target_nlm_flavour = 7,
  zel_target_oasys_flavour = 8,
  zel_target_tekhex_flavour = 9,
  zel_target_srec_flavour = 10,
  zel_target_ihex_flavour = 11,
  zel_target_som_flavour = 12,
  zel_target_os9k_flavour = 13,
  zel_target_versados_flavour = 14,
  zel_target_msdos_flavour = 15,
  zel_target_ovax_flavour = 16,
  zel_target_evax_flavour = 17,
  zel_target_mmo_flavour = 18,
  zel_target_mach_o_flavour = 19,
  zel_target_pef_flavour = 20,
  zel_target_pef_xlib_flavour = 21,
  zel_target_sym_flavour = 22,
};

enum zel_endian : int {
  ZEL_ENDIAN_BIG = 0,
  ZEL_ENDIAN_LITTLE = 1,
  ZEL_ENDIAN_UNKNOWN = 2,
};

// How `_zel_print_symbol` prints: the name only, a short form, everything.
enum zel_print_symbol_type : int {
  zel_print_symbol_name = 0,
  zel_print_symbol_more = 1,
  zel_print_symbol_all = 2,
};

struct zel_target {
  const char* name;
  zel_flavour flavour;
  zel_endian byteorder;
  zel_endian header_byteorder;
  uint32_t object_flags;
  uint32_t section_flags;
  char symbol_leading_char;
  char archive_pad_char;
  uint16_t ar_max_namelen;

  // Byte order of section data.
  uint64_t (*zel_getx64)(const void*);
  int64_t (*zel_getx_signed_64)(const void*);
  void (*zel_putx64)(uint64_t, void*);
  zel_vma (*zel_getx32)(const void*);
  zel_signed_vma (*zel_getx_signed_32)(const void*);
  void (*zel_putx32)(zel_vma, void*);
  zel_vma (*zel_getx16)(const void*);
  zel_signed_vma (*zel_getx_signed_16)(const void*);
  void (*zel_putx16)(zel_vma, void*);
  // Byte order of file headers.
  uint64_t (*zel_h_getx64)(const void*);
  int64_t (*zel_h_getx_signed_64)(const void*);
  void (*zel_h_putx64)(uint64_t, void*);
  zel_vma (*zel_h_getx32)(const void*);
  zel_signed_vma (*zel_h_getx_signed_32)(const void*);
  void (*zel_h_putx32)(zel_vma, void*);
  zel_vma (*zel_h_getx16)(const void*);
  zel_signed_vma (*zel_h_getx_signed_16)(const void*);
  void (*zel_h_putx16)(zel_vma, void*);

  // Per format (unknown, object, archive, core).
  const zel_target* (*_zel_check_format[zel_type_end])(zel*);
  bool (*_zel_set_format[zel_type_end])(zel*);
  bool (*_zel_write_contents[zel_type_end])(zel*);

  // Generic file operations.
  bool (*_close_and_cleanup)(zel*);
  bool (*_zel_free_cached_info)(zel*);
  bool (*_new_section_hook)(zel*, zel_section*);
  bool (*_zel_get_section_contents)(zel*, zel_section*, void* location, file_ptr offset,
                                    zel_size_type count);
  bool (*_zel_get_section_contents_in_window)(zel*, zel_section*, void* window,
                                              file_ptr offset, zel_size_type count);

  // Copying private data.
  bool (*_zel_copy_private_zel_data)(zel* input, zel* output);
  bool (*_zel_merge_private_zel_data)(zel* input, zel* output);
  bool (*_zel_init_private_section_data)(zel* input, zel_section* isec, zel* output,
                                         zel_section* osec, zel_link_info* info);
  bool (*_zel_copy_private_section_data)(zel* input, zel_section* isec, zel* output,
                                         zel_section* osec);
  bool (*_zel_copy_private_symbol_data)(zel* input, zel_symbol* isym, zel* output,
                                        zel_symbol* osym);
  bool (*_zel_copy_private_header_data)(zel* input, zel* output);
  bool (*_zel_set_private_flags)(zel*, uint32_t flags);
  bool (*_zel_print_private_zel_data)(zel*, void* stream);

  // Core files.
  char* (*_core_file_failing_command)(zel*);
  int (*_core_file_failing_signal)(zel*);
  bool (*_core_file_matches_executable_p)(zel* core, zel* exec);

  // Archives.
  bool (*_zel_slurp_armap)(zel*);
  bool (*_zel_slurp_extended_name_table)(zel*);
  bool (*_zel_construct_extended_name_table)(zel*, char** tabloc, zel_size_type* tablen,
                                             const char** name);
  void (*_zel_truncate_arname)(zel*, const char* path, char* header);
  bool (*write_armap)(zel* arch, unsigned int elength, orl* map, unsigned int orl_count,
                      int stridx);
  void* (*_zel_read_ar_hdr_fn)(zel*);
  zel* (*openr_next_archived_file)(zel* arch, zel* prev);
  zel* (*_zel_get_elt_at_index)(zel*, unsigned long index);
  int (*_zel_stat_arch_elt)(zel*, struct stat*);
  bool (*_zel_update_armap_timestamp)(zel*);

  // Symbols.
  long (*_zel_get_symtab_upper_bound)(zel*);
  long (*_zel_canonicalize_symtab)(zel*, zel_symbol**);
  zel_symbol* (*_zel_make_empty_symbol)(zel*);
  void (*_zel_print_symbol)(zel*, void* stream, zel_symbol*, zel_print_symbol_type);
  void (*_zel_get_symbol_info)(zel*, zel_symbol*, zel_symbol_info*);
  bool (*_zel_is_local_label_name)(zel*, const char*);
  bool (*_zel_is_target_special_symbol)(zel*, zel_symbol*);
  zel_line_entry* (*_get_lineno)(zel*, zel_symbol*);
  bool (*_zel_find_nearest_line)(zel*, zel_section*, zel_symbol**, zel_vma offset,
                                 const char** filename, const char** functionname,
                                 unsigned int* line);
  bool (*_zel_find_line)(zel*, zel_symbol** symbols, zel_symbol* symbol,
                         const char** filename, unsigned int* line);
  bool (*_zel_find_inliner_info)(zel*, const char** filename, const char** functionname,
                                 unsigned int* line);
  zel_symbol* (*_zel_make_debug_symbol)(zel*, void* data, unsigned long size);
  long (*_read_minisymbols)(zel*, bool dynamic, void** minisyms, unsigned int* size);
  zel_symbol* (*_minisymbol_to_symbol)(zel*, bool dynamic, const void* minisym,
                                       zel_symbol* spare);

  // Relocations.
  long (*_get_reloc_upper_bound)(zel*, zel_section*);
  long (*_zel_canonicalize_reloc)(zel*, zel_section*, zel_reloc_entry**, zel_symbol**);
  const zel_reloc_howto* (*reloc_type_lookup)(zel*, zel_reloc_code);
  const zel_reloc_howto* (*reloc_name_lookup)(zel*, const char*);

  // Writing.
  bool (*_zel_set_arch_mach)(zel*, zel_architecture, unsigned long);
  bool (*_zel_set_section_contents)(zel*, zel_section*, const void* data, file_ptr offset,
                                    zel_size_type count);

  // Linking.
  int (*_zel_sizeof_headers)(zel*, zel_link_info*);
  uint8_t* (*_zel_get_relocated_section_contents)(zel*, zel_link_info*, zel_link_order*,
                                                  uint8_t* data, bool relocatable,
                                                  zel_symbol**);
  bool (*_zel_relax_section)(zel*, zel_section*, zel_link_info*, bool* again);
  zel_link_hash_table* (*_zel_link_hash_table_create)(zel*);
  void (*_zel_link_hash_table_free)(zel_link_hash_table*);
  bool (*_zel_link_add_symbols)(zel*, zel_link_info*);
  void (*_zel_link_just_syms)(zel_section*, zel_link_info*);
  // Copies the symbol type of one link hash table entry to another.
  void (*_zel_copy_link_hash_symbol_type)(zel*, zel_link_hash_entry* dest,
                                          zel_link_hash_entry* src);
  bool (*_zel_final_link)(zel*, zel_link_info*);
  bool (*_zel_link_split_section)(zel*, zel_section*);
  bool (*_zel_gc_sections)(zel*, zel_link_info*);
  bool (*_zel_merge_sections)(zel*, zel_link_info*);
  bool (*_zel_is_group_section)(zel*, const zel_section*);
  bool (*_zel_discard_group)(zel*, zel_section*);
  void (*_section_already_linked)(zel*, zel_section*, zel_link_info*);

  // Dynamic symbols and relocations.
  long (*_zel_get_dynamic_symtab_upper_bound)(zel*);
  long (*_zel_canonicalize_dynamic_symtab)(zel*, zel_symbol**);
  long (*_zel_get_synthetic_symtab)(zel*, long symcount, zel_symbol** syms,
                                    long dynsymcount, zel_symbol** dynsyms,
                                    zel_symbol** ret);
  long (*_zel_get_dynamic_reloc_upper_bound)(zel*);
  long (*_zel_canonicalize_dynamic_reloc)(zel*, zel_reloc_entry**, zel_symbol**);

  const zel_target* alternative_target;
  // The back end's data (for ELF the `elf_backend_data`); some settings in it, such as
  // the page sizes, may be changed at run time, so it is not const.
  void* backend_data;
};

// The listed vectors, ending in null (`_zel_target_vector_entries` entries in all). Which
// list a program has is fixed by the library it links: `zel` (every vector) or `zel_utils`
// (the object-file utilities' list).
extern const zel_target* const zel_target_vector[];
extern const unsigned int _zel_target_vector_entries;
extern const zel_target* zel_default_vector[];
extern const zel_target* const zel_associated_vector[];

const zel_target* zel_find_target(const char* target_name, zel* file);
bool zel_set_default_target(const char* name);
const char** zel_target_list();
const zel_target* zel_search_for_target(int (*search_func)(const zel_target*, void*),
                                        void* data);
