// The shared a.out code for files and sections: the exec header both ways, the shared part
// of recognition, the three sections, architecture and machine type, the layout of an
// output (impure, pure or demand-paged) and the section contents of an output.
#include <cstdlib>
#include <cstring>

#include "zel/aout/aout.h"

namespace {

// Rounds up to a multiple of a power of two; all ones when the addition overflows.
zel_vma align_power_up(zel_vma v, uint32_t align) {
  if (align <= 1) return v;
  uint64_t r = (uint64_t{v} + align - 1) / align * align;
  return r > 0xffffffffu ? 0xffffffffu : static_cast<zel_vma>(r);
}

void adjust_o_magic(zel* file, aout_header* execp) {
  aout_file_info* a = adata(file);
  file_ptr pos = a->exec_bytes_size;
  zel_vma vma = 0;
  a->textsec->contents_position = pos;
  if (!a->textsec->address_set_by_user) a->textsec->vma = 0;
  vma = a->textsec->vma;
  pos += a->textsec->size;
  vma += a->textsec->size;
  if (!a->datasec->address_set_by_user) {
    a->datasec->vma = vma;
  } else {
    vma = a->datasec->vma;
  }
  a->datasec->contents_position = pos;
  pos += a->datasec->size;
  vma += a->datasec->size;
  if (!a->bsssec->address_set_by_user) {
    a->bsssec->vma = vma;
  } else {
    int32_t pad = static_cast<int32_t>(a->bsssec->vma - vma);
    if (pad > 0) {
      a->datasec->size += static_cast<uint32_t>(pad);
      pos += pad;
    }
  }
  a->bsssec->contents_position = pos;
  execp->a_text = a->textsec->size;
  execp->a_data = a->datasec->size;
  execp->a_bss = a->bsssec->size;
  execp->a_info = static_cast<int32_t>((static_cast<uint32_t>(execp->a_info) & ~0xffffu) | OMAGIC);
}

void adjust_n_magic(zel* file, aout_header* execp) {
  aout_file_info* a = adata(file);
  a->textsec->contents_position = a->exec_bytes_size;
  if (!a->textsec->address_set_by_user) a->textsec->vma = 0;
  zel_vma vma = a->textsec->vma;
  a->datasec->contents_position = a->exec_bytes_size + a->textsec->size;
  if (!a->datasec->address_set_by_user)
    a->datasec->vma = align_power_up(vma + a->textsec->size, a->segment_size);
  zel_vma end = a->datasec->vma + a->datasec->size;
  zel_vma pad = align_power_up(end, uint32_t{1} << a->bsssec->alignment_power) - end;
  zel_size_type data_size = a->datasec->size;
  a->datasec->size += pad;
  if (!a->bsssec->address_set_by_user) a->bsssec->vma = a->datasec->vma + data_size;
  execp->a_text = a->textsec->size;
  execp->a_data = a->datasec->size;
  execp->a_bss = a->bsssec->size;
  execp->a_info = static_cast<int32_t>((static_cast<uint32_t>(execp->a_info) & ~0xffffu) | NMAGIC);
}

void adjust_z_magic(zel* file, aout_header* execp) {
  aout_file_info* a = adata(file);
  const aout_backend_data* abdp = aout_backend(file);
  // Both subformats hold the header in the text.
  bool ztih = abdp != nullptr && (abdp->text_includes_header || a->subformat != 0);
  a->textsec->contents_position = ztih ? a->exec_bytes_size : a->zmagic_disk_block_size;
  zel_vma text_pad;
  if (!a->textsec->address_set_by_user) {
    if (file->flags & HAS_RELOC)
      a->textsec->vma = 0;
    else
      a->textsec->vma = (abdp != nullptr ? abdp->default_text_vma : 0) + (ztih ? a->exec_bytes_size : 0);
    text_pad = 0;
  } else {
    text_pad = ztih ? (static_cast<zel_vma>(a->textsec->contents_position) - a->textsec->vma)
                    : (0 - a->textsec->vma);
    text_pad &= a->page_size - 1;
  }
  zel_vma text_end = ztih ? static_cast<zel_vma>(a->textsec->contents_position) + a->textsec->size
                          : a->textsec->size;
  text_pad += align_power_up(text_end, a->page_size) - text_end;
  a->textsec->size += text_pad;
  if (!a->datasec->address_set_by_user)
    a->datasec->vma = align_power_up(a->textsec->vma + a->textsec->size, a->segment_size);
  // A data address below the end of the text leaves the text unpadded.
  if (abdp != nullptr && abdp->zmagic_mapped_contiguous &&
      a->datasec->vma != a->textsec->vma + a->textsec->size &&
      a->datasec->vma > a->textsec->vma + a->textsec->size)
    a->textsec->size = a->datasec->vma - a->textsec->vma;
  a->datasec->contents_position = a->textsec->contents_position + a->textsec->size;
  execp->a_text = a->textsec->size;
  if (ztih && (abdp == nullptr || !abdp->exec_header_not_counted)) execp->a_text += a->exec_bytes_size;
  execp->a_info = static_cast<int32_t>((static_cast<uint32_t>(execp->a_info) & ~0xffffu) |
                                       (a->subformat == 2 ? QMAGIC : ZMAGIC));
  a->datasec->size = align_power_up(a->datasec->size, uint32_t{1} << a->bsssec->alignment_power);
  execp->a_data = align_power_up(a->datasec->size, a->page_size);
  zel_size_type data_pad = execp->a_data - a->datasec->size;
  if (!a->bsssec->address_set_by_user) a->bsssec->vma = a->datasec->vma + a->datasec->size;
  // A bss that fits in the last data page needs no room of its own.
  if (align_power_up(a->bsssec->vma, uint32_t{1} << a->bsssec->alignment_power) ==
      a->datasec->vma + a->datasec->size)
    execp->a_bss = data_pad > a->bsssec->size ? 0 : a->bsssec->size - data_pad;
  else
    execp->a_bss = a->bsssec->size;
}

}  // namespace

void aout_32_swap_exec_header_in(zel* file, const uint8_t* raw, aout_header* execp) {
  std::memset(execp, 0, sizeof *execp);
  execp->a_info = static_cast<int32_t>(H_GET_32(file, raw));
  execp->a_text = H_GET_32(file, raw + 4);
  execp->a_data = H_GET_32(file, raw + 8);
  execp->a_bss = H_GET_32(file, raw + 12);
  execp->a_syms = H_GET_32(file, raw + 16);
  execp->a_entry = H_GET_32(file, raw + 20);
  execp->a_trsize = H_GET_32(file, raw + 24);
  execp->a_drsize = H_GET_32(file, raw + 28);
}

void aout_32_swap_exec_header_out(zel* file, const aout_header* execp, uint8_t* raw) {
  H_PUT_32(file, static_cast<uint32_t>(execp->a_info), raw);
  H_PUT_32(file, execp->a_text, raw + 4);
  H_PUT_32(file, execp->a_data, raw + 8);
  H_PUT_32(file, execp->a_bss, raw + 12);
  H_PUT_32(file, execp->a_syms, raw + 16);
  H_PUT_32(file, execp->a_entry, raw + 20);
  H_PUT_32(file, execp->a_trsize, raw + 24);
  H_PUT_32(file, execp->a_drsize, raw + 28);
}

const zel_target* aout_32_some_aout_object_p(zel* file, const aout_header* execp,
                                            aout_position_callback callback) {
  void* oldrawptr = file->private_data;
  auto* rawptr = static_cast<aout_file_info*>(zel_zalloc(file, sizeof(aout_file_info)));
  if (rawptr == nullptr) return nullptr;
  if (oldrawptr != nullptr) *rawptr = *static_cast<aout_file_info*>(oldrawptr);
  file->private_data = rawptr;
  rawptr->hdr = &rawptr->header;
  rawptr->header = *execp;
  execp = rawptr->hdr;

  file->flags = file->flags & ZEL_IN_MEMORY;
  if (execp->a_drsize != 0 || execp->a_trsize != 0) file->flags |= HAS_RELOC;
  if (execp->a_syms != 0) file->flags |= HAS_LINENO | HAS_DEBUG | HAS_SYMS | HAS_LOCALS;
  if (execp->a_info < 0) file->flags |= DYNAMIC;
  uint32_t magic = N_MAGIC(execp->a_info);
  if (magic == QMAGIC) {
    rawptr->magic = z_magic;
    rawptr->subformat = 2;
    file->flags |= WP_TEXT | D_PAGED;
  } else if (magic == OMAGIC || magic == BMAGIC) {
    rawptr->magic = o_magic;
  } else if (magic == NMAGIC) {
    rawptr->magic = n_magic;
    file->flags |= WP_TEXT;
  } else if (magic == ZMAGIC) {
    rawptr->magic = z_magic;
    file->flags |= WP_TEXT | D_PAGED;
  } else {
    zel_abort();
  }
  file->start_address = execp->a_entry;
  file->symbol_count = execp->a_syms / AOUT_SYMESZ;
  rawptr->reloc_entry_size = RELOC_STD_SIZE;
  rawptr->symbol_entry_size = AOUT_SYMESZ;
  rawptr->symbols = nullptr;
  rawptr->external_syms = nullptr;
  rawptr->external_strings = nullptr;
  rawptr->sym_hashes = nullptr;
  rawptr->textsec = rawptr->datasec = rawptr->bsssec = nullptr;

  const zel_target* result = nullptr;
  if (aout_32_make_sections(file)) {
    rawptr->datasec->size = execp->a_data;
    rawptr->bsssec->size = execp->a_bss;
    rawptr->textsec->flags = SEC_ALLOC | SEC_LOAD | SEC_CODE | SEC_HAS_CONTENTS |
                             (execp->a_trsize != 0 ? SEC_RELOC : 0);
    rawptr->datasec->flags = SEC_ALLOC | SEC_LOAD | SEC_DATA | SEC_HAS_CONTENTS |
                             (execp->a_drsize != 0 ? SEC_RELOC : 0);
    rawptr->bsssec->flags = SEC_ALLOC;
    result = callback(file);
    zel_section* text = rawptr->textsec;
    if (execp->a_entry != 0 || (text->vma == 0 && text->size > 0))
      file->flags |= EXEC_P;
  }
  if (result == nullptr) {
    zel_release(file, rawptr);
    file->private_data = oldrawptr;
  }
  return result;
}

bool aout_32_mkobject(zel* file) {
  zel_set_error(zel_error_system_call);
  auto* rawptr = static_cast<aout_file_info*>(zel_zalloc(file, sizeof(aout_file_info)));
  if (rawptr == nullptr) return false;
  file->private_data = rawptr;
  rawptr->hdr = &rawptr->header;
  return true;
}

bool aout_32_make_sections(zel* file) {
  aout_file_info* a = adata(file);
  if (a->textsec == nullptr && zel_make_section(file, ".text") == nullptr) return false;
  if (a->datasec == nullptr && zel_make_section(file, ".data") == nullptr) return false;
  if (a->bsssec == nullptr && zel_make_section(file, ".bss") == nullptr) return false;
  return a->textsec != nullptr && a->datasec != nullptr && a->bsssec != nullptr;
}

bool aout_32_new_section_hook(zel* file, zel_section* newsect) {
  newsect->alignment_power = file->arch_info != nullptr ? file->arch_info->section_align_power : 2;
  if (file->format == zel_object && file->private_data != nullptr) {
    aout_file_info* a = adata(file);
    if (a->textsec == nullptr && std::strcmp(newsect->name, ".text") == 0) {
      a->textsec = newsect;
      newsect->format_index = N_TEXT;
    } else if (a->datasec == nullptr && std::strcmp(newsect->name, ".data") == 0) {
      a->datasec = newsect;
      newsect->format_index = N_DATA;
    } else if (a->bsssec == nullptr && std::strcmp(newsect->name, ".bss") == 0) {
      a->bsssec = newsect;
      newsect->format_index = N_BSS;
    }
  }
  return _zel_generic_new_section_hook(file, newsect);
}

unsigned aout_32_machine_type(zel_architecture arch, unsigned long machine, bool* unknown) {
  *unknown = true;
  unsigned arch_flags = 0;
  switch (arch) {
    case zel_arch_m68k:
      if (machine == 0 || machine == 3) { arch_flags = 1; *unknown = false; }
      else if (machine == 1) { arch_flags = 0; *unknown = false; }
      else if (machine == 4) { arch_flags = 2; *unknown = false; }
      break;
    case zel_arch_vax: case zel_arch_m88k: arch_flags = 0; *unknown = false; break;
    case zel_arch_sparc:
      if (machine == 0 || machine == 1 || (machine >= 3 && machine <= 10)) { arch_flags = 3; *unknown = false; }
      else if (machine == 2) { arch_flags = 131; *unknown = false; }
      break;
    case zel_arch_mips: {
      static constexpr unsigned long mips2[] = {5, 16, 32, 33, 64, 65, 4000, 4010, 4100, 4300, 4400,
                                               4600, 4650, 6000, 8000, 9000, 10000, 12000, 12310201};
      if (machine == 0 || machine == 3000 || machine == 3900) { arch_flags = 151; *unknown = false; }
      for (unsigned long m : mips2)
        if (machine == m) { arch_flags = 152; *unknown = false; }
      break;
    }
    case zel_arch_i386:
      if (machine == 0 || machine == 1 || machine == 3) { arch_flags = 100; *unknown = false; }
      break;
    case zel_arch_arm: if (machine == 0) { arch_flags = 103; *unknown = false; } break;
    case zel_arch_ns32k:
      if (machine == 0 || machine == 32532) { arch_flags = 69; *unknown = false; }
      else if (machine == 32032) { arch_flags = 64; *unknown = false; }
      break;
    case zel_arch_cris: if (machine == 0 || machine == 255) { arch_flags = 255; *unknown = false; } break;
    default: break;
  }
  return arch_flags;
}

bool aout_32_set_arch_mach(zel* file, zel_architecture arch, unsigned long machine) {
  if (!zel_default_set_arch_mach(file, arch, machine)) return false;
  if (arch != zel_arch_unknown) {
    bool unknown;
    aout_32_machine_type(arch, machine, &unknown);
    if (unknown) return false;
  }
  if (file->private_data != nullptr)
    adata(file)->reloc_entry_size =
        (arch == zel_arch_sparc || arch == zel_arch_mips) ? RELOC_EXT_SIZE : RELOC_STD_SIZE;
  return aout_backend(file)->set_sizes(file);
}

bool aout_32_adjust_sizes_and_vmas(zel* file, zel_size_type* text_size) {
  if (!aout_32_make_sections(file)) return false;
  aout_file_info* a = adata(file);
  if (a->magic != undecided_magic) return true;
  a->textsec->size = align_power_up(a->textsec->size, uint32_t{1} << a->textsec->alignment_power);
  *text_size = a->textsec->size;
  if (file->flags & D_PAGED) {
    a->magic = z_magic;
    adjust_z_magic(file, a->hdr);
  } else if (file->flags & WP_TEXT) {
    a->magic = n_magic;
    adjust_n_magic(file, a->hdr);
  } else {
    a->magic = o_magic;
    adjust_o_magic(file, a->hdr);
  }
  return true;
}

bool aout_section_merges_with_text(zel* file, const zel_section* s) {
  aout_file_info* a = adata(file);
  return (s->flags & SEC_HAS_CONTENTS) && (s->flags & SEC_READONLY) && a->textsec != nullptr &&
         a->datasec != nullptr && s->vma >= a->textsec->vma + a->textsec->size &&
         s->vma + s->size <= a->datasec->vma && (file->flags & D_PAGED);
}

bool aout_32_set_section_contents(zel* file, zel_section* section, const void* location,
                                  file_ptr offset, zel_size_type count) {
  if (!file->output_has_begun) {
    zel_size_type text_size;
    if (!aout_32_adjust_sizes_and_vmas(file, &text_size)) return false;
  }
  aout_file_info* a = adata(file);
  if (section == a->bsssec) {
    zel_set_error(zel_error_no_section_contents);
    return false;
  }
  if (section != a->textsec && section != a->datasec) {
    if (aout_section_merges_with_text(file, section)) {
      section->contents_position = a->textsec->contents_position + (section->vma - a->textsec->vma);
    } else {
      _zel_error_handler(ZEL_TEXT("%s: can not represent section `%s' in a.out object file format"),
                         file->filename, section->name);
      zel_set_error(zel_error_nonrepresentable_section);
      return false;
    }
  }
  if (count == 0) return true;
  return zel_seek(file, section->contents_position + offset, SEEK_SET) == 0 &&
         zel_bwrite(location, count, file) == count;
}

int aout_32_sizeof_headers(zel* file, zel_link_info*) {
  return file->private_data != nullptr ? static_cast<int>(adata(file)->exec_bytes_size)
                                       : static_cast<int>(EXEC_BYTES_SIZE);
}

bool aout_32_zel_free_cached_info(zel* file) {
  if (file->format != zel_object || file->private_data == nullptr) return true;
  aout_file_info* a = adata(file);
  std::free(a->symbols);
  a->symbols = nullptr;
  std::free(a->external_syms);
  a->external_syms = nullptr;
  std::free(a->external_strings);
  a->external_strings = nullptr;
  std::free(a->line_buf);
  a->line_buf = nullptr;
  for (zel_section* s = file->sections; s != nullptr; s = s->next) {
    std::free(s->relocations);
    s->relocations = nullptr;
  }
  return true;
}
