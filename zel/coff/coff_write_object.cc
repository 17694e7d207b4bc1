// The PE/EFI object writer: the layout of a new file (the 152-byte window, the optional
// header of an image, the section headers in address order, each section's contents at a
// file position padded to the file alignment, then relocations, line numbers, symbols and
// strings), the section contents as the program hands them over, the headers and tables
// when the file is closed, and the PE checksum stored last.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "zel/coff/coff_write.h"
#include "zel/link/link.h"

namespace {

uint32_t align_up(uint32_t v, uint32_t a) { return a <= 1 ? v : (v + a - 1) / a * a; }

bool is_named(const zel_section* s, const char* name) { return std::strcmp(s->name, name) == 0; }

// The COMDAT selection of a LINK_ONCE section goes into its section symbol's auxiliary
// entry, and that symbol is moved to be the section's first in the output list.
void set_comdat_selection(zel* file, zel_section* current) {
  if (file->output_symbols == nullptr) return;
  zel_symbol** psymfirst = nullptr;
  zel_symbol** psym = file->output_symbols;
  for (; *psym != nullptr; ++psym) {
    zel_symbol* sym = *psym;
    if (sym->section != current) continue;
    if (psymfirst == nullptr) psymfirst = psym;
    coff_symbol_record* c = coff_symbol_from(file, sym);
    if (std::strcmp(sym->name, current->name) != 0 || c == nullptr || c->native == nullptr ||
        c->native->u.syment.n_numaux < 1 || c->native->u.syment.n_sclass != C_STAT ||
        c->native->u.syment.n_type != 0)
      continue;
    coff_aux_entry* aux = &c->native[1].u.auxent;
    switch (current->flags & SEC_LINK_DUPLICATES) {
      case SEC_LINK_DUPLICATES_DISCARD: aux->x_scn.x_comdat = IMAGE_COMDAT_SELECT_ANY; break;
      case SEC_LINK_DUPLICATES_ONE_ONLY: aux->x_scn.x_comdat = IMAGE_COMDAT_SELECT_NODUPLICATES; break;
      case SEC_LINK_DUPLICATES_SAME_SIZE: aux->x_scn.x_comdat = IMAGE_COMDAT_SELECT_SAME_SIZE; break;
      case SEC_LINK_DUPLICATES_SAME_CONTENTS: aux->x_scn.x_comdat = IMAGE_COMDAT_SELECT_EXACT_MATCH; break;
    }
    if (psym != psymfirst) {
      zel_symbol* hold = *psym;
      std::memmove(psymfirst + 1, psymfirst, static_cast<size_t>(psym - psymfirst) * sizeof(zel_symbol*));
      *psymfirst = hold;
    }
    break;
  }
}

}  // namespace

bool coff_compute_section_file_positions(zel* file) {
  pe_file_data* pe = pe_data(file);
  uint32_t sofar = COFF_FILHSZ;
  uint32_t page_size = 512;
  if (pe->coff.link_info != nullptr) {
    page_size = pe->pe_opthdr.FileAlignment;
    if (page_size == 0) page_size = 1;
  }
  if (file->start_address != 0) file->flags |= EXEC_P;
  if (file->flags & EXEC_P) sofar += COFF_AOUTSZ;
  sofar += file->section_count * COFF_SCNHSZ;

  // Address order; equal addresses keep their list order.
  std::vector<zel_section*> sorted;
  for (zel_section* s = file->sections; s != nullptr; s = s->next) sorted.push_back(s);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const zel_section* a, const zel_section* b) { return a->vma < b->vma; });
  file->sections = nullptr;
  file->section_last = nullptr;
  zel_section* prev_link = nullptr;
  int target_index = 1;
  for (zel_section* s : sorted) {
    s->prev = prev_link;
    s->next = nullptr;
    if (prev_link != nullptr)
      prev_link->next = s;
    else
      file->sections = s;
    prev_link = s;
    s->format_index = s->size == 0 ? 1 : target_index++;
  }
  file->section_last = prev_link;

  bool align_adjust = false;
  zel_section* previous = nullptr;
  for (zel_section* current = file->sections; current != nullptr; current = current->next) {
    if (!coff_section_extra_make(file, current)) return false;
    pe_section_extra* px = pei_section_data(current);
    if (px->virt_size == 0) px->virt_size = current->size;
    if (!(current->flags & SEC_HAS_CONTENTS) || current->size == 0) continue;
    uint32_t alignment = uint32_t{1} << std::min<uint32_t>(current->alignment_power, 31);
    if (file->flags & EXEC_P) {
      uint32_t old = sofar;
      sofar = align_up(sofar, alignment);
      if (previous != nullptr) previous->size += sofar - old;
    }
    if ((file->flags & D_PAGED) && (current->flags & SEC_ALLOC))
      sofar += (current->vma - sofar) % page_size;
    current->contents_position = sofar;
    current->size = align_up(current->size, page_size);
    sofar += current->size;
    uint32_t old_sofar = sofar;
    if (file->flags & EXEC_P) {
      sofar = align_up(sofar, alignment);
      current->size += sofar - old_sofar;
      align_adjust = sofar != old_sofar;
    } else {
      uint32_t old_size = current->size;
      current->size = align_up(current->size, alignment);
      sofar += current->size - old_size;
      align_adjust = current->size != old_size;
    }
    if (px->virt_size < current->size) align_adjust = true;
    if (is_named(current, ".lib")) current->vma = current->lma = 0;
    previous = current;
  }
  if (align_adjust) {
    // The last section's padding must exist in the file.
    uint8_t b = 0;
    if (zel_seek(file, file_ptr{sofar} - 1, SEEK_SET) != 0 || zel_bwrite(&b, 1, file) != 1)
      return false;
  }
  uint64_t base = (uint64_t{sofar} + 3) & ~uint64_t{3};
  pe->coff.relocbase = base > 0xffffffffu ? 0xffffffffu : static_cast<file_ptr>(base);
  file->output_has_begun = true;
  return true;
}

bool coff_set_section_contents(zel* file, zel_section* section, const void* location,
                               file_ptr offset, zel_size_type count) {
  if (!file->output_has_begun && !coff_compute_section_file_positions(file)) return false;
  if (is_named(section, ".lib") && count != 0) {
    // Records of a length word (in 4-byte words) and the words; one record per load-address step.
    const uint8_t* rec = static_cast<const uint8_t*>(location);
    const uint8_t* end = rec + count;
    while (rec + 4 <= end) {
      uint32_t words = zel_get_32(file, rec);
      if (words == 0) break;  // a record that does not advance ends the walk
      ++section->lma;
      if (uint64_t{words} * 4 > static_cast<uint64_t>(end - rec)) {
        rec = end + 1;
        break;
      }
      rec += uint64_t{words} * 4;
    }
    if (rec != end) zel_assert(__FILE__, __LINE__);
  }
  if (section->contents_position == 0) return true;
  if (zel_seek(file, section->contents_position + offset, SEEK_SET) != 0) return false;
  if (count == 0) return true;
  return zel_bwrite(location, count, file) == count;
}

bool coff_write_object_contents(zel* file) {
  zel_set_error(zel_error_system_call);
  pe_file_data* pe = pe_data(file);
  const coff_backend_record* bk = coff_backend(file);
  unsigned lnno_size = coff_count_linenumbers(file) * COFF_LINESZ;
  if (!file->output_has_begun && !coff_compute_section_file_positions(file)) return false;

  file_ptr reloc_base = pe->coff.relocbase;
  uint64_t reloc_count = 0;
  for (zel_section* s = file->sections; s != nullptr; s = s->next)
    reloc_count += s->relocation_count + (s->relocation_count >= 0xffff ? 1 : 0);
  file_ptr lineno_base = reloc_base + static_cast<file_ptr>(reloc_count * COFF_RELSZ);
  file_ptr sym_base = lineno_base + lnno_size;
  for (zel_section* s = file->sections; s != nullptr; s = s->next) {
    if (s->line_number_count != 0) {
      s->lines_position = lineno_base;
      s->moving_lines_position = lineno_base;
      lineno_base += file_ptr{s->line_number_count} * COFF_LINESZ;
    } else {
      s->lines_position = 0;
    }
    if (s->relocation_count != 0) {
      s->relocations_position = reloc_base;
      reloc_base += file_ptr{s->relocation_count} * COFF_RELSZ;
      if (s->relocation_count >= 0xffff) reloc_base += COFF_RELSZ;
    } else {
      s->relocations_position = 0;
    }
  }

  bool exec = (file->flags & EXEC_P) != 0;
  if (zel_seek(file, exec ? COFF_FILHSZ + COFF_AOUTSZ : COFF_FILHSZ, SEEK_SET) != 0) return false;
  bool hasrelocs = false, haslinno = false, hasdebug = false, long_section_names = false;
  zel_section* reloc_section = nullptr;
  zel_section *text_sec = nullptr, *data_sec = nullptr, *bss_sec = nullptr;
  uint32_t string_offset = 4;
  unsigned count = 0;
  for (zel_section* current = file->sections; current != nullptr; current = current->next) {
    if (is_named(current, ".reloc")) {
      hasrelocs = true;
      pe->has_reloc_section = true;
      reloc_section = current;
    }
    coff_section_header section{};
    ++count;
    size_t len = std::strlen(current->name);
    if (len > 8) {
      char text[24];
      std::snprintf(text, sizeof text, "/%lu", static_cast<unsigned long>(string_offset));
      std::memcpy(section.s_name, text, std::min<size_t>(std::strlen(text), 8));
      string_offset += static_cast<uint32_t>(len) + 1;
      long_section_names = true;
    } else {
      std::memcpy(section.s_name, current->name, len);
    }
    section.s_vaddr = is_named(current, ".lib") ? 0 : current->vma;
    section.s_paddr = pei_section_data(current) != nullptr ? pei_section_data(current)->virt_size : 0;
    section.s_size = current->size;
    if (current->size != 0 && (current->flags & (SEC_LOAD | SEC_HAS_CONTENTS)))
      section.s_scnptr = static_cast<uint32_t>(current->contents_position);
    section.s_relptr = static_cast<uint32_t>(current->relocations_position);
    section.s_lnnoptr = static_cast<uint32_t>(current->lines_position);
    section.s_nreloc = current->relocation_count;
    section.s_nlnno = current->line_number_count;
    if (current->line_number_count != 0) haslinno = true;
    if (current->relocation_count != 0) hasrelocs = true;
    if ((current->flags & SEC_DEBUGGING) && current != reloc_section) hasdebug = true;
    uint32_t styp = sec_to_styp_flags(current->name, current->flags);
    // Powers above 13 do not fit the alignment field: the largest it holds is written.
    styp |= (std::min<uint32_t>(current->alignment_power, 13) + 1) << 20;
    section.s_flags = static_cast<int32_t>(styp);
    if (is_named(current, ".text")) text_sec = current;
    if (is_named(current, ".data")) data_sec = current;
    if (is_named(current, ".bss")) bss_sec = current;
    if (current->size != 0) {
      uint8_t buf[COFF_SCNHSZ];
      if (bk->_zel_coff_swap_scnhdr_out(file, &section, buf) == 0 ||
          zel_bwrite(buf, COFF_SCNHSZ, file) != COFF_SCNHSZ)
        return false;
    } else {
      --count;
    }
    if (current->flags & SEC_LINK_ONCE) set_comdat_selection(file, current);
  }

  coff_file_header internal_f{};
  internal_f.f_nscns = static_cast<uint16_t>(count);
  internal_f.f_flags = 0x100;
  if (!hasrelocs) internal_f.f_flags |= IMAGE_FILE_RELOCS_STRIPPED;
  if (!haslinno) internal_f.f_flags |= IMAGE_FILE_LINE_NUMS_STRIPPED;
  if (exec) internal_f.f_flags |= IMAGE_FILE_EXECUTABLE_IMAGE;
  if (!hasdebug) internal_f.f_flags |= IMAGE_FILE_DEBUG_STRIPPED;
  if (pe->real_flags & 0x20) internal_f.f_flags |= 0x20;
  internal_f.f_magic = IMAGE_FILE_MACHINE_I386;
  internal_f.f_opthdr = exec ? COFF_AOUTSZ : 0;
  coff_opt_header internal_a{};
  internal_a.magic = 0x10b;

  pe->coff.sym_filepos = sym_base;
  if (file->output_symbols != nullptr && file->symbol_count != 0) {
    int firstundef = 0;
    if (!coff_renumber_symbols(file, &firstundef)) return false;
    coff_mangle_symbols(file);
    if (!coff_write_symbols(file) || !coff_write_linenumbers(file) ||
        !coff_write_relocs(file, firstundef))
      return false;
  } else {
    // A final link has written its own symbols already and left their count.
    if (pe->coff.link_info == nullptr) pe->coff.raw_syment_count = 0;
    if (long_section_names && !pe->coff.strings_written) {
      file->symbol_count = 0;
      if (!coff_write_symbols(file)) return false;
    }
  }
  if (pe->coff.raw_syment_count != 0) {
    internal_f.f_symptr = static_cast<uint32_t>(sym_base);
  } else {
    internal_f.f_symptr = long_section_names ? static_cast<uint32_t>(sym_base) : 0;
    internal_f.f_flags |= IMAGE_FILE_LOCAL_SYMS_STRIPPED;
  }
  internal_f.f_nsyms = static_cast<int32_t>(pe->coff.raw_syment_count);

  if (text_sec != nullptr) {
    internal_a.tsize = text_sec->size;
    internal_a.text_start = internal_a.tsize != 0 ? text_sec->vma : 0;
  }
  if (data_sec != nullptr) {
    internal_a.dsize = data_sec->size;
    internal_a.data_start = internal_a.dsize != 0 ? data_sec->vma : 0;
  }
  if (bss_sec != nullptr) {
    internal_a.bsize = bss_sec->size;
    if (internal_a.bsize != 0 && bss_sec->vma < internal_a.data_start)
      internal_a.data_start = bss_sec->vma;
  }
  internal_a.entry = file->start_address;

  if (zel_seek(file, 0, SEEK_SET) != 0) return false;
  std::unique_ptr<uint8_t[]> header(new uint8_t[COFF_FILHSZ]());
  bk->_zel_coff_swap_filehdr_out(file, &internal_f, header.get());
  if (zel_bwrite(header.get(), COFF_FILHSZ, file) != COFF_FILHSZ) return false;
  if (!exec) return true;
  std::unique_ptr<uint8_t[]> opt(new uint8_t[COFF_AOUTSZ]());
  bk->_zel_coff_swap_aouthdr_out(file, &internal_a, opt.get());
  if (zel_bwrite(opt.get(), COFF_AOUTSZ, file) != COFF_AOUTSZ) return false;
  return coff_apply_checksum(file);
}

uint32_t coff_compute_checksum(zel* file, uint32_t* bytes) {
  // The file is read in blocks; the sum is the same as word by word.
  *bytes = 0;
  if (zel_seek(file, 0, SEEK_SET) != 0) return 0;
  std::vector<uint8_t> block(1 << 16);
  uint32_t total = 0;
  uint8_t pending = 0;
  bool have_pending = false;
  for (;;) {
    zel_size_type got = zel_bread(block.data(), static_cast<zel_size_type>(block.size()), file);
    if (got == 0 || got == static_cast<zel_size_type>(-1)) break;
    *bytes += got;
    size_t i = 0;
    if (have_pending) {
      total += pending | (uint32_t{block[0]} << 8);
      total = (total + (total >> 16)) & 0xffff;
      have_pending = false;
      i = 1;
    }
    for (; i + 1 < got; i += 2) {
      total += block[i] | (uint32_t{block[i + 1]} << 8);
      total = (total + (total >> 16)) & 0xffff;
    }
    if (i < got) {
      pending = block[i];
      have_pending = true;
    }
    if (got < block.size()) break;
  }
  if (have_pending) {
    total += pending;
    total = (total + (total >> 16)) & 0xffff;
  }
  return total;
}

bool coff_apply_checksum(zel* file) {
  uint8_t word[4];
  if (zel_seek(file, 0x3c, SEEK_SET) != 0 || zel_bread(word, 2, file) != 2) return false;
  uint32_t peheader = H_GET_16(file, word);
  H_PUT_32(file, 0, word);
  if (zel_seek(file, file_ptr{peheader} + 0x58, SEEK_SET) != 0 || zel_bwrite(word, 4, file) != 4)
    return false;
  uint32_t length = 0;
  uint32_t checksum = coff_compute_checksum(file, &length);
  H_PUT_32(file, checksum + length, word);
  // Both writes are checked: a failure fails the close.
  return zel_seek(file, file_ptr{peheader} + 0x58, SEEK_SET) == 0 && zel_bwrite(word, 4, file) == 4;
}
