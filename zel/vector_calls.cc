// Public entry points that only dispatch to a slot of the file's target vector.
#include "zel/libzel/libzel.h"
#include "zel/link/link.h"

// Turns calls on an open file into calls through the function table its target points to, so that
// one entry point serves many object formats. The functions pass their arguments on and hand back
// the slot's result unchanged, adding no error code of their own except where a check made here
// fails. Mostly the file given picks the table; copying or merging between two files goes by the
// output, and relocating section contents may go by the input section's owner. The macro pastes a
// parenthesised argument list after the slot, so the file must be repeated in that list when the
// slot wants it.
#define ZEL_SEND(file, slot, args) ((file)->target->slot args)

// The file's format is not looked at here, unlike in zel_get_reloc_upper_bound: the slot is called
// whatever the format is.
long zel_get_symtab_upper_bound(zel* file) {
  return ZEL_SEND(file, _zel_get_symtab_upper_bound, (file));
}
long zel_canonicalize_symtab(zel* file, zel_symbol** location) {
  return ZEL_SEND(file, _zel_canonicalize_symtab, (file, location));
}
zel_symbol* zel_make_empty_symbol(zel* file) {
  return ZEL_SEND(file, _zel_make_empty_symbol, (file));
}
void zel_print_symbol(zel* file, void* stream, zel_symbol* symbol, zel_print_symbol_type how) {
  ZEL_SEND(file, _zel_print_symbol, (file, stream, symbol, how));
}
// The header declares the last parameter as struct zel_symbol_info; symbol_info is a typedef of
// it, so both name the same function. The caller supplies the record.
void zel_get_symbol_info(zel* file, zel_symbol* symbol, symbol_info* info) {
  ZEL_SEND(file, _zel_get_symbol_info, (file, symbol, info));
}
// Works on a bare name, so the slot sees neither the flags nor the section of a symbol.
bool zel_is_local_label_name(zel* file, const char* name) {
  return ZEL_SEND(file, _zel_is_local_label_name, (file, name));
}
bool zel_is_target_special_symbol(zel* file, zel_symbol* symbol) {
  return ZEL_SEND(file, _zel_is_target_special_symbol, (file, symbol));
}
zel_line_entry* zel_get_lineno(zel* file, zel_symbol* symbol) {
  return ZEL_SEND(file, _get_lineno, (file, symbol));
}
bool zel_find_nearest_line(zel* file, zel_section* section, zel_symbol** symbols,
                           zel_vma offset, const char** filename, const char** functionname,
                           unsigned int* line) {
  return ZEL_SEND(file, _zel_find_nearest_line,
                  (file, section, symbols, offset, filename, functionname, line));
}
bool zel_find_line(zel* file, zel_symbol** symbols, zel_symbol* symbol, const char** filename,
                   unsigned int* line) {
  return ZEL_SEND(file, _zel_find_line, (file, symbols, symbol, filename, line));
}
bool zel_find_inliner_info(zel* file, const char** filename, const char** functionname,
                           unsigned int* line) {
  return ZEL_SEND(file, _zel_find_inliner_info, (file, filename, functionname, line));
}
zel_symbol* zel_make_debug_symbol(zel* file, void* ptr, unsigned long size) {
  // A vector may leave this slot null, and calling through it would jump to address zero. The
  // caller then gets null with zel_error_invalid_operation. The other slots used here are called
  // without such a test, so a vector has to fill them.
  if (file->target->_zel_make_debug_symbol == nullptr) {
    zel_set_error(zel_error_invalid_operation);
    return nullptr;
  }
  return ZEL_SEND(file, _zel_make_debug_symbol, (file, ptr, size));
}
long zel_read_minisymbols(zel* file, bool dynamic, void** minisyms, unsigned int* size) {
  return ZEL_SEND(file, _read_minisymbols, (file, dynamic, minisyms, size));
}
zel_symbol* zel_minisymbol_to_symbol(zel* file, bool dynamic, const void* minisym,
                                     zel_symbol* spare) {
  return ZEL_SEND(file, _minisymbol_to_symbol, (file, dynamic, minisym, spare));
}
long zel_get_dynamic_symtab_upper_bound(zel* file) {
  return ZEL_SEND(file, _zel_get_dynamic_symtab_upper_bound, (file));
}
long zel_canonicalize_dynamic_symtab(zel* file, zel_symbol** location) {
  return ZEL_SEND(file, _zel_canonicalize_dynamic_symtab, (file, location));
}
long zel_get_synthetic_symtab(zel* file, long symcount, zel_symbol** syms, long dynsymcount,
                              zel_symbol** dynsyms, zel_symbol** ret) {
  return ZEL_SEND(file, _zel_get_synthetic_symtab,
                  (file, symcount, syms, dynsymcount, dynsyms, ret));
}
long zel_get_dynamic_reloc_upper_bound(zel* file) {
  return ZEL_SEND(file, _zel_get_dynamic_reloc_upper_bound, (file));
}
long zel_canonicalize_dynamic_reloc(zel* file, zel_reloc_entry** relocs, zel_symbol** syms) {
  return ZEL_SEND(file, _zel_canonicalize_dynamic_reloc, (file, relocs, syms));
}

long zel_get_reloc_upper_bound(zel* file, zel_section* section) {
  // The slot is reached only once the file is set to zel_object. For an archive, say, the result
  // is -1 with zel_error_invalid_operation, which callers must tell apart from a size, 0 included.
  if (file->format != zel_object) {
    zel_set_error(zel_error_invalid_operation);
    return -1;
  }
  return ZEL_SEND(file, _get_reloc_upper_bound, (file, section));
}
long zel_canonicalize_reloc(zel* file, zel_section* section, zel_reloc_entry** relocs,
                            zel_symbol** symbols) {
  // The same test as in zel_get_reloc_upper_bound, made again because nothing forces a caller to
  // go through that function first. On failure relocs is left untouched.
  if (file->format != zel_object) {
    zel_set_error(zel_error_invalid_operation);
    return -1;
  }
  return ZEL_SEND(file, _zel_canonicalize_reloc, (file, section, relocs, symbols));
}
const zel_reloc_howto* zel_reloc_type_lookup(zel* file, zel_reloc_code code) {
  return ZEL_SEND(file, reloc_type_lookup, (file, code));
}
const zel_reloc_howto* zel_reloc_name_lookup(zel* file, const char* name) {
  return ZEL_SEND(file, reloc_name_lookup, (file, name));
}
// Nothing in the record is changed here: whether arch and mach are accepted, and what is stored
// for them, is up to the vector's routine.
bool zel_set_arch_mach(zel* file, zel_architecture arch, unsigned long mach) {
  return ZEL_SEND(file, _zel_set_arch_mach, (file, arch, mach));
}

// The output's vector does the work here and in the other two-file calls below, since the private
// data has to end up in its form. The input may have a different vector, so the routine cannot
// assume that the input's private data has its own layout.
bool zel_copy_private_zel_data(zel* input, zel* output) {
  return ZEL_SEND(output, _zel_copy_private_zel_data, (input, output));
}
bool zel_merge_private_zel_data(zel* input, zel* output) {
  return ZEL_SEND(output, _zel_merge_private_zel_data, (input, output));
}
bool zel_init_private_section_data(zel* input, zel_section* isec, zel* output,
                                   zel_section* osec, zel_link_info* info) {
  return ZEL_SEND(output, _zel_init_private_section_data, (input, isec, output, osec, info));
}
bool zel_copy_private_section_data(zel* input, zel_section* isec, zel* output,
                                   zel_section* osec) {
  return ZEL_SEND(output, _zel_copy_private_section_data, (input, isec, output, osec));
}
bool zel_copy_private_symbol_data(zel* input, zel_symbol* isym, zel* output, zel_symbol* osym) {
  return ZEL_SEND(output, _zel_copy_private_symbol_data, (input, isym, output, osym));
}
bool zel_copy_private_header_data(zel* input, zel* output) {
  return ZEL_SEND(output, _zel_copy_private_header_data, (input, output));
}
bool zel_set_private_flags(zel* file, uint32_t flags) {
  return ZEL_SEND(file, _zel_set_private_flags, (file, flags));
}
bool zel_print_private_zel_data(zel* file, void* stream) {
  return ZEL_SEND(file, _zel_print_private_zel_data, (file, stream));
}

int zel_sizeof_headers(zel* file, zel_link_info* info) {
  return ZEL_SEND(file, _zel_sizeof_headers, (file, info));
}
uint8_t* zel_get_relocated_section_contents(zel* file, zel_link_info* info,
                                           zel_link_order* link_order, uint8_t* data,
                                           bool relocatable, zel_symbol** symbols) {
  zel* owner = _zel_link_order_input_owner(link_order);
  // Contents copied from an input section are relocated by the vector of the file that section
  // belongs to, which may differ from the output's. If file has vector A and the section's owner
  // has vector B, B's slot runs, yet it still receives file, not the owner, as its first argument.
  // An order without such an owner falls back to A.
  zel* dispatch = owner != nullptr ? owner : file;
  return ZEL_SEND(dispatch, _zel_get_relocated_section_contents,
                  (file, info, link_order, data, relocatable, symbols));
}
bool zel_relax_section(zel* file, zel_section* section, zel_link_info* info, bool* again) {
  return ZEL_SEND(file, _zel_relax_section, (file, section, info, again));
}
zel_link_hash_table* zel_link_hash_table_create(zel* file) {
  return ZEL_SEND(file, _zel_link_hash_table_create, (file));
}
// Here file only selects the routine; the slot receives the table alone.
void zel_link_hash_table_free(zel* file, zel_link_hash_table* table) {
  ZEL_SEND(file, _zel_link_hash_table_free, (table));
}
bool zel_link_add_symbols(zel* file, zel_link_info* info) {
  return ZEL_SEND(file, _zel_link_add_symbols, (file, info));
}
// The slot takes no file, so file serves only to find the vector.
void zel_link_just_syms(zel* file, zel_section* section, zel_link_info* info) {
  ZEL_SEND(file, _zel_link_just_syms, (section, info));
}
void zel_copy_link_hash_symbol_type(zel* file, zel_link_hash_entry* dest,
                                    zel_link_hash_entry* src) {
  ZEL_SEND(file, _zel_copy_link_hash_symbol_type, (file, dest, src));
}
bool zel_final_link(zel* file, zel_link_info* info) {
  return ZEL_SEND(file, _zel_final_link, (file, info));
}
bool zel_link_split_section(zel* file, zel_section* section) {
  return ZEL_SEND(file, _zel_link_split_section, (file, section));
}
bool zel_gc_sections(zel* file, zel_link_info* info) {
  return ZEL_SEND(file, _zel_gc_sections, (file, info));
}
bool zel_merge_sections(zel* file, zel_link_info* info) {
  return ZEL_SEND(file, _zel_merge_sections, (file, info));
}
bool zel_is_group_section(zel* file, const zel_section* section) {
  return ZEL_SEND(file, _zel_is_group_section, (file, section));
}
bool zel_discard_group(zel* file, zel_section* section) {
  return ZEL_SEND(file, _zel_discard_group, (file, section));
}
void zel_section_already_linked(zel* file, zel_section* section, zel_link_info* info) {
  ZEL_SEND(file, _section_already_linked, (file, section, info));
}
zel* zel_openr_next_archived_file(zel* archive, zel* previous) {
  // Stepping through members needs a file already set to zel_archive and not open just for
  // writing; otherwise the result is null with zel_error_invalid_operation. The archive's vector
  // does the stepping, and previous is passed on unexamined.
  if (archive->format != zel_archive || archive->direction == write_direction) {
    zel_set_error(zel_error_invalid_operation);
    return nullptr;
  }
  return ZEL_SEND(archive, openr_next_archived_file, (archive, previous));
}
// Goes by the vector of the file passed in, not by that of its containing_archive.
int zel_stat_arch_elt(zel* file, struct stat* stat) {
  return ZEL_SEND(file, _zel_stat_arch_elt, (file, stat));
}

// The file of the input section that an indirect link order copies.
zel* _zel_link_order_input_owner(const zel_link_order* order) {
  // The order of the tests matters: u.indirect is read only after type has shown that the order is
  // an indirect one. Null means no input file to go by, and zel_get_relocated_section_contents
  // then uses its own file.
  if (order == nullptr || order->type != zel_indirect_link_order ||
      order->u.indirect.section == nullptr)
    return nullptr;
  // This can itself be null if the section has no owner, which the caller handles like the case
  // above.
  return order->u.indirect.section->owner;
}
