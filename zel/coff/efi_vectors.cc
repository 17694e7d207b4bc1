// The three EFI vectors for IA-32 PE images and COFF objects, identical but for name and
// the subsystem a new output gets, and the back-end record they share.
#include "zel/coff/efi_vectors.h"

#include <cstdlib>

#include "zel/coff/coff_link.h"
#include "zel/coff/coff_write.h"
#include "zel/dwarf/dwarf_lines.h"
#include "zel/libzel/archive.h"
#include "zel/link/link.h"

namespace {

// Fills the tables of function pointers through which generic code reaches the COFF and PE
// routines. make_efi_vec starts from a generic template and overrides the slots this format
// handles itself; each vector then points to the one zel_coff_std_swap_table, so a change in that
// record reaches all three. The small functions here fill slots that need little or no work.
// Cleanup has two entries: closing frees the buffers held outside the arena, and freeing cached
// information does the same before it calls the generic release.
bool coff_print_aux(zel*, FILE*, coff_table_entry*, coff_table_entry*, coff_table_entry*, unsigned) {
  return false;
}
bool symname_in_debug(zel*, const coff_symbol_entry*) { return false; }
// These two slots have no meaningful answer here, so reaching either one stops the program instead
// of returning a made-up result.
[[noreturn]] void dummy_reloc16_extra_cases() { zel_abort(); }
[[noreturn]] int dummy_reloc16_estimate() { zel_abort(); }
bool coff_link_output_has_begun(zel* file, void*) { return file->output_has_begun; }

bool coff_close_and_cleanup(zel* file) {
  // A file of another format, or one whose COFF data was never attached, has nothing here to free;
  // coff_data is read only after this test.
  if (file->format == zel_object && coff_has_data(file)) {
    coff_file_data* cd = coff_data(file);
    coff_release_buffers(file);
    _zel_dwarf2_cleanup_debug_info(file, &cd->dwarf2_find_line_info);
    for (zel_section* s = file->sections; s != nullptr; s = s->next) {
      coff_section_extra* extra = coff_section_data(s);
      if (extra != nullptr && extra->relocs != nullptr) {
        std::free(extra->relocs);
        // coff_free_cached_info also comes through here, so cleanup can run twice on one file.
        // Clearing the pointer keeps the second run from freeing the block again.
        extra->relocs = nullptr;
      }
    }
  }
  return true;
}

// What was read from a file goes with its arena, and the buffers the arena does not hold
// (an import record's tables, cached relocations) before it.
bool coff_free_cached_info(zel* file) {
  coff_close_and_cleanup(file);
  return _zel_free_cached_info(file);
}

// A slot not assigned here keeps what the generic template put in it. The name is stored as a
// pointer, so it must outlive the vector, as a string literal does.
constexpr zel_target make_efi_vec(const char* name) {
  zel_target t = zel_generic_target_template();
  t.name = name;
  t.flavour = zel_target_coff_flavour;
  zel_target_set_byte_order(t, ZEL_ENDIAN_LITTLE, ZEL_ENDIAN_LITTLE);
  t.object_flags = 0x1bf;
  t.section_flags = 0xe013f;
  t.symbol_leading_char = '_';
  zel_target_set_archive_sysv(t);
  t.archive_pad_char = '/';
  // An archive header has 16 bytes for a member name; the closing '/' takes one and leaves 15.
  t.ar_max_namelen = 15;

  t._zel_check_format[zel_object] = pe_zel_object_p;
  t._zel_check_format[zel_core] = pe_zel_object_p;
  // Gives a new file its PE private data, which the header writers read without testing for null.
  t._zel_set_format[zel_object] = pe_mkobject;
  t._zel_write_contents[zel_object] = coff_write_object_contents;
  t._zel_set_section_contents = coff_set_section_contents;
  t._zel_copy_private_zel_data = pe_zel_copy_private_zel_data;
  t._zel_copy_private_section_data = _zel_pe_zel_copy_private_section_data;
  t._zel_print_private_zel_data = pe_print_private_zel_data;
  t._close_and_cleanup = coff_close_and_cleanup;
  t._zel_free_cached_info = coff_free_cached_info;
  t._new_section_hook = coff_new_section_hook;

  t._zel_get_symtab_upper_bound = coff_get_symtab_upper_bound;
  t._zel_canonicalize_symtab = coff_canonicalize_symtab;
  t._zel_make_empty_symbol = coff_make_empty_symbol;
  t._zel_print_symbol = coff_print_symbol;
  t._zel_get_symbol_info = _zel_pe_get_symbol_info;
  t._zel_is_local_label_name = coff_i386_is_local_label_name;
  t._get_lineno = coff_get_lineno;
  t._zel_find_nearest_line = coff_find_nearest_line;
  t._zel_find_inliner_info = coff_find_inliner_info;
  t._zel_make_debug_symbol = coff_zel_make_debug_symbol;

  t._get_reloc_upper_bound = coff_get_reloc_upper_bound;
  t._zel_canonicalize_reloc = coff_canonicalize_reloc;
  t.reloc_type_lookup = coff_i386_reloc_type_lookup;
  t.reloc_name_lookup = coff_i386_reloc_name_lookup;

  t._zel_set_arch_mach = coff_set_arch_mach;
  t._zel_sizeof_headers = coff_sizeof_headers;
  t._zel_link_hash_table_create = _zel_coff_link_hash_table_create;
  t._zel_link_hash_table_free = _zel_coff_link_hash_table_free;
  t._zel_link_add_symbols = _zel_coff_link_add_symbols;
  t._zel_final_link = _zel_coff_final_link;
  t.backend_data = &zel_coff_std_swap_table;
  return t;
}

}  // namespace

// The values are matched to the record's members by position alone. Exchanging two neighbours of
// the same type, such as two sizes, would still compile and give wrong results, so a new member
// needs its value at the same place here.
coff_backend_record zel_coff_std_swap_table = {
    _zel_pei_swap_aux_in,
    _zel_pei_swap_sym_in,
    _zel_pei_swap_lineno_in,
    _zel_pei_swap_aux_out,
    _zel_pei_swap_sym_out,
    _zel_pei_swap_lineno_out,
    coff_swap_reloc_out,
    _zel_pei_only_swap_filehdr_out,
    _zel_pei_swap_aouthdr_out,
    _zel_pei_swap_scnhdr_out,
    COFF_FILHSZ,
    COFF_AOUTSZ,
    COFF_SCNHSZ,
    COFF_SYMESZ,
    COFF_AUXESZ,
    COFF_RELSZ,
    COFF_LINESZ,
    COFF_FILNMLEN,
    false,  // long file names
    true,   // long section names
    2,      // default section alignment power
    false,  // force symbol names into the string table
    2,      // debugging-string prefix length
    coff_swap_filehdr_in,
    _zel_pei_swap_aouthdr_in,
    coff_swap_scnhdr_in,
    coff_swap_reloc_in,
    coff_bad_format_hook,
    coff_set_arch_mach_hook,
    pe_mkobject_hook,
    styp_to_sec_flags,
    coff_set_alignment_hook,
    coff_slurp_symbol_table,
    symname_in_debug,
    nullptr,  // auxiliary-entry linking hook
    coff_print_aux,
    dummy_reloc16_extra_cases,
    dummy_reloc16_estimate,
    coff_classify_symbol,
    coff_compute_section_file_positions,
    nullptr,  // start final link
    coff_pe_i386_relocate_section,
    coff_i386_rtype_to_howto,
    nullptr,  // adjust symbol index
    _zel_generic_link_add_one_symbol,
    coff_link_output_has_begun,
    _zel_pei_final_link_postscript,
};

// The name prefixes carry meaning: pe_executable_vector compares them to decide how section sizes
// are stored. pe_mkobject instead compares the addresses of the boot and runtime driver vectors to
// choose the subsystem, so a copy of a vector under another address would get the default.
const zel_target zel_efi_app_ia32_vec = make_efi_vec("efi-app-ia32");
const zel_target zel_efi_bsdrv_ia32_vec = make_efi_vec("efi-bsdrv-ia32");
const zel_target zel_efi_rtdrv_ia32_vec = make_efi_vec("efi-rtdrv-ia32");
