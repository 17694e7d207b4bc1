// The five ELF32 target vectors: "elf32-i386" (the system's default), its FreeBSD and
// VxWorks variants, and the generic little- and big-endian vectors for files of machines
// that no other vector serves.
#include "zel/elf/vectors.h"

#include "zel/elf/elf32_i386.h"
#include "zel/elf/elf_gc.h"
#include "zel/elf/elf_internal.h"
#include "zel/elf/elf_link.h"
#include "zel/elf/elf_write.h"
#include "zel/elf/elf_copy_private.h"
#include "zel/elf/elf_complex_reloc.h"
#include "zel/libzel/archive.h"
#include "zel/libzel/libzel.h"

namespace {

// Fills in a zel_target, the table of function pointers and limits through which the library
// reaches a file format, and returns it by value. The slots start from the generic template, are
// overwritten with ELF functions, and then split on `i386`, which picks between i386 routines and
// generic ELF ones. The VxWorks builder takes such a finished table and changes one slot more.
// Since later assignments replace earlier ones, the order of the steps matters. The vectors
// themselves are const objects whose addresses other code refers to.
constexpr zel_target make_elf32_vec(const char* name, zel_endian order, const zel_target* alternative,
                                    elf_backend_data* backend, bool i386) {
  zel_target t = zel_generic_target_template();
  t.name = name;
  t.flavour = zel_target_elf_flavour;
  zel_target_set_byte_order(t, order, order);
  // zel_set_file_flags fails with zel_error_invalid_operation for a flag outside this mask. The
  // nine bits run from 0x1 to 0x100 and make 0x1ff, so ZEL_IS_RELAXABLE (0x200), for one, is
  // refused.
  t.object_flags = HAS_RELOC | EXEC_P | HAS_LINENO | HAS_DEBUG | HAS_SYMS | HAS_LOCALS | DYNAMIC |
                   WP_TEXT | D_PAGED;
  // In terms of the SEC_ bits, 0x3c1a13f is ALLOC, LOAD, RELOC, READONLY, CODE and DATA (0x3f),
  // HAS_CONTENTS (0x100), DEBUGGING and EXCLUDE (0xa000), SORT_ENTRIES (0x10000), SMALL_DATA and
  // MERGE (0xc00000), and STRINGS and GROUP (0x3000000). SEC_LINK_ONCE (0x20000) is not among
  // them.
  t.section_flags = 0x3c1a13f;
  // With zero here zel_demangle strips no leading character, because it tests for the end of the
  // name before comparing.
  t.symbol_leading_char = 0;
  zel_target_set_archive_sysv(t);
  t.archive_pad_char = '/';
  // The name field of an archive header has 16 bytes; the closing '/' leaves 15 for the name.
  t.ar_max_namelen = 15;

  t._zel_check_format[zel_object] = zel_elf32_object_p;
  t._zel_check_format[zel_core] = zel_elf32_core_file_p;
  t._zel_set_format[zel_object] = i386 ? elf_i386_mkobject : zel_elf_make_generic_object;
  t._zel_set_format[zel_core] = zel_elf_mkcorefile;
  t._zel_write_contents[zel_object] = _zel_elf_write_object_contents;
  t._zel_write_contents[zel_core] = _zel_elf_write_corefile_contents;
  t._zel_set_section_contents = _zel_elf_set_section_contents;
  t._zel_sizeof_headers = _zel_elf_sizeof_headers;
  t._zel_copy_private_zel_data = _zel_elf_copy_private_zel_data;
  t._zel_init_private_section_data = _zel_elf_init_private_section_data;
  t._zel_copy_private_section_data = _zel_elf_copy_private_section_data;
  t._zel_copy_private_symbol_data = _zel_elf_copy_private_symbol_data;
  t._zel_copy_private_header_data = _zel_elf_copy_private_header_data;
  t._new_section_hook = _zel_elf_new_section_hook;
  t._close_and_cleanup = _zel_elf_close_and_cleanup;
  t._zel_print_private_zel_data = _zel_elf_print_private_zel_data;
  t._core_file_failing_command = zel_elf32_core_file_failing_command;
  t._core_file_failing_signal = zel_elf32_core_file_failing_signal;
  t._core_file_matches_executable_p = zel_elf32_core_file_matches_executable_p;

  t._zel_get_symtab_upper_bound = _zel_elf_get_symtab_upper_bound;
  t._zel_canonicalize_symtab = _zel_elf_canonicalize_symtab;
  t._zel_make_empty_symbol = _zel_elf_make_empty_symbol;
  t._zel_print_symbol = zel_elf_print_symbol;
  t._zel_get_symbol_info = _zel_elf_get_symbol_info;
  t._zel_is_local_label_name = i386 ? elf_i386_is_local_label_name : _zel_elf_is_local_label_name;
  t._get_lineno = _zel_elf_get_lineno;
  t._zel_find_nearest_line = _zel_elf_find_nearest_line;
  t._zel_find_line = _zel_elf_find_line;
  t._zel_find_inliner_info = _zel_elf_find_inliner_info;

  t._get_reloc_upper_bound = _zel_elf_get_reloc_upper_bound;
  t._zel_canonicalize_reloc = _zel_elf_canonicalize_reloc;
  // ELF inputs are added by the ELF linker, which gives way to the generic one when the
  // output's hash table is not an ELF table.
  t._zel_link_add_symbols = zel_elf_link_add_symbols;
  t._zel_link_just_syms = _zel_elf_link_just_syms;
  t._section_already_linked = _zel_elf_section_already_linked;
  t._zel_gc_sections = zel_elf_gc_sections;
  if (i386) {
    t.reloc_type_lookup = elf_i386_reloc_type_lookup;
    t.reloc_name_lookup = elf_i386_reloc_name_lookup;
    t._zel_link_hash_table_create = elf_i386_link_hash_table_create;
    t._zel_link_hash_table_free = _zel_elf_link_hash_table_free;
    t._zel_final_link = zel_elf_final_link;
    t._zel_merge_sections = _zel_elf_merge_sections;
    // Only this table's entries are ELF entries.
    t._zel_copy_link_hash_symbol_type = _zel_elf_copy_link_hash_symbol_type;
  } else {
    // The hash table, merge and symbol type slots set in the other branch are not touched here, so
    // they keep the template's entries.
    t.reloc_type_lookup = _zel_norelocs_reloc_type_lookup;
    // Replaces the ELF function stored above, so this must stay after that assignment.
    t._zel_link_add_symbols = elf32_generic_link_add_symbols;
    t._zel_final_link = elf32_generic_final_link;
  }
  t._zel_get_relocated_section_contents = zel_elf_get_relocated_section_contents;
  t._zel_set_arch_mach = _zel_elf_set_arch_mach;
  t._zel_is_group_section = zel_elf_is_group_section;

  t._zel_get_dynamic_symtab_upper_bound = _zel_elf_get_dynamic_symtab_upper_bound;
  t._zel_canonicalize_dynamic_symtab = _zel_elf_canonicalize_dynamic_symtab;
  t._zel_get_synthetic_symtab = _zel_elf_get_synthetic_symtab;
  t._zel_get_dynamic_reloc_upper_bound = _zel_elf_get_dynamic_reloc_upper_bound;
  t._zel_canonicalize_dynamic_reloc = _zel_elf_canonicalize_dynamic_reloc;

  // The little- and big-endian generic vectors name each other here; the i386 ones pass null.
  t.alternative_target = alternative;
  t.backend_data = backend;
  return t;
}

// The VxWorks vector links with a table of its own.
constexpr zel_target make_vxworks_vec() {
  zel_target t = make_elf32_vec("elf32-i386-vxworks", ZEL_ENDIAN_LITTLE, nullptr,
                                &elf32_i386_vxworks_backend_data, true);
  // Overrides the creator set for i386 but keeps _zel_elf_link_hash_table_free, which therefore
  // has to suit this table too.
  t._zel_link_hash_table_create = elf_i386_vxworks_link_hash_table_create;
  return t;
}

}  // namespace

const zel_target zel_elf32_i386_vec = make_elf32_vec("elf32-i386", ZEL_ENDIAN_LITTLE, nullptr,
                                                     &elf32_i386_backend_data, true);
// Taking the address of the big-endian vector before its definition works because the header
// declares it and its contents are not read. Both generic vectors share one backend data object,
// so their byte order comes from the vector.
const zel_target zel_elf32_little_vec = make_elf32_vec(
    "elf32-little", ZEL_ENDIAN_LITTLE, &zel_elf32_big_vec, &elf32_generic_backend_data, false);
const zel_target zel_elf32_big_vec = make_elf32_vec("elf32-big", ZEL_ENDIAN_BIG, &zel_elf32_little_vec,
                                                    &elf32_generic_backend_data, false);
// Differs from elf32-i386 in name and backend data alone.
const zel_target zel_elf32_i386_freebsd_vec = make_elf32_vec(
    "elf32-i386-freebsd", ZEL_ENDIAN_LITTLE, nullptr, &elf32_i386_freebsd_backend_data, true);
const zel_target zel_elf32_i386_vxworks_vec = make_vxworks_vec();
