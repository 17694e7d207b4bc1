// Laying out and writing an ELF output file: the headers are prepared and numbered, the
// symbol table built, every section given a file position, and then the contents, the
// string tables, the section headers and the file header are written.
#include "zel/elf/elf_write.h"
#include "zel/link/link.h"

// A null link info gives false here, so a caller that counts a file written outside a link as
// relocatable has to test for null itself, as assign_section_numbers does.
bool elf_link_is_relocatable(zel_link_info* info) { return info && info->relocatable; }

// Takes the end from the tail of the link order list, so the list has to be in offset order. A
// tail at offset 0x10 with size 8 gives 0x18, and an empty list gives 0, which elf_fake_sections
// reads as nothing to size.
zel_vma elf_last_link_order_end(zel_section* sec) {
  const zel_link_order* o = sec->link_list_tail.link_order;
  return o ? o->offset + o->size : 0;
}

namespace {

bool seek_and_write(zel* file, int64_t offset, const void* data, zel_size_type size) {
  return zel_seek(file, offset, SEEK_SET) == 0 && zel_bwrite(data, size, file) == size;
}

// The header fields that name another header hold the library's numbers until now; the
// file holds header indexes.
void number_links_for_file(elf_object_data* t) {
  for (unsigned i = 1; i < t->section_header_count; i = elf_next_section_index(i)) {
    elf_shdr* h = t->section_headers[i];
    // Slots in the reserved index range share the null header of slot 0, which names no other
    // header and must stay as it is.
    if (h == t->section_headers[0]) continue;
    // The numbers are replaced in place, so a second pass would translate indexes that are
    // translated already. It runs after the backend hooks, which still see the library's numbers.
    h->sh_link = elf_file_header_index(h->sh_link);
    // In other headers sh_info is no header number: the symbol table keeps its first non-local
    // index there and a group the index of its signature symbol. Translating those would corrupt
    // them.
    if (h->sh_type == SHT_REL || h->sh_type == SHT_RELA || (h->sh_flags & SHF_INFO_LINK))
      h->sh_info = elf_file_header_index(h->sh_info);
  }
  t->elf_header.e_shstrndx = elf_file_header_index(t->elf_header.e_shstrndx);
}

}  // namespace

// Gives one header its offset and returns where the next may start. The rounding needs a power of
// two: offset 0x35 with alignment 0x10 becomes (0x35 + 0xf) & ~0xf = 0x40.
int64_t _zel_elf_assign_file_position_for_section(elf_shdr* hdr, int64_t offset, bool align) {
  if (align && hdr->sh_addralign > 1) {
    uint64_t a = hdr->sh_addralign;
    uint64_t rounded = (static_cast<uint64_t>(offset) + a - 1) & ~(a - 1);
    // A position past 32 bits is pinned at the limit instead of wrapping to a small one. In
    // assign_file_positions_except_relocs the section header table added behind it then passes 4
    // GiB, and the layout is refused there.
    offset = rounded > 0xffffffffu ? 0xffffffffu : static_cast<int64_t>(rounded);
  }
  hdr->sh_offset = offset;
  if (hdr->zel_section_ptr) hdr->zel_section_ptr->contents_position = offset;
  // A SHT_NOBITS section gets an offset but takes no bytes, so the section after it may start at
  // the same place.
  if (hdr->sh_type != SHT_NOBITS) offset += hdr->sh_size;
  return offset;
}

// Places the relocation sections that the main layout marked with -1, from next_file_position on.
// It has to follow the backend's write_relocs, since a size that changes after this point would
// make the sections overlap.
void _zel_elf_assign_file_positions_for_relocs(zel* file) {
  elf_object_data* t = elf_tdata(file);
  int64_t off = t->next_file_position;
  for (unsigned i = 1; i < t->section_header_count; i = elf_next_section_index(i)) {
    elf_shdr* h = t->section_headers[i];
    if ((h->sh_type == SHT_REL || h->sh_type == SHT_RELA) && h->sh_offset == -1)
      off = _zel_elf_assign_file_position_for_section(h, off, true);
  }
  t->next_file_position = off;
}

// A relocatable file is laid out in index order straight after the file header, while an
// executable, shared or core file is placed by its segments. Either way the section header table
// follows, and next_file_position is left just behind it for the tables and relocations still to
// be placed.
bool assign_file_positions_except_relocs(zel* file, zel_link_info* link_info) {
  elf_object_data* t = elf_tdata(file);
  const elf_backend_data* bed = get_elf_backend_data(file);
  elf_ehdr* h = &t->elf_header;
  int64_t off;
  if (!(file->flags & (EXEC_P | DYNAMIC)) && file->format != zel_core) {
    off = h->e_ehsize;
    for (unsigned i = 1; i < t->section_header_count; i = elf_next_section_index(i)) {
      elf_shdr* hdr = t->section_headers[i];
      if (hdr == t->section_headers[0]) continue;
      // A relocation header without a section of its own was made by _zel_elf_init_reloc_shdr and
      // waits for _zel_elf_assign_file_positions_for_relocs. One that is a section in its own
      // right has zel_section_ptr set and is placed here. The symbol and string tables are placed
      // after the section header table.
      if (((hdr->sh_type == SHT_REL || hdr->sh_type == SHT_RELA) && !hdr->zel_section_ptr) ||
          i == t->symtab_index || i == t->symtab_shndx_index || i == t->strtab_index) {
        hdr->sh_offset = -1;
        continue;
      }
      off = _zel_elf_assign_file_position_for_section(hdr, off, true);
    }
  } else {
    // The segments of a linked file are placed with its link's settings (the relro
    // range), which the ELF final link leaves with the output.
    if (!elf_assign_segment_positions(file, link_info ? link_info : t->segment_link_info))
      return false;
    off = t->next_file_position;
  }
  uint64_t a = 1u << bed->size_info->log_file_align;
  off = static_cast<int64_t>((static_cast<uint64_t>(off) + a - 1) & ~(a - 1));
  // The headers of a 32-bit file hold 32-bit offsets: a file that would pass 4 GiB (a
  // section of 2 GiB aligned to 2 GiB) cannot be written without corrupting them.
  if (static_cast<uint64_t>(off) + static_cast<uint64_t>(h->e_shnum) * h->e_shentsize > 0xffffffffu) {
    zel_set_error(zel_error_file_too_big);
    return false;
  }
  h->e_shoff = static_cast<uint32_t>(off);
  off += static_cast<int64_t>(h->e_shnum) * h->e_shentsize;
  t->next_file_position = off;
  return true;
}

namespace {

// The order matters. Numbering needs the types from elf_fake_sections, symbols need section
// numbers, and groups need both symbol and relocation section indexes. Group contents can also
// change a section's size, so they come before file positions. Symbols and groups are built here
// only without a link info.
bool compute_section_file_positions(zel* file, zel_link_info* link_info) {
  elf_object_data* t = elf_tdata(file);
  const elf_backend_data* bed = get_elf_backend_data(file);
  if (bed->begin_write_processing) bed->begin_write_processing(file, link_info);
  if (!prep_headers(file)) return false;
  if (bed->post_process_headers) bed->post_process_headers(file, link_info);
  bool failed = false;
  zel_map_over_sections(file, elf_fake_sections, &failed);
  if (failed) return false;
  if (!assign_section_numbers(file, link_info)) return false;

  zel_strtab_hash* strtab = nullptr;
  // This is the test assign_section_numbers makes, so the symbol table has an index whenever it is
  // built here. It is taken before swap_out_syms, which replaces symbol_count with a count that
  // includes the added section symbols.
  bool has_syms = file->symbol_count > 0;
  if (!link_info && has_syms) {
    if (!swap_out_syms(file, &strtab, !(file->flags & (EXEC_P | DYNAMIC)))) return false;
  }
  if (!link_info && !_zel_elf_number_symbol_index_lists(file)) {
    if (strtab) _zel_stringtab_free(strtab);
    return false;
  }
  if (!link_info) {
    zel_map_over_sections(file, zel_elf_set_group_contents, &failed);
    if (failed) {
      if (strtab) _zel_stringtab_free(strtab);
      return false;
    }
  }

  // The size is not set here, because assign_section_numbers stored it once the name table was
  // final.
  elf_shdr* shstr = &t->section_names_header;
  shstr->sh_type = SHT_STRTAB;
  shstr->sh_flags = 0;
  shstr->sh_addr = 0;
  shstr->sh_entsize = 0;
  shstr->sh_link = 0;
  shstr->sh_info = 0;
  shstr->sh_addralign = 1;

  if (!assign_file_positions_except_relocs(file, link_info)) {
    if (strtab) _zel_stringtab_free(strtab);
    return false;
  }

  if (!link_info && has_syms) {
    int64_t off = t->next_file_position;
    off = _zel_elf_assign_file_position_for_section(&t->symtab_header, off, true);
    if (t->symtab_shndx_header.sh_size != 0)
      off = _zel_elf_assign_file_position_for_section(&t->symtab_shndx_header, off, true);
    off = _zel_elf_assign_file_position_for_section(&t->strtab_header, off, true);
    t->next_file_position = off;
    // The strings are written at once because the table is freed right after. The symbol records
    // stay in their header's contents buffer until _zel_elf_write_object_contents writes them.
    bool ok = zel_seek(file, t->strtab_header.sh_offset, SEEK_SET) == 0 &&
              _zel_stringtab_emit(file, strtab);
    _zel_stringtab_free(strtab);
    if (!ok) return false;
  }
  file->output_has_begun = true;
  return true;
}

}  // namespace

bool _zel_elf_compute_section_file_positions(zel* file, zel_link_info* link_info) {
  if (file->output_has_begun) return true;
  // A layout that failed has been reported; the writes and the close that ask for it
  // again fail without laying out (and reporting) once more.
  if (file->output_failed) return false;
  if (compute_section_file_positions(file, link_info)) return true;
  file->output_failed = true;
  return false;
}

bool _zel_elf_write_object_contents(zel* file) {
  elf_object_data* t = elf_tdata(file);
  const elf_backend_data* bed = get_elf_backend_data(file);
  if (!file->output_has_begun && !_zel_elf_compute_section_file_positions(file, nullptr))
    return false;
  bool failed = false;
  zel_map_over_sections(file, bed->size_info->write_relocs, &failed);
  if (failed) return false;
  _zel_elf_assign_file_positions_for_relocs(file);

  // Headers with a buffer are written here, such as the symbol table and the groups. For ordinary
  // sections elf_fake_sections cleared contents, and their bytes arrive through
  // _zel_elf_set_section_contents.
  for (unsigned i = 1; i < t->section_header_count; i = elf_next_section_index(i)) {
    elf_shdr* h = t->section_headers[i];
    if (h == t->section_headers[0]) continue;
    if (bed->section_processing) bed->section_processing(file, h);
    if (h->contents && h->sh_type != SHT_NOBITS &&
        !seek_and_write(file, h->sh_offset, h->contents, h->sh_size))
      return false;
  }
  if (t->section_name_strings) {
    if (zel_seek(file, t->section_names_header.sh_offset, SEEK_SET) != 0 ||
        !_zel_elf_strtab_emit(file, t->section_name_strings))
      return false;
  }
  if (bed->final_write_processing) bed->final_write_processing(file, t->linker_output);
  number_links_for_file(t);
  if (!bed->size_info->write_shdrs_and_ehdr(file)) return false;
  if (t->after_write_hook) return t->after_write_hook(file);
  return true;
}

bool _zel_elf_write_corefile_contents(zel* file) { return _zel_elf_write_object_contents(file); }

bool _zel_elf_set_section_contents(zel* file, zel_section* sec, const void* data, file_ptr offset,
                                   zel_size_type count) {
  // The first write fixes the layout of the whole file, so section sizes and the symbol list have
  // to be settled before it. This happens even when count is 0.
  if (!file->output_has_begun && !_zel_elf_compute_section_file_positions(file, nullptr))
    return false;
  if (count == 0) return true;
  elf_shdr* h = &elf_section_data_of(sec)->this_header;
  return seek_and_write(file, h->sh_offset + offset, data, count);
}

// Offers a place in the output file to fill directly. Null with *failed untouched means the caller
// should use the ordinary write, and null with *failed set means a real error. After filling the
// window the caller passes the byte count to _zel_elf_commit_section_window.
uint8_t* _zel_elf_section_window(zel* file, zel_section* sec, file_ptr offset,
                                 zel_size_type count, bool* failed) {
  // What zel_set_section_contents would refuse, or copy to the section's own contents
  // too, goes that way.
  if (!(sec->flags & SEC_HAS_CONTENTS) || sec->contents || count == 0 || offset < 0 ||
      static_cast<uint64_t>(offset) + count > sec->size ||
      (file->direction != write_direction && file->direction != both_direction) ||
      file->target->_zel_set_section_contents != _zel_elf_set_section_contents)
    return nullptr;
  if (!file->output_has_begun) {
    if (!_zel_elf_compute_section_file_positions(file, nullptr)) {
      *failed = true;
      return nullptr;
    }
    // The positions are laid out once.
    file->output_has_begun = true;
  }
  elf_shdr* h = &elf_section_data_of(sec)->this_header;
  if (zel_seek(file, h->sh_offset + offset, SEEK_SET) != 0) {
    *failed = true;
    return nullptr;
  }
  return static_cast<uint8_t*>(zel_bwrite_window(file, count, failed));
}

bool _zel_elf_commit_section_window(zel* file, zel_size_type count) {
  if (!zel_bwrite_commit(file, count)) return false;
  file->output_has_begun = true;
  return true;
}
