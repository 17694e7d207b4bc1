// Public entry points that only dispatch to a slot of the file's target vector.
#include "zel/libzel/libzel.h"
#include "zel/link/link.h"

#define ZEL_SEND(abfd, slot, args) ((abfd)->target->slot args)

long zel_get_symtab_upper_bound(zel* abfd) {
  return ZEL_SEND(abfd, _zel_get_symtab_upper_bound, (abfd));
}
long zel_canonicalize_symtab(zel* abfd, zel_symbol** location) {
  return ZEL_SEND(abfd, _zel_canonicalize_symtab, (abfd, location));
}
zel_symbol* zel_make_empty_symbol(zel* abfd) {
  return ZEL_SEND(abfd, _zel_make_empty_symbol, (abfd));
}
void zel_print_symbol(zel* abfd, void* stream, zel_symbol* symbol, zel_print_symbol_type how) {
  ZEL_SEND(abfd, _zel_print_symbol, (abfd, stream, symbol, how));
}
void zel_get_symbol_info(zel* abfd, zel_symbol* symbol, symbol_info* info) {
  ZEL_SEND(abfd, _zel_get_symbol_info, (abfd, symbol, info));
}
bool zel_is_local_label_name(zel* abfd, const char* name) {
  return ZEL_SEND(abfd, _zel_is_local_label_name, (abfd, name));
}
bool zel_is_target_special_symbol(zel* abfd, zel_symbol* symbol) {
  return ZEL_SEND(abfd, _zel_is_target_special_symbol, (abfd, symbol));
}
zel_line_entry* zel_get_lineno(zel* abfd, zel_symbol* symbol) {
  return ZEL_SEND(abfd, _get_lineno, (abfd, symbol));
}
bool zel_find_nearest_line(zel* abfd, zel_section* section, zel_symbol** symbols,
                           zel_vma offset, const char** filename, const char** functionname,
                           unsigned int* line) {
  return ZEL_SEND(abfd, _zel_find_nearest_line,
                  (abfd, section, symbols, offset, filename, functionname, line));
}
bool zel_find_line(zel* abfd, zel_symbol** symbols, zel_symbol* symbol, const char** filename,
                   unsigned int* line) {
  return ZEL_SEND(abfd, _zel_find_line, (abfd, symbols, symbol, filename, line));
}
bool zel_find_inliner_info(zel* abfd, const char** filename, const char** functionname,
                           unsigned int* line) {
  return ZEL_SEND(abfd, _zel_find_inliner_info, (abfd, filename, functionname, line));
}
zel_symbol* zel_make_debug_symbol(zel* abfd, void* ptr, unsigned long size) {
  if (abfd->target->_zel_make_debug_symbol == nullptr) {
    zel_set_error(zel_error_invalid_operation);
    return nullptr;
  }
  return ZEL_SEND(abfd, _zel_make_debug_symbol, (abfd, ptr, size));
}
long zel_read_minisymbols(zel* abfd, bool dynamic, void** minisyms, unsigned int* size) {
  return ZEL_SEND(abfd, _read_minisymbols, (abfd, dynamic, minisyms, size));
}
zel_symbol* zel_minisymbol_to_symbol(zel* abfd, bool dynamic, const void* minisym,
                                     zel_symbol* spare) {
  return ZEL_SEND(abfd, _minisymbol_to_symbol, (abfd, dynamic, minisym, spare));
}
long zel_get_dynamic_symtab_upper_bound(zel* abfd) {
  return ZEL_SEND(abfd, _zel_get_dynamic_symtab_upper_bound, (abfd));
}
long zel_canonicalize_dynamic_symtab(zel* abfd, zel_symbol** location) {
  return ZEL_SEND(abfd, _zel_canonicalize_dynamic_symtab, (abfd, location));
}
long zel_get_synthetic_symtab(zel* abfd, long symcount, zel_symbol** syms, long dynsymcount,
                              zel_symbol** dynsyms, zel_symbol** ret) {
  return ZEL_SEND(abfd, _zel_get_synthetic_symtab,
                  (abfd, symcount, syms, dynsymcount, dynsyms, ret));
}
long zel_get_dynamic_reloc_upper_bound(zel* abfd) {
  return ZEL_SEND(abfd, _zel_get_dynamic_reloc_upper_bound, (abfd));
}
long zel_canonicalize_dynamic_reloc(zel* abfd, zel_reloc_entry** relocs, zel_symbol** syms) {
  return ZEL_SEND(abfd, _zel_canonicalize_dynamic_reloc, (abfd, relocs, syms));
}

long zel_get_reloc_upper_bound(zel* abfd, zel_section* section) {
  if (abfd->format != zel_object) {
    zel_set_error(zel_error_invalid_operation);
    return -1;
  }
  return ZEL_SEND(abfd, _get_reloc_upper_bound, (abfd, section));
}
long zel_canonicalize_reloc(zel* abfd, zel_section* section, zel_reloc_entry** relocs,
                            zel_symbol** symbols) {
  if (abfd->format != zel_object) {
    zel_set_error(zel_error_invalid_operation);
    return -1;
  }
  return ZEL_SEND(abfd, _zel_canonicalize_reloc, (abfd, section, relocs, symbols));
}
const zel_reloc_howto* zel_reloc_type_lookup(zel* abfd, zel_reloc_code code) {
  return ZEL_SEND(abfd, reloc_type_lookup, (abfd, code));
}
const zel_reloc_howto* zel_reloc_name_lookup(zel* abfd, const char* name) {
  return ZEL_SEND(abfd, reloc_name_lookup, (abfd, name));
}
bool zel_set_arch_mach(zel* abfd, zel_architecture arch, unsigned long mach) {
  return ZEL_SEND(abfd, _zel_set_arch_mach, (abfd, arch, mach));
}

bool zel_copy_private_zel_data(zel* ibfd, zel* obfd) {
  return ZEL_SEND(obfd, _zel_copy_private_zel_data, (ibfd, obfd));
}
bool zel_merge_private_zel_data(zel* ibfd, zel* obfd) {
  return ZEL_SEND(obfd, _zel_merge_private_zel_data, (ibfd, obfd));
}
bool zel_init_private_section_data(zel* ibfd, zel_section* isec, zel* obfd,
                                   zel_section* osec, zel_link_info* info) {
  return ZEL_SEND(obfd, _zel_init_private_section_data, (ibfd, isec, obfd, osec, info));
}
bool zel_copy_private_section_data(zel* ibfd, zel_section* isec, zel* obfd,
                                   zel_section* osec) {
  return ZEL_SEND(obfd, _zel_copy_private_section_data, (ibfd, isec, obfd, osec));
}
bool zel_copy_private_symbol_data(zel* ibfd, zel_symbol* isym, zel* obfd, zel_symbol* osym) {
  return ZEL_SEND(obfd, _zel_copy_private_symbol_data, (ibfd, isym, obfd, osym));
}
bool zel_copy_private_header_data(zel* ibfd, zel* obfd) {
  return ZEL_SEND(obfd, _zel_copy_private_header_data, (ibfd, obfd));
}
bool zel_set_private_flags(zel* abfd, uint32_t flags) {
  return ZEL_SEND(abfd, _zel_set_private_flags, (abfd, flags));
}
bool zel_print_private_zel_data(zel* abfd, void* stream) {
  return ZEL_SEND(abfd, _zel_print_private_zel_data, (abfd, stream));
}

int zel_sizeof_headers(zel* abfd, zel_link_info* info) {
  return ZEL_SEND(abfd, _zel_sizeof_headers, (abfd, info));
}
uint8_t* zel_get_relocated_section_contents(zel* abfd, zel_link_info* info,
                                           zel_link_order* link_order, uint8_t* data,
                                           bool relocatable, zel_symbol** symbols) {
  zel* owner = _zel_link_order_input_owner(link_order);
  zel* dispatch = owner != nullptr ? owner : abfd;
  return ZEL_SEND(dispatch, _zel_get_relocated_section_contents,
                  (abfd, info, link_order, data, relocatable, symbols));
}
bool zel_relax_section(zel* abfd, zel_section* section, zel_link_info* info, bool* again) {
  return ZEL_SEND(abfd, _zel_relax_section, (abfd, section, info, again));
}
zel_link_hash_table* zel_link_hash_table_create(zel* abfd) {
  return ZEL_SEND(abfd, _zel_link_hash_table_create, (abfd));
}
void zel_link_hash_table_free(zel* abfd, zel_link_hash_table* table) {
  ZEL_SEND(abfd, _zel_link_hash_table_free, (table));
}
bool zel_link_add_symbols(zel* abfd, zel_link_info* info) {
  return ZEL_SEND(abfd, _zel_link_add_symbols, (abfd, info));
}
void zel_link_just_syms(zel* abfd, zel_section* section, zel_link_info* info) {
  ZEL_SEND(abfd, _zel_link_just_syms, (section, info));
}
void zel_copy_link_hash_symbol_type(zel* abfd, zel_link_hash_entry* dest,
                                    zel_link_hash_entry* src) {
  ZEL_SEND(abfd, _zel_copy_link_hash_symbol_type, (abfd, dest, src));
}
bool zel_final_link(zel* abfd, zel_link_info* info) {
  return ZEL_SEND(abfd, _zel_final_link, (abfd, info));
}
bool zel_link_split_section(zel* abfd, zel_section* section) {
  return ZEL_SEND(abfd, _zel_link_split_section, (abfd, section));
}
bool zel_gc_sections(zel* abfd, zel_link_info* info) {
  return ZEL_SEND(abfd, _zel_gc_sections, (abfd, info));
}
bool zel_merge_sections(zel* abfd, zel_link_info* info) {
  return ZEL_SEND(abfd, _zel_merge_sections, (abfd, info));
}
bool zel_is_group_section(zel* abfd, const zel_section* section) {
  return ZEL_SEND(abfd, _zel_is_group_section, (abfd, section));
}
bool zel_discard_group(zel* abfd, zel_section* section) {
  return ZEL_SEND(abfd, _zel_discard_group, (abfd, section));
}
void zel_section_already_linked(zel* abfd, zel_section* section, zel_link_info* info) {
  ZEL_SEND(abfd, _section_already_linked, (abfd, section, info));
}
zel* zel_openr_next_archived_file(zel* archive, zel* previous) {
  if (archive->format != zel_archive || archive->direction == write_direction) {
    zel_set_error(zel_error_invalid_operation);
    return nullptr;
  }
  return ZEL_SEND(archive, openr_next_archived_file, (archive, previous));
}
int zel_stat_arch_elt(zel* abfd, struct stat* stat) {
  return ZEL_SEND(abfd, _zel_stat_arch_elt, (abfd, stat));
}

// The file of the input section that an indirect link order copies.
zel* _zel_link_order_input_owner(const zel_link_order* order) {
  if (order == nullptr || order->type != zel_indirect_link_order ||
      order->u.indirect.section == nullptr)
    return nullptr;
  return order->u.indirect.section->owner;
}
