// Writing the headers of an ELF32 output file, and feeding its headers and contents to a
// digest (the build-id note) in a form that does not depend on where they lie.
#include <cstring>

#include "zel/elf/elf_internal.h"

int zel_elf32_write_out_phdrs(zel* file, const elf_phdr* phdr, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    elf32_external_phdr x;
    zel_elf32_swap_phdr_out(file, &phdr[i], &x);
    if (zel_bwrite(&x, sizeof x, file) != sizeof x) return -1;
  }
  return 0;
}

bool zel_elf32_write_shdrs_and_ehdr(zel* file) {
  elf_object_data* t = elf_tdata(file);
  elf_ehdr* h = &t->elf_header;
  elf32_external_ehdr x;
  elf_swap_ehdr_out(file, h, &x);
  if (zel_seek(file, 0, SEEK_SET) != 0 || zel_bwrite(&x, sizeof x, file) != sizeof x) return false;
  // Counts too large for the file header go into section header 0.
  if (h->e_shnum >= SHN_LORESERVE) t->section_headers[0]->sh_size = h->e_shnum;
  if (h->e_shstrndx >= SHN_LORESERVE) t->section_headers[0]->sh_link = h->e_shstrndx;
  auto* out = static_cast<elf32_external_shdr*>(zel_alloc2(file, h->e_shnum, sizeof(elf32_external_shdr)));
  if (!out) return false;
  unsigned k = 0;
  for (unsigned i = 0; k < h->e_shnum; i = elf_next_section_index(i), ++k)
    elf_swap_shdr_out(file, t->section_headers[i], &out[k]);
  uint32_t bytes = h->e_shnum * static_cast<uint32_t>(sizeof(elf32_external_shdr));
  return zel_seek(file, h->e_shoff, SEEK_SET) == 0 && zel_bwrite(out, bytes, file) == bytes;
}

bool zel_elf32_checksum_contents(zel* file, elf_checksum_fn process, void* arg) {
  elf_object_data* t = elf_tdata(file);
  elf_ehdr h = t->elf_header;
  h.e_phoff = 0;
  h.e_shoff = 0;
  elf32_external_ehdr xh;
  elf_swap_ehdr_out(file, &h, &xh);
  process(&xh, sizeof xh, arg);
  for (unsigned i = 0; i < t->elf_header.e_phnum; ++i) {
    elf32_external_phdr xp;
    zel_elf32_swap_phdr_out(file, &t->program_headers[i], &xp);
    process(&xp, sizeof xp, arg);
  }
  for (unsigned i = 0; i < t->section_header_count; i = elf_next_section_index(i)) {
    elf_shdr s = *t->section_headers[i];
    s.sh_offset = 0;
    elf32_external_shdr xs;
    elf_swap_shdr_out(file, &s, &xs);
    process(&xs, sizeof xs, arg);
    if (t->section_headers[i]->contents) process(t->section_headers[i]->contents, s.sh_size, arg);
  }
  return true;
}
