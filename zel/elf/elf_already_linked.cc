// Link-once sections of ELF inputs: a COMDAT group is kept from the first file that
// brings its signature, and every later group of that signature is dropped whole, its
// members pointing at the kept group's sections of the same name; a lone link-once
// section (".rez.linkonce.*") is kept once per name the same way.
#include <cstring>

#include "zel/elf/elf_link.h"
#include "zel/link/already_linked.h"

namespace {

constexpr char kLinkoncePrefix[] = ".rez.linkonce.";

zel_section* first_member(zel_section* group) {
  const elf_section_data* esd = elf_section_data_of(group);
  return esd ? esd->next_in_group : nullptr;
}

// The member of the kept group that a dropped member stands for: the one of the same
// name, else the group's first member.
zel_section* kept_counterpart(zel_section* kept_group, const zel_section* dropped) {
  zel_section* first = first_member(kept_group);
  zel_section* m = first;
  for (unsigned steps = 0; m && steps < 100000; ++steps) {
    if (std::strcmp(m->name, dropped->name) == 0) return m;
    m = elf_section_data_of(m)->next_in_group;
    if (m == first) break;
  }
  return first;
}

void drop(zel_section* sec, zel_section* kept) {
  sec->output_section = &zel_abs_section;
  sec->kept_instead = kept;
}

void drop_group(zel_section* group, zel_section* kept_group) {
  drop(group, kept_group);
  zel_section* first = first_member(group);
  zel_section* m = first;
  for (unsigned steps = 0; m && steps < 100000; ++steps) {
    drop(m, kept_counterpart(kept_group, m));
    m = elf_section_data_of(m)->next_in_group;
    if (m == first) break;
  }
}

void fatal_table(zel_link_info* info) {
  if (info && info->callbacks && info->callbacks->message)
    info->callbacks->message("%F%P: already_linked_table: %E\n");
}

}  // namespace

void _zel_elf_section_already_linked(zel* abfd, zel_section* sec, zel_link_info* info) {
  if (sec->output_section == &zel_abs_section) return;  // dropped with its group already
  bool group = (sec->flags & SEC_GROUP) != 0;
  if (!group) {
    // Members of a group go with their group.
    const elf_section_data* esd = elf_section_data_of(sec);
    if (esd && esd->group.name) return;
    if ((sec->flags & SEC_LINK_ONCE) == 0) return;
  } else if ((sec->flags & SEC_LINK_ONCE) == 0) {
    return;  // a group that is not COMDAT is always kept
  }
  const char* key = sec->name;
  if (!group && std::strncmp(key, kLinkoncePrefix, sizeof kLinkoncePrefix - 1) == 0)
    key += sizeof kLinkoncePrefix - 1;
  zel_already_linked_entry* entry = zel_section_already_linked_table_lookup(key);
  if (!entry) {
    fatal_table(info);
    return;
  }
  for (zel_already_linked_section* l = entry->sections; l; l = l->next) {
    zel_section* kept = l->section;
    if (((kept->flags & SEC_GROUP) != 0) != group) continue;
    if (group) {
      drop_group(sec, kept);
      return;
    }
    switch (sec->flags & SEC_LINK_DUPLICATES) {
      case SEC_LINK_DUPLICATES_DISCARD: break;
      case SEC_LINK_DUPLICATES_ONE_ONLY:
        _zel_error_handler("%B: ignoring duplicate section `%A'\n", abfd, sec);
        break;
      case SEC_LINK_DUPLICATES_SAME_SIZE:
        if (sec->size != kept->size)
          _zel_error_handler("%B: duplicate section `%A' has different size\n", abfd, sec);
        break;
      default: break;
    }
    drop(sec, kept);
    return;
  }
  if (!zel_section_already_linked_table_insert(entry, sec)) fatal_table(info);
}
