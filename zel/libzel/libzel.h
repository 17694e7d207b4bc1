// What the back ends of the object-file library share and the programs do not use: the
// making and deletion of file records, the I/O operation tables and the open-file cache,
// the generic operations that fill target-vector slots, and the template vector from
// which every format's vector is built.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>

#include "zel/zel.h"

// ---------------------------------------------------------------------------------------
// File records.

zel* _zel_new_zel();
zel* _zel_new_zel_contained_in(zel* outer);
void _zel_delete_zel(zel* file);
bool _zel_free_cached_info(zel* file);
// The bucket count of a file's section table. A file holds a few hundred sections at
// most, as a rule, and the table grows past that; a table of the default size would be
// 16 KiB cleared per input file of a link.
constexpr unsigned int kSectionTableSize = 251;
// The section-table entry constructor (the section records' allocator).
zel_hash_entry* zel_section_hash_newfunc(zel_hash_entry* entry, zel_hash_table* table,
                                         const char* string);
// The process-wide counter of file ids; the next record takes this value.
uint32_t _zel_next_file_id();

// ---------------------------------------------------------------------------------------
// I/O operation tables.

struct zel_iovec {
  file_ptr (*bread)(zel* file, void* buf, file_ptr nbytes);
  file_ptr (*bwrite)(zel* file, const void* buf, file_ptr nbytes);
  file_ptr (*btell)(zel* file);
  int (*bseek)(zel* file, file_ptr offset, int whence);
  int (*bclose)(zel* file);
  int (*bflush)(zel* file);
  int (*bstat)(zel* file, struct stat* sb);
};

extern const zel_iovec cache_iovec;
extern const zel_iovec opncls_iovec;

// The stream of a file opened with `zel_openr_iovec` (in the file's arena).
struct callback_stream {
  void* stream;
  file_ptr (*pread)(zel* file, void* stream, void* buf, file_ptr nbytes, file_ptr offset);
  int (*close)(zel* file, void* stream);
  int (*stat)(zel* file, void* stream, struct stat* sb);
  file_ptr position;
};

FILE* real_fopen(const char* filename, const char* modes);
int real_fseek(FILE* file, file_ptr offset, int whence);
file_ptr real_ftell(FILE* file);

// The open-file cache.
constexpr int zel_cache_max_open = 10;
bool zel_cache_init(zel* file);
FILE* zel_open_file(zel* file);
// Streams the cache holds open now (for tests and diagnostics).
int zel_cache_open_count();
// The window of zel_bwrite_window for a file the cache holds.
void* zel_cache_write_window(zel* file, size_t n, bool* failed);
bool zel_cache_write_commit(zel* file, size_t n);

// A window for the next `size` bytes written at the file's position: the caller fills it
// and passes it to zel_bwrite_commit before anything else is done with the file, and the
// bytes are then written as zel_bwrite would write them. Null where the file cannot give
// one (zel_bwrite then writes the bytes), with `*failed` set and the error too when
// writing out what had to make room failed.
void* zel_bwrite_window(zel* file, zel_size_type size, bool* failed);
bool zel_bwrite_commit(zel* file, zel_size_type size);
// The status of FILE (not an archive member) as it was when first read, while it is read
// from its mapping, which holds the bytes of that very file: false otherwise, and the
// caller asks the system.
bool zel_cache_status(zel* file, struct stat* status);
// The mapping that FILE (or the archive holding it) is read through now, or null.
struct zel_file_map* zel_cache_mapping(zel* file);
// A view of SIZE bytes at POSITION of FILE (as zel_seek takes it) where they lie in its
// mapping, within the bounds zel_bread keeps; false when the file is not mapped
// now or the bytes are not all there, and the caller reads a copy.
bool zel_view_bytes(zel* file, file_ptr position, zel_size_type size, struct zel_file_view* view);

// ---------------------------------------------------------------------------------------
// Generic operations that fill target-vector slots.

// False, with the file-truncated error, when SIZE bytes claimed by a header cannot all come
// from what FILE holds on disk: readers check this before allocating what a damaged header claims.
bool _zel_size_fits_file(zel* file, uint64_t size);

bool zel_false(zel* file);
bool zel_true(zel* file);
void* zel_nullvoidptr(zel* file);
int zel_0(zel* file);
unsigned int zel_0u(zel* file);
long zel_0l(zel* file);
long _zel_n1(zel* file);
void zel_void(zel* file);

long _zel_norelocs_get_reloc_upper_bound(zel* file, zel_section* section);
long _zel_norelocs_canonicalize_reloc(zel* file, zel_section* section,
                                      zel_reloc_entry** relocs, zel_symbol** symbols);
const zel_reloc_howto* _zel_norelocs_reloc_type_lookup(zel* file, zel_reloc_code code);
const zel_reloc_howto* _zel_norelocs_reloc_name_lookup(zel* file, const char* name);
bool _zel_nocore_core_file_matches_executable_p(zel* core, zel* exec);
char* _zel_nocore_core_file_failing_command(zel* file);
int _zel_nocore_core_file_failing_signal(zel* file);
const zel_target* _zel_dummy_target(zel* file);
bool _zel_generic_find_line(zel* file, zel_symbol** symbols, zel_symbol* symbol,
                            const char** filename, unsigned int* line);
bool _zel_generic_init_private_section_data(zel* input, zel_section* isec, zel* output,
                                            zel_section* osec, zel_link_info* info);
bool _zel_generic_get_section_contents_in_window(zel* file, zel_section* section,
                                                 void* window, file_ptr offset,
                                                 zel_size_type count);
bool _zel_generic_get_section_contents(zel* file, zel_section* section, void* location,
                                       file_ptr offset, zel_size_type count);
bool _zel_generic_set_section_contents(zel* file, zel_section* section, const void* data,
                                       file_ptr offset, zel_size_type count);
bool zel_generic_is_local_label_name(zel* file, const char* name);
bool _zel_generic_verify_endian_match(zel* input, zel* output);
bool _zel_generic_new_section_hook(zel* file, zel_section* section);
bool zel_generic_is_group_section(zel* file, const zel_section* section);
bool zel_generic_discard_group(zel* file, zel_section* section);
zel_symbol* _zel_generic_make_empty_symbol(zel* file);
long _zel_generic_read_minisymbols(zel* file, bool dynamic, void** minisyms,
                                   unsigned int* size);
zel_symbol* _zel_generic_minisymbol_to_symbol(zel* file, bool dynamic, const void* minisym,
                                              zel_symbol* spare);
void _zel_generic_get_symbol_info(zel* file, zel_symbol* symbol, symbol_info* info);
bool _zel_stab_section_find_nearest_line(zel* file, zel_symbol** symbols,
                                         zel_section* section, zel_vma offset, bool* found,
                                         const char** filename, const char** functionname,
                                         unsigned int* line, void** info);

// Slots of formats without private data to copy, archives, symbols, nearest-line
// information, a linker or dynamic symbols.
bool _zel_generic_copy_private_zel_data(zel* input, zel* output);
bool _zel_generic_merge_private_zel_data(zel* input, zel* output);
bool _zel_generic_copy_private_section_data(zel* input, zel_section* isec, zel* output,
                                            zel_section* osec);
bool _zel_generic_copy_private_symbol_data(zel* input, zel_symbol* isym, zel* output,
                                           zel_symbol* osym);
bool _zel_generic_copy_private_header_data(zel* input, zel* output);
bool _zel_generic_set_private_flags(zel* file, uint32_t flags);
bool _zel_generic_print_private_zel_data(zel* file, void* stream);
bool _zel_noarchive_construct_extended_name_table(zel* file, char** tabloc,
                                                  zel_size_type* tablen, const char** name);
void _zel_noarchive_truncate_arname(zel* file, const char* path, char* header);
bool _zel_noarchive_write_armap(zel* arch, unsigned int elength, orl* map,
                                unsigned int orl_count, int stridx);
void* _zel_noarchive_read_ar_hdr(zel* file);
zel* _zel_noarchive_openr_next_archived_file(zel* arch, zel* prev);
zel* _zel_noarchive_get_elt_at_index(zel* file, unsigned long index);
int _zel_noarchive_stat_arch_elt(zel* file, struct stat* st);
long _zel_nosymbols_canonicalize_symtab(zel* file, zel_symbol** location);
void _zel_nosymbols_print_symbol(zel* file, void* stream, zel_symbol* symbol,
                                 zel_print_symbol_type how);
bool _zel_nosymbols_is_target_special_symbol(zel* file, zel_symbol* symbol);
zel_line_entry* _zel_nosymbols_get_lineno(zel* file, zel_symbol* symbol);
bool _zel_nosymbols_find_nearest_line(zel* file, zel_section* section, zel_symbol** symbols,
                                      zel_vma offset, const char** filename,
                                      const char** functionname, unsigned int* line);
bool _zel_nosymbols_find_inliner_info(zel* file, const char** filename,
                                      const char** functionname, unsigned int* line);
zel_symbol* _zel_nosymbols_make_debug_symbol(zel* file, void* data, unsigned long size);
int _zel_generic_sizeof_headers(zel* file, zel_link_info* info);
// The generic link operations (zel/link.h, zel/already_linked.h).
zel_link_hash_table* _zel_generic_link_hash_table_create(zel* file);
void _zel_generic_link_hash_table_free(zel_link_hash_table* table);
bool _zel_generic_link_add_symbols(zel* file, zel_link_info* info);
void _zel_generic_link_just_syms(zel_section* section, zel_link_info* info);
bool _zel_generic_link_split_section(zel* file, zel_section* section);
bool _zel_generic_final_link(zel* file, zel_link_info* info);
void _zel_generic_section_already_linked(zel* file, zel_section* section, zel_link_info* info);
// Link slots of a vector until the generic linker fills them.
uint8_t* _zel_nolink_get_relocated_section_contents(zel* file, zel_link_info* info,
                                                   zel_link_order* order, uint8_t* data,
                                                   bool relocatable, zel_symbol** symbols);
bool _zel_nolink_relax_section(zel* file, zel_section* section, zel_link_info* info,
                               bool* again);
zel_link_hash_table* _zel_nolink_link_hash_table_create(zel* file);
void _zel_nolink_link_hash_table_free(zel_link_hash_table* table);
bool _zel_nolink_link_add_symbols(zel* file, zel_link_info* info);
void _zel_nolink_link_just_syms(zel_section* section, zel_link_info* info);
void _zel_nolink_copy_link_hash_symbol_type(zel* file, zel_link_hash_entry* dest,
                                            zel_link_hash_entry* src);
bool _zel_nolink_final_link(zel* file, zel_link_info* info);
bool _zel_nolink_link_split_section(zel* file, zel_section* section);
bool _zel_nolink_gc_sections(zel* file, zel_link_info* info);
bool _zel_nolink_merge_sections(zel* file, zel_link_info* info);
void _zel_nolink_section_already_linked(zel* file, zel_section* section,
                                        zel_link_info* info);
long _zel_nodynamic_canonicalize_dynamic_symtab(zel* file, zel_symbol** location);
long _zel_nodynamic_get_synthetic_symtab(zel* file, long symcount, zel_symbol** syms,
                                         long dynsymcount, zel_symbol** dynsyms,
                                         zel_symbol** ret);
long _zel_nodynamic_canonicalize_dynamic_reloc(zel* file, zel_reloc_entry** relocs,
                                               zel_symbol** symbols);
// Byte-order accessors that end the process (vectors whose data has no byte order).
uint64_t _zel_swap_abort_get64(const void* p);
int64_t _zel_swap_abort_get_signed_64(const void* p);
void _zel_swap_abort_put64(uint64_t v, void* p);
zel_vma _zel_swap_abort_get32(const void* p);
zel_signed_vma _zel_swap_abort_get_signed_32(const void* p);
void _zel_swap_abort_put32(zel_vma v, void* p);

// A vector with every slot filled by the generic operations above and big-endian
// accessors; each format's vector starts from it and replaces what it has of its own.
constexpr zel_target zel_generic_target_template() {
  zel_target t{};
  t.flavour = zel_target_unknown_flavour;
  t.byteorder = ZEL_ENDIAN_UNKNOWN;
  t.header_byteorder = ZEL_ENDIAN_UNKNOWN;
  t.archive_pad_char = ' ';
  t.ar_max_namelen = 16;
  t.zel_getx64 = zel_getb64;
  t.zel_getx_signed_64 = zel_getb_signed_64;
  t.zel_putx64 = zel_putb64;
  t.zel_getx32 = zel_getb32;
  t.zel_getx_signed_32 = zel_getb_signed_32;
  t.zel_putx32 = zel_putb32;
  t.zel_getx16 = zel_getb16;
  t.zel_getx_signed_16 = zel_getb_signed_16;
  t.zel_putx16 = zel_putb16;
  t.zel_h_getx64 = zel_getb64;
  t.zel_h_getx_signed_64 = zel_getb_signed_64;
  t.zel_h_putx64 = zel_putb64;
  t.zel_h_getx32 = zel_getb32;
  t.zel_h_getx_signed_32 = zel_getb_signed_32;
  t.zel_h_putx32 = zel_putb32;
  t.zel_h_getx16 = zel_getb16;
  t.zel_h_getx_signed_16 = zel_getb_signed_16;
  t.zel_h_putx16 = zel_putb16;
  for (int f = 0; f < zel_type_end; ++f) {
    t._zel_check_format[f] = _zel_dummy_target;
    t._zel_set_format[f] = zel_false;
    t._zel_write_contents[f] = zel_false;
  }
  t._close_and_cleanup = zel_true;
  t._zel_free_cached_info = _zel_free_cached_info;
  t._new_section_hook = _zel_generic_new_section_hook;
  t._zel_get_section_contents = _zel_generic_get_section_contents;
  t._zel_get_section_contents_in_window = _zel_generic_get_section_contents_in_window;
  t._zel_copy_private_zel_data = _zel_generic_copy_private_zel_data;
  t._zel_merge_private_zel_data = _zel_generic_merge_private_zel_data;
  t._zel_init_private_section_data = _zel_generic_init_private_section_data;
  t._zel_copy_private_section_data = _zel_generic_copy_private_section_data;
  t._zel_copy_private_symbol_data = _zel_generic_copy_private_symbol_data;
  t._zel_copy_private_header_data = _zel_generic_copy_private_header_data;
  t._zel_set_private_flags = _zel_generic_set_private_flags;
  t._zel_print_private_zel_data = _zel_generic_print_private_zel_data;
  t._core_file_failing_command = _zel_nocore_core_file_failing_command;
  t._core_file_failing_signal = _zel_nocore_core_file_failing_signal;
  t._core_file_matches_executable_p = _zel_nocore_core_file_matches_executable_p;
  t._zel_slurp_armap = zel_false;
  t._zel_slurp_extended_name_table = zel_false;
  t._zel_construct_extended_name_table = _zel_noarchive_construct_extended_name_table;
  t._zel_truncate_arname = _zel_noarchive_truncate_arname;
  t.write_armap = _zel_noarchive_write_armap;
  t._zel_read_ar_hdr_fn = _zel_noarchive_read_ar_hdr;
  t.openr_next_archived_file = _zel_noarchive_openr_next_archived_file;
  t._zel_get_elt_at_index = _zel_noarchive_get_elt_at_index;
  t._zel_stat_arch_elt = _zel_noarchive_stat_arch_elt;
  t._zel_update_armap_timestamp = zel_true;
  t._zel_get_symtab_upper_bound = _zel_n1;
  t._zel_canonicalize_symtab = _zel_nosymbols_canonicalize_symtab;
  t._zel_make_empty_symbol = _zel_generic_make_empty_symbol;
  t._zel_print_symbol = _zel_nosymbols_print_symbol;
  t._zel_get_symbol_info = _zel_generic_get_symbol_info;
  t._zel_is_local_label_name = zel_generic_is_local_label_name;
  t._zel_is_target_special_symbol = _zel_nosymbols_is_target_special_symbol;
  t._get_lineno = _zel_nosymbols_get_lineno;
  t._zel_find_nearest_line = _zel_nosymbols_find_nearest_line;
  t._zel_find_line = _zel_generic_find_line;
  t._zel_find_inliner_info = _zel_nosymbols_find_inliner_info;
  t._zel_make_debug_symbol = _zel_nosymbols_make_debug_symbol;
  t._read_minisymbols = _zel_generic_read_minisymbols;
  t._minisymbol_to_symbol = _zel_generic_minisymbol_to_symbol;
  t._get_reloc_upper_bound = _zel_norelocs_get_reloc_upper_bound;
  t._zel_canonicalize_reloc = _zel_norelocs_canonicalize_reloc;
  t.reloc_type_lookup = _zel_norelocs_reloc_type_lookup;
  t.reloc_name_lookup = _zel_norelocs_reloc_name_lookup;
  t._zel_set_arch_mach = zel_default_set_arch_mach;
  t._zel_set_section_contents = _zel_generic_set_section_contents;
  t._zel_sizeof_headers = _zel_generic_sizeof_headers;
  t._zel_get_relocated_section_contents = zel_generic_get_relocated_section_contents;
  t._zel_relax_section = _zel_nolink_relax_section;
  t._zel_link_hash_table_create = _zel_generic_link_hash_table_create;
  t._zel_link_hash_table_free = _zel_generic_link_hash_table_free;
  t._zel_link_add_symbols = _zel_generic_link_add_symbols;
  t._zel_link_just_syms = _zel_generic_link_just_syms;
  t._zel_copy_link_hash_symbol_type = _zel_nolink_copy_link_hash_symbol_type;
  t._zel_final_link = _zel_nolink_final_link;
  t._zel_link_split_section = _zel_generic_link_split_section;
  t._zel_gc_sections = _zel_nolink_gc_sections;
  t._zel_merge_sections = _zel_nolink_merge_sections;
  t._zel_is_group_section = zel_generic_is_group_section;
  t._zel_discard_group = zel_generic_discard_group;
  t._section_already_linked = _zel_generic_section_already_linked;
  t._zel_get_dynamic_symtab_upper_bound = _zel_n1;
  t._zel_canonicalize_dynamic_symtab = _zel_nodynamic_canonicalize_dynamic_symtab;
  t._zel_get_synthetic_symtab = _zel_nodynamic_get_synthetic_symtab;
  t._zel_get_dynamic_reloc_upper_bound = _zel_n1;
  t._zel_canonicalize_dynamic_reloc = _zel_nodynamic_canonicalize_dynamic_reloc;
  t.alternative_target = nullptr;
  t.backend_data = nullptr;
  return t;
}

// Sets the byte order of a vector's data and headers and the matching accessors.
constexpr void zel_target_set_byte_order(zel_target& t, zel_endian data, zel_endian header) {
  t.byteorder = data;
  t.header_byteorder = header;
  bool ld = data == ZEL_ENDIAN_LITTLE;
  bool lh = header == ZEL_ENDIAN_LITTLE;
  t.zel_getx64 = ld ? zel_getl64 : zel_getb64;
  t.zel_getx_signed_64 = ld ? zel_getl_signed_64 : zel_getb_signed_64;
  t.zel_putx64 = ld ? zel_putl64 : zel_putb64;
  t.zel_getx32 = ld ? zel_getl32 : zel_getb32;
  t.zel_getx_signed_32 = ld ? zel_getl_signed_32 : zel_getb_signed_32;
  t.zel_putx32 = ld ? zel_putl32 : zel_putb32;
  t.zel_getx16 = ld ? zel_getl16 : zel_getb16;
  t.zel_getx_signed_16 = ld ? zel_getl_signed_16 : zel_getb_signed_16;
  t.zel_putx16 = ld ? zel_putl16 : zel_putb16;
  t.zel_h_getx64 = lh ? zel_getl64 : zel_getb64;
  t.zel_h_getx_signed_64 = lh ? zel_getl_signed_64 : zel_getb_signed_64;
  t.zel_h_putx64 = lh ? zel_putl64 : zel_putb64;
  t.zel_h_getx32 = lh ? zel_getl32 : zel_getb32;
  t.zel_h_getx_signed_32 = lh ? zel_getl_signed_32 : zel_getb_signed_32;
  t.zel_h_putx32 = lh ? zel_putl32 : zel_putb32;
  t.zel_h_getx16 = lh ? zel_getl16 : zel_getb16;
  t.zel_h_getx_signed_16 = lh ? zel_getl_signed_16 : zel_getb_signed_16;
  t.zel_h_putx16 = lh ? zel_putl16 : zel_putb16;
}

// Texts of the library, translated in its message domain.
#define ZEL_TEXT(s) dgettext("zel", s)
extern "C" char* dgettext(const char* domainname, const char* msgid) noexcept;
// The version text of assertion and abort messages: "(Ixo Vennik) " and the version.
extern const char* const zel_version_text;
// The group name the error handler shows after a section's name ("%s[%s]"), or null: the
// ELF group of a grouped section that is not itself a group section, or the COMDAT name of
// a COFF section. Back ends register how they find it.
const char* _zel_section_group_name(const zel_section* section);
extern const char* (*_zel_elf_group_name_hook)(const zel_section* section);
extern const char* (*_zel_coff_comdat_name_hook)(const zel_section* section);
// The file that owns the input section of an indirect link order, or null for other kinds
// (the generic linker's link-order record defines it).
zel* _zel_link_order_input_owner(const zel_link_order* order);
