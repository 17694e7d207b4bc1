// Recognising PE/EFI images and COFF objects in the 152-byte PE window: the MS-DOS header
// points at the "PE\0\0" signature, the window is read so that its signature falls there,
// then the COFF header, the optional header and the section headers are converted and one
// section made per header, numbered from 1. Also the recognition hooks of the back-end
// record and the vector's architecture and header-size operations.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "zel/coff/coff_backend.h"
#include "zel/link/link.h"

namespace {

// Fails softly: a system-call error stands, anything else becomes "wrong format".
const zel_target* fail_softly() {
  if (zel_get_error() != zel_error_system_call) zel_set_error(zel_error_wrong_format);
  return nullptr;
}

bool make_a_section_from_file(zel* file, const coff_section_header* hdr, unsigned target_index) {
  const coff_backend_record* bk = coff_backend(file);
  const char* name = nullptr;
  char buf[9];
  std::memcpy(buf, hdr->s_name, 8);
  buf[8] = 0;
  if (bk->_zel_coff_long_section_names && hdr->s_name[0] == '/') {
    char digits[8];
    std::memcpy(digits, hdr->s_name + 1, 7);
    digits[7] = 0;
    char* end;
    errno = 0;
    long off = std::strtol(digits, &end, 10);
    if (*end == 0 && end != digits && off >= 0) {
      const char* strings = _zel_coff_read_string_table(file);
      if (strings == nullptr) return false;
      // An offset inside the header word or past the table names nothing: the header's
      // own 8 bytes stand.
      uint32_t size = coff_data(file)->strings_size;
      if (off >= 4 && static_cast<unsigned long>(off) < size) {
        const char* s = strings + off;
        size_t len = strnlen(s, size - static_cast<size_t>(off));
        name = copy_name(file, s, len);
        if (name == nullptr) return false;
      }
    }
  }
  if (name == nullptr) {
    char* copy = static_cast<char*>(zel_alloc(file, 9));
    if (copy == nullptr) return false;
    std::memcpy(copy, buf, 9);
    name = copy;
  }
  zel_section* sec = zel_make_section_anyway(file, name);
  if (sec == nullptr) return false;
  sec->vma = hdr->s_vaddr;
  sec->lma = hdr->s_paddr;
  sec->size = hdr->s_size;
  sec->contents_position = hdr->s_scnptr;
  sec->relocations_position = hdr->s_relptr;
  sec->relocation_count = hdr->s_nreloc;
  bk->_zel_set_alignment_hook(file, sec, hdr);
  if (zel_get_error() == zel_error_memory_exhausted && coff_section_data(sec) == nullptr)
    return false;
  sec->lines_position = hdr->s_lnnoptr;
  sec->line_number_count = hdr->s_nlnno;
  sec->user_data = nullptr;
  sec->next = nullptr;
  sec->format_index = static_cast<int>(target_index);

  uint32_t flags = 0;
  bool ok = bk->_zel_styp_to_sec_flags_hook(file, hdr, name, sec, &flags);
  sec->flags = flags;
  if (flags & SEC_COFF_SHARED_LIBRARY) sec->line_number_count = 0;
  if (hdr->s_nreloc != 0 || sec->relocation_count != 0) sec->flags |= SEC_RELOC;
  if (hdr->s_scnptr != 0) sec->flags |= SEC_HAS_CONTENTS;
  return ok;
}

const zel_target* coff_real_object_p(zel* file, unsigned nscns, coff_file_header* fhdr,
                                     coff_opt_header* ohdr) {
  const coff_backend_record* bk = coff_backend(file);
  uint32_t oflags = file->flags;
  zel_vma ostart = file->start_address;
  void* otdata = file->private_data;

  if (!(fhdr->f_flags & IMAGE_FILE_RELOCS_STRIPPED)) file->flags |= HAS_RELOC;
  if (fhdr->f_flags & IMAGE_FILE_EXECUTABLE_IMAGE) file->flags |= EXEC_P | D_PAGED;
  if (!(fhdr->f_flags & IMAGE_FILE_LINE_NUMS_STRIPPED)) file->flags |= HAS_LINENO;
  if (!(fhdr->f_flags & IMAGE_FILE_LOCAL_SYMS_STRIPPED)) file->flags |= HAS_LOCALS;
  file->symbol_count = static_cast<uint32_t>(fhdr->f_nsyms);
  if (fhdr->f_nsyms != 0) file->flags |= HAS_SYMS;
  file->start_address = ohdr != nullptr ? ohdr->entry : 0;

  auto fail = [&]() -> const zel_target* {
    if (file->private_data != otdata) coff_release_buffers(file);
    file->flags = oflags;
    file->start_address = ostart;
    file->private_data = otdata;
    return nullptr;
  };
  void* tdata = bk->_zel_coff_mkobject_hook(file, fhdr, ohdr);
  if (tdata == nullptr) return fail();
  file->private_data = tdata;

  uint64_t readsize = uint64_t{nscns} * bk->_zel_scnhsz;
  std::unique_ptr<uint8_t, decltype(&std::free)> external(nullptr, &std::free);
  if (readsize != 0) {
    if (!_zel_size_fits_file(file, readsize)) return fail();
    external.reset(static_cast<uint8_t*>(zel_malloc(static_cast<zel_size_type>(readsize))));
    if (!external) return fail();
    if (zel_bread(external.get(), static_cast<zel_size_type>(readsize), file) != readsize)
      return fail();
  }
  if (!bk->_zel_coff_set_arch_mach_hook(file, fhdr)) return fail();
  for (unsigned i = 0; i < nscns; ++i) {
    coff_section_header tmp{};
    bk->_zel_coff_swap_scnhdr_in(file, external.get() + uint64_t{i} * bk->_zel_scnhsz, &tmp);
    if (!make_a_section_from_file(file, &tmp, i + 1)) return fail();
  }
  return file->target;
}

// Reads the file-header window from the current position; with `signature_at` set, only
// its part from the signature on is read from there, the MS-DOS header part in front of
// it left as zeros (an image whose signature lies closer than a whole window's front).
const zel_target* coff_object_p(zel* file, file_ptr signature_at = -1) {
  const coff_backend_record* bk = coff_backend(file);
  uint8_t filehdr[COFF_FILHSZ] = {};
  if (signature_at < 0) {
    if (zel_bread(filehdr, bk->_zel_filhsz, file) != bk->_zel_filhsz) return fail_softly();
  } else {
    zel_size_type tail = bk->_zel_filhsz - COFF_DOS_HEADER_SIZE;
    if (zel_seek(file, signature_at, SEEK_SET) != 0 ||
        zel_bread(filehdr + COFF_DOS_HEADER_SIZE, tail, file) != tail)
      return fail_softly();
  }
  coff_file_header fhdr{};
  bk->_zel_coff_swap_filehdr_in(file, filehdr, &fhdr);
  if (!bk->_zel_coff_bad_format_hook(file, &fhdr) || fhdr.f_opthdr > bk->_zel_aoutsz) {
    zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  coff_opt_header opthdr{};
  if (fhdr.f_opthdr != 0) {
    uint8_t opt[COFF_AOUTSZ] = {};
    if (zel_bread(opt, fhdr.f_opthdr, file) != fhdr.f_opthdr) return nullptr;
    bk->_zel_coff_swap_aouthdr_in(file, opt, &opthdr);
  }
  return coff_real_object_p(file, fhdr.f_nscns, &fhdr, fhdr.f_opthdr != 0 ? &opthdr : nullptr);
}

// The architecture kind of a vector: the text after its EFI or four-character prefix.
int vector_kind(const zel_target* t) {
  const char* n = t->name;
  if (std::strncmp(n, "efi-app-", 8) == 0) return pe_arch(n + 8);
  if (std::strncmp(n, "efi-bsdrv-", 10) == 0 || std::strncmp(n, "efi-rtdrv-", 10) == 0)
    return pe_arch(n + 10);
  return std::strlen(n) >= 4 ? pe_arch(n + 4) : 0;
}

bool list_has(const zel_target* t) {
  for (const zel_target* const* p = zel_target_vector; *p != nullptr; ++p)
    if (*p == t) return true;
  return false;
}

}  // namespace

const zel_target* pe_zel_object_p(zel* file) {
  uint8_t buffer[4];
  if (zel_seek(file, 0, SEEK_SET) != 0 || zel_bread(buffer, 4, file) != 4) return fail_softly();
  if (H_GET_32(file, buffer) == 0xffff0000) return pe_ILF_object_p(file);

  // The MS-DOS header proper is 64 bytes; the stub after it may be of any size, and the
  // signature lies wherever e_lfanew says (lld-link puts it at 0x78).
  constexpr unsigned kDosHeaderSize = 64;
  uint8_t dos[kDosHeaderSize];
  if (zel_seek(file, 0, SEEK_SET) != 0 || zel_bread(dos, sizeof dos, file) != sizeof dos)
    return fail_softly();
  if (H_GET_16(file, dos) != IMAGE_DOS_SIGNATURE) {
    zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  uint32_t lfanew = H_GET_32(file, dos + 60);
  if (lfanew < kDosHeaderSize) {
    zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  uint8_t image_hdr[24];
  if (zel_seek(file, lfanew, SEEK_SET) != 0 ||
      zel_bread(image_hdr, sizeof image_hdr, file) != sizeof image_hdr)
    return fail_softly();
  if (H_GET_32(file, image_hdr) != IMAGE_NT_SIGNATURE) {
    zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  // The window has the signature at its offset 128: it starts 128 bytes before the
  // signature, or is read from the signature on when that lies closer to the start.
  bool whole_window = lfanew >= COFF_DOS_HEADER_SIZE;
  if (whole_window && zel_seek(file, static_cast<file_ptr>(lfanew) - COFF_DOS_HEADER_SIZE, SEEK_SET) != 0)
    return fail_softly();

  zel_preserve preserve;
  if (!zel_preserve_save(file, &preserve)) return nullptr;
  const zel_target* result = coff_object_p(file, whole_window ? -1 : static_cast<file_ptr>(lfanew));
  if (result == nullptr) {
    zel_preserve_restore(file, &preserve);
    return nullptr;
  }
  int kind = vector_kind(file->target);
  if (kind == 0) {
    zel_preserve_finish(file, &preserve);
    return result;
  }
  // An EFI driver image belongs to its driver vector; everything else, and a driver image
  // when the list has no vector for it, to the application vector.
  int subsystem = pe_data(file)->pe_opthdr.Subsystem;
  bool takes;
  if (file->target == &zel_efi_bsdrv_ia32_vec)
    takes = subsystem == 11;
  else if (file->target == &zel_efi_rtdrv_ia32_vec)
    takes = subsystem == 12;
  else
    takes = !(subsystem == 11 && list_has(&zel_efi_bsdrv_ia32_vec)) &&
            !(subsystem == 12 && list_has(&zel_efi_rtdrv_ia32_vec));
  if (!takes) {
    coff_release_buffers(file);
    zel_preserve_restore(file, &preserve);
    zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  zel_preserve_finish(file, &preserve);
  return result;
}

int pe_arch(const char* text) {
  if (std::strcmp(text, "i386") == 0 || std::strcmp(text, "ia32") == 0) return 1;
  if (std::strcmp(text, "x86_64") == 0 || std::strcmp(text, "x86-64") == 0) return 2;
  return 0;
}

bool coff_bad_format_hook(zel*, const coff_file_header* fhdr) {
  switch (fhdr->f_magic) {
    case 0x14c: case 0x154: case 0x175: case 0x10d: return true;
    default: return false;
  }
}

bool coff_set_arch_mach_hook(zel* file, const coff_file_header* fhdr) {
  zel_architecture arch = coff_bad_format_hook(file, fhdr) ? zel_arch_i386 : zel_arch_obscure;
  zel_default_set_arch_mach(file, arch, 0);
  return true;
}

void* pe_mkobject_hook(zel* file, const coff_file_header* fhdr, const coff_opt_header* ohdr) {
  if (!pe_mkobject(file)) return nullptr;
  pe_file_data* pe = pe_data(file);
  coff_file_data* coff = &pe->coff;
  coff->sym_filepos = fhdr->f_symptr;
  coff->local_n_btmask = N_BTMASK;
  coff->local_n_btshft = N_BTSHFT;
  coff->local_n_tmask = N_TMASK;
  coff->local_n_tshift = N_TSHIFT;
  coff->local_symesz = COFF_SYMESZ;
  coff->local_auxesz = COFF_AUXESZ;
  coff->local_linesz = COFF_LINESZ;
  coff->timestamp = fhdr->f_timdat;
  coff->raw_syment_count = static_cast<uint32_t>(fhdr->f_nsyms);
  coff->conv_table_size = fhdr->f_nsyms;
  pe->real_flags = fhdr->f_flags;
  if (fhdr->f_flags & IMAGE_FILE_DLL) pe->dll = true;
  if (!(fhdr->f_flags & IMAGE_FILE_DEBUG_STRIPPED)) file->flags |= HAS_DEBUG;
  if (ohdr != nullptr) pe->pe_opthdr = ohdr->pe;
  return pe;
}

bool coff_section_extra_make(zel* file, zel_section* section) {
  if (section->backend_section_data == nullptr) {
    auto* extra = static_cast<coff_section_extra*>(zel_zalloc(file, sizeof(coff_section_extra)));
    if (extra == nullptr) return false;
    section->backend_section_data = extra;
  }
  coff_section_extra* extra = coff_section_data(section);
  if (extra->tdata == nullptr) {
    extra->tdata = static_cast<pe_section_extra*>(zel_zalloc(file, sizeof(pe_section_extra)));
    if (extra->tdata == nullptr) return false;
  }
  return true;
}

void coff_set_alignment_hook(zel* file, zel_section* section, const coff_section_header* hdr) {
  unsigned align = (static_cast<uint32_t>(hdr->s_flags) & IMAGE_SCN_ALIGN_MASK) >> 20;
  if (align >= 1 && align <= 14) section->alignment_power = align - 1;
  // Out of memory fails recognition instead of ending the process.
  if (!coff_section_extra_make(file, section)) {
    zel_set_error(zel_error_memory_exhausted);
    return;
  }
  pei_section_data(section)->virt_size = hdr->s_paddr;
  pei_section_data(section)->pe_flags = static_cast<uint32_t>(hdr->s_flags);
  section->lma = hdr->s_vaddr;

  if (static_cast<uint32_t>(hdr->s_flags) & IMAGE_SCN_LNK_NRELOC_OVFL) {
    // The true count is the first relocation's address, counting that record itself.
    file_ptr oldpos = zel_tell(file);
    uint8_t dst[COFF_RELSZ];
    if (zel_seek(file, section->relocations_position, SEEK_SET) != 0) return;
    if (zel_bread(dst, COFF_RELSZ, file) != COFF_RELSZ) return;
    coff_reloc_record n{};
    coff_backend(file)->_zel_coff_swap_reloc_in(file, dst, &n);
    if (zel_seek(file, oldpos, SEEK_SET) != 0) return;
    section->relocation_count = n.r_vaddr - 1;
    section->relocations_position += COFF_RELSZ;
  } else if (hdr->s_nreloc == 0xffff && section->index >= file->sections_warned_about) {
    file->sections_warned_about = section->index + 1;
    _zel_error_handler("%s: warning: claims to have 0xffff relocs, without overflow",
                       file->filename);
  }
}

bool coff_new_section_hook(zel* file, zel_section* section) {
  section->alignment_power = coff_backend(file)->_zel_coff_default_section_alignment_power;
  if (!_zel_generic_new_section_hook(file, section)) return false;
  auto* native = static_cast<coff_table_entry*>(zel_zalloc2(file, 10, sizeof(coff_table_entry)));
  if (native == nullptr) return false;
  native->u.syment.n_type = 0;
  native->u.syment.n_sclass = C_STAT;
  reinterpret_cast<coff_symbol_record*>(section->symbol)->native = native;

  // Only ".stabstr" changes anything at the default power 2.
  struct rule {
    const char* name;
    size_t compared;  // 0: the whole name
    unsigned min_default;
    unsigned max_default;
    unsigned power;
  };
  static constexpr rule rules[] = {
      {".stabstr", 8, 1, ~0u, 0},
      {".stab", 5, 3, ~0u, 2},
      {".ctors", 0, 3, ~0u, 2},
      {".dtors", 0, 3, ~0u, 2},
  };
  for (const rule& r : rules) {
    bool match = r.compared == 0 ? std::strcmp(section->name, r.name) == 0
                                 : std::strncmp(section->name, r.name, r.compared) == 0;
    if (!match) continue;
    if (section->alignment_power >= r.min_default && section->alignment_power <= r.max_default)
      section->alignment_power = r.power;
    break;
  }
  return true;
}

bool coff_set_arch_mach(zel* file, zel_architecture arch, unsigned long machine) {
  if (!zel_default_set_arch_mach(file, arch, machine)) return false;
  if (arch != zel_arch_unknown && arch != zel_arch_i386) return false;
  return true;
}

int coff_sizeof_headers(zel* file, zel_link_info* info) {
  unsigned n = file->section_count;
  if (info != nullptr && info->relocatable) return static_cast<int>(COFF_FILHSZ + n * COFF_SCNHSZ);
  return static_cast<int>(COFF_FILHSZ + COFF_AOUTSZ + n * COFF_SCNHSZ);
}
