// The COFF/PE back end's private records and its operation table: the per-file data
// (`coff_file_data`, `pe_file_data`), the per-section data (`coff_section_extra`,
// `pe_section_extra`) and `coff_backend_record`, through which generic COFF code reaches
// the format's swap routines, sizes and hooks. Every file of the EFI vectors is a PE file,
// so its private data is always a `pe_file_data`.
#pragma once

#include <cstdint>
#include <type_traits>

#include "zel/coff/coff_records.h"
#include "zel/coff/efi_vectors.h"
#include "zel/libzel/libzel.h"

struct coff_file_data {
  coff_symbol_record* symbols;
  uint32_t* conversion_table;  // native index -> symbol number
  int32_t conv_table_size;
  file_ptr sym_filepos;
  coff_table_entry* raw_syments;
  uint32_t raw_syment_count;
  file_ptr relocbase;
  unsigned local_n_btmask, local_n_btshft, local_n_tmask, local_n_tshift;
  unsigned local_symesz, local_auxesz, local_linesz;
  uint8_t* external_syms;  // heap: count x 18 raw bytes
  bool keep_syms;
  char* strings;  // heap: the string table, its first 4 bytes unfilled
  uint32_t strings_size;
  bool keep_strings;
  bool strings_written;
  bool pe;
  zel_link_hash_entry** sym_hashes;
  zel_link_info* link_info;
  void* line_info;   // stabs nearest-line state
  void* dwarf2_find_line_info;
  int32_t timestamp;
  // Lookups that would otherwise walk a list per symbol or per COMDAT section (arena
  // arrays, made on first need): the section of each target index, and the first raw
  // symbol entry of each section number.
  zel_section** section_by_index;
  uint32_t section_by_index_count;
  uint32_t* first_symbol_of_section;
  uint32_t first_symbol_count;
};

struct pe_file_data {
  coff_file_data coff;
  pe_opt_header pe_opthdr;
  bool dll;
  bool has_reloc_section;
  bool (*in_reloc_p)(zel*, const zel_reloc_howto*);
  uint32_t real_flags;
  int target_subsystem;
  bool force_minimum_alignment;
};
static_assert(std::is_trivially_destructible_v<pe_file_data>);

inline pe_file_data* pe_data(zel* file) { return static_cast<pe_file_data*>(file->private_data); }
inline coff_file_data* coff_data(zel* file) { return &pe_data(file)->coff; }
// True when FILE is of the COFF flavour and has its private data.
inline bool coff_has_data(const zel* file) {
  return file != nullptr && file->target->flavour == zel_target_coff_flavour &&
         file->private_data != nullptr;
}

struct pe_section_extra {
  uint32_t virt_size;
  uint32_t pe_flags;
};

struct coff_section_extra {
  coff_reloc_record* relocs;
  bool keep_relocs;
  uint8_t* contents;
  bool keep_contents;
  // The nearest-line cache.
  zel_vma offset;
  unsigned i;
  const char* function;
  int line_base;
  // What the lookup had found at the cached index, so that resuming there answers as a
  // fresh lookup does.
  unsigned line;
  zel_vma last_value;
  coff_comdat_info* comdat;
  void* stab_info;
  pe_section_extra* tdata;
};
static_assert(std::is_trivially_destructible_v<coff_section_extra>);

inline coff_section_extra* coff_section_data(const zel_section* s) {
  return static_cast<coff_section_extra*>(s->backend_section_data);
}
inline pe_section_extra* pei_section_data(const zel_section* s) {
  coff_section_extra* e = coff_section_data(s);
  return e != nullptr ? e->tdata : nullptr;
}
// Makes the section's COFF and PE extras when missing; false when out of memory.
bool coff_section_extra_make(zel* file, zel_section* section);

// A section's number in its file's section headers, counted from 1.
inline int coff_target_index(const zel_section* s) { return s->format_index; }
// Whether a section of a file being written gets no section header (it is empty): nothing
// can name it by number, so its symbols are written as absolute ones, its section
// symbols not at all. The library's own sections (absolute, undefined, common) have no
// owner and are not dropped.
inline bool coff_section_dropped(const zel_section* s) { return s->owner != nullptr && s->size == 0; }

enum coff_symbol_kind { coff_kind_global = 0, coff_kind_common = 1, coff_kind_undefined = 2,
                        coff_kind_local = 3 };

struct coff_backend_record {
  void (*_zel_coff_swap_aux_in)(zel*, const void* ext, int type, int sclass, int indx, int numaux,
                                coff_aux_entry* in);
  void (*_zel_coff_swap_sym_in)(zel*, const void* ext, coff_symbol_entry* in);
  void (*_zel_coff_swap_lineno_in)(zel*, const void* ext, coff_line_record* in);
  unsigned (*_zel_coff_swap_aux_out)(zel*, const coff_aux_entry* in, int type, int sclass,
                                     int indx, int numaux, void* ext);
  unsigned (*_zel_coff_swap_sym_out)(zel*, const coff_symbol_entry* in, void* ext);
  unsigned (*_zel_coff_swap_lineno_out)(zel*, const coff_line_record* in, void* ext);
  unsigned (*_zel_coff_swap_reloc_out)(zel*, const coff_reloc_record* in, void* ext);
  unsigned (*_zel_coff_swap_filehdr_out)(zel*, coff_file_header* in, void* ext);
  unsigned (*_zel_coff_swap_aouthdr_out)(zel*, coff_opt_header* in, void* ext);
  unsigned (*_zel_coff_swap_scnhdr_out)(zel*, coff_section_header* in, void* ext);
  unsigned _zel_filhsz;
  unsigned _zel_aoutsz;
  unsigned _zel_scnhsz;
  unsigned _zel_symesz;
  unsigned _zel_auxesz;
  unsigned _zel_relsz;
  unsigned _zel_linesz;
  unsigned _zel_filnmlen;
  bool _zel_coff_long_filenames;
  bool _zel_coff_long_section_names;
  unsigned _zel_coff_default_section_alignment_power;
  bool _zel_coff_force_symnames_in_strings;
  unsigned _zel_coff_debug_string_prefix_length;
  void (*_zel_coff_swap_filehdr_in)(zel*, const void* ext, coff_file_header* in);
  void (*_zel_coff_swap_aouthdr_in)(zel*, const void* ext, coff_opt_header* in);
  void (*_zel_coff_swap_scnhdr_in)(zel*, const void* ext, coff_section_header* in);
  void (*_zel_coff_swap_reloc_in)(zel*, const void* ext, coff_reloc_record* in);
  bool (*_zel_coff_bad_format_hook)(zel*, const coff_file_header*);
  bool (*_zel_coff_set_arch_mach_hook)(zel*, const coff_file_header*);
  void* (*_zel_coff_mkobject_hook)(zel*, const coff_file_header*, const coff_opt_header*);
  bool (*_zel_styp_to_sec_flags_hook)(zel*, const coff_section_header*, const char* name,
                                      zel_section*, uint32_t* flags);
  void (*_zel_set_alignment_hook)(zel*, zel_section*, const coff_section_header*);
  bool (*_zel_coff_slurp_symbol_table)(zel*);
  bool (*_zel_coff_symname_in_debug)(zel*, const coff_symbol_entry*);
  bool (*_zel_coff_pointerize_aux_hook)(zel*, coff_table_entry* table, coff_table_entry* sym,
                                        unsigned indaux, coff_table_entry* aux);
  bool (*_zel_coff_print_aux)(zel*, FILE*, coff_table_entry* table, coff_table_entry* sym,
                              coff_table_entry* aux, unsigned indaux);
  void (*_zel_coff_reloc16_extra_cases)();
  int (*_zel_coff_reloc16_estimate)();
  coff_symbol_kind (*_zel_coff_classify_symbol)(zel*, coff_symbol_entry*);
  bool (*_zel_coff_compute_section_file_positions)(zel*);
  bool (*_zel_coff_start_final_link)(zel*, zel_link_info*);
  bool (*_zel_coff_relocate_section)(zel* output, zel_link_info*, zel* input, zel_section*,
                                     uint8_t* contents, coff_reloc_record* relocs,
                                     coff_symbol_entry* syms, zel_section** sections);
  const zel_reloc_howto* (*_zel_coff_rtype_to_howto)(zel*, zel_section*, coff_reloc_record*,
                                                     zel_link_hash_entry*, coff_symbol_entry*,
                                                     zel_vma* addend);
  bool (*_zel_coff_adjust_symndx)();
  bool (*_zel_coff_link_add_one_symbol)(zel_link_info*, zel*, const char* name, uint32_t flags,
                                        zel_section*, zel_vma value, const char* string,
                                        bool copy, bool collect, zel_link_hash_entry** hashp);
  bool (*_zel_coff_link_output_has_begun)(zel*, void* finfo);
  // Called with the link information when a final link into this format ends.
  bool (*_zel_coff_final_link_postscript)(zel*, zel_link_info*);
};

inline const coff_backend_record* coff_backend(const zel* file) {
  return static_cast<const coff_backend_record*>(file->target->backend_data);
}

extern coff_backend_record zel_coff_std_swap_table;

// ---------------------------------------------------------------------------------------
// Swap routines (coff_swap.cc) and the PE header conversions (pe_headers.cc).

void _zel_pei_swap_sym_in(zel*, const void* ext, coff_symbol_entry* in);
unsigned _zel_pei_swap_sym_out(zel*, const coff_symbol_entry* in, void* ext);
void _zel_pei_swap_aux_in(zel*, const void* ext, int type, int sclass, int indx, int numaux,
                          coff_aux_entry* in);
unsigned _zel_pei_swap_aux_out(zel*, const coff_aux_entry* in, int type, int sclass, int indx,
                               int numaux, void* ext);
void _zel_pei_swap_lineno_in(zel*, const void* ext, coff_line_record* in);
unsigned _zel_pei_swap_lineno_out(zel*, const coff_line_record* in, void* ext);
void coff_swap_reloc_in(zel*, const void* ext, coff_reloc_record* in);
unsigned coff_swap_reloc_out(zel*, const coff_reloc_record* in, void* ext);
void coff_swap_filehdr_in(zel*, const void* ext, coff_file_header* in);
unsigned _zel_pei_only_swap_filehdr_out(zel*, coff_file_header* in, void* ext);
unsigned _zel_pe_only_swap_filehdr_out(zel*, coff_file_header* in, void* ext);
void _zel_pei_swap_aouthdr_in(zel*, const void* ext, coff_opt_header* in);
unsigned _zel_pei_swap_aouthdr_out(zel*, coff_opt_header* in, void* ext);
void coff_swap_scnhdr_in(zel*, const void* ext, coff_section_header* in);
unsigned _zel_pei_swap_scnhdr_out(zel*, coff_section_header* in, void* ext);
bool pe_mkobject(zel* file);
// True for vectors whose files are executable images ("pei-", "efi-app-", ...).
bool pe_executable_vector(const zel_target* target);

// ---------------------------------------------------------------------------------------
// Recognition, sections and flags (coff_object.cc, coff_section_flags.cc).

const zel_target* pe_zel_object_p(zel* file);
const zel_target* pe_ILF_object_p(zel* file);
bool coff_bad_format_hook(zel*, const coff_file_header*);
bool coff_set_arch_mach_hook(zel*, const coff_file_header*);
void* pe_mkobject_hook(zel*, const coff_file_header*, const coff_opt_header*);
bool styp_to_sec_flags(zel*, const coff_section_header*, const char* name, zel_section*,
                       uint32_t* flags);
void coff_set_alignment_hook(zel*, zel_section*, const coff_section_header*);
bool coff_new_section_hook(zel* file, zel_section* section);
bool coff_set_arch_mach(zel* file, zel_architecture arch, unsigned long machine);
int coff_sizeof_headers(zel* file, zel_link_info* info);
uint32_t sec_to_styp_flags(const char* name, uint32_t flags);
int pe_arch(const char* text);

// ---------------------------------------------------------------------------------------
// Symbol tables (coff_symbols.cc, coff_symbol_print.cc).

bool _zel_coff_get_external_symbols(zel* file);
const char* _zel_coff_read_string_table(zel* file);
bool _zel_coff_free_symbols(zel* file);
// Frees the heap buffers of a file's symbol and string tables, kept or not (closing, or a
// recognition that is given up).
void coff_release_buffers(zel* file);
const char* _zel_coff_internal_syment_name(zel* file, const coff_symbol_entry* sym, char* buf);
char* copy_name(zel* file, const char* name, size_t maxlen);
coff_table_entry* coff_get_normalized_symtab(zel* file);
bool coff_slurp_symbol_table(zel* file);
coff_symbol_kind coff_classify_symbol(zel* file, coff_symbol_entry* sym);
zel_section* coff_section_from_zel_index(zel* file, int section_index);
coff_symbol_record* coff_symbol_from(zel* file, zel_symbol* symbol);
long coff_get_symtab_upper_bound(zel* file);
long coff_canonicalize_symtab(zel* file, zel_symbol** alocation);
zel_symbol* coff_make_empty_symbol(zel* file);
zel_symbol* coff_zel_make_debug_symbol(zel* file, void* ptr, unsigned long size);
void coff_print_symbol(zel* file, void* stream, zel_symbol* symbol, zel_print_symbol_type how);
void _zel_pe_get_symbol_info(zel* file, zel_symbol* symbol, struct zel_symbol_info* ret);
bool coff_i386_is_local_label_name(zel* file, const char* name);
bool _zel_coff_is_local_label_name(zel* file, const char* name);

bool zel_coff_get_syment(zel* file, zel_symbol* symbol, coff_symbol_entry* psyment);
bool zel_coff_get_auxent(zel* file, zel_symbol* symbol, int indx, coff_aux_entry* pauxent);
bool zel_coff_set_symbol_class(zel* file, zel_symbol* symbol, unsigned int symbol_class);

// ---------------------------------------------------------------------------------------
// Line numbers (coff_lines.cc).

bool coff_slurp_line_table(zel* file, zel_section* asect);
zel_line_entry* coff_get_lineno(zel* file, zel_symbol* symbol);
bool coff_find_nearest_line(zel* file, zel_section* section, zel_symbol** symbols,
                            zel_vma offset, const char** filename_ptr,
                            const char** functionname_ptr, unsigned int* line_ptr);
bool coff_find_inliner_info(zel* file, const char** filename_ptr,
                            const char** functionname_ptr, unsigned int* line_ptr);
void* buy_and_read(zel* file, file_ptr where, uint64_t size);

// ---------------------------------------------------------------------------------------
// i386 relocations (coff_i386.cc).

zel_reloc_status coff_i386_reloc(zel* file, zel_reloc_entry* reloc_entry, zel_symbol* symbol,
                                 void* data, zel_section* input_section, zel* output_zel,
                                 char** error_message);
bool in_reloc_p(zel* file, const zel_reloc_howto* howto);
const zel_reloc_howto* coff_i386_reloc_type_lookup(zel* file, zel_reloc_code code);
const zel_reloc_howto* coff_i386_reloc_name_lookup(zel* file, const char* name);
long coff_get_reloc_upper_bound(zel* file, zel_section* asect);
long coff_canonicalize_reloc(zel* file, zel_section* section, zel_reloc_entry** relptr,
                             zel_symbol** symbols);
bool coff_slurp_reloc_table(zel* file, zel_section* asect, zel_symbol** symbols);
coff_reloc_record* _zel_coff_read_internal_relocs(zel* file, zel_section* sec, bool cache,
                                                  uint8_t* external_relocs,
                                                  bool require_internal,
                                                  coff_reloc_record* internal_relocs);
const zel_reloc_howto* coff_i386_rtype_to_howto(zel* file, zel_section* sec,
                                                coff_reloc_record* rel,
                                                zel_link_hash_entry* h,
                                                coff_symbol_entry* sym, zel_vma* addendp);
bool coff_pe_i386_relocate_section(zel* output_zel, zel_link_info* info, zel* input_zel,
                                   zel_section* input_section, uint8_t* contents,
                                   coff_reloc_record* relocs, coff_symbol_entry* syms,
                                   zel_section** sections);
bool coff_write_relocs(zel* file, int first_undef);
// The linker's generic section relocation (coff_link_globals.cc).
bool _zel_coff_generic_relocate_section(zel* output_zel, zel_link_info* info, zel* input_zel,
                                        zel_section* input_section, uint8_t* contents,
                                        coff_reloc_record* relocs, coff_symbol_entry* syms,
                                        zel_section** sections);
