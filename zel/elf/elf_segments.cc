// Segments of an ELF output file: program headers made from the file's segment map, the
// file positions of the sections in them and of the sections outside them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "zel/elf/elf_write.h"
#include "zel/link/link.h"

namespace {

// Turns the segment map, a linked list that zel_record_phdr appends to or that is made from the
// sections, into program headers and section file positions. elf_assign_segment_positions drives
// two passes: the first places the sections of loadable segments and checks that they fit, the
// second places the sections left over and completes the other headers from what the first
// settled. Both walk the map in step with the program_headers array, so the map must keep its
// order and length between them. The running file position passes from one to the other in
// next_file_position.
constexpr uint32_t kEhdrSize = 52, kPhdrSize = 32;

// Gives the padding to add to off so that it becomes congruent to vma modulo maxpage, as a loader
// that maps whole pages needs. With vma 0x8048154, off 0x94 and maxpage 0x1000 the result is 0xc0,
// and off becomes 0x154. The subtraction is unsigned, so a vma below off wraps and still gives the
// right remainder for a power of two. A maxpage of 0 counts as 1 and gives no padding.
uint64_t page_bias(zel_vma vma, int64_t off, zel_vma maxpage) {
  if (maxpage == 0) maxpage = 1;
  return (static_cast<uint64_t>(vma) - static_cast<uint64_t>(off)) % maxpage;
}

}  // namespace

// Orders by load address, and the rest settles ties. Sections that are neither loaded nor
// thread-local go last. Among the others the smaller loaded size goes first: an empty section
// after a 16-byte one at the same address would give a gap of -16 in assign_load_positions and be
// reported as an overlap. A thread-local section that is not loaded counts as size 0 for the same
// reason. The index makes the order definite.
bool elf_sort_sections_before(const zel_section* a, const zel_section* b) {
  if (a->lma != b->lma) return a->lma < b->lma;
  if (a->vma != b->vma) return a->vma < b->vma;
  bool a_none = !(a->flags & (SEC_LOAD | SEC_THREAD_LOCAL));
  bool b_none = !(b->flags & (SEC_LOAD | SEC_THREAD_LOCAL));
  if (a_none != b_none) return b_none;
  if (a_none && a->index != b->index) return a->index < b->index;
  zel_size_type sa = (a->flags & SEC_LOAD) ? a->size : 0;
  zel_size_type sb = (b->flags & SEC_LOAD) ? b->size : 0;
  if (sa != sb) return sa < sb;
  return a->index < b->index;
}

namespace {

elf_shdr* header_of(zel_section* s) { return &elf_section_data_of(s)->this_header; }

unsigned segment_count(const elf_object_data* t) {
  unsigned n = 0;
  for (const elf_segment_map* m = t->segment_map; m; m = m->next) ++n;
  return n;
}

// Drops excluded sections, and sections that are not allocated from loadable segments.
void clean_segment_map(zel* file) {
  // The arrays are compacted in place; k never passes i, so no entry is overwritten before it is
  // read. A segment that loses its last section stays in the map with count 0 and still gets a
  // program header.
  for (elf_segment_map* m = elf_tdata(file)->segment_map; m; m = m->next) {
    unsigned k = 0;
    for (unsigned i = 0; i < m->count; ++i) {
      zel_section* s = m->sections[i];
      if ((s->flags & SEC_EXCLUDE) || (m->p_type == PT_LOAD && !(s->flags & SEC_ALLOC))) continue;
      m->sections[k++] = s;
    }
    m->count = k;
  }
}

bool assign_load_positions(zel* file) {
  elf_object_data* t = elf_tdata(file);
  const elf_backend_data* bed = get_elf_backend_data(file);
  elf_ehdr* h = &t->elf_header;
  clean_segment_map(file);
  if (bed->modify_segment_map && !bed->modify_segment_map(file, nullptr)) return false;
  // Counted after the cleaning and the backend's hook, since the hook may change the map. The
  // number fixes the size of the header table and with it the first position for section contents.
  unsigned alloc = segment_count(t);
  h->e_phoff = kEhdrSize;
  h->e_phentsize = kPhdrSize;
  h->e_phnum = static_cast<uint16_t>(alloc);
  // 0xffffffff means that no size has been settled yet. A size settled earlier has to hold the
  // headers now needed.
  if (t->program_header_size == 0xffffffffu) t->program_header_size = alloc * kPhdrSize;
  else ZEL_ASSERT(t->program_header_size >= alloc * kPhdrSize);
  if (alloc == 0) {
    t->next_file_position = kEhdrSize;
    return true;
  }
  auto* phdrs = static_cast<elf_phdr*>(zel_zalloc2(file, alloc, sizeof(elf_phdr)));
  if (!phdrs) return false;
  t->program_headers = phdrs;
  zel_vma maxpagesize = (file->flags & D_PAGED) ? bed->max_page_size : 1;
  // Contents start right after the file header and the program headers: with 3 segments, at 52 + 3
  // * 32 = 148.
  int64_t off = kEhdrSize + static_cast<int64_t>(alloc) * kPhdrSize;
  bool core = h->e_type == ET_CORE;
  unsigned j = 0;
  for (elf_segment_map* m = t->segment_map; m; m = m->next, ++j) {
    elf_phdr* p = &phdrs[j];
    // The code below takes sections[0] as the start of the segment, so sorting must come first. A
    // core file's notes keep their order, because their first section stands for the whole
    // segment.
    if (m->count > 1 && !(core && m->p_type == PT_NOTE))
      std::stable_sort(m->sections, m->sections + m->count, elf_sort_sections_before);
    p->p_type = m->p_type;
    p->p_flags = m->p_flags;
    p->p_vaddr = m->count ? m->sections[0]->vma - m->p_vaddr_offset : 0;
    p->p_paddr = m->p_paddr_valid ? m->p_paddr : m->count ? m->sections[0]->lma - m->p_vaddr_offset : 0;
    if (p->p_type == PT_LOAD && (file->flags & D_PAGED)) {
      if (m->p_align_valid) maxpagesize = m->p_align;
      p->p_align = maxpagesize;
    } else if (m->p_align_valid) {
      p->p_align = m->p_align;
    } else if (m->count == 0) {
      p->p_align = 1u << bed->size_info->log_file_align;
    } else {
      p->p_align = 0;
    }
    int64_t no_contents_adjust = 0;
    if (p->p_type == PT_LOAD && m->count > 0) {
      zel_vma align = 0;
      if (m->p_align_valid) align = maxpagesize;
      else {
        for (unsigned i = 0; i < m->count; ++i)
          align = std::max<zel_vma>(align, 1u << m->sections[i]->alignment_power);
        align = std::max(align, maxpagesize);
      }
      // Must run before the search below, which tells by sh_type whether the segment has file
      // contents.
      unsigned i = 0;
      for (; i < m->count; ++i) {
        elf_shdr* sh = header_of(m->sections[i]);
        if (!(m->sections[i]->flags & (SEC_LOAD | SEC_HAS_CONTENTS))) sh->sh_type = SHT_NOBITS;
      }
      // Thread-local sections without contents at the front say nothing about the segment, so the
      // first section after them decides. If there is none, the segment counts as having no
      // contents.
      for (i = 0; i < m->count; ++i) {
        elf_shdr* sh = header_of(m->sections[i]);
        if (!(sh->sh_type == SHT_NOBITS && (sh->sh_flags & SHF_TLS))) break;
      }
      bool no_contents = i == m->count || header_of(m->sections[i])->sh_type == SHT_NOBITS;
      int64_t adjust = static_cast<int64_t>(page_bias(m->sections[0]->vma, off, align));
      off += adjust;
      // The padding is remembered so that it can be given back after the sections are placed. With
      // off 0x1234, a vma of 0x3000 and an alignment of 0x1000, off goes up by 0xdcc to 0x2000 for
      // p_offset, and a segment that adds no file bytes leaves it at 0x1234 again.
      if (no_contents) no_contents_adjust = adjust;
    }
    if (p->p_type == PT_DYNAMIC && m->count > 1 && std::strcmp(m->sections[0]->name, ".dynamic") != 0) {
      _zel_error_handler("%B: The first section in the PT_DYNAMIC segment is not the .dynamic section", file);
      zel_set_error(zel_error_bad_value);
      return false;
    }
    if (p->p_type == PT_NOTE)
      for (unsigned i = 0; i < m->count; ++i) header_of(m->sections[i])->sh_type = SHT_NOTE;
    p->p_offset = 0;
    p->p_filesz = 0;
    p->p_memsz = 0;
    if (m->includes_filehdr) {
      if (!m->p_flags_valid) p->p_flags |= PF_R;
      p->p_filesz = p->p_memsz = kEhdrSize;
      if (m->count > 0) {
        // The segment has to begin off bytes below its first section to cover the file from
        // position 0. A lower address than that would wrap below zero.
        if (p->p_vaddr < static_cast<zel_vma>(off)) {
          _zel_error_handler("%B: Not enough room for program headers, try linking with -N", file);
          zel_set_error(zel_error_bad_value);
          return false;
        }
        // Position 0 of the file then maps to p_vaddr: a first section at 0x8048154 with off 0x154
        // gives 0x8048000. A physical address fixed by the map is left as it is.
        p->p_vaddr -= static_cast<zel_vma>(off);
        if (!m->p_paddr_valid) p->p_paddr -= static_cast<zel_vma>(off);
      }
    }
    if (m->includes_phdrs) {
      if (!m->p_flags_valid) p->p_flags |= PF_R;
      if (!m->includes_filehdr) {
        // Without the file header the segment starts at the program headers, at position 52, so
        // its address goes down by 52 less than off.
        p->p_offset = kEhdrSize;
        if (m->count > 0) {
          p->p_vaddr -= static_cast<zel_vma>(off - kEhdrSize);
          if (!m->p_paddr_valid) p->p_paddr -= static_cast<zel_vma>(off - kEhdrSize);
        }
      }
      p->p_filesz += alloc * kPhdrSize;
      p->p_memsz += alloc * kPhdrSize;
    }
    // A padding of 0 does not tell whether there are contents, since off may have been congruent
    // already. The sections are therefore tested again, skipping thread-local ones without
    // contents as before.
    bool no_contents = no_contents_adjust != 0 ||
                       (p->p_type == PT_LOAD && m->count > 0 && [&] {
                         for (unsigned i = 0; i < m->count; ++i) {
                           elf_shdr* sh = header_of(m->sections[i]);
                           if (sh->sh_type == SHT_NOBITS && (sh->sh_flags & SHF_TLS)) continue;
                           return sh->sh_type == SHT_NOBITS;
                         }
                         return true;
                       }());
    if (p->p_type == PT_LOAD || (core && p->p_type == PT_NOTE)) {
      if (!m->includes_filehdr && !m->includes_phdrs) {
        p->p_offset = static_cast<uint32_t>(off);
      } else {
        // The gap is the padding between the headers and the first section. With 3 program headers
        // the sizes so far are 52 + 96 = 148; with off at 340 the gap is 192 and p_filesz becomes
        // 340, so the first section follows where its address says.
        int64_t gap = off - (static_cast<int64_t>(p->p_offset) + p->p_filesz);
        p->p_memsz += static_cast<uint32_t>(gap);
        if (!no_contents) p->p_filesz += static_cast<uint32_t>(gap);
      }
    }
    // Once a section without file contents is passed inside a loadable segment (as in a
    // file of debugging information only), the positions no longer follow the addresses:
    // each later section then starts where its position is congruent to its address
    // modulo its alignment, as the segments that hold it need.
    bool passed_nobits = false;
    for (unsigned i = 0; i < m->count; ++i) {
      zel_section* sec = m->sections[i];
      elf_shdr* sh = header_of(sec);
      zel_vma align = 1u << sec->alignment_power;
      // A thread-local section without contents takes up room in the PT_TLS segment but not in a
      // loadable one, so there it must not open a gap for the sections after it.
      if ((p->p_type == PT_LOAD || p->p_type == PT_TLS) &&
          (sh->sh_type != SHT_NOBITS || ((sh->sh_flags & SHF_ALLOC) && (!(sh->sh_flags & SHF_TLS) || p->p_type == PT_TLS)))) {
        // p_memsz is the end of what is placed so far, so the gap is the hole up to this section's
        // load address. An overlap is reported and treated as a gap of 0, and the work goes on. A
        // hole before a section without contents costs memory but no file bytes.
        int64_t gap = static_cast<int64_t>(sec->lma) - (static_cast<int64_t>(p->p_paddr) + p->p_memsz);
        if (gap < 0) {
          _zel_error_handler("%B: section %A lma 0x%lx overlaps previous sections", file, sec,
                             static_cast<unsigned long>(sec->lma));
          gap = 0;
        }
        p->p_memsz += static_cast<uint32_t>(gap);
        if (sh->sh_type != SHT_NOBITS) {
          p->p_filesz += static_cast<uint32_t>(gap);
          off += gap;
        }
      }
      if (core && p->p_type == PT_NOTE) {
        // The first section carries the notes of the whole core segment. The others are emptied,
        // and p_memsz is 0 because notes are not mapped into memory.
        if (i == 0) {
          sec->contents_position = off;
          sh->sh_offset = off;
          off += sec->size;
          p->p_filesz = sec->size;
          p->p_memsz = 0;
          p->p_align = 1;
        } else {
          sec->contents_position = 0;
          sec->size = 0;
          sec->flags = 0;
          continue;
        }
      } else {
        // A section gets its position from the loadable segment. A PT_TLS or PT_DYNAMIC segment
        // over the same section adds up sizes here without moving off, and takes its p_offset in
        // the second pass.
        if (p->p_type == PT_LOAD) {
          int64_t at = off;
          if (passed_nobits) {
            // With off 0x1003, a vma of 0x3008 and an alignment of 8 the bias is 5, so the section
            // starts at 0x1008. The 5 bytes are added to p_filesz too, or the segment would end
            // short of its last section.
            at += static_cast<int64_t>(page_bias(sec->vma, off, align));
            if (sh->sh_type != SHT_NOBITS) {
              p->p_filesz += static_cast<uint32_t>(at - off);
              off = at;
            }
          }
          if (sh->sh_type == SHT_NOBITS && !(sh->sh_flags & SHF_TLS)) passed_nobits = true;
          sec->contents_position = at;
          sh->sh_offset = at;
          // A section without contents gets a position but does not move off, so the next one may
          // share it.
          if (sh->sh_type != SHT_NOBITS) off += sh->sh_size;
        }
        if (sh->sh_type != SHT_NOBITS) {
          p->p_filesz += sh->sh_size;
          if (sh->sh_flags & SHF_ALLOC) p->p_memsz += sh->sh_size;
        } else if ((sh->sh_flags & SHF_ALLOC) && (p->p_type == PT_TLS || !(sh->sh_flags & SHF_TLS))) {
          p->p_memsz += sh->sh_size;
        }
        // The strictest section sets the alignment of the header, so a PT_TLS segment with
        // sections aligned to 4 and 16 gets 16. A value fixed by the map stays, and a paged
        // loadable segment already has its page size.
        if (align > p->p_align && !m->p_align_valid &&
            !(p->p_type == PT_LOAD && (file->flags & D_PAGED)))
          p->p_align = align;
      }
      if (!m->p_flags_valid) {
        p->p_flags |= PF_R;
        if (sh->sh_flags & SHF_EXECINSTR) p->p_flags |= PF_X;
        if (sh->sh_flags & SHF_WRITE) p->p_flags |= PF_W;
      }
    }
    // Gives back the padding of a segment without contents; it is 0 for the others.
    off -= no_contents_adjust;
    // A core file may hold less of a memory region than the process had, so the extent in the map
    // raises p_memsz. A segment without sections has no section address to start from and takes
    // the recorded one.
    if (core && m->core_extent_valid && p->p_type == PT_LOAD) {
      if (m->count == 0) p->p_vaddr = m->core_vaddr;
      if (p->p_memsz < m->core_memsz) p->p_memsz = m->core_memsz;
    }
    if (p->p_type == PT_LOAD && !core) {
      for (unsigned i = 0; i < m->count; ++i) {
        zel_section* sec = m->sections[i];
        elf_shdr* sh = header_of(sec);
        if (sh->sh_size == 0) continue;
        // A thread-local section without contents takes no room in a loadable segment (each
        // thread's block is made from the TLS segment): its address, aligned for the block,
        // may lie past the segment's end.
        bool tls_nobits = sh->sh_type == SHT_NOBITS && (sh->sh_flags & SHF_TLS);
        bool file_ok = sh->sh_type == SHT_NOBITS ||
                       (sh->sh_offset >= p->p_offset && sh->sh_offset + sh->sh_size <= p->p_offset + p->p_filesz);
        // The section's offset within the segment is compared with p_memsz, not its end address
        // with the segment's, so a segment that ends at the top of the address space needs no sum
        // past that top.
        bool addr_ok = !(sh->sh_flags & SHF_ALLOC) ||
                       (sh->sh_addr >= p->p_vaddr &&
                        (tls_nobits || sh->sh_addr - p->p_vaddr + sh->sh_size <= p->p_memsz));
        if (!file_ok || !addr_ok) {
          _zel_error_handler("%B: section `%A' can't be allocated in segment %d", file, sec, j);
          print_segment_map(m);
          zel_set_error(zel_error_bad_value);
          return false;
        }
      }
    }
  }
  t->next_file_position = off;
  return true;
}

// The relro header over the loadable segment that holds the link's relro range, up to its
// end; a null header when the link has no such range.
void place_relro_by_link(const elf_object_data* t, elf_phdr* p, const zel_link_info* link_info) {
  const elf_phdr* load = nullptr;
  if (link_info && link_info->relro) {
    // Takes the first loadable segment that starts inside the relro range and whose file contents
    // reach the range's end. One that starts below relro_start does not match.
    for (unsigned k = 0; k < t->elf_header.e_phnum && !load; ++k) {
      const elf_phdr& l = t->program_headers[k];
      if (l.p_type == PT_LOAD && l.p_vaddr >= link_info->relro_start &&
          l.p_vaddr <= link_info->relro_end && l.p_vaddr + l.p_filesz >= link_info->relro_end)
        load = &l;
    }
  }
  // The search also accepts a segment that starts exactly at relro_end, which would give a size of
  // 0; such a case gets the null header. Otherwise, a segment at 0x3f10 with relro_end 0x5000
  // gives a size of 0x10f0. PF_W is dropped because the range is to be read-only once relocated.
  if (load && load->p_vaddr < link_info->relro_end) {
    p->p_vaddr = load->p_vaddr;
    p->p_paddr = load->p_paddr;
    p->p_offset = load->p_offset;
    p->p_filesz = p->p_memsz = link_info->relro_end - load->p_vaddr;
    p->p_align = 1;
    p->p_flags = load->p_flags & ~PF_W;
  } else {
    *p = elf_phdr{};
  }
}

bool assign_non_load_positions(zel* file, zel_link_info* link_info) {
  elf_object_data* t = elf_tdata(file);
  const elf_backend_data* bed = get_elf_backend_data(file);
  int64_t off = t->next_file_position;
  for (unsigned i = 1; i < t->section_header_count; i = elf_next_section_index(i)) {
    elf_shdr* hdr = t->section_headers[i];
    if (hdr == t->section_headers[0]) continue;
    zel_section* sec = hdr->zel_section_ptr;
    // Position 0 holds the file header, so a nonzero contents_position means that the section was
    // already placed with its segment. Placing it again would break the match between its position
    // and its address.
    if ((sec && sec->contents_position != 0) || (hdr->sh_type == SHT_NOBITS && !hdr->contents)) {
      if (sec) hdr->sh_offset = sec->contents_position;
      continue;
    }
    if (hdr->sh_flags & SHF_ALLOC) {
      if (hdr->sh_size != 0)
        _zel_error_handler("%B: warning: allocated section `%s' not in segment", file,
                           sec ? sec->name : "*unknown*");
      zel_vma align = (file->flags & D_PAGED) && hdr->sh_size ? bed->max_page_size : hdr->sh_addralign;
      // Even outside a segment the position is kept congruent to the address, modulo the page size
      // in a paged file. An sh_addralign of 0 is taken as 1 by page_bias.
      off += static_cast<int64_t>(page_bias(hdr->sh_addr, off, align));
      off = _zel_elf_assign_file_position_for_section(hdr, off, false);
    } else if (((hdr->sh_type == SHT_REL || hdr->sh_type == SHT_RELA) && !sec) ||
               i == t->symtab_index || i == t->symtab_shndx_index || i == t->strtab_index) {
      // These tables get no position here: -1 marks that, and off does not move for them.
      hdr->sh_offset = -1;
    } else {
      off = _zel_elf_assign_file_position_for_section(hdr, off, true);
    }
  }

  // Segments without sections take the addresses of the headers they hold.
  zel_vma filehdr_vaddr = 0, filehdr_paddr = 0;
  zel_vma phdrs_vaddr = bed->max_page_size + kEhdrSize, phdrs_paddr = 0;
  unsigned j = 0;
  // A separate loop, because a PT_PHDR entry usually stands before the loadable segment whose
  // address it needs. If that segment starts at 0x8048000 and holds both headers, the program
  // headers are at 0x8048034.
  for (elf_segment_map* m = t->segment_map; m; m = m->next, ++j) {
    elf_phdr* p = &t->program_headers[j];
    if (p->p_type != PT_LOAD) continue;
    if (m->includes_filehdr) {
      filehdr_vaddr = p->p_vaddr;
      filehdr_paddr = p->p_paddr;
    }
    if (m->includes_phdrs) {
      phdrs_vaddr = p->p_vaddr;
      phdrs_paddr = p->p_paddr;
      if (m->includes_filehdr) {
        phdrs_vaddr += kEhdrSize;
        phdrs_paddr += kEhdrSize;
      }
    }
  }
  bool core = t->elf_header.e_type == ET_CORE;
  j = 0;
  for (elf_segment_map* m = t->segment_map; m; m = m->next, ++j) {
    elf_phdr* p = &t->program_headers[j];
    if (m->count > 0) {
      if (p->p_type == PT_LOAD || (core && p->p_type == PT_NOTE)) continue;
      ZEL_ASSERT(!m->includes_filehdr && !m->includes_phdrs);
      // A relro header that a script listed with its sections has no size of its own:
      // the link's relro range places it, as for one made from the sections.
      if (p->p_type == PT_REZ_RELRO && !m->p_size_valid) {
        place_relro_by_link(t, p, link_info);
        continue;
      }
      zel_section* first = m->sections[0];
      zel_section* last = m->sections[m->count - 1];
      // The size runs from the first section to the last in the sorted order. Positions 0x1000 and
      // 0x1040 with a last size of 0x20 give 0x60, or 0x40 if the last has no contents. This
      // replaces the sum made in the first pass, while p_memsz is kept.
      p->p_filesz = static_cast<uint32_t>(last->contents_position - first->contents_position);
      if (header_of(last)->sh_type != SHT_NOBITS) p->p_filesz += last->size;
      if (p->p_type == PT_REZ_RELRO) {
        elf_phdr* load = nullptr;
        // A relro header with a size of its own starts where a loadable segment does, and the two
        // are matched by physical address. With no match there is no address or offset to take.
        for (unsigned k = 0; k < t->elf_header.e_phnum; ++k)
          if (t->program_headers[k].p_type == PT_LOAD && t->program_headers[k].p_paddr == p->p_paddr)
            load = &t->program_headers[k];
        if (!load || !m->p_size_valid) zel_abort();
        p->p_filesz = m->p_size;
        p->p_memsz = m->p_relro_memsz ? m->p_relro_memsz : m->p_size;
        p->p_vaddr = load->p_vaddr;
        p->p_offset = load->p_offset;
        p->p_align = 1;
      } else {
        p->p_offset = static_cast<uint32_t>(first->contents_position);
      }
    } else {
      if (m->includes_filehdr) {
        p->p_vaddr = filehdr_vaddr;
        if (!m->p_paddr_valid) p->p_paddr = filehdr_paddr;
      } else if (m->includes_phdrs) {
        p->p_vaddr = phdrs_vaddr;
        if (!m->p_paddr_valid) p->p_paddr = phdrs_paddr;
      } else if (p->p_type == PT_REZ_RELRO) {
        place_relro_by_link(t, p, link_info);
      }
    }
  }
  t->next_file_position = off;
  return true;
}

}  // namespace

bool elf_assign_segment_positions(zel* file, zel_link_info* link_info) {
  elf_object_data* t = elf_tdata(file);
  const elf_backend_data* bed = get_elf_backend_data(file);
  // An executable or shared object written without a map (neither copied nor linked)
  // gets one from its sections.
  if (!t->segment_map && file->format != zel_core && !_zel_elf_map_sections_to_segments(file, link_info))
    return false;
  if (!assign_load_positions(file) || !assign_non_load_positions(file, link_info)) return false;
  if (bed->modify_program_headers && !bed->modify_program_headers(file, link_info)) return false;
  // The room kept for the table can be larger than the number of segments, but program_headers has
  // e_phnum entries, so no more than that are written. The backend's hook has run by now, so its
  // changes reach the file.
  unsigned count = t->program_header_size / kPhdrSize;
  if (count > t->elf_header.e_phnum) count = t->elf_header.e_phnum;
  if (count && (zel_seek(file, kEhdrSize, SEEK_SET) != 0 ||
                bed->size_info->write_out_phdrs(file, t->program_headers, count) != 0))
    return false;
  return true;
}

// Appends one segment to the file's map, so the order of the calls is the order of the program
// headers. For a target that is not ELF it does nothing and reports success. The array of section
// pointers is copied, so the caller keeps its own, but the sections themselves are shared.
bool zel_record_phdr(zel* file, unsigned long type, bool flags_valid, uint32_t flags, bool at_valid,
                     zel_vma at, bool includes_filehdr, bool includes_phdrs, unsigned int count,
                     zel_section** secs) {
  if (file->target->flavour != zel_target_elf_flavour) return true;
  // The struct already has room for one section pointer. The test for 0 keeps count - 1 from
  // wrapping to a huge size.
  size_t amt = sizeof(elf_segment_map) + (count ? count - 1 : 0) * sizeof(zel_section*);
  auto* m = static_cast<elf_segment_map*>(zel_zalloc(file, amt));
  if (!m) return false;
  m->p_type = static_cast<uint32_t>(type);
  m->p_flags = flags;
  m->p_paddr = at;
  m->p_flags_valid = flags_valid;
  m->p_paddr_valid = at_valid;
  m->includes_filehdr = includes_filehdr;
  m->includes_phdrs = includes_phdrs;
  m->count = count;
  if (count) std::memcpy(m->sections, secs, count * sizeof(zel_section*));
  // Walking the links themselves rather than the entries lets an empty map take its first entry in
  // the same way as a longer one.
  elf_segment_map** pm = &elf_tdata(file)->segment_map;
  while (*pm) pm = &(*pm)->next;
  *pm = m;
  elf_tdata(file)->segment_map_recorded = true;
  return true;
}
