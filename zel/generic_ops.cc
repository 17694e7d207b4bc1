// The generic operations that fill the target-vector slots a format has no use for.
#include "zel/libzel/libzel.h"

// Gives fixed answers for operations that do not apply, and simple working versions of a few that
// do. An operation that cannot be carried out usually sets zel_error_invalid_operation and returns
// false, null or -1, while one with nothing to do reports success and leaves the error code alone.
// Section contents are moved by seeking to the section's file position and then reading or
// writing. The byte-swapping stubs at the end abort instead of returning.
bool zel_false(zel*) {
  zel_set_error(zel_error_invalid_operation);
  return false;
}
bool zel_true(zel*) { return true; }
void* zel_nullvoidptr(zel*) {
  zel_set_error(zel_error_invalid_operation);
  return nullptr;
}
int zel_0(zel*) { return 0; }
unsigned int zel_0u(zel*) { return 0; }
long zel_0l(zel*) { return 0; }
// Fails with -1 rather than 0, because 0 can be a successful count, as in
// _zel_norelocs_canonicalize_reloc.
long _zel_n1(zel*) {
  zel_set_error(zel_error_invalid_operation);
  return -1;
}
void zel_void(zel*) {}

// The result is a size in bytes, not a number of relocations, so it is one pointer's worth even
// though there are none.
long _zel_norelocs_get_reloc_upper_bound(zel*, zel_section*) {
  // Room for the terminating null pointer.
  return sizeof(zel_reloc_entry*);
}
long _zel_norelocs_canonicalize_reloc(zel*, zel_section*, zel_reloc_entry** relocs,
                                      zel_symbol**) {
  // The array is ended with null even at count 0, so a caller may walk it to the null or use the
  // count.
  relocs[0] = nullptr;
  return 0;
}
const zel_reloc_howto* _zel_norelocs_reloc_type_lookup(zel*, zel_reloc_code) {
  zel_set_error(zel_error_invalid_operation);
  return nullptr;
}
const zel_reloc_howto* _zel_norelocs_reloc_name_lookup(zel*, const char*) {
  zel_set_error(zel_error_invalid_operation);
  return nullptr;
}
bool _zel_nocore_core_file_matches_executable_p(zel*, zel*) {
  zel_set_error(zel_error_invalid_operation);
  return false;
}
char* _zel_nocore_core_file_failing_command(zel*) {
  zel_set_error(zel_error_invalid_operation);
  return nullptr;
}
// The result 0 does not show the failure by itself; the error code does.
int _zel_nocore_core_file_failing_signal(zel*) {
  zel_set_error(zel_error_invalid_operation);
  return 0;
}
// Sets wrong_format where the neighbouring stubs set invalid_operation: the file is not of the
// wanted format, which is a different answer from an operation that does not exist.
const zel_target* _zel_dummy_target(zel*) {
  zel_set_error(zel_error_wrong_format);
  return nullptr;
}
// No error is set, since finding no line is an ordinary answer.
bool _zel_generic_find_line(zel*, zel_symbol**, zel_symbol*, const char**, unsigned int*) {
  return false;
}
bool _zel_generic_init_private_section_data(zel*, zel_section*, zel*, zel_section*,
                                            zel_link_info*) {
  return true;
}
bool _zel_generic_get_section_contents_in_window(zel*, zel_section*, void*, file_ptr,
                                                 zel_size_type) {
  // No format of this configuration reads through windows.
  zel_abort();
}

// A short read counts as failure, and location may then be partly filled.
bool _zel_generic_get_section_contents(zel* file, zel_section* section, void* location,
                                       file_ptr offset, zel_size_type count) {
  // An empty read succeeds before the range check, whatever the offset, and leaves the file
  // position alone.
  if (count == 0) return true;
  uint64_t limit = zel_section_disk_size(section);
  // The sign is tested first because the cast would make -1 a huge value that wraps when count is
  // added: -1 with count 5 would come to 4. A read may end exactly at the limit: with limit 100
  // and offset 90, count 10 passes and count 11 is refused.
  if (offset < 0 || static_cast<uint64_t>(offset) + count > limit) {
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  // zel_bread reads from the current position, so it runs only if the seek succeeded.
  return zel_seek(file, section->contents_position + offset, SEEK_SET) == 0 &&
         zel_bread(location, count, file) == count;
}

bool _zel_generic_set_section_contents(zel* file, zel_section* section, const void* data,
                                       file_ptr offset, zel_size_type count) {
  // With nothing to write, the section's file position is not used and need not be settled yet.
  if (count == 0) return true;
  return zel_seek(file, section->contents_position + offset, SEEK_SET) == 0 &&
         zel_bwrite(data, count, file) == count;
}

bool zel_generic_is_local_label_name(zel* file, const char* name) {
  // Targets whose symbols start with '_' mark local labels with 'L', the others with '.'. So L12
  // is local for the first kind and .L12 for the second.
  char locals_prefix = file->target->symbol_leading_char == '_' ? 'L' : '.';
  // An empty name has only its terminator here, which matches neither prefix, so it is not local.
  return name[0] == locals_prefix;
}

bool _zel_generic_verify_endian_match(zel* input, zel* output) {
  zel_endian in = input->target->byteorder;
  zel_endian out = output->target->byteorder;
  // An unknown order on either side agrees with anything; only two known and different orders
  // conflict.
  if (in != ZEL_ENDIAN_UNKNOWN && out != ZEL_ENDIAN_UNKNOWN && in != out) {
    if (in == ZEL_ENDIAN_BIG)
      _zel_error_handler(
          ZEL_TEXT("%B: compiled for a big endian system and target is little endian"), input);
    else
      _zel_error_handler(
          ZEL_TEXT("%B: compiled for a little endian system and target is big endian"), input);
    // Set after the message handler has run, so this is the code the caller finds.
    zel_set_error(zel_error_wrong_format);
    return false;
  }
  return true;
}

bool zel_generic_is_group_section(zel*, const zel_section*) { return false; }
// Succeeds without work, in line with the stub above, which counts no section as a group.
bool zel_generic_discard_group(zel*, zel_section*) { return true; }

// Like the private-data stubs that follow, this returns true because there is nothing to carry
// over; false would make the caller treat the whole operation as failed.
bool _zel_generic_copy_private_zel_data(zel*, zel*) { return true; }
bool _zel_generic_merge_private_zel_data(zel*, zel*) { return true; }
bool _zel_generic_copy_private_section_data(zel*, zel_section*, zel*, zel_section*) {
  return true;
}
bool _zel_generic_copy_private_symbol_data(zel*, zel_symbol*, zel*, zel_symbol*) {
  return true;
}
bool _zel_generic_copy_private_header_data(zel*, zel*) { return true; }
bool _zel_generic_set_private_flags(zel*, uint32_t) { return true; }
bool _zel_generic_print_private_zel_data(zel*, void*) { return true; }

bool _zel_noarchive_construct_extended_name_table(zel*, char**, zel_size_type*,
                                                  const char**) {
  zel_set_error(zel_error_invalid_operation);
  return false;
}
// The name buffer is left exactly as the caller passed it.
void _zel_noarchive_truncate_arname(zel*, const char*, char*) {}
bool _zel_noarchive_write_armap(zel*, unsigned int, orl*, unsigned int, int) {
  zel_set_error(zel_error_invalid_operation);
  return false;
}
void* _zel_noarchive_read_ar_hdr(zel*) {
  zel_set_error(zel_error_invalid_operation);
  return nullptr;
}
zel* _zel_noarchive_openr_next_archived_file(zel*, zel*) {
  zel_set_error(zel_error_invalid_operation);
  return nullptr;
}
zel* _zel_noarchive_get_elt_at_index(zel*, unsigned long) {
  zel_set_error(zel_error_invalid_operation);
  return nullptr;
}
int _zel_noarchive_stat_arch_elt(zel*, struct stat*) {
  zel_set_error(zel_error_invalid_operation);
  return -1;
}

long _zel_nosymbols_canonicalize_symtab(zel*, zel_symbol**) {
  zel_set_error(zel_error_invalid_operation);
  return -1;
}
void _zel_nosymbols_print_symbol(zel*, void*, zel_symbol*, zel_print_symbol_type) {}
bool _zel_nosymbols_is_target_special_symbol(zel*, zel_symbol*) { return false; }
zel_line_entry* _zel_nosymbols_get_lineno(zel*, zel_symbol*) { return nullptr; }
// The output pointers are not written, so a caller may read them only after a true result.
bool _zel_nosymbols_find_nearest_line(zel*, zel_section*, zel_symbol**, zel_vma,
                                      const char**, const char**, unsigned int*) {
  return false;
}
bool _zel_nosymbols_find_inliner_info(zel*, const char**, const char**, unsigned int*) {
  return false;
}
zel_symbol* _zel_nosymbols_make_debug_symbol(zel*, void*, unsigned long) {
  zel_set_error(zel_error_invalid_operation);
  return nullptr;
}
int _zel_generic_sizeof_headers(zel*, zel_link_info*) { return 0; }

uint8_t* _zel_nolink_get_relocated_section_contents(zel*, zel_link_info*, zel_link_order*,
                                                   uint8_t*, bool, zel_symbol**) {
  zel_set_error(zel_error_invalid_operation);
  return nullptr;
}
// Both answers matter: true says the step worked, and a false *again tells a caller that repeats
// passes to stop.
bool _zel_nolink_relax_section(zel*, zel_section*, zel_link_info*, bool* again) {
  *again = false;
  return true;
}
zel_link_hash_table* _zel_nolink_link_hash_table_create(zel*) {
  zel_set_error(zel_error_invalid_operation);
  return nullptr;
}
// The create stub above never returns a table, so there is nothing to free.
void _zel_nolink_link_hash_table_free(zel_link_hash_table*) {}
bool _zel_nolink_link_add_symbols(zel*, zel_link_info*) {
  zel_set_error(zel_error_invalid_operation);
  return false;
}
void _zel_nolink_link_just_syms(zel_section*, zel_link_info*) {}
void _zel_nolink_copy_link_hash_symbol_type(zel*, zel_link_hash_entry*,
                                            zel_link_hash_entry*) {}
bool _zel_nolink_final_link(zel*, zel_link_info*) {
  zel_set_error(zel_error_invalid_operation);
  return false;
}
bool _zel_nolink_link_split_section(zel*, zel_section*) { return false; }
// Dropping unused sections is optional, so doing nothing is a success, whereas the final link
// above has to fail because no output would be made.
bool _zel_nolink_gc_sections(zel*, zel_link_info*) { return true; }
bool _zel_nolink_merge_sections(zel*, zel_link_info*) { return true; }
void _zel_nolink_section_already_linked(zel*, zel_section*, zel_link_info*) {}

long _zel_nodynamic_canonicalize_dynamic_symtab(zel*, zel_symbol**) {
  zel_set_error(zel_error_invalid_operation);
  return -1;
}
// Succeeds with 0 symbols, and nulls *ret so that the caller is not left with a stray pointer
// beside that count.
long _zel_nodynamic_get_synthetic_symtab(zel*, long, zel_symbol**, long, zel_symbol**,
                                         zel_symbol** ret) {
  *ret = nullptr;
  return 0;
}
long _zel_nodynamic_canonicalize_dynamic_reloc(zel*, zel_reloc_entry**, zel_symbol**) {
  zel_set_error(zel_error_invalid_operation);
  return -1;
}

// Any returned number could be real data, so these accessors have no value left to signal an error
// with, and abort.
uint64_t _zel_swap_abort_get64(const void*) { zel_abort(); }
int64_t _zel_swap_abort_get_signed_64(const void*) { zel_abort(); }
void _zel_swap_abort_put64(uint64_t, void*) { zel_abort(); }
zel_vma _zel_swap_abort_get32(const void*) { zel_abort(); }
zel_signed_vma _zel_swap_abort_get_signed_32(const void*) { zel_abort(); }
void _zel_swap_abort_put32(zel_vma, void*) { zel_abort(); }
