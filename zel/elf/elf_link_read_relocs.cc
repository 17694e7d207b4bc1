// Reading an input section's relocations for the link: the records of its REL and RELA
// headers widened into one array of internal relocations, each symbol index checked
// against the file's symbol table, or the records the link changed and kept with the
// section.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zel/elf/elf_internal.h"
#include "zel/elf/elf_link.h"
#include "zel/libzel/libzel.h"

elf_reloc_buffer::~elf_reloc_buffer() { std::free(at); }

elf_rela* elf_reloc_buffer::read(zel* file, zel_section* sec) {
  if (at && sec->relocation_count <= room) return _zel_elf_link_read_relocs(file, sec, at);
  elf_rela* fresh = _zel_elf_link_read_relocs(file, sec, nullptr);
  if (!fresh) return nullptr;
  std::free(at);
  at = fresh;
  room = sec->relocation_count;
  return fresh;
}

namespace {

// Whether a relocation header holds REL or RELA records that lie in the file.
bool header_readable(zel* file, const elf_shdr& rh) {
  if (rh.sh_entsize != 8 && rh.sh_entsize != 12) {
    zel_set_error(zel_error_wrong_format, file);
    return false;
  }
  if (!elf_range_in_file(file, rh.sh_offset, rh.sh_size)) {
    zel_set_error(zel_error_file_truncated, file);
    return false;
  }
  return true;
}

// Reads the records of one readable relocation header of `sec` into `out` (as many
// entries as the header holds), checking each symbol index against the file's symbol
// table.
bool read_relocs_from_header(zel* file, zel_section* sec, const elf_shdr& rh, elf_rela* out) {
  uint32_t entsize = rh.sh_entsize;
  uint32_t count = rh.sh_size / entsize;
  // The records are widened from where they lie in the file's mapping, or else read into
  // the result itself and widened in place from the last one down: record i lies at or
  // below entry i, so no record is overwritten before it is read.
  static_assert(sizeof(elf_rela) == 12);
  zel_file_view view;
  const uint8_t* raw = elf_view_at(file, rh.sh_offset, count * entsize, &view);
  if (!raw) {
    raw = reinterpret_cast<uint8_t*>(out);
    if (!elf_read_at(file, rh.sh_offset, out, count * entsize)) return false;
  }
  bool viewed = raw != reinterpret_cast<uint8_t*>(out);
  if (entsize == 8 && file->target->zel_h_getx32 == zel_getl32) {
    // Little-endian REL records, nearly every input's, read without calls.
    for (uint32_t i = count; i-- > 0;) {
      uint32_t offset = zel_inline_getl32(raw + i * 8);
      uint32_t info = zel_inline_getl32(raw + i * 8 + 4);
      out[i] = elf_rela{offset, info, 0};
    }
  } else {
    for (uint32_t i = count; i-- > 0;) {
      uint8_t rec[12];
      if (entsize == 8) {
        std::memcpy(rec, raw + i * 8, 8);
        zel_elf32_swap_reloc_in(file, rec, &out[i]);
      } else {
        std::memcpy(rec, raw + i * 12, 12);
        zel_elf32_swap_reloca_in(file, rec, &out[i]);
      }
    }
  }
  if (viewed && !elf_view_intact(view)) return false;
  const elf_shdr& symtab = elf_tdata(file)->symtab_header;
  unsigned long symbols = symtab.sh_entsize ? symtab.sh_size / symtab.sh_entsize : 0;
  for (uint32_t i = 0; i < count; ++i) {
    unsigned long index = ELF32_R_SYM(out[i].r_info);
    if (index >= symbols) {
      _zel_error_handler("%B: bad reloc symbol index (0x%lx >= 0x%lx) for offset 0x%lx in section `%A'",
                         file, sec, index, symbols, static_cast<unsigned long>(out[i].r_offset));
      zel_set_error(zel_error_bad_value);
      return false;
    }
  }
  return true;
}

}  // namespace

// A section's relocations: those of its first header, then those of its second (a
// section may have both REL and RELA records).
elf_rela* _zel_elf_link_read_relocs(zel* file, zel_section* sec, elf_rela* internal) {
  elf_section_data* esd = elf_section_data_of(sec);
  const elf_shdr& rh = esd->rel_header;
  const elf_shdr* rh2 = esd->rel_header2;
  uint32_t first = rh.sh_entsize ? rh.sh_size / rh.sh_entsize : 0;
  uint32_t second = rh2 && rh2->sh_entsize ? rh2->sh_size / rh2->sh_entsize : 0;
  uint32_t count = sec->relocation_count;
  if (first + second != count) {
    zel_set_error(zel_error_bad_value, file);
    return nullptr;
  }
  // The records must be in the file before room is made for them.
  if (!esd->relocs && (!header_readable(file, rh) || (rh2 && !header_readable(file, *rh2)))) return nullptr;
  elf_rela* out = internal;
  if (!out) {
    // The entries are wider than REL records: a table of more than 2.8 GB would not fit.
    if (count > UINT32_MAX / sizeof(elf_rela)) {
      zel_set_error(zel_error_memory_exhausted);
      return nullptr;
    }
    out = static_cast<elf_rela*>(zel_malloc(static_cast<zel_size_type>((count ? count : 1) * sizeof(elf_rela))));
    if (!out) return nullptr;
  }
  if (esd->relocs) {
    std::memcpy(out, esd->relocs, count * sizeof(elf_rela));
    return out;
  }
  if (!read_relocs_from_header(file, sec, rh, out) ||
      (rh2 && !read_relocs_from_header(file, sec, *rh2, out + first))) {
    if (out != internal) std::free(out);
    return nullptr;
  }
  return out;
}
