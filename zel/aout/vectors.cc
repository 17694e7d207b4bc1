// The a.out vector "a.out-i386-linux": its recogniser, the position rules of its four
// layouts (text at 32, or at 1024 for a ZMAGIC file whose entry leaves no room for the
// header in the first page; QMAGIC text at 0x1020 with the header counted in a_text), its
// writer, its back-end data and its link operations.
#include "zel/aout/vectors.h"

#include "zel/aout/aout.h"
#include "zel/aout/aout_link.h"
#include "zel/libzel/archive.h"

namespace {

constexpr uint32_t kPage = 4096;

bool i386linux_set_sizes(zel* file) {
  aout_file_info* a = adata(file);
  a->page_size = kPage;
  a->segment_size = kPage;
  a->zmagic_disk_block_size = 1024;
  a->exec_bytes_size = EXEC_BYTES_SIZE;
  return true;
}

struct positions {
  file_ptr text, data, treloc, dreloc, syms, strs;
  zel_size_type text_size;
  zel_vma text_vma, data_vma, bss_vma;
};

// The position rules, from a header.
positions layout_of(const aout_header* e) {
  uint32_t magic = N_MAGIC(e->a_info);
  bool header_in_text = magic == QMAGIC || (magic == ZMAGIC && e->a_entry % kPage >= EXEC_BYTES_SIZE);
  positions p{};
  p.text = magic == ZMAGIC && !header_in_text ? 1024 : EXEC_BYTES_SIZE;
  p.text_size = header_in_text ? e->a_text - EXEC_BYTES_SIZE : e->a_text;
  p.data = p.text + p.text_size;
  p.treloc = p.data + e->a_data;
  p.dreloc = p.treloc + e->a_trsize;
  p.syms = p.dreloc + e->a_drsize;
  p.strs = p.syms + e->a_syms;
  p.text_vma = magic == QMAGIC ? kPage + EXEC_BYTES_SIZE : (magic == ZMAGIC && header_in_text ? EXEC_BYTES_SIZE : 0);
  if (magic == OMAGIC)
    p.data_vma = p.text_vma + e->a_text;
  else
    p.data_vma = ((p.text_vma + p.text_size - 1) & ~(kPage - 1)) + kPage;
  p.bss_vma = p.data_vma + e->a_data;
  return p;
}

const zel_target* i386linux_callback(zel* file) {
  aout_file_info* a = adata(file);
  const aout_header* e = a->hdr;
  // A header whose text is smaller than the header it is said to hold is not a file.
  if (N_MAGIC(e->a_info) == QMAGIC && e->a_text < EXEC_BYTES_SIZE) {
    zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  positions p = layout_of(e);
  if (N_MAGIC(e->a_info) == ZMAGIC && e->a_entry % kPage >= EXEC_BYTES_SIZE && e->a_text < EXEC_BYTES_SIZE) {
    zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  a->textsec->size = p.text_size;
  a->textsec->vma = a->textsec->lma = p.text_vma;
  a->datasec->vma = a->datasec->lma = p.data_vma;
  a->bsssec->vma = a->bsssec->lma = p.bss_vma;
  a->textsec->contents_position = p.text;
  a->datasec->contents_position = p.data;
  a->textsec->relocations_position = p.treloc;
  a->datasec->relocations_position = p.dreloc;
  a->sym_filepos = p.syms;
  a->str_filepos = p.strs;
  if (N_MAGIC(e->a_info) == ZMAGIC) a->subformat = p.text == EXEC_BYTES_SIZE ? 1 : 0;
  zel_default_set_arch_mach(file, zel_arch_i386, 0);
  a->textsec->relocation_count = e->a_trsize / a->reloc_entry_size;
  a->datasec->relocation_count = e->a_drsize / a->reloc_entry_size;
  unsigned power = file->arch_info != nullptr ? file->arch_info->section_align_power : 0;
  uint32_t align = uint32_t{1} << power;
  if (a->textsec->size % align == 0 && a->datasec->size % align == 0 && a->bsssec->size % align == 0)
    a->textsec->alignment_power = a->datasec->alignment_power = a->bsssec->alignment_power = power;
  return file->target;
}

const zel_target* i386linux_object_p(zel* file) {
  uint8_t raw[EXEC_BYTES_SIZE];
  if (zel_seek(file, 0, SEEK_SET) != 0 || zel_bread(raw, EXEC_BYTES_SIZE, file) != EXEC_BYTES_SIZE) {
    if (zel_get_error() != zel_error_system_call) zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  int32_t info = static_cast<int32_t>(H_GET_32(file, raw));
  uint32_t magic = N_MAGIC(info);
  uint32_t machine = N_MACHTYPE(info);
  if ((magic != OMAGIC && magic != NMAGIC && magic != ZMAGIC && magic != QMAGIC) ||
      (machine != 100 && machine != 0)) {
    zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  aout_header exec;
  aout_32_swap_exec_header_in(file, raw, &exec);
  return aout_32_some_aout_object_p(file, &exec, i386linux_callback);
}

bool i386linux_mkobject(zel* file) {
  if (!aout_32_mkobject(file)) return false;
  return i386linux_set_sizes(file);
}

bool i386linux_write_object_contents(zel* file) {
  aout_file_info* a = adata(file);
  aout_header* e = a->hdr;
  e->a_info = static_cast<int32_t>((static_cast<uint32_t>(e->a_info) & 0xff00ffffu) | (100u << 16));
  a->reloc_entry_size = RELOC_STD_SIZE;
  zel_size_type text_size;
  if (!file->output_has_begun && !aout_32_adjust_sizes_and_vmas(file, &text_size)) return false;
  file->output_has_begun = true;
  // A final link leaves its symbol count without output symbols (it wrote them itself).
  e->a_syms = file->symbol_count * AOUT_SYMESZ;
  e->a_entry = file->start_address;
  e->a_trsize = a->textsec->relocation_count * RELOC_STD_SIZE;
  e->a_drsize = a->datasec->relocation_count * RELOC_STD_SIZE;
  positions p = layout_of(e);
  // A ZMAGIC file's entry tells a reader where its text is: one that points elsewhere than
  // the text was written would make the file read as other bytes.
  if (a->magic == z_magic && p.text != a->textsec->contents_position) {
    _zel_error_handler(ZEL_TEXT("%s: entry address 0x%lx does not match the place of the text"),
                       file->filename, static_cast<unsigned long>(e->a_entry));
    zel_set_error(zel_error_nonrepresentable_section);
    return false;
  }
  uint8_t raw[EXEC_BYTES_SIZE];
  aout_32_swap_exec_header_out(file, e, raw);
  if (zel_seek(file, 0, SEEK_SET) != 0 || zel_bwrite(raw, EXEC_BYTES_SIZE, file) != EXEC_BYTES_SIZE)
    return false;
  // a_text and a_data count the padding of the text and data (a demand-paged file's last
  // pages whole), and readers take that much from the file. When no relocations or
  // symbols follow, a file whose contents end short of it is made that long by a zero at
  // its last byte, which no contents hold then; the rest of the padding reads as zeros.
  if (zel_flush(file) != 0) return false;
  file_ptr size = zel_get_size(file);
  if (size > 0 && size < p.treloc) {
    const uint8_t zero = 0;
    if (zel_seek(file, p.treloc - 1, SEEK_SET) != 0 || zel_bwrite(&zero, 1, file) != 1) return false;
  }
  if (file->output_symbols != nullptr && file->symbol_count != 0) {
    if (zel_seek(file, p.syms, SEEK_SET) != 0 || !aout_32_write_syms(file)) return false;
  }
  if (zel_seek(file, p.treloc, SEEK_SET) != 0 || !aout_32_squirt_out_relocs(file, a->textsec)) return false;
  if (zel_seek(file, p.dreloc, SEEK_SET) != 0 || !aout_32_squirt_out_relocs(file, a->datasec)) return false;
  return true;
}

bool final_link_callback(zel* file, file_ptr* treloff, file_ptr* dreloff, file_ptr* symoff) {
  positions p = layout_of(exec_hdr(file));
  *treloff = p.treloc;
  *dreloff = p.dreloc;
  *symoff = p.syms;
  return true;
}

bool copy_private_section_data(zel* input, zel_section*, zel* output, zel_section*) {
  if (input->target->flavour == zel_target_aout_flavour &&
      output->target->flavour == zel_target_aout_flavour && input->private_data != nullptr &&
      output->private_data != nullptr)
    adata(output)->subformat = adata(input)->subformat;
  return true;
}

aout_backend_data i386linux_backend_data = {
    true,   // ZMAGIC mapped contiguous
    false,  // text includes header
    false,  // entry is text address
    0,      // default text address
    i386linux_set_sizes,
    false,  // exec header not counted
    nullptr,  // add dynamic symbols
    linux_add_one_symbol,
    nullptr,  // link dynamic object
    nullptr,  // write dynamic symbol
    nullptr,  // check dynamic relocation
    linux_finish_dynamic_link,
};

constexpr zel_target make_i386linux_vec() {
  zel_target t = zel_generic_target_template();
  t.name = "a.out-i386-linux";
  t.flavour = zel_target_aout_flavour;
  zel_target_set_byte_order(t, ZEL_ENDIAN_LITTLE, ZEL_ENDIAN_LITTLE);
  t.object_flags = 0x1ff;
  t.section_flags = 0x137;
  t.symbol_leading_char = '_';
  zel_target_set_archive_bsd(t);
  t.archive_pad_char = ' ';
  t.ar_max_namelen = 15;
  t._zel_check_format[zel_object] = i386linux_object_p;
  t._zel_set_format[zel_object] = i386linux_mkobject;
  t._zel_write_contents[zel_object] = i386linux_write_object_contents;
  t._close_and_cleanup = aout_32_zel_free_cached_info;
  t._zel_free_cached_info = aout_32_zel_free_cached_info;
  t._new_section_hook = aout_32_new_section_hook;
  t._zel_copy_private_section_data = copy_private_section_data;
  t._zel_get_symtab_upper_bound = aout_32_get_symtab_upper_bound;
  t._zel_canonicalize_symtab = aout_32_canonicalize_symtab;
  t._zel_make_empty_symbol = aout_32_make_empty_symbol;
  t._zel_print_symbol = aout_32_print_symbol;
  t._zel_get_symbol_info = aout_32_get_symbol_info;
  t._get_lineno = aout_32_get_lineno;
  t._zel_find_nearest_line = aout_32_find_nearest_line;
  // The a.out format makes no debugging symbols through this slot.
  t._zel_make_debug_symbol = nullptr;
  t._read_minisymbols = aout_32_read_minisymbols;
  t._minisymbol_to_symbol = aout_32_minisymbol_to_symbol;
  t._get_reloc_upper_bound = aout_32_get_reloc_upper_bound;
  t._zel_canonicalize_reloc = aout_32_canonicalize_reloc;
  t.reloc_type_lookup = aout_32_reloc_type_lookup;
  t.reloc_name_lookup = aout_32_reloc_name_lookup;
  t._zel_set_arch_mach = aout_32_set_arch_mach;
  t._zel_set_section_contents = aout_32_set_section_contents;
  t._zel_sizeof_headers = aout_32_sizeof_headers;
  t._zel_link_hash_table_create = linux_link_hash_table_create;
  t._zel_link_add_symbols = aout_32_link_add_symbols;
  t._zel_final_link = i386linux_zel_final_link;
  t.backend_data = &i386linux_backend_data;
  return t;
}

}  // namespace

bool i386linux_zel_final_link(zel* file, zel_link_info* info) {
  // Demand-paged output is QMAGIC.
  adata(file)->subformat = 2;
  return aout_32_final_link(file, info, final_link_callback);
}

const zel_target i386linux_vec = make_i386linux_vec();
