// Conversion of the ELF32 on-disk records to their in-memory forms and back. Every field
// goes through the vector's header byte-order accessors, so one routine serves both byte
// orders. Addresses are 32 bits wide in this library, so the sign-extension that wider
// hosts apply to 32-bit addresses has nothing to do here.
#include <cstring>

#include "zel/elf/elf_backend.h"
#include "zel/elf/elf_internal.h"

// The identification bytes have no byte order and are copied as they are. The others are decoded
// in the order of the file's vector, not the one named in e_ident, so callers compare the two
// beforehand. Section counts arrive as stored, escapes included; read_section_headers resolves
// them.
void elf_swap_ehdr_in(zel* file, const elf32_external_ehdr* src, elf_ehdr* dst) {
  std::memcpy(dst->e_ident, src->e_ident, EI_NIDENT);
  dst->e_type = static_cast<uint16_t>(H_GET_16(file, src->e_type));
  dst->e_machine = static_cast<uint16_t>(H_GET_16(file, src->e_machine));
  dst->e_version = H_GET_32(file, src->e_version);
  dst->e_entry = H_GET_32(file, src->e_entry);
  dst->e_phoff = H_GET_32(file, src->e_phoff);
  dst->e_shoff = H_GET_32(file, src->e_shoff);
  dst->e_flags = H_GET_32(file, src->e_flags);
  dst->e_ehsize = H_GET_16(file, src->e_ehsize);
  dst->e_phentsize = H_GET_16(file, src->e_phentsize);
  dst->e_phnum = H_GET_16(file, src->e_phnum);
  dst->e_shentsize = H_GET_16(file, src->e_shentsize);
  dst->e_shnum = H_GET_16(file, src->e_shnum);
  dst->e_shstrndx = H_GET_16(file, src->e_shstrndx);
}

// Writes only the file header. When a count or index is too large for its 16-bit field, the true
// value has to be stored separately in section header 0: the count in sh_size, the string table
// index in sh_link.
void elf_swap_ehdr_out(zel* file, const elf_ehdr* src, elf32_external_ehdr* dst) {
  std::memcpy(dst->e_ident, src->e_ident, EI_NIDENT);
  H_PUT_16(file, src->e_type, dst->e_type);
  H_PUT_16(file, src->e_machine, dst->e_machine);
  H_PUT_32(file, src->e_version, dst->e_version);
  H_PUT_32(file, src->e_entry, dst->e_entry);
  H_PUT_32(file, src->e_phoff, dst->e_phoff);
  H_PUT_32(file, src->e_shoff, dst->e_shoff);
  H_PUT_32(file, src->e_flags, dst->e_flags);
  H_PUT_16(file, src->e_ehsize, dst->e_ehsize);
  H_PUT_16(file, src->e_phentsize, dst->e_phentsize);
  H_PUT_16(file, src->e_phnum, dst->e_phnum);
  // Large counts live in section header 0; the file header carries their escapes.
  H_PUT_16(file, src->e_shnum >= SHN_LORESERVE ? SHN_UNDEF : src->e_shnum, dst->e_shnum);
  // An index from 0xff00 up would be read as a reserved one, so 0xffff is written in its place.
  H_PUT_16(file, src->e_shstrndx >= SHN_LORESERVE ? SHN_XINDEX : src->e_shstrndx, dst->e_shstrndx);
  H_PUT_16(file, src->e_shentsize, dst->e_shentsize);
}

// Besides the disk fields this clears the two in-memory pointers, so decoding over a header
// already in use loses its section and contents.
void elf_swap_shdr_in(zel* file, const elf32_external_shdr* src, elf_shdr* dst) {
  dst->sh_name = H_GET_32(file, src->sh_name);
  dst->sh_type = H_GET_32(file, src->sh_type);
  dst->sh_flags = H_GET_32(file, src->sh_flags);
  dst->sh_addr = H_GET_32(file, src->sh_addr);
  // The offset is widened from an unsigned value, so 0x80000000 stays positive and does not become
  // a negative file position.
  dst->sh_offset = static_cast<int64_t>(H_GET_32(file, src->sh_offset));
  dst->sh_size = H_GET_32(file, src->sh_size);
  dst->sh_link = H_GET_32(file, src->sh_link);
  dst->sh_info = H_GET_32(file, src->sh_info);
  dst->sh_addralign = H_GET_32(file, src->sh_addralign);
  dst->sh_entsize = H_GET_32(file, src->sh_entsize);
  dst->zel_section_ptr = nullptr;
  dst->contents = nullptr;
}

// The section and contents pointers have no place on disk and are left out. The offset is cut to
// 32 bits, so it must lie below 4 GiB to be written unchanged.
void elf_swap_shdr_out(zel* file, const elf_shdr* src, elf32_external_shdr* dst) {
  H_PUT_32(file, src->sh_name, dst->sh_name);
  H_PUT_32(file, src->sh_type, dst->sh_type);
  H_PUT_32(file, src->sh_flags, dst->sh_flags);
  H_PUT_32(file, src->sh_addr, dst->sh_addr);
  H_PUT_32(file, static_cast<uint32_t>(src->sh_offset), dst->sh_offset);
  H_PUT_32(file, src->sh_size, dst->sh_size);
  H_PUT_32(file, src->sh_link, dst->sh_link);
  H_PUT_32(file, src->sh_info, dst->sh_info);
  H_PUT_32(file, src->sh_addralign, dst->sh_addralign);
  H_PUT_32(file, src->sh_entsize, dst->sh_entsize);
}

// Converts one header and checks nothing. Sizes, offsets and alignment are the file's own claims,
// which users of the result have to judge.
void zel_elf32_swap_phdr_in(zel* file, const elf32_external_phdr* src, elf_phdr* dst) {
  dst->p_type = H_GET_32(file, src->p_type);
  dst->p_offset = H_GET_32(file, src->p_offset);
  dst->p_vaddr = H_GET_32(file, src->p_vaddr);
  dst->p_paddr = H_GET_32(file, src->p_paddr);
  dst->p_filesz = H_GET_32(file, src->p_filesz);
  dst->p_memsz = H_GET_32(file, src->p_memsz);
  dst->p_flags = H_GET_32(file, src->p_flags);
  dst->p_align = H_GET_32(file, src->p_align);
}

void zel_elf32_swap_phdr_out(zel* file, const elf_phdr* src, elf32_external_phdr* dst) {
  const elf_backend_data* bed = get_elf_backend_data(file);
  H_PUT_32(file, src->p_type, dst->p_type);
  H_PUT_32(file, src->p_offset, dst->p_offset);
  H_PUT_32(file, src->p_vaddr, dst->p_vaddr);
  // The back end decides whether the physical address is written or replaced by 0; the in-memory
  // header keeps its value either way.
  H_PUT_32(file, bed->zero_p_paddr() ? 0 : src->p_paddr, dst->p_paddr);
  H_PUT_32(file, src->p_filesz, dst->p_filesz);
  H_PUT_32(file, src->p_memsz, dst->p_memsz);
  H_PUT_32(file, src->p_flags, dst->p_flags);
  H_PUT_32(file, src->p_align, dst->p_align);
}

// PSHN is the symbol's entry in the extended index table, or null when there is none. On false the
// other fields of DST are already filled, but its section index is still the escape value.
bool zel_elf32_swap_symbol_in(zel* file, const void* psrc, const void* pshn, elf_sym* dst) {
  const auto* src = static_cast<const elf32_external_sym*>(psrc);
  const auto* shndx = static_cast<const elf_external_sym_shndx*>(pshn);
  dst->st_name = H_GET_32(file, src->st_name);
  dst->st_value = H_GET_32(file, src->st_value);
  dst->st_size = H_GET_32(file, src->st_size);
  dst->st_info = src->st_info[0];
  dst->st_other = src->st_other[0];
  dst->st_shndx = H_GET_16(file, src->st_shndx);
  // The 16-bit field holds only an escape, and the real index is the 32-bit one in the extended
  // table. Without that table the symbol's section cannot be known.
  if (dst->st_shndx == SHN_XINDEX) {
    if (!shndx) return false;
    dst->st_shndx = H_GET_32(file, shndx->est_shndx);
    // An index from the extended table counts headers as they lie in the file, so it is converted
    // to the library's numbering. That needs the section count from the ELF header, hence the test
    // that the file has ELF data.
    if (file->private_data && file->target->flavour == zel_target_elf_flavour)
      dst->st_shndx = elf_file_section_number(elf_elfheader(file)->e_shnum, dst->st_shndx);
  }
  return true;
}

void zel_elf32_swap_symbol_out(zel* file, const elf_sym* src, void* cdst, void* shndx) {
  auto* dst = static_cast<elf32_external_sym*>(cdst);
  H_PUT_32(file, src->st_name, dst->st_name);
  H_PUT_32(file, src->st_value, dst->st_value);
  H_PUT_32(file, src->st_size, dst->st_size);
  dst->st_info[0] = src->st_info;
  dst->st_other[0] = src->st_other;
  unsigned tmp = src->st_shndx;
  // Only indices above the reserved range need the extended table: 0x10000 goes there and st_shndx
  // gets the escape. Reserved values such as SHN_ABS are written directly. For them and for small
  // indices the extended entry is not touched, so the caller has to initialise it.
  if (tmp > SHN_HIRESERVE) {
    // Dropping the index would silently attach the symbol to a wrong section, so a missing
    // extended entry ends the program.
    if (!shndx) _zel_abort(__FILE__, __LINE__, "zel_elf32_swap_symbol_out");
    H_PUT_32(file, tmp, static_cast<elf_external_sym_shndx*>(shndx)->est_shndx);
    tmp = SHN_XINDEX;
  }
  H_PUT_16(file, tmp, dst->st_shndx);
}

void zel_elf32_swap_reloc_in(zel* file, const uint8_t* s, elf_rela* dst) {
  const auto* src = reinterpret_cast<const elf32_external_rel*>(s);
  dst->r_offset = H_GET_32(file, src->r_offset);
  dst->r_info = H_GET_32(file, src->r_info);
  // A REL record has no addend field; the addend lies in the bytes being relocated. Setting 0 lets
  // REL and RELA share one in-memory form without a stale value.
  dst->r_addend = 0;
}

void zel_elf32_swap_reloca_in(zel* file, const uint8_t* s, elf_rela* dst) {
  const auto* src = reinterpret_cast<const elf32_external_rela*>(s);
  dst->r_offset = H_GET_32(file, src->r_offset);
  dst->r_info = H_GET_32(file, src->r_info);
  // Addends are signed: the stored word 0xfffffffc has to come out as -4.
  dst->r_addend = elf_h_get_s32(file, src->r_addend);
}

// r_addend is not written, as the REL form has no room for it. A nonzero addend must reach the
// section contents by another way.
void zel_elf32_swap_reloc_out(zel* file, const elf_rela* src, uint8_t* d) {
  auto* dst = reinterpret_cast<elf32_external_rel*>(d);
  H_PUT_32(file, src->r_offset, dst->r_offset);
  H_PUT_32(file, src->r_info, dst->r_info);
}

void zel_elf32_swap_reloca_out(zel* file, const elf_rela* src, uint8_t* d) {
  auto* dst = reinterpret_cast<elf32_external_rela*>(d);
  H_PUT_32(file, src->r_offset, dst->r_offset);
  H_PUT_32(file, src->r_info, dst->r_info);
  // The cast keeps the two's complement bits, so -4 is stored as 0xfffffffc and reads back as -4.
  H_PUT_32(file, static_cast<uint32_t>(src->r_addend), dst->r_addend);
}

// The value word holds either a number or an address, depending on the tag. Both are 32 bits wide,
// so copying d_val serves for both.
void zel_elf32_swap_dyn_in(zel* file, const void* p, elf_dyn* dst) {
  const auto* src = static_cast<const elf32_external_dyn*>(p);
  dst->d_tag = H_GET_32(file, src->d_tag);
  dst->d_val = H_GET_32(file, src->d_val);
}

// Writes one entry only; the DT_NULL entry that ends a dynamic section has to be written like any
// other.
void zel_elf32_swap_dyn_out(zel* file, const elf_dyn* src, void* p) {
  auto* dst = static_cast<elf32_external_dyn*>(p);
  H_PUT_32(file, src->d_tag, dst->d_tag);
  H_PUT_32(file, src->d_val, dst->d_val);
}
