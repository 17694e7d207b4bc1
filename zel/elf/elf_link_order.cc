// SHF_LINK_ORDER sections (unwind tables, patchable-entry lists, metadata attached to
// one function each) must appear in their output section in the same order as the
// sections their sh_link names, so that a reader can walk both in step. Once every
// address is fixed, the input sections of such an output section are sorted by the
// address of their linked section and given new offsets.
#include <algorithm>
#include <vector>

#include "zel/elf/elf_link_final.h"

namespace {

// The input section of an indirect order that carries SHF_LINK_ORDER, or null.
zel_section* ordered_section(const zel* output, const zel_link_order* p) {
  if (p->type != zel_indirect_link_order) return nullptr;
  zel_section* s = p->u.indirect.section;
  zel* in = s->owner;
  if (!in || !same_elf_class(in, output)) return nullptr;
  const elf_section_data* esd = elf_section_data_of(s);
  if (!esd || esd->this_index == 0 || esd->this_index >= elf_tdata(in)->section_header_count) return nullptr;
  return (esd->this_header.sh_flags & SHF_LINK_ORDER) ? s : nullptr;
}

}  // namespace

zel_vma elf_get_linked_section_vma(const zel_link_order* p) {
  zel_section* s = p->u.indirect.section;
  const elf_section_data* esd = elf_section_data_of(s);
  zel_section* linked = esd ? esd->linked_to : nullptr;
  if (!linked) {
    const elf_backend_data* bed = get_elf_backend_data(s->owner);
    if (bed->link_order_error_handler)
      bed->link_order_error_handler("%B: warning: sh_link not set for section `%A'", s->owner, s);
    return 0;
  }
  // A linked section that was dropped from the link sorts first.
  if (!linked->output_section) return 0;
  return linked->output_section->vma + linked->output_offset;
}

int compare_link_order(const zel_link_order* a, const zel_link_order* b) {
  zel_vma x = elf_get_linked_section_vma(a), y = elf_get_linked_section_vma(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

bool elf_fixup_link_order(zel* output, zel_section* o) {
  zel_section* last_ordered = nullptr;
  zel_section* last_unordered = nullptr;
  bool seen_ordered = false, seen_unordered = false;
  size_t count = 0;
  for (zel_link_order* p = o->link_list_head.link_order; p; p = p->next, ++count) {
    if (zel_section* s = ordered_section(output, p)) {
      seen_ordered = true;
      last_ordered = s;
    } else {
      seen_unordered = true;
      if (p->type == zel_indirect_link_order) last_unordered = p->u.indirect.section;
    }
    if (seen_ordered && seen_unordered) {
      if (last_ordered && last_unordered)
        _zel_error_handler("%A has both ordered [`%A' in %B] and unordered [`%A' in %B] sections",
                           o, last_ordered, last_ordered->owner, last_unordered,
                           last_unordered->owner);
      else
        _zel_error_handler("%A has both ordered and unordered sections", o);
      zel_set_error(zel_error_bad_value);
      return false;
    }
  }
  if (!seen_ordered) return true;

  std::vector<zel_link_order*> orders;
  orders.reserve(count);
  for (zel_link_order* p = o->link_list_head.link_order; p; p = p->next) orders.push_back(p);
  std::stable_sort(orders.begin(), orders.end(), [](const zel_link_order* a, const zel_link_order* b) {
    return compare_link_order(a, b) < 0;
  });
  // Each section keeps its alignment in the new order: the offset is rounded up, never
  // down into the section before it.
  zel_vma offset = 0;
  for (size_t i = 0; i < orders.size(); ++i) {
    zel_link_order* p = orders[i];
    zel_section* s = p->u.indirect.section;
    zel_vma align = static_cast<zel_vma>(1) << s->alignment_power;
    offset = (offset + align - 1) & ~(align - 1);
    s->output_offset = offset;
    p->offset = offset;
    offset += p->size;
    p->next = i + 1 < orders.size() ? orders[i + 1] : nullptr;
  }
  o->link_list_head.link_order = orders.front();
  o->link_list_tail.link_order = orders.back();
  return true;
}
