// Sorting the combined dynamic relocations (".rel.dyn" or ".rela.dyn") so that the
// relative ones come first and the others are grouped by symbol: the loader then runs
// through the relative ones in a tight loop (their count goes to DT_RELCOUNT) and looks
// each symbol up once.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "zel/elf/elf_link.h"

namespace {

struct sort_entry {
  uint32_t key;
  int type_class;  // 0 normal, 1 relative, 2 PLT, 3 copy
  elf_rela rel;
};

constexpr uint32_t kSymbolMask = ~0xffu;

int class_rank(int c) { return c == 3 ? 2 : c == 2 ? 1 : 0; }

// The input sections of an output section's indirect link orders, and whether their
// sizes add up to it.
bool inputs_of(zel_section* o, std::vector<zel_section*>* out) {
  zel_size_type total = 0;
  for (zel_link_order* p = o->link_list_head.link_order; p; p = p->next) {
    if (p->type != zel_indirect_link_order) continue;
    zel_section* s = p->u.indirect.section;
    out->push_back(s);
    total += s->size;
  }
  return total == o->size;
}

}  // namespace

unsigned elf_link_sort_relocs(zel* output, zel_link_info*, zel_section** psec) {
  *psec = nullptr;
  zel_section* rel = zel_get_section_by_name(output, ".rel.dyn");
  zel_section* rela = zel_get_section_by_name(output, ".rela.dyn");
  bool use_rela;
  if (rel && rel->size && rela && rela->size) {
    // The input sizes vote for an entry size.
    int vote = 0;  // 1 RELA, 2 REL
    for (zel_section* o : {rela, rel}) {
      std::vector<zel_section*> ins;
      inputs_of(o, &ins);
      for (zel_section* s : ins) {
        bool by_rela = s->size % 12 == 0, by_rel = s->size % 8 == 0;
        if (by_rela && by_rel) continue;
        if (!by_rela && !by_rel) {
          _zel_error_handler("%B: Unable to sort relocs - they are of an unknown size", output);
          zel_set_error(zel_error_invalid_operation);
          return 0;
        }
        int v = by_rela ? 1 : 2;
        if (vote && vote != v) {
          _zel_error_handler("%B: Unable to sort relocs - they are in more than one size", output);
          zel_set_error(zel_error_invalid_operation);
          return 0;
        }
        vote = v;
      }
    }
    use_rela = vote != 2;
  } else if (rel && rel->size) {
    use_rela = false;
  } else if (rela && rela->size) {
    use_rela = true;
  } else {
    return 0;
  }
  zel_section* o = use_rela ? rela : rel;
  unsigned entsize = use_rela ? 12 : 8;
  std::vector<zel_section*> ins;
  if (!inputs_of(o, &ins)) return 0;
  size_t count = o->size / entsize;
  std::vector<sort_entry> recs(count);
  const elf_backend_data* bed = get_elf_backend_data(output);
  // Each input's records go where the input lies in the output section.
  auto slot = [&](const zel_section* s, zel_size_type off) {
    return static_cast<size_t>((s->output_offset + off) / entsize);
  };
  for (zel_section* s : ins) {
    if (s->size && !s->contents) return 0;
    // A script that put the PLT's records here: the loader reads them as one run at the
    // section's start or end (DT_JMPREL), which sorting would break up.
    if (s->size && (s->flags & SEC_LINKER_CREATED) && std::strcmp(s->name, bed->plt_reloc_name()) == 0)
      return 0;
    // An input of part records, or one that starts inside a record, would leave slots
    // empty and lose records to them: the section stays as it is.
    if (s->output_offset % entsize != 0 || s->size % entsize != 0) return 0;
    for (zel_size_type off = 0; off + entsize <= s->size; off += entsize) {
      if (slot(s, off) >= count) return 0;
      sort_entry& e = recs[slot(s, off)];
      if (use_rela) zel_elf32_swap_reloca_in(output, s->contents + off, &e.rel);
      else zel_elf32_swap_reloc_in(output, s->contents + off, &e.rel);
      e.type_class = bed->reloc_type_class ? bed->reloc_type_class(&e.rel) : 0;
      e.key = kSymbolMask;
    }
  }
  std::stable_sort(recs.begin(), recs.end(), [](const sort_entry& a, const sort_entry& b) {
    bool ra = a.type_class == 1, rb = b.type_class == 1;
    if (ra != rb) return ra;
    uint32_t sa = a.rel.r_info & a.key, sb = b.rel.r_info & b.key;
    if (sa != sb) return sa < sb;
    return a.rel.r_offset < b.rel.r_offset;
  });
  size_t relative = 0;
  while (relative < recs.size() && recs[relative].type_class == 1) ++relative;
  for (size_t i = relative, group = relative; i < recs.size(); ++i) {
    if ((recs[i].rel.r_info & kSymbolMask) != (recs[group].rel.r_info & kSymbolMask)) group = i;
    recs[i].key = recs[group].rel.r_offset;
  }
  std::stable_sort(recs.begin() + static_cast<std::ptrdiff_t>(relative), recs.end(),
                   [](const sort_entry& a, const sort_entry& b) {
                     if (a.key != b.key) return a.key < b.key;
                     int ca = class_rank(a.type_class), cb = class_rank(b.type_class);
                     if (ca != cb) return ca < cb;
                     return a.rel.r_offset < b.rel.r_offset;
                   });
  for (zel_section* s : ins)
    for (zel_size_type off = 0; off + entsize <= s->size; off += entsize) {
      const elf_rela& r = recs[slot(s, off)].rel;
      if (use_rela) zel_elf32_swap_reloca_out(output, &r, s->contents + off);
      else zel_elf32_swap_reloc_out(output, &r, s->contents + off);
    }
  *psec = o;
  return static_cast<unsigned>(relative);
}
