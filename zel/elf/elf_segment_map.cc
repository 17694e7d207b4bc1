// Building the segment map of an executable or shared object from its sections (which
// sections share a loadable segment, and the interpreter, dynamic, note, TLS, unwind and
// stack segments), and the room its program headers need.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "zel/elf/elf_write.h"
#include "zel/link/link.h"

namespace {

constexpr uint32_t kPhdrSize = 32;

bool is_note_name(const zel_section* s) { return std::strncmp(s->name, ".note", 5) == 0; }

// The structure already holds one section pointer, so only count - 1 more are added, and counts 0
// and 1 take the same room. The memory comes zeroed, so callers set just the fields that differ
// from zero, count among them.
elf_segment_map* new_map(zel* file, unsigned count) {
  size_t amt = sizeof(elf_segment_map) + (count ? count - 1 : 0) * sizeof(zel_section*);
  return static_cast<elf_segment_map*>(zel_zalloc(file, amt));
}

// Works in 64 bits and caps the result. With pages of 0x1000, 0x1001 gives 0x2000, and 0xfffff001
// gives 0xffffffff where 32 bits would wrap to 0. The page size must not be zero.
zel_vma page_round_up(uint64_t v, zel_vma page) {
  uint64_t r = (v + page - 1) / page * page;
  return r > 0xffffffffu ? 0xffffffffu : static_cast<zel_vma>(r);
}

}  // namespace

bool elf_sort_sections_before(const zel_section* a, const zel_section* b);

// Estimates the room for the program headers while there is no map yet. The tests follow the kinds
// of segment that _zel_elf_map_sections_to_segments makes, so a new kind there needs counting
// here.
unsigned get_program_header_size(zel* file, zel_link_info* info) {
  const elf_backend_data* bed = get_elf_backend_data(file);
  elf_object_data* t = elf_tdata(file);
  // Stands for the loadable segments, which none of the tests below count.
  unsigned segs = 2;
  zel_section* s = zel_get_section_by_name(file, ".interp");
  // One for PT_PHDR and one for PT_INTERP, which are made together.
  if (s && (s->flags & SEC_LOAD)) segs += 2;
  if (zel_get_section_by_name(file, ".dynamic")) ++segs;
  if (info && info->relro) ++segs;
  if (t->eh_frame_header) ++segs;
  if (t->stack_flags) ++segs;
  for (s = file->sections; s; s = s->next) {
    if ((s->flags & SEC_LOAD) && is_note_name(s)) {
      ++segs;
      // A run of loaded notes with 4-byte alignment counts as one segment. Moving s along keeps
      // the outer loop from counting the rest of the run again.
      if (s->alignment_power == 2)
        while (s->next && s->next->alignment_power == 2 && (s->next->flags & SEC_LOAD) && is_note_name(s->next))
          s = s->next;
    }
  }
  for (s = file->sections; s; s = s->next)
    if (s->flags & SEC_THREAD_LOCAL) {
      ++segs;
      break;
    }
  if (bed->additional_program_headers) {
    int a = bed->additional_program_headers(file, info);
    if (a == -1) zel_abort();
    segs += static_cast<unsigned>(a);
  }
  return segs * kPhdrSize;
}

// A program_header_size of 0xffffffff means not settled yet. The first call settles it, from the
// map if it has entries and by estimate otherwise, and later calls repeat that number. With four
// segments the result is 52 + 4 * 32 = 180; a relocatable link counts the file header alone.
int _zel_elf_sizeof_headers(zel* file, zel_link_info* info) {
  elf_object_data* t = elf_tdata(file);
  int ret = get_elf_backend_data(file)->size_info->sizeof_ehdr;
  if (!info || !elf_link_is_relocatable(info)) {
    unsigned phdr_size = t->program_header_size;
    if (phdr_size == 0xffffffffu) {
      unsigned n = 0;
      for (elf_segment_map* m = t->segment_map; m; m = m->next) ++n;
      phdr_size = n ? n * kPhdrSize : get_program_header_size(file, info);
    }
    t->program_header_size = phdr_size;
    ret += static_cast<int>(phdr_size);
  }
  return ret;
}

// Takes sections from up to, not including, to. The file header and program headers lie at the
// start of the file, so only the segment that begins with the first section can hold them.
elf_segment_map* make_mapping(zel* file, zel_section** sections, unsigned from, unsigned to, bool phdr) {
  elf_segment_map* m = new_map(file, to - from);
  if (!m) return nullptr;
  m->p_type = PT_LOAD;
  for (unsigned i = from; i < to; ++i) m->sections[i - from] = sections[i];
  m->count = to - from;
  if (from == 0 && phdr) {
    m->includes_filehdr = 1;
    m->includes_phdrs = 1;
  }
  return m;
}

elf_segment_map* _zel_elf_make_dynamic_segment(zel* file, zel_section* dynsec) {
  elf_segment_map* m = new_map(file, 1);
  if (!m) return nullptr;
  m->p_type = PT_DYNAMIC;
  m->sections[0] = dynsec;
  m->count = 1;
  return m;
}

// Builds a map only when the file has none; an existing one is just pruned and offered to the back
// end. Either way the header size is then set from the real number of segments, in place of an
// estimate.
bool _zel_elf_map_sections_to_segments(zel* file, zel_link_info* info) {
  elf_object_data* t = elf_tdata(file);
  const elf_backend_data* bed = get_elf_backend_data(file);
  bool had_map = t->segment_map != nullptr;
  if (!had_map && file->sections) {
    std::vector<zel_section*> sections;
    for (zel_section* s = file->sections; s; s = s->next)
      if (s->flags & SEC_ALLOC) sections.push_back(s);
    // Each loadable segment is a run of neighbours in this order, which is why the loop below only
    // compares a section with the one before it.
    std::stable_sort(sections.begin(), sections.end(), elf_sort_sections_before);
    elf_segment_map* list = nullptr;
    elf_segment_map** tail = &list;
    auto append = [&](elf_segment_map* m) {
      *tail = m;
      tail = &m->next;
    };
    zel_section* interp = zel_get_section_by_name(file, ".interp");
    if (interp && (interp->flags & SEC_LOAD)) {
      // ELF wants PT_PHDR and PT_INTERP ahead of the loadable segments, so they are appended
      // first.
      elf_segment_map* m = new_map(file, 0);
      if (!m) return false;
      m->p_type = PT_PHDR;
      m->p_flags = PF_R | PF_X;
      m->p_flags_valid = 1;
      m->includes_phdrs = 1;
      append(m);
      m = new_map(file, 1);
      if (!m) return false;
      m->p_type = PT_INTERP;
      m->count = 1;
      m->sections[0] = interp;
      append(m);
    }
    zel_vma maxpagesize = bed->max_page_size ? bed->max_page_size : 1;
    zel_section* dynsec = zel_get_section_by_name(file, ".dynamic");
    if (dynsec && !(dynsec->flags & SEC_LOAD)) dynsec = nullptr;

    bool phdr_in_segment = true;
    uint64_t phdr_size = t->program_header_size == 0xffffffffu ? get_program_header_size(file, info)
                                                                : t->program_header_size;
    uint64_t headers = bed->size_info->sizeof_ehdr + phdr_size;
    // The headers join the first segment only if they fit below the first section within its page.
    // Four program headers and the file header take 0xb4 bytes: with 4 KiB pages a first section
    // at 0x80480b4 leaves room, one at 0x8048000 does not.
    if (!(file->flags & D_PAGED) || sections.empty() || sections[0]->lma < headers ||
        sections[0]->lma % maxpagesize < headers % maxpagesize)
      phdr_in_segment = false;

    zel_section** secs = sections.data();
    unsigned count = static_cast<unsigned>(sections.size());
    unsigned start = 0;
    zel_section* last = nullptr;
    zel_size_type last_size = 0;
    bool writable = false;
    for (unsigned i = 0; i < count; ++i) {
      zel_section* s = secs[i];
      bool new_segment = false;
      // A segment ends where load and virtual addresses start to differ by another amount, as one
      // header gives one pair; where the next section lies past the page boundary after the last
      // one's end (with 4 KiB pages, an end at 0x1800 rounds to 0x2000 and a start at 0x2010 to
      // 0x3000); where loaded bytes would follow a section without any; and, in a paged file,
      // where the first writable section begins on another page than the read-only ones end on.
      if (last) {
        if (last->lma - last->vma != s->lma - s->vma) new_segment = true;
        else if (page_round_up(static_cast<uint64_t>(last->lma) + last_size, maxpagesize) <
                 page_round_up(s->lma, maxpagesize))
          new_segment = true;
        else if (!(last->flags & (SEC_LOAD | SEC_THREAD_LOCAL)) && (s->flags & (SEC_LOAD | SEC_THREAD_LOCAL)))
          new_segment = true;
        else if ((file->flags & D_PAGED) && !writable && !(s->flags & SEC_READONLY) &&
                 (static_cast<uint64_t>(last->lma) + last_size - 1) / maxpagesize != s->lma / maxpagesize)
          new_segment = true;
      }
      // The callback is given the answer worked out above and has the last word.
      if (last && info && info->callbacks && info->callbacks->segment_override)
        new_segment = info->callbacks->segment_override(file, s, last, new_segment);
      if (!last) {
        writable = !(s->flags & SEC_READONLY);
      } else if (!new_segment) {
        if (!(s->flags & SEC_READONLY)) writable = true;
      } else {
        elf_segment_map* m = make_mapping(file, secs, start, i, phdr_in_segment);
        if (!m) return false;
        append(m);
        writable = !(s->flags & SEC_READONLY);
        start = i;
        phdr_in_segment = false;
      }
      last = s;
      // A thread-local section without contents takes no room here, since each thread gets its own
      // copy; the next section may start at the same address.
      last_size = ((s->flags & SEC_THREAD_LOCAL) && !(s->flags & SEC_LOAD)) ? 0 : s->size;
    }
    if (count) {
      elf_segment_map* m = make_mapping(file, secs, start, count, phdr_in_segment);
      if (!m) return false;
      append(m);
    }
    if (dynsec) {
      elf_segment_map* m = _zel_elf_make_dynamic_segment(file, dynsec);
      if (!m) return false;
      append(m);
    }
    unsigned tls_count = 0;
    zel_section* first_tls = nullptr;
    for (zel_section* s = file->sections; s; s = s->next) {
      // A thread-local section (a damaged input's) is no note, whatever its name.
      if ((s->flags & SEC_LOAD) && !(s->flags & SEC_THREAD_LOCAL) && is_note_name(s)) {
        unsigned n = 1;
        // Notes share a segment only when each starts where the one before ends, rounded up to 4:
        // after 0x1e bytes at 0x100 the next must be at 0x120.
        if (s->alignment_power == 2)
          for (zel_section* q = s; q->next && q->next->alignment_power == 2 && (q->next->flags & SEC_LOAD) &&
                                   is_note_name(q->next) &&
                                   q->next->vma == ((q->vma + q->size + 3) & ~3u);
               q = q->next)
            ++n;
        elf_segment_map* m = new_map(file, n);
        if (!m) return false;
        m->p_type = PT_NOTE;
        m->count = n;
        // Leaves s on the last note of the run, so that the outer loop goes on with the section
        // after it.
        for (unsigned k = 0; k < n; ++k, s = k < n ? s->next : s) m->sections[k] = s;
        append(m);
      }
      if (s->flags & SEC_THREAD_LOCAL) {
        if (!tls_count) first_tls = s;
        ++tls_count;
      }
    }
    if (tls_count) {
      elf_segment_map* m = new_map(file, tls_count);
      if (!m) return false;
      m->p_type = PT_TLS;
      m->p_flags = PF_R;
      m->p_flags_valid = 1;
      zel_section* s = first_tls;
      for (unsigned k = 0; k < tls_count && s; s = s->next)
        if (s->flags & SEC_THREAD_LOCAL) m->sections[k++] = s;
      m->count = tls_count;
      append(m);
    }
    if (t->eh_frame_header && t->eh_frame_header->output_section &&
        (t->eh_frame_header->output_section->flags & SEC_LOAD)) {
      elf_segment_map* m = new_map(file, 1);
      if (!m) return false;
      m->p_type = PT_REZ_EH_FRAME;
      m->count = 1;
      m->sections[0] = t->eh_frame_header->output_section;
      append(m);
    }
    if (t->stack_flags) {
      elf_segment_map* m = new_map(file, 0);
      if (!m) return false;
      m->p_type = PT_REZ_STACK;
      m->p_flags = t->stack_flags;
      m->p_flags_valid = 1;
      append(m);
    }
    if (info && info->relro) {
      for (elf_segment_map* m = list; m; m = m->next) {
        if (m->p_type != PT_LOAD || m->count == 0) continue;
        zel_section* first = m->sections[0];
        zel_section* lastsec = m->sections[m->count - 1];
        // The segment must start inside the relro range and reach at least to its end. At most one
        // PT_REZ_RELRO is made.
        if (first->vma >= info->relro_start && first->vma < info->relro_end &&
            lastsec->vma + lastsec->size >= info->relro_end) {
          elf_segment_map* r = new_map(file, 0);
          if (!r) return false;
          r->p_type = PT_REZ_RELRO;
          r->p_flags = PF_R;
          r->p_flags_valid = 1;
          append(r);
          break;
        }
      }
    }
    t->segment_map = list;
  }
  // Excluded sections leave the map; loadable segments left empty go when the map is new.
  elf_segment_map** pm = &t->segment_map;
  // The section lists are compacted in place, which works because k never passes i. Segments of
  // other types stay even without sections, as PT_PHDR and PT_REZ_STACK have none by design.
  while (*pm) {
    elf_segment_map* m = *pm;
    unsigned k = 0;
    for (unsigned i = 0; i < m->count; ++i) {
      zel_section* s = m->sections[i];
      if ((s->flags & SEC_EXCLUDE) || (m->p_type == PT_LOAD && !(s->flags & SEC_ALLOC))) continue;
      m->sections[k++] = s;
    }
    m->count = k;
    if (!had_map && m->p_type == PT_LOAD && m->count == 0) *pm = m->next;
    else pm = &m->next;
  }
  // The back end may change the list, so the segments are counted only afterwards.
  if (bed->modify_segment_map && !bed->modify_segment_map(file, info)) return false;
  unsigned n = 0;
  for (elf_segment_map* m = t->segment_map; m; m = m->next) ++n;
  t->program_header_size = n * kPhdrSize;
  return true;
}

// Relies on program_headers having one entry per map entry, in the same order. A section in
// several segments gives the first: in a map built above, .interp yields PT_INTERP and not its
// loadable segment. Null means that no segment holds the section or that there are no program
// headers yet.
elf_phdr* _zel_elf_find_segment_containing_section(zel* file, zel_section* section) {
  elf_object_data* t = elf_tdata(file);
  unsigned j = 0;
  for (elf_segment_map* m = t->segment_map; m; m = m->next, ++j)
    for (unsigned i = 0; i < m->count; ++i)
      if (m->sections[i] == section) return t->program_headers ? &t->program_headers[j] : nullptr;
  return nullptr;
}

// A type without a name is shown relative to its range, the higher range being tested first:
// 0x70000001 would print as LOPROC+0000001.
void print_segment_map(const elf_segment_map* m) {
  const char* name = get_segment_type(m->p_type);
  if (name) std::fprintf(stderr, "%s:", name);
  else if (m->p_type >= 0x70000000u) std::fprintf(stderr, "LOPROC+%7.7x:", m->p_type - 0x70000000u);
  else if (m->p_type >= 0x60000000u) std::fprintf(stderr, "LOOS+%7.7x:", m->p_type - 0x60000000u);
  else std::fprintf(stderr, "%8.8x:", m->p_type);
  for (unsigned i = 0; i < m->count; ++i) std::fprintf(stderr, " %s", m->sections[i]->name);
  std::putc('\n', stderr);
}
