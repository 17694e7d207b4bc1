// What a copy of an ELF file carries over beyond the generic records: section types and
// flags, groups and links, special indexes of absolute symbols, the header flags, and the
// program headers, copied when the sections they cover are unchanged and rebuilt from the
// sections that exist otherwise.
#include <algorithm>
#include <cstring>
#include <vector>

#include "zel/elf/elf_copy_private.h"
#include "zel/elf/elf_write.h"

namespace {

// The copy entries at the end of this file call this on both files and return true when either
// fails it, so a copy to or from another format counts as success with nothing carried over.
bool is_elf(const zel* file) {
  return file->target->flavour == zel_target_elf_flavour && file->private_data != nullptr;
}

elf_shdr* header_of(const zel_section* s) { return &elf_section_data_of(s)->this_header; }

// P's end at base B: B + the larger of p_memsz and p_filesz.
uint64_t segment_end(const elf_phdr& p, uint64_t base) { return base + std::max(p.p_memsz, p.p_filesz); }

// Thread-local data without contents takes no room in a segment other than PT_TLS. A 0x40-byte
// section of that kind counts as 0 bytes in a PT_LOAD and as 0x40 in the PT_TLS segment, so it
// cannot push its end past the PT_LOAD.
uint64_t effective_size(const zel_section* s, const elf_phdr& p) {
  if ((s->flags & SEC_THREAD_LOCAL) && !(s->flags & SEC_HAS_CONTENTS) && p.p_type != PT_TLS) return 0;
  return s->size;
}

// The end is inclusive: with p_vaddr 0x1000 and a larger size of 0x200, a section at 0x1180 of
// 0x80 bytes ends at 0x1200 and fits, while one of 0x81 bytes does not.
bool within_by_address(const zel_section* s, const elf_phdr& p) {
  return s->vma >= p.p_vaddr && s->vma + effective_size(s, p) <= segment_end(p, p.p_vaddr);
}

// The base is passed in because the rewrite tests sections against load addresses it has moved,
// while the segment's sizes stay those of p.
bool within_by_lma(const zel_section* s, const elf_phdr& p, uint64_t base) {
  return s->lma >= base && s->lma + effective_size(s, p) <= segment_end(p, base);
}

// Notes are matched by file offset alone, so a note section that is not allocated still finds its
// PT_NOTE segment.
bool is_note_of(const zel_section* s, const elf_phdr& p) {
  const elf_shdr* h = header_of(s);
  return p.p_type == PT_NOTE && h->sh_type == SHT_NOTE && h->sh_offset >= p.p_offset &&
         h->sh_offset + h->sh_size <= static_cast<int64_t>(p.p_offset) + p.p_filesz;
}

// Such a note has no address to compare, so the rewrite accepts it beside the load-address test;
// otherwise it would count as not fitting.
bool is_core_note_of(zel* input, const zel_section* s, const elf_phdr& p) {
  return is_note_of(s, p) && input->format == zel_core && s->vma == 0 && s->lma == 0;
}

// Whether an input section counts as lying in an input program header.
bool section_in_segment(const zel_section* s, const elf_phdr& p) {
  const elf_shdr* h = header_of(s);
  if (h->sh_size == 0) return false;
  bool tls = (h->sh_flags & SHF_TLS) != 0;
  // A thread-local section can belong to PT_LOAD, PT_TLS or relro segments, and the next test
  // keeps other sections out of PT_TLS.
  if (tls && p.p_type != PT_LOAD && p.p_type != PT_TLS && p.p_type != PT_REZ_RELRO) return false;
  if (!tls && p.p_type == PT_TLS) return false;
  // SHT_NOBITS occupies no file space, so its offset is not tested; the address test below still
  // applies when it is allocated.
  if (h->sh_type != SHT_NOBITS &&
      !(h->sh_offset >= p.p_offset &&
        h->sh_offset + h->sh_size <= static_cast<int64_t>(p.p_offset) + p.p_filesz))
    return false;
  if (h->sh_flags & SHF_ALLOC) {
    uint64_t size = (h->sh_type == SHT_NOBITS && tls && p.p_type != PT_TLS) ? 0 : h->sh_size;
    // Subtracting p_vaddr first, once sh_addr is known not to be below it, avoids forming sh_addr
    // + size, which could wrap near the top of the address space.
    if (!(h->sh_addr >= p.p_vaddr && h->sh_addr - p.p_vaddr + size <= p.p_memsz)) return false;
  }
  return true;
}

// The same for a section of `input`: a core file's sections are made from its program
// headers and have no section headers, so they lie in a segment by their place in the
// file and their address.
bool lies_in_segment(zel* input, const zel_section* s, const elf_phdr& p) {
  if (input->format != zel_core) return section_in_segment(s, p);
  if (s->size == 0) return false;
  bool in_file = s->contents_position >= p.p_offset &&
                 s->contents_position + static_cast<int64_t>(s->size) <= static_cast<int64_t>(p.p_offset) + p.p_filesz;
  // Addresses are compared for PT_LOAD only; for other types, such as notes, the place in the file
  // decides.
  bool in_memory = p.p_type != PT_LOAD || (s->vma >= p.p_vaddr && s->vma - p.p_vaddr + s->size <= p.p_memsz);
  return in_file && in_memory;
}

// The struct already has room for one section pointer, so a count of 3 adds two more and a count
// of 0 adds none. Callers never set next on a new map, so the end of a list depends on the memory
// coming back zeroed.
elf_segment_map* new_map(zel* output, unsigned count) {
  size_t amt = sizeof(elf_segment_map) + (count ? count - 1 : 0) * sizeof(zel_section*);
  return static_cast<elf_segment_map*>(zel_zalloc(output, amt));
}

// The whole ELF header must be covered: with an e_ehsize of 64, a segment at offset 0 with 63 file
// bytes does not include it.
bool includes_filehdr(const elf_phdr& p, const elf_ehdr& h) {
  return p.p_offset == 0 && p.p_filesz >= h.e_ehsize;
}
// The whole table must lie in the segment's file range. With e_phoff 64 and 9 entries of 56 bytes
// the table ends at 568, so a segment at offset 0 needs a p_filesz of at least 568.
bool covers_phdrs(const elf_phdr& p, const elf_ehdr& h) {
  return p.p_offset <= h.e_phoff &&
         static_cast<uint64_t>(p.p_offset) + p.p_filesz >=
             static_cast<uint64_t>(h.e_phoff) + h.e_phnum * h.e_phentsize;
}

// Makes one map per input header, in the same order, pointing at the output sections. It relies on
// copy_private_zel_data having found that the covered sections all have an unchanged output
// section; without that check a null pointer could enter a map.
bool copy_elf_program_header(zel* input, zel* output) {
  const elf_ehdr& ih = *elf_elfheader(input);
  elf_phdr* phdrs = elf_tdata(input)->program_headers;
  elf_segment_map** tail = &elf_tdata(output)->segment_map;
  bool phdr_included = false;
  // Some linkers write every p_paddr as 0; the reader then took the sections' load
  // addresses from their addresses, so the segments are placed by p_vaddr and keep no
  // p_paddr. (A core file's sections come from its program headers and keep p_paddr.)
  bool paddr_read = elf_tdata(input)->segments_have_paddr != 1;
  for (unsigned i = 0; i < ih.e_phnum; ++i) {
    const elf_phdr& p = phdrs[i];
    zel_vma load_address = paddr_read ? p.p_paddr : p.p_vaddr;
    unsigned count = 0;
    zel_section* lowest = nullptr;
    // This pass counts the sections to size the map, and the pass further down fills it. Both must
    // use the same test, or the second could write past the array.
    for (zel_section* s = input->sections; s; s = s->next) {
      if (!lies_in_segment(input, s, p)) continue;
      ++count;
      if (!lowest || s->lma < lowest->lma) lowest = s;
    }
    elf_segment_map* m = new_map(output, count);
    if (!m) return false;
    m->p_type = p.p_type;
    m->p_flags = p.p_flags;
    m->p_flags_valid = 1;
    m->p_paddr = p.p_paddr;
    m->p_paddr_valid = paddr_read;
    m->p_align = p.p_align;
    m->p_align_valid = 1;
    // The memory extent of a core segment is recorded from the header, since its sections need not
    // describe all of it: one without file contents may have no section at all.
    if (input->format == zel_core) {
      m->core_vaddr = p.p_vaddr;
      m->core_memsz = p.p_memsz;
      m->core_extent_valid = 1;
    }
    if (p.p_type == PT_REZ_RELRO) {
      m->p_size = p.p_filesz;
      m->p_relro_memsz = p.p_memsz;
      m->p_size_valid = 1;
    }
    m->includes_filehdr = includes_filehdr(p, ih);
    // Once a PT_LOAD has claimed the program header table, later PT_LOAD segments are not given
    // it. Segments of other types are still tested, so a PT_PHDR can cover the same table.
    if (!phdr_included || p.p_type != PT_LOAD) {
      m->includes_phdrs = covers_phdrs(p, ih);
      if (p.p_type == PT_LOAD && m->includes_phdrs) phdr_included = true;
    }
    // Keeps the gap between the segment's start and its first section when no headers fill it. A
    // lowest load address of 0x1100 in a segment at 0x1000 gives 0x100.
    if (!m->includes_filehdr && !m->includes_phdrs)
      m->p_vaddr_offset = (lowest ? lowest->lma : 0) - load_address;
    unsigned k = 0;
    for (zel_section* s = input->sections; s; s = s->next)
      if (lies_in_segment(input, s, p)) m->sections[k++] = s->output_section;
    m->count = k;
    *tail = m;
    tail = &m->next;
  }
  return true;
}

bool rewrite_elf_program_header(zel* input, zel* output);

// Chooses between copying the segment layout and rebuilding it. One covered section that was
// removed, moved, resized, realigned or given other flags is enough for a rebuild, as is an output
// section that no input section maps to.
bool copy_private_zel_data(zel* input, zel* output) {
  elf_object_data* it = elf_tdata(input);
  // An input without program headers, such as a relocatable object, leaves the output's segment
  // map untouched.
  if (!it->program_headers || it->elf_header.e_phnum == 0) return true;
  const elf_backend_data* bed = get_elf_backend_data(output);
  bool rewrite = input->target != output->target || bed->zero_p_paddr();
  if (!rewrite) {
    for (zel_section* s = output->sections; s; s = s->next) s->segment_mark = 0;
    for (unsigned i = 0; i < it->elf_header.e_phnum && !rewrite; ++i) {
      const elf_phdr& p = it->program_headers[i];
      // An interpreter or dynamic segment with neither load address nor memory size cannot be
      // copied as it stands; the rebuild can find an address for the interpreter from its section.
      if ((p.p_type == PT_INTERP || p.p_type == PT_DYNAMIC) && p.p_paddr == 0 && p.p_memsz == 0) {
        rewrite = true;
        break;
      }
      for (zel_section* s = input->sections; s; s = s->next) {
        zel_section* o = s->output_section;
        // The mark is set before the tests that skip a section, so it means that the output
        // section has an input section, not that it lies in a segment.
        if (o) o->segment_mark = 1;
        if ((input->format != zel_core && header_of(s)->sh_size == 0) || !lies_in_segment(input, s, p)) continue;
        if (!o || o->flags != s->flags || o->lma != s->lma || o->vma != s->vma ||
            o->size != s->size || zel_section_disk_size(o) != zel_section_disk_size(s) ||
            o->alignment_power != s->alignment_power) {
          rewrite = true;
          break;
        }
      }
    }
    // An output section still unmarked was added by the copy, and the old segments cannot account
    // for it. The marks are cleared again here for later users.
    for (zel_section* s = output->sections; s; s = s->next) {
      if (!s->segment_mark) rewrite = true;
      s->segment_mark = 0;
    }
  }
  return rewrite ? rewrite_elf_program_header(input, output) : copy_elf_program_header(input, output);
}

// Works in two stages: it first tidies a private copy of the headers, then builds one or more maps
// for each header that remains, from the sections that have an output section. A segment whose
// sections no longer fit together is split.
bool rewrite_elf_program_header(zel* input, zel* output) {
  elf_object_data* it = elf_tdata(input);
  const elf_ehdr& ih = it->elf_header;
  const elf_backend_data* bed = get_elf_backend_data(output);
  // A page size of 0 becomes 1, because the split below divides by it.
  zel_vma maxpagesize = bed->max_page_size ? bed->max_page_size : 1;
  unsigned num = ih.e_phnum;
  // The headers are edited while merging, so the work is done on a copy and the input's own table
  // stays as it was read.
  std::vector<elf_phdr> phdrs(it->program_headers, it->program_headers + num);
  // In this method a mark on an input section means that a PT_LOAD map has already taken it, so
  // marks left from earlier use must go first.
  for (zel_section* s = input->sections; s; s = s->next) s->segment_mark = 0;

  // First pass: an unaddressed interpreter segment, relro dropped, overlapping loads merged.
  for (unsigned i = 0; i < num; ++i) {
    elf_phdr& p = phdrs[i];
    // An interpreter segment with file bytes but no addresses takes the address of the first
    // section with contents inside its file range. Without it, the address tests of the second
    // stage would look for the section at 0.
    if (p.p_type == PT_INTERP && p.p_vaddr == 0 && p.p_paddr == 0 && p.p_memsz == 0 && p.p_filesz) {
      for (zel_section* s = input->sections; s; s = s->next) {
        elf_shdr* h = header_of(s);
        if ((s->flags & SEC_HAS_CONTENTS) && s->size && h->sh_offset >= p.p_offset &&
            h->sh_offset + s->size <= static_cast<int64_t>(p.p_offset) + p.p_filesz) {
          p.p_vaddr = s->vma;
          break;
        }
      }
    }
    if (p.p_type == PT_REZ_RELRO) {
      // PT_NULL marks a header as dropped; the second stage skips it. Merged loads are removed the
      // same way, which keeps the indexes stable during the loop.
      p.p_type = PT_NULL;
      continue;
    }
    if (p.p_type != PT_LOAD) continue;
    for (unsigned k = 0; k < i; ++k) {
      elf_phdr& q = phdrs[k];
      if (q.p_type != PT_LOAD) continue;
      // Two loads overlap only if both their virtual and their load address ranges do. Ranges that
      // merely touch are not merged, since the comparisons are strict.
      bool overlap = p.p_vaddr < segment_end(q, q.p_vaddr) && q.p_vaddr < segment_end(p, p.p_vaddr) &&
                     p.p_paddr < segment_end(q, q.p_paddr) && q.p_paddr < segment_end(p, p.p_paddr);
      if (!overlap) continue;
      if (q.p_vaddr < p.p_vaddr) {
        // The lower segment grows to the end of the higher one. With q at 0x1000 and p at 0x2000,
        // both 0x2000 bytes long, the ends are 0x3000 and 0x4000, so q grows by 0x1000 to 0x3000
        // bytes.
        int64_t grow = static_cast<int64_t>(segment_end(p, p.p_vaddr)) - static_cast<int64_t>(segment_end(q, q.p_vaddr));
        if (grow > 0) {
          q.p_memsz += static_cast<uint32_t>(grow);
          q.p_filesz += static_cast<uint32_t>(grow);
        }
        p.p_type = PT_NULL;
        // The grown segment may now overlap one already passed, so the search starts over. It
        // still ends, because each merge turns one more header into PT_NULL.
        i = 0;  // restart from the second header
      } else {
        int64_t grow = static_cast<int64_t>(segment_end(q, q.p_vaddr)) - static_cast<int64_t>(segment_end(p, p.p_vaddr));
        if (grow > 0) {
          p.p_memsz += static_cast<uint32_t>(grow);
          p.p_filesz += static_cast<uint32_t>(grow);
        }
        q.p_type = PT_NULL;
      }
      break;
    }
  }

  elf_segment_map* list = nullptr;
  elf_segment_map** tail = &list;
  elf_segment_map* phdr_adjust_seg = nullptr;
  unsigned phdr_adjust_num = 0;
  for (unsigned i = 0; i < num; ++i) {
    const elf_phdr& p = phdrs[i];
    if (p.p_type == PT_NULL) continue;
    auto in_segment = [&](zel_section* s) {
      // A section goes into one loadable segment, and also into the other segments
      // (interpreter, dynamic, notes, TLS) that cover it: only loadable ones mark it.
      if ((p.p_type == PT_LOAD && s->segment_mark) || p.p_type == PT_REZ_STACK) return false;
      // Load addresses are used when the header has a p_paddr, and virtual addresses when it is 0.
      // Note sections may also qualify by file offset.
      bool placed = ((s->flags & SEC_ALLOC) && (p.p_paddr ? within_by_lma(s, p, p.p_paddr) : within_by_address(s, p))) ||
                    is_note_of(s, p);
      if (!placed) return false;
      if (p.p_type == PT_TLS && !(s->flags & SEC_THREAD_LOCAL)) return false;
      if ((s->flags & SEC_THREAD_LOCAL) && p.p_type != PT_LOAD && p.p_type != PT_TLS) return false;
      // An empty section sitting exactly at the start of the dynamic segment would pass the
      // address test without belonging there, so it is left out unless it is .dynamic itself.
      if (p.p_type == PT_DYNAMIC && effective_size(s, p) == 0 &&
          (p.p_paddr ? s->lma == p.p_paddr : s->vma == p.p_vaddr) && std::strcmp(s->name, ".dynamic") != 0)
        return false;
      return true;
    };
    zel_section* first = nullptr;
    std::vector<zel_section*> collected;
    bool emptied = false;
    for (zel_section* s = input->sections; s; s = s->next) {
      if (!in_segment(s)) continue;
      // The first section is remembered even when it was not copied, because the decision to keep
      // p_paddr below depends on it.
      if (!first) first = s;
      if (!s->output_section) continue;
      // A section the copy emptied (only the symbols are extracted) has no place in memory.
      if (s->output_section->size == 0 && s->size != 0) {
        emptied = true;
        continue;
      }
      collected.push_back(s);
    }
    elf_segment_map* m = new_map(output, static_cast<unsigned>(collected.size()));
    if (!m) return false;
    m->p_type = p.p_type;
    m->p_flags = p.p_flags;
    m->p_flags_valid = 1;
    // The old load address is kept if the segment had no sections or if its first one survives;
    // once the first is removed, the start may have to move.
    if (!first || first->output_section) {
      m->p_paddr = p.p_paddr;
      m->p_paddr_valid = 1;
    }
    m->includes_filehdr = includes_filehdr(p, ih);
    m->includes_phdrs = covers_phdrs(p, ih);
    // A segment left without sections still gets a map, so it stays in the output. The warning is
    // for a load that had nothing to place, not for one whose sections the copy emptied.
    if (collected.empty()) {
      if (p.p_type == PT_LOAD && !emptied)
        _zel_error_handler("%B: warning: Empty loadable segment detected, is this intentional ?\n", input);
      *tail = m;
      tail = &m->next;
      continue;
    }
    // Room the headers take at the start of the segment: a 64-byte ELF header and 9 entries of 56
    // bytes give 568, or 0x238.
    uint64_t headers = (m->includes_filehdr ? ih.e_ehsize : 0) +
                       (m->includes_phdrs ? static_cast<uint64_t>(ih.e_phnum) * ih.e_phentsize : 0);
    std::vector<zel_section*> placed;
    bool have_lowest = false, have_suggested = false;
    zel_vma lowest = 0, suggested = 0;
    for (zel_section* s : collected) {
      zel_section* o = s->output_section;
      // With a p_paddr of 0, the virtual address serves as load address if a section begins right
      // after the headers. For p_vaddr 0x400000 and 0x238 bytes of headers, that is a section at
      // 0x400238.
      if (p.p_paddr == 0 && p.p_vaddr != 0 && !bed->zero_p_paddr() && placed.empty() && o->lma != 0 &&
          o->vma == p.p_vaddr + headers)
        m->p_paddr = p.p_vaddr;
      bool fits = within_by_lma(o, p, m->p_paddr) || is_core_note_of(input, s, p) ||
                  (bed->zero_p_paddr() && within_by_address(o, p));
      // The lowest load address among the fitting sections and the first among the others are both
      // kept, as candidates for a new start if the segment must be split.
      if (fits) {
        placed.push_back(o);
        if (!have_lowest || o->lma < lowest) lowest = o->lma;
        have_lowest = true;
      } else if (!have_suggested) {
        suggested = o->lma;
        have_suggested = true;
      }
    }
    // When everything fits, one map holds all the sections and no split is needed. The input
    // sections are marked only for PT_LOAD, so that other segments can share them.
    if (placed.size() == collected.size()) {
      for (size_t k = 0; k < placed.size(); ++k) m->sections[k] = placed[k];
      m->count = static_cast<unsigned>(placed.size());
      if (p.p_type == PT_LOAD)
        for (zel_section* s : collected) s->segment_mark = 1;
      if (!bed->zero_p_paddr() && !m->includes_filehdr && !m->includes_phdrs && lowest != m->p_paddr)
        m->p_vaddr_offset = lowest - m->p_paddr;
      *tail = m;
      tail = &m->next;
      continue;
    }
    m->p_paddr = have_lowest ? lowest : suggested;
    // The new start was taken from a section, and the headers come before it, so their size is
    // taken off again.
    if (m->includes_filehdr) m->p_paddr -= ih.e_ehsize;
    if (m->includes_phdrs) {
      m->p_paddr -= ih.e_phnum * ih.e_phentsize;
      // The table's size was computed from the input's header count. The map is remembered so that
      // its address can be corrected once the number of output maps is known.
      phdr_adjust_seg = m;
      phdr_adjust_num = ih.e_phnum;
    }
    // Split: each pass takes the sections that follow on from the map's start.
    std::vector<bool> done(collected.size(), false);
    size_t remaining = collected.size();
    bool first_pass = true;
    while (remaining) {
      m->count = 0;
      bool suggested_now = false;
      zel_vma next_lma = 0;
      zel_section* prev = nullptr;
      size_t taken = 0;
      // Each pass walks the sections not yet placed, in input order. The ones it skips stay for a
      // later map, which begins at the load address of the first one skipped.
      for (size_t k = 0; k < collected.size(); ++k) {
        if (done[k]) continue;
        zel_section* o = collected[k]->output_section;
        if (within_by_lma(o, p, m->p_paddr) || is_core_note_of(input, collected[k], p)) {
          if (!prev) {
            uint64_t start = m->p_paddr + (m->includes_filehdr ? ih.e_ehsize : 0) +
                             (m->includes_phdrs ? ih.e_phnum * ih.e_phentsize : 0);
            if (o->lma != start && !m->includes_filehdr && !m->includes_phdrs) {
              // The map starts where its first section does.
            }
          } else {
            // A section stays in the map if the gap before it does not cross into another page and
            // it does not overlap the previous one. With 0x1000 pages and a previous end of
            // 0x1800, both round to 0x2000 for a section at 0x1900; one at 0x2100 rounds to 0x3000
            // and is put off.
            uint64_t prev_end = (static_cast<uint64_t>(prev->lma) + prev->size + maxpagesize - 1) / maxpagesize * maxpagesize;
            uint64_t this_page = (static_cast<uint64_t>(o->lma) + maxpagesize - 1) / maxpagesize * maxpagesize;
            if (prev_end < this_page || prev->lma + prev->size > o->lma) {
              if (!suggested_now) {
                next_lma = o->lma;
                suggested_now = true;
              }
              continue;
            }
          }
          m->sections[m->count++] = o;
          if (p.p_type == PT_LOAD) collected[k]->segment_mark = 1;
          done[k] = true;
          prev = o;
          ++taken;
        } else if (!suggested_now) {
          next_lma = o->lma;
          suggested_now = true;
        }
      }
      // Sections that no longer lie in the segment at all (emptied and moved to 0 when
      // only the symbols are extracted) stay out of it: the segment stays, without them,
      // and no further segment is made for them.
      if (taken == 0) {
        if (first_pass) {
          *tail = m;
          tail = &m->next;
        }
        break;
      }
      first_pass = false;
      remaining -= taken;
      *tail = m;
      tail = &m->next;
      if (remaining) {
        // Sized for all collected sections, since the next pass cannot take more than that. The
        // header flags are not set on it: only the first map of a split carries the headers.
        elf_segment_map* n = new_map(output, static_cast<unsigned>(collected.size()));
        if (!n) return false;
        n->p_type = p.p_type;
        n->p_flags = p.p_flags;
        n->p_flags_valid = 1;
        n->p_paddr = next_lma;
        n->p_paddr_valid = 1;
        m = n;
      }
    }
  }
  // If all maps have a load address of 0, the addresses carry no information and are marked as not
  // valid.
  bool any_paddr = false;
  unsigned maps = 0;
  for (elf_segment_map* m = list; m; m = m->next, ++maps)
    if (m->p_paddr != 0) any_paddr = true;
  if (!any_paddr)
    for (elf_segment_map* m = list; m; m = m->next) m->p_paddr_valid = 0;
  elf_tdata(output)->segment_map = list;
  // A split can leave more maps than the input had headers, and the larger table needs room before
  // the first section. With 9 maps against 8 headers of 56 bytes, the start moves down by 56.
  if (phdr_adjust_seg && maps > phdr_adjust_num)
    phdr_adjust_seg->p_paddr -= (maps - phdr_adjust_num) * ih.e_phentsize;
  return true;
}

}  // namespace

// Takes over the file-level values: the gp value, e_flags and the object attributes. Flags already
// set on the output are expected to agree with the input's.
bool _zel_elf_copy_private_zel_data(zel* input, zel* output) {
  if (!is_elf(input) || !is_elf(output)) return true;
  elf_object_data* it = elf_tdata(input);
  elf_object_data* ot = elf_tdata(output);
  if (ot->flags_initialised) ZEL_ASSERT(ot->elf_header.e_flags == it->elf_header.e_flags);
  ot->gp_value = it->gp_value;
  ot->elf_header.e_flags = it->elf_header.e_flags;
  ot->flags_initialised = true;
  _zel_elf_copy_obj_attributes(input, output);
  return true;
}

// A plain copy passes no link_info, as _zel_elf_copy_private_section_data does; it and a
// relocatable link carry group and link-order data over, while a final link skips them.
bool _zel_elf_init_private_section_data(zel* input, zel_section* isec, zel* output, zel_section* osec,
                                        zel_link_info* link_info) {
  if (!is_elf(input) || !is_elf(output)) return true;
  elf_section_data* id = elf_section_data_of(isec);
  elf_section_data* od = elf_section_data_of(osec);
  if (!id || !od) return true;
  elf_shdr* ih = &id->this_header;
  elf_shdr* oh = &od->this_header;
  // The type is inherited only if the output has none yet and its flags are unset or equal to the
  // input's; a section whose flags were changed may need a different type.
  if (oh->sh_type == SHT_NULL && (osec->flags == isec->flags || osec->flags == 0)) oh->sh_type = ih->sh_type;
  oh->sh_flags |= ih->sh_flags & 0xfff00000u;
  if (!link_info || elf_link_is_relocatable(link_info)) {
    // Membership of a group the linker itself created is not passed on, and neither is link order
    // for such a section.
    bool linker_group = id->group_section && (id->group_section->flags & SEC_LINKER_CREATED);
    if (!linker_group) {
      if (ih->sh_flags & SHF_GROUP) {
        oh->sh_flags |= SHF_GROUP;
        od->next_in_group = id->next_in_group;
        od->group = id->group;
      } else if (link_info && (isec->flags & SEC_GROUP)) {
        // A group of a relocatable link: its members and signature give the output's.
        od->next_in_group = id->next_in_group;
        od->group = id->group;
      }
      if (ih->sh_flags & SHF_LINK_ORDER) {
        oh->sh_flags |= SHF_LINK_ORDER;
        od->linked_to = id->linked_to;
      }
    }
  }
  osec->use_rela = isec->use_rela;
  return true;
}

bool _zel_elf_copy_private_section_data(zel* input, zel_section* isec, zel* output, zel_section* osec) {
  if (!is_elf(input) || !is_elf(output)) return true;
  elf_shdr* ih = header_of(isec);
  elf_shdr* oh = header_of(osec);
  oh->sh_entsize = ih->sh_entsize;
  // Contents copied as they stand are still compressed.
  oh->sh_flags |= ih->sh_flags & SHF_COMPRESSED;
  // For these types sh_info describes the table's own contents, so it must travel with contents
  // that are copied unchanged.
  if (ih->sh_type == SHT_SYMTAB || ih->sh_type == SHT_DYNSYM || ih->sh_type == SHT_REZ_verdef ||
      ih->sh_type == SHT_REZ_verneed)
    oh->sh_info = ih->sh_info;
  // Relocation sections keep naming the section they named, and their mark that they do:
  // a plain one (of a linked file) by its own sh_info, an object's through the relocations
  // of the section they belong to.
  elf_section_data* od = elf_section_data_of(osec);
  if (ih->sh_type == SHT_REL || ih->sh_type == SHT_RELA) {
    od->info_from_copy = true;
    od->info_section = ih->sh_info != 0 ? zel_section_from_elf_index(input, ih->sh_info) : nullptr;
    oh->sh_flags |= ih->sh_flags & SHF_INFO_LINK;
  }
  const elf_section_data* id = elf_section_data_of(isec);
  od->rel_header.sh_flags |= id->rel_header.sh_flags & SHF_INFO_LINK;
  if (id->rel_header2 && od->rel_header2) od->rel_header2->sh_flags |= id->rel_header2->sh_flags & SHF_INFO_LINK;
  return _zel_elf_init_private_section_data(input, isec, output, osec, nullptr);
}

// An absolute symbol can carry the section index of a table such as the symbol table, which may be
// numbered differently in the output. The index is replaced by a marker for that table, and other
// values, such as SHN_ABS, pass through unchanged.
bool _zel_elf_copy_private_symbol_data(zel* input, zel_symbol* isym, zel* output, zel_symbol* osym) {
  if (!is_elf(input) || !is_elf(output)) return true;
  if (!isym->owner || !is_elf(isym->owner) || !osym->owner || !is_elf(osym->owner)) return true;
  auto* ie = reinterpret_cast<elf_symbol*>(isym);
  auto* oe = reinterpret_cast<elf_symbol*>(osym);
  unsigned shndx = ie->internal_elf_sym.st_shndx;
  // Index 0 is turned away here, so a table index of 0 in the comparisons below can never match.
  if (!zel_is_abs_section(isym->section) || shndx == 0) return true;
  elf_object_data* t = elf_tdata(input);
  if (shndx == t->symtab_index) shndx = SHN_REZ_SYMTAB;
  else if (shndx == t->dynsym_index) shndx = SHN_REZ_DYNSYM;
  else if (shndx == t->strtab_index) shndx = SHN_REZ_STRTAB;
  else if (shndx == t->section_names_index) shndx = SHN_REZ_SHSTRTAB;
  else if (shndx == t->symtab_shndx_index) shndx = SHN_REZ_SYMTAB_SHNDX;
  oe->internal_elf_sym.st_shndx = shndx;
  return true;
}

bool _zel_elf_copy_private_header_data(zel* input, zel* output) {
  if (!is_elf(input) || !is_elf(output)) return true;
  // A copy in its input's own format keeps the input's OS ABI: the loader and the
  // checkers read symbol types such as IFUNC by it.
  if (input->target == output->target) {
    elf_object_data* ot = elf_tdata(output);
    ot->osabi_kept = true;
    ot->kept_osabi = elf_elfheader(input)->e_ident[EI_OSABI];
    ot->kept_abiversion = elf_elfheader(input)->e_ident[EI_ABIVERSION];
  }
  // A segment map already set on the output is respected; the input's headers are used only when
  // there is none.
  if (!elf_tdata(output)->segment_map && elf_tdata(input)->program_headers) {
    if (!copy_private_zel_data(input, output)) return false;
  }
  // Members of a group that was not copied are no longer in a group.
  for (zel_section* s = input->sections; s; s = s->next) {
    if (header_of(s)->sh_type != SHT_GROUP || s->output_section) continue;
    zel_section* first = elf_section_data_of(s)->next_in_group;
    // The members form a ring through next_in_group, so the walk stops on returning to the first
    // one, and also at a null link.
    for (zel_section* m = first; m;) {
      if (zel_section* o = m->output_section) {
        // Both the flag and the group name have to go, or the output section would still claim a
        // group that is not in the file.
        header_of(o)->sh_flags &= ~static_cast<elf_vma>(SHF_GROUP);
        elf_section_data_of(o)->group.name = nullptr;
      }
      m = elf_section_data_of(m)->next_in_group;
      if (m == first) break;
    }
  }
  return true;
}
