// The ELF back end's interface for the rest of the system: the records of an ELF file
// (zel/elf/elf_data.h, elf_records.h, elf_constants.h), the back-end record
// (elf_backend.h), and the routines that other subsystems and programs call.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

#include "zel/elf/elf_backend.h"
#include "zel/elf/elf_constants.h"
#include "zel/elf/elf_data.h"
#include "zel/elf/elf_external.h"
#include "zel/elf/elf_records.h"
#include "zel/elf/vectors.h"
#include "zel/zel.h"

// ---- ELF32 layer: recognition, record swapping, reading ----
const zel_target* zel_elf32_object_p(zel* file);
const zel_target* zel_elf32_core_file_p(zel* file);
char* zel_elf32_core_file_failing_command(zel* file);
int zel_elf32_core_file_failing_signal(zel* file);
bool zel_elf32_core_file_matches_executable_p(zel* core, zel* exec);

// In each swap pair the source arguments come before the destination, in both directions: _in
// turns the file's bytes into the internal record, _out turns the internal record back into bytes.
void zel_elf32_swap_phdr_in(zel* file, const elf32_external_phdr* src, elf_phdr* dst);
void zel_elf32_swap_phdr_out(zel* file, const elf_phdr* src, elf32_external_phdr* dst);
// A symbol's own section field has 16 bits, too few for a section number such as 70000. ELF then
// stores SHN_XINDEX there and keeps the real number in a parallel table of 32-bit words, which is
// why a second pointer goes along with the symbol.
bool zel_elf32_swap_symbol_in(zel* file, const void* psrc, const void* pshn, elf_sym* dst);
void zel_elf32_swap_symbol_out(zel* file, const elf_sym* src, void* cdst, void* shndx);
// An ELF32 REL record has 8 bytes, r_offset and r_info. It has no addend although the internal
// type is elf_rela: the addend lies in the relocated field itself.
void zel_elf32_swap_reloc_in(zel* file, const uint8_t* src, elf_rela* dst);
// The i386 dynamic linking code writes record n at contents + 8 * n through this routine. Its
// r_info holds the symbol above the low 8 bits, which hold the type: dynamic symbol 5 with
// R_386_JUMP_SLOT (7) gives 0x507.
void zel_elf32_swap_reloc_out(zel* file, const elf_rela* src, uint8_t* dst);
void zel_elf32_swap_reloca_in(zel* file, const uint8_t* src, elf_rela* dst);
void zel_elf32_swap_reloca_out(zel* file, const elf_rela* src, uint8_t* dst);
// Must be the exact inverse of the _out routine: elf_i386_finish_dynamic_table reads each 8-byte
// entry of ".dynamic", replaces its value and writes it back in place.
void zel_elf32_swap_dyn_in(zel* file, const void* src, elf_dyn* dst);
void zel_elf32_swap_dyn_out(zel* file, const elf_dyn* src, void* dst);
long zel_elf32_slurp_symbol_table(zel* file, zel_symbol** symptrs, bool dynamic);
bool zel_elf32_slurp_reloc_table(zel* file, zel_section* asect, zel_symbol** symbols, bool dynamic);

// Builds an open file (not yet recognised) from an ELF image in another process's memory.
zel* _zel_elf32_zel_from_remote_memory(zel* templ, zel_vma ehdr_vma, zel_vma* loadbasep,
                                       int (*target_read_memory)(zel_vma, uint8_t*, int));
zel* zel_elf_zel_from_remote_memory(zel* templ, zel_vma ehdr_vma, zel_vma* loadbasep,
                                    int (*target_read_memory)(zel_vma, uint8_t*, int));

// ---- Private data and sections ----
bool zel_elf_allocate_object(zel* file, size_t object_size, elf_object_id object_id);
bool zel_elf_make_generic_object(zel* file);
bool zel_elf_mkcorefile(zel* file);
char* zel_elf_get_str_section(zel* file, unsigned shindex);
// strindex is a byte offset into the string table, not the number of a string. It may point inside
// a longer string: four bytes into ".rel.text" it names ".text".
const char* zel_elf_string_from_elf_section(zel* file, unsigned shindex, unsigned strindex);
elf_shdr* zel_elf_find_section(zel* file, const char* name);
bool zel_section_from_shdr(zel* file, unsigned shindex);
bool _zel_elf_make_section_from_shdr(zel* file, elf_shdr* hdr, const char* name, int shindex);
bool _zel_elf_setup_sections(zel* file);
bool zel_elf_is_group_section(zel* file, const zel_section* sec);
zel_section* zel_section_from_elf_index(zel* file, unsigned index);
bool zel_section_from_phdr(zel* file, elf_phdr* hdr, int index);
bool _zel_elf_make_section_from_phdr(zel* file, elf_phdr* hdr, int index, const char* type_name);
const elf_special_section* _zel_elf_get_special_section(const char* name,
                                                        const elf_special_section* spec, bool rela);
const elf_special_section* _zel_elf_get_sec_type_attr(zel* file, zel_section* sec);
bool _zel_elf_new_section_hook(zel* file, zel_section* sec);

// The section of a local symbol, through a 32-entry cache the caller keeps.
struct sym_cache {
  // Symbol numbers have a meaning only within one file, so the cached entries belong to this one.
  zel* file;
  unsigned long indx[32];
  unsigned shndx[32];
};
// ELF puts a file's local symbols first, below the symbol table's sh_info. drop_eh_frame_relocs
// shows the split: with sh_info 10, index 7 is local, while index 12 is entry 2 of the file's
// global symbols.
zel_section* zel_section_from_r_symndx(zel* file, sym_cache* cache, zel_section* sec,
                                       unsigned long r_symndx);

// ---- Symbols ----
elf_sym* zel_elf_get_elf_syms(zel* input, elf_shdr* symtab_hdr, size_t symcount, size_t symoffset,
                              elf_sym* intsym_buf, void* extsym_buf,
                              elf_external_sym_shndx* extshndx_buf);
const char* zel_elf_sym_name(zel* file, elf_shdr* symtab_hdr, elf_sym* isym, zel_section* sym_sec);
// The canonicalizing routines below take the caller's array without its size, so the array has to
// be sized by the matching upper-bound routine first.
long _zel_elf_get_symtab_upper_bound(zel* file);
long _zel_elf_get_dynamic_symtab_upper_bound(zel* file);
long _zel_elf_canonicalize_symtab(zel* file, zel_symbol** alocation);
long _zel_elf_canonicalize_dynamic_symtab(zel* file, zel_symbol** alocation);
long _zel_elf_get_reloc_upper_bound(zel* file, zel_section* asect);
long _zel_elf_canonicalize_reloc(zel* file, zel_section* section, zel_reloc_entry** relptr,
                                 zel_symbol** symbols);
long _zel_elf_get_dynamic_reloc_upper_bound(zel* file);
long _zel_elf_canonicalize_dynamic_reloc(zel* file, zel_reloc_entry** storage, zel_symbol** syms);
zel_symbol* _zel_elf_make_empty_symbol(zel* file);
void _zel_elf_get_symbol_info(zel* file, zel_symbol* symbol, struct zel_symbol_info* ret);
// The i386 back end calls this last, after its own test for names that begin with ".X", so its
// rule adds to the general one and does not replace it.
bool _zel_elf_is_local_label_name(zel* file, const char* name);
bool _zel_elf_is_function_type(unsigned type);
void zel_elf_print_symbol(zel* file, void* filep, zel_symbol* symbol, zel_print_symbol_type how);
long _zel_elf_get_synthetic_symtab(zel* file, long symcount, zel_symbol** syms, long dynsymcount,
                                   zel_symbol** dynsyms, zel_symbol** ret);
// Sections whose contents name entries of the file's symbol table by index.
enum elf_symbol_index_use {
  elf_no_symbol_indices,
  // ULEB128 holds seven bits a byte, low bits first, with the top bit set on every byte but the
  // last: index 300 is 0xac 0x02. The byte size therefore does not give the number of indices.
  elf_symbol_index_list,      // a list of ULEB128 indices (the address-significant symbols)
  elf_unknown_symbol_indices  // linked to the symbol table in a form not known here
};
// The answer decides what can be done when symbols are renumbered: a list can be decoded and
// written again with new indices, but a section of the unknown kind cannot be translated.
elf_symbol_index_use zel_elf_symbol_index_use(zel* file, const zel_section* sec);
// The indices of a list section, in order; false (with the library error set) when its
// contents cannot be read or are not such a list.
bool zel_elf_read_symbol_index_list(zel* file, zel_section* sec, std::vector<uint32_t>* indices);
// Gives an output section the symbols it lists, each of the file's symbol table; its
// contents become their indices when the table is numbered.
bool zel_elf_set_symbol_index_list(zel* file, zel_section* sec, zel_symbol* const* symbols, unsigned count);
// Writes the indices of every such section of the output (after the table is numbered).
bool _zel_elf_number_symbol_index_lists(zel* file);
unsigned long zel_elf_hash(const char* name);
unsigned long zel_elf_rez_hash(const char* name);

// ---- Symbol versions ----
void _zel_elf_swap_verdef_in(zel* file, const elf_external_verdef* src, elf_verdef* dst);
void _zel_elf_swap_verdef_out(zel* file, const elf_verdef* src, elf_external_verdef* dst);
// Version records are chained by byte offsets, each counted from the start of the record that
// holds it, and zero ends a chain. A walk adds the offset to the current record's address; it must
// not step through them as an array.
void _zel_elf_swap_verdaux_in(zel* file, const elf_external_verdaux* src, elf_verdaux* dst);
void _zel_elf_swap_verdaux_out(zel* file, const elf_verdaux* src, elf_external_verdaux* dst);
void _zel_elf_swap_verneed_in(zel* file, const elf_external_verneed* src, elf_verneed* dst);
void _zel_elf_swap_verneed_out(zel* file, const elf_verneed* src, elf_external_verneed* dst);
void _zel_elf_swap_vernaux_in(zel* file, const elf_external_vernaux* src, elf_vernaux* dst);
void _zel_elf_swap_vernaux_out(zel* file, const elf_vernaux* src, elf_external_vernaux* dst);
// Entry n belongs to dynamic symbol n. The top bit marks a hidden version and the other 15 hold
// its index, so 0x8002 is version 2, hidden.
void _zel_elf_swap_versym_in(zel* file, const elf_external_versym* src, uint16_t* dst);
void _zel_elf_swap_versym_out(zel* file, const uint16_t* src, elf_external_versym* dst);
bool _zel_elf_slurp_version_tables(zel* file, bool default_imported_symver);
void elf_print_version_definitions(zel* file, FILE* f);
void elf_print_version_needs(zel* file, FILE* f);

// ---- Notes and core files ----
bool elfcore_make_note_pseudosection(zel* file, const char* name, elf_note* note);
// filepos counts from the start of the core file, not of the note: elf_i386_grok_prstatus passes
// the descriptor's position plus the offset of the registers in it.
bool _zel_elfcore_make_pseudosection(zel* file, const char* name, zel_size_type size, int64_t filepos);
bool elfcore_maybe_make_sect(zel* file, const char* name, zel_section* sec);
int elfcore_make_pid(zel* file);
// Text fields in core notes have a fixed width and may fill it without a closing zero, so `max`
// bounds the read. The result must be terminated all the same, because elf_i386_grok_psinfo runs
// strlen on it; that caller also allows for null.
char* _zel_elfcore_strndup(zel* file, const char* start, size_t max);
bool elfcore_netbsd_get_lwpid(const elf_note* note, int* lwpid);

// ---- Object attributes ----
object_attribute* elf_new_obj_attr(zel* file, int vendor, int tag);
int _zel_elf_obj_attrs_arg_type(zel* file, int vendor, int tag);
int rez_obj_attrs_arg_type(int tag);
int zel_elf_get_obj_attr_int(zel* file, int vendor, int tag);
void zel_elf_add_obj_attr_int(zel* file, int vendor, int tag, unsigned value);
void zel_elf_add_obj_attr_string(zel* file, int vendor, int tag, const char* s);
void zel_elf_add_obj_attr_compat(zel* file, int vendor, unsigned flag, const char* s);
char* _zel_elf_attr_strdup(zel* file, const char* s);
void _zel_elf_parse_attributes(zel* file, elf_shdr* hdr);

// ---- Lines, listing and small operations ----
bool elf_find_function(zel* file, zel_section* section, zel_symbol** symbols, zel_vma offset,
                       const char** filename_ptr, const char** functionname_ptr);
void _zel_elf_free_function_index(void** slot);
bool _zel_elf_find_nearest_line(zel* file, zel_section* section, zel_symbol** symbols,
                                zel_vma offset, const char** filename_ptr,
                                const char** functionname_ptr, unsigned int* line_ptr);
bool _zel_elf_find_line(zel* file, zel_symbol** symbols, zel_symbol* symbol,
                        const char** filename_ptr, unsigned int* line_ptr);
bool _zel_elf_find_inliner_info(zel* file, const char** filename_ptr, const char** functionname_ptr,
                                unsigned int* line_ptr);
const char* get_segment_type(unsigned p_type);
bool _zel_elf_print_private_zel_data(zel* file, void* farg);
long zel_get_elf_phdr_upper_bound(zel* file);
int zel_get_elf_phdrs(zel* file, void* phdrs);
bool _zel_elf_set_arch_mach(zel* file, zel_architecture arch, unsigned long machine);
void _zel_elf_set_osabi(zel* file, zel_link_info* info);
bool _zel_elf_close_and_cleanup(zel* file);
zel_line_entry* _zel_elf_get_lineno(zel* file, zel_symbol* symbol);
void _zel_elf_no_info_to_howto(zel* file, zel_reloc_entry* cache_ptr, elf_rela* dst);
// This has the type of a relocation record's handler, zel_reloc_special_function, as the i386
// table stores it there. A changed parameter list must also change in that type and in the
// virtual-table handler below.
zel_reloc_status zel_elf_generic_reloc(zel* file, zel_reloc_entry* reloc_entry, zel_symbol* symbol,
                                       void* data, zel_section* input_section, zel* output_file,
                                       char** error_message);
zel_reloc_status _zel_elf_rel_vtable_reloc_fn(zel* file, zel_reloc_entry* re, zel_symbol* symbol,
                                              void* data, zel_section* is, zel* output,
                                              char** errmsg);
bool _zel_elf_validate_reloc(zel* file, zel_reloc_entry* areloc);
int _zel_elf_reloc_type_class(const elf_rela* rela);
void elf_generic_info_to_howto(zel* file, zel_reloc_entry* cache_ptr, elf_rela* dst);
void elf_generic_info_to_howto_rel(zel* file, zel_reloc_entry* cache_ptr, elf_rela* dst);

// ---- ELF32 output headers ----
int zel_elf32_write_out_phdrs(zel* file, const elf_phdr* phdr, unsigned count);
bool zel_elf32_write_shdrs_and_ehdr(zel* file);
bool zel_elf32_checksum_contents(zel* file, elf_checksum_fn process, void* arg);
zel_strtab_hash* _zel_elf_stringtab_init();
// Returns nothing, which leaves `failed` as the caller's way to learn of a failure.
void zel_elf32_write_relocs(zel* file, zel_section* sec, void* failed);
int _zel_elf_symbol_from_zel_symbol(zel* file, zel_symbol** asym_ptr_ptr);
