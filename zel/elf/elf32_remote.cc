// Building an open file from an ELF image in another process's memory (the debugger uses
// it for the kernel-supplied shared object of a process). The image is read segment by
// segment through the caller's read callback; the result is an in-memory file that the
// caller then recognises.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "zel/elf/elf_internal.h"

namespace {

bool read_remote(int (*read_memory)(zel_vma, uint8_t*, int), zel_vma addr, uint8_t* buf, uint32_t len) {
  // The callback takes an int length; large reads go in pieces.
  while (len > 0) {
    int piece = len > 0x40000000u ? 0x40000000 : static_cast<int>(len);
    int err = read_memory(addr, buf, piece);
    if (err != 0) {
      zel_set_error(zel_error_system_call);
      errno = err;
      return false;
    }
    addr += static_cast<zel_vma>(piece);
    buf += piece;
    len -= static_cast<uint32_t>(piece);
  }
  return true;
}

// Reads the image's bytes [FROM, TO) past the last segment, at FILE_BASE plus their
// offset, and checks that they hold a section header table: a null first entry and a
// string table inside the image. Memory past a segment may belong to something else.
bool tail_holds_section_headers(zel* templ, int (*read_memory)(zel_vma, uint8_t*, int), zel_vma file_base,
                                const elf_ehdr& ehdr, uint8_t* contents, zel_vma from, zel_vma to) {
  if (!read_remote(read_memory, file_base + from, contents + from, to - from)) return false;
  if (ehdr.e_shentsize != sizeof(elf32_external_shdr) || ehdr.e_shstrndx >= ehdr.e_shnum) return false;
  const uint8_t* table = contents + ehdr.e_shoff;
  for (size_t i = 0; i < sizeof(elf32_external_shdr); ++i)
    if (table[i] != 0) return false;
  elf_shdr names;
  elf_swap_shdr_in(templ, reinterpret_cast<const elf32_external_shdr*>(table) + ehdr.e_shstrndx, &names);
  return names.sh_offset <= to && names.sh_size <= to - names.sh_offset;
}

}  // namespace

zel* _zel_elf32_zel_from_remote_memory(zel* templ, zel_vma ehdr_vma, zel_vma* loadbasep,
                                       int (*read_memory)(zel_vma, uint8_t*, int)) {
  elf32_external_ehdr x_ehdr;
  if (!read_remote(read_memory, ehdr_vma, reinterpret_cast<uint8_t*>(&x_ehdr), sizeof x_ehdr))
    return nullptr;
  const uint8_t* id = x_ehdr.e_ident;
  uint8_t want_data = templ->target->header_byteorder == ZEL_ENDIAN_BIG ? ELFDATA2MSB
                      : templ->target->header_byteorder == ZEL_ENDIAN_LITTLE ? ELFDATA2LSB
                                                                             : 0;
  if (id[EI_MAG0] != ELFMAG0 || id[EI_MAG1] != ELFMAG1 || id[EI_MAG2] != ELFMAG2 ||
      id[EI_MAG3] != ELFMAG3 || id[EI_VERSION] != EV_CURRENT || id[EI_CLASS] != ELFCLASS32 ||
      want_data == 0 || id[EI_DATA] != want_data) {
    zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  elf_ehdr i_ehdr;
  elf_swap_ehdr_in(templ, &x_ehdr, &i_ehdr);
  if (i_ehdr.e_phentsize != sizeof(elf32_external_phdr) || i_ehdr.e_phnum == 0) {
    zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  unsigned phnum = i_ehdr.e_phnum;
  std::unique_ptr<uint8_t, decltype(&std::free)> x_phdrs(
      static_cast<uint8_t*>(zel_malloc2(phnum, sizeof(elf32_external_phdr) + sizeof(elf_phdr))), &std::free);
  if (!x_phdrs) {
    zel_set_error(zel_error_memory_exhausted);
    return nullptr;
  }
  if (!read_remote(read_memory, ehdr_vma + i_ehdr.e_phoff, x_phdrs.get(),
                   phnum * static_cast<uint32_t>(sizeof(elf32_external_phdr))))
    return nullptr;
  auto* i_phdrs = reinterpret_cast<elf_phdr*>(x_phdrs.get() + phnum * sizeof(elf32_external_phdr));

  zel_vma contents_size = 0, loadbase = ehdr_vma;
  bool base_found = false;
  const elf_phdr* last_load = nullptr;
  for (unsigned i = 0; i < phnum; ++i) {
    zel_elf32_swap_phdr_in(templ, reinterpret_cast<elf32_external_phdr*>(x_phdrs.get()) + i, &i_phdrs[i]);
    const elf_phdr& p = i_phdrs[i];
    if (p.p_type != PT_LOAD) continue;
    zel_vma mask = 0u - p.p_align;
    zel_vma segment_end = (p.p_offset + p.p_filesz + p.p_align - 1) & mask;
    if (segment_end > contents_size) contents_size = segment_end;
    if (!base_found && (p.p_offset & mask) == 0) {
      loadbase = ehdr_vma - (p.p_vaddr & mask);
      base_found = true;
    }
    last_load = &p;
  }
  if (!last_load) {
    zel_set_error(zel_error_wrong_format);
    return nullptr;
  }
  zel_vma last_end = last_load->p_offset + last_load->p_filesz;
  zel_vma sh_end = i_ehdr.e_shoff + i_ehdr.e_shnum * i_ehdr.e_shentsize;
  if (contents_size > last_end && contents_size >= sh_end)
    contents_size = last_end > sh_end ? last_end : sh_end;
  else
    contents_size = last_end;
  if (contents_size < sizeof x_ehdr) contents_size = sizeof x_ehdr;
  // The kernel maps the whole of its shared object: section headers past the last
  // segment's page are often in memory all the same, and they are read when they are
  // (a bounded distance on: they name the sections, without which no symbol is found).
  zel_vma segments_size = contents_size;
  if (contents_size < sh_end && i_ehdr.e_shnum != 0 && sh_end - contents_size <= 0x100000)
    contents_size = sh_end;

  auto* contents = static_cast<uint8_t*>(zel_zmalloc(contents_size));
  if (!contents) {
    zel_set_error(zel_error_memory_exhausted);
    return nullptr;
  }
  for (unsigned i = 0; i < phnum; ++i) {
    const elf_phdr& p = i_phdrs[i];
    if (p.p_type != PT_LOAD) continue;
    zel_vma mask = 0u - p.p_align;
    zel_vma start = p.p_offset & mask;
    zel_vma end = (p.p_offset + p.p_filesz + p.p_align - 1) & mask;
    if (end > segments_size) end = segments_size;
    if (start >= end) continue;
    if (!read_remote(read_memory, (loadbase + p.p_vaddr) & mask, contents + start, end - start)) {
      std::free(contents);
      return nullptr;
    }
  }
  if (contents_size > segments_size &&
      !tail_holds_section_headers(templ, read_memory, loadbase + last_load->p_vaddr - last_load->p_offset, i_ehdr,
                                  contents, segments_size, contents_size))
    contents_size = segments_size;
  // Section headers the image does not hold are dropped from the header.
  if (contents_size < sh_end) {
    std::memset(x_ehdr.e_shoff, 0, sizeof x_ehdr.e_shoff);
    std::memset(x_ehdr.e_shnum, 0, sizeof x_ehdr.e_shnum);
    std::memset(x_ehdr.e_shstrndx, 0, sizeof x_ehdr.e_shstrndx);
  }
  std::memcpy(contents, &x_ehdr, sizeof x_ehdr);

  auto* bim = static_cast<zel_in_memory*>(zel_malloc(sizeof(zel_in_memory)));
  if (!bim) {
    std::free(contents);
    zel_set_error(zel_error_memory_exhausted);
    return nullptr;
  }
  zel* file = _zel_new_zel();
  if (!file) {
    std::free(bim);
    std::free(contents);
    zel_set_error(zel_error_memory_exhausted);
    return nullptr;
  }
  file->filename = "<in-memory>";
  file->target = templ->target;
  bim->size = contents_size;
  bim->buffer = contents;
  file->stream = bim;
  file->flags = ZEL_IN_MEMORY;
  file->direction = read_direction;
  file->mtime = static_cast<int32_t>(std::time(nullptr));
  file->mtime_set = true;
  if (loadbasep) *loadbasep = loadbase;
  return file;
}
