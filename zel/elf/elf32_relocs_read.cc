// Reading a section's REL or RELA records into the library's relocation entries. An
// entry's address is section-relative in relocatable files and absolute in executables
// and shared objects; its symbol is an entry of the symbol table the caller read.
#include <cstdlib>
#include <memory>

#include "zel/elf/elf_internal.h"

namespace {

// Converts COUNT records of one REL or RELA header into RELENTS, which must have room for them. On
// false the entries may be partly filled and are not to be used.
bool slurp_one_header(zel* file, zel_section* asect, const elf_shdr* rel_hdr, uint32_t count,
                      zel_reloc_entry* relents, zel_symbol** symbols, bool dynamic) {
  const elf_backend_data* bed = get_elf_backend_data(file);
  uint32_t entsize = rel_hdr->sh_entsize;
  if (entsize != bed->size_info->sizeof_rel && entsize != bed->size_info->sizeof_rela)
    zel_assert(__FILE__, __LINE__);
  if (count == 0) return true;
  // The product is taken in 64 bits: 0x20000001 records of 8 bytes would wrap to 8 in 32 bits.
  // Once it is known to lie within sh_size, the 32-bit product in the read below is exact.
  if (entsize == 0 || uint64_t{count} * entsize > rel_hdr->sh_size) {
    zel_set_error(zel_error_bad_value);
    return false;
  }
  std::unique_ptr<uint8_t, decltype(&std::free)> buf(
      elf_read_malloc(file, rel_hdr->sh_offset, count * entsize), &std::free);
  if (!buf) return false;
  long symcount = dynamic ? file->dynamic_symbol_count : file->symbol_count;
  bool rela = entsize == bed->size_info->sizeof_rela;
  zel_reloc_entry* relent = relents;
  for (uint32_t i = 0; i < count; ++i, ++relent) {
    elf_rela rela_rec;
    const uint8_t* rec = buf.get() + uint64_t{i} * entsize;
    if (rela)
      bed->size_info->swap_reloca_in(file, rec, &rela_rec);
    else
      bed->size_info->swap_reloc_in(file, rec, &rela_rec);
    relent->address = rela_rec.r_offset;
    // Here r_offset is an address, so the section's start is taken off: 0x8049010 in a section at
    // 0x8049000 becomes 0x10. Dynamic relocations keep the address as it is.
    if ((file->flags & (EXEC_P | DYNAMIC)) != 0 && !dynamic) relent->address -= asect->vma;
    uint32_t symndx = ELF32_R_SYM(rela_rec.r_info);
    // Index 0 means no symbol, and the absolute section's symbol stands in, so that every entry
    // has a symbol slot.
    if (symndx == 0) {
      relent->symbol_slot = zel_abs_section.symbol_pointer;
    } else if (symndx > static_cast<uint32_t>(symcount) || !symbols) {
      _zel_error_handler("%s(%s): relocation %d has invalid symbol index %ld", file->filename,
                         asect->name, static_cast<int>(i), static_cast<long>(symndx));
      // A bad index is reported but does not stop the reading; the entry is treated like one
      // without a symbol.
      relent->symbol_slot = zel_abs_section.symbol_pointer;
    } else {
      // The caller's table leaves out ELF's null symbol, so index 3 is found at symbols[2], and an
      // index equal to the count is still valid.
      relent->symbol_slot = symbols + symndx - 1;
    }
    relent->addend = static_cast<zel_vma>(rela_rec.r_addend);
    if ((entsize == bed->size_info->sizeof_rela && bed->info_to_howto) || !bed->info_to_howto_rel)
      bed->info_to_howto(file, relent, &rela_rec);
    else
      bed->info_to_howto_rel(file, relent, &rela_rec);
  }
  return true;
}

}  // namespace

bool zel_elf32_slurp_reloc_table(zel* file, zel_section* asect, zel_symbol** symbols, bool dynamic) {
  // The table is read once; later calls keep the entries of the first.
  if (asect->relocations) return true;
  elf_section_data* d = elf_section_data_of(asect);
  const elf_shdr* rel_hdr;
  const elf_shdr* rel_hdr2;
  uint32_t count1, count2, total;
  if (!dynamic) {
    if (!(asect->flags & SEC_RELOC) || asect->relocation_count == 0) return true;
    rel_hdr = &d->rel_header;
    rel_hdr2 = d->rel_header2;
    count1 = rel_hdr->sh_entsize ? rel_hdr->sh_size / rel_hdr->sh_entsize : 0;
    // A section may have two relocation headers, whose records are joined into one array.
    count2 = rel_hdr2 && rel_hdr2->sh_entsize ? rel_hdr2->sh_size / rel_hdr2->sh_entsize : 0;
    if (asect->relocation_count != count1 + count2) zel_assert(__FILE__, __LINE__);
    if (asect->relocations_position != rel_hdr->sh_offset &&
        !(rel_hdr2 && asect->relocations_position == rel_hdr2->sh_offset))
      zel_assert(__FILE__, __LINE__);
  } else {
    if (asect->size == 0) return true;
    // In the dynamic case the section itself holds the records, so its own header describes them.
    rel_hdr = &d->this_header;
    rel_hdr2 = nullptr;
    count1 = rel_hdr->sh_entsize ? asect->size / rel_hdr->sh_entsize : 0;
    count2 = 0;
  }
  total = count1 + count2;
  if (total == 0) return true;
  // Refuse record counts that the file cannot hold before making room for them.
  uint64_t bytes1 = uint64_t{count1} * rel_hdr->sh_entsize;
  uint64_t bytes2 = rel_hdr2 ? uint64_t{count2} * rel_hdr2->sh_entsize : 0;
  if (!elf_range_in_file(file, rel_hdr->sh_offset, bytes1) ||
      (rel_hdr2 && !elf_range_in_file(file, rel_hdr2->sh_offset, bytes2))) {
    zel_set_error(zel_error_file_truncated);
    return false;
  }
  auto* relents = static_cast<zel_reloc_entry*>(zel_zalloc2(file, total, sizeof(zel_reloc_entry)));
  if (!relents) return false;
  if (!slurp_one_header(file, asect, rel_hdr, count1, relents, symbols, dynamic)) return false;
  if (rel_hdr2 && !slurp_one_header(file, asect, rel_hdr2, count2, relents + count1, symbols, dynamic))
    return false;
  // Set only after both headers were read, so a failed call leaves no half-filled table behind.
  asect->relocations = relents;
  if (!dynamic) asect->relocation_count = total;
  return true;
}
