// Sections made from program headers: the sections of a core file, and those of a file
// without section headers. A segment whose memory size exceeds its file size becomes two
// sections, "a" for the bytes in the file and "b" for the rest.
#include <cstdio>
#include <cstring>

#include "zel/elf/elf_internal.h"

namespace {

// Builds names such as "load2a" in memory allocated from the file; returns null when that
// allocation fails.
char* arena_name(zel* file, const char* type_name, int index, const char* suffix) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%d%s", type_name, index, suffix);
  char* name = static_cast<char*>(zel_alloc(file, std::strlen(buf) + 1));
  if (name) std::strcpy(name, buf);
  return name;
}

}  // namespace

// With p_vaddr 0x8000, p_filesz 0x100 and p_memsz 0x300, load segment 2 becomes "load2a" at 0x8000
// of size 0x100 and "load2b" at 0x8100 of size 0x200. When only one part exists the name has no
// suffix, and a segment with both sizes zero makes no section and succeeds.
bool _zel_elf_make_section_from_phdr(zel* file, elf_phdr* hdr, int index, const char* type_name) {
  bool split = hdr->p_memsz > 0 && hdr->p_filesz > 0 && hdr->p_memsz > hdr->p_filesz;
  if (hdr->p_filesz > 0) {
    char* name = arena_name(file, type_name, index, split ? "a" : "");
    if (!name) return false;
    zel_section* sec = zel_make_section_anyway(file, name);
    if (!sec) return false;
    sec->vma = hdr->p_vaddr;
    sec->lma = hdr->p_paddr;
    sec->size = hdr->p_filesz;
    sec->contents_position = hdr->p_offset;
    sec->alignment_power = zel_log2(hdr->p_align);
    sec->flags |= SEC_HAS_CONTENTS;
    if (hdr->p_type == PT_LOAD) {
      sec->flags |= SEC_ALLOC | SEC_LOAD;
      if (hdr->p_flags & PF_X) sec->flags |= SEC_CODE;
    }
    if (!(hdr->p_flags & PF_W)) sec->flags |= SEC_READONLY;
  }
  // This part has no bytes in the file, so it gets neither SEC_HAS_CONTENTS nor SEC_LOAD.
  if (hdr->p_memsz > hdr->p_filesz) {
    char* name = arena_name(file, type_name, index, split ? "b" : "");
    if (!name) return false;
    zel_section* sec = zel_make_section_anyway(file, name);
    if (!sec) return false;
    sec->vma = hdr->p_vaddr + hdr->p_filesz;
    sec->lma = hdr->p_paddr + hdr->p_filesz;
    sec->size = hdr->p_memsz - hdr->p_filesz;
    sec->contents_position = int64_t{hdr->p_offset} + hdr->p_filesz;
    unsigned align = 0;
    // Isolates the lowest set bit of the address, the largest alignment it really has. For 0x8100
    // that is 0x100, so with p_align 0x1000 the power is 8, not 12. Address 0 has no set bit and
    // takes p_align.
    zel_vma low = sec->vma & (0u - sec->vma);
    if (sec->vma == 0 || low > hdr->p_align)
      align = zel_log2(hdr->p_align);
    else
      align = zel_log2(low);
    sec->alignment_power = align;
    if (hdr->p_type == PT_LOAD) {
      sec->flags |= SEC_ALLOC;
      if (hdr->p_flags & PF_X) sec->flags |= SEC_CODE;
      // In a core file the section keeps its address but claims no bytes.
      if (file->format == zel_core) sec->size = 0;
    }
    if (!(hdr->p_flags & PF_W)) sec->flags |= SEC_READONLY;
  }
  return true;
}

// Picks the section name prefix from the segment type. Types not listed go to the backend under
// "proc", or are ignored with success if it has no hook.
bool zel_section_from_phdr(zel* file, elf_phdr* hdr, int index) {
  const elf_backend_data* bed = get_elf_backend_data(file);
  const char* type_name;
  switch (hdr->p_type) {
    case PT_NULL: type_name = "null"; break;
    case PT_LOAD: type_name = "load"; break;
    case PT_DYNAMIC: type_name = "dynamic"; break;
    case PT_INTERP: type_name = "interp"; break;
    case PT_NOTE:
      // The note section is made first, then the notes inside are read, which may add more
      // sections; a failure in either fails the segment.
      if (!_zel_elf_make_section_from_phdr(file, hdr, index, "note")) return false;
      return elf_read_notes(file, hdr->p_offset, hdr->p_filesz);
    case PT_SHLIB: type_name = "shlib"; break;
    case PT_PHDR: type_name = "phdr"; break;
    case PT_REZ_EH_FRAME: type_name = "eh_frame_hdr"; break;
    case PT_REZ_STACK: type_name = "stack"; break;
    case PT_REZ_RELRO: type_name = "relro"; break;
    default:
      if (!bed->section_from_phdr) return true;
      return bed->section_from_phdr(file, hdr, index, "proc");
  }
  return _zel_elf_make_section_from_phdr(file, hdr, index, type_name);
}
