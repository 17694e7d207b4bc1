// --split-by-reloc and --split-by-file: an output section whose link orders would carry
// too many relocations, line numbers or bytes is cut into clones, each starting at the
// order that would pass the limit.
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/safe_ctype.h"
#include "vinder/config.h"
#include "vinder/messages.h"
#include "vinder/output.h"
#include "vinder/script/tree.h"
#include "zel/flags.h"
#include "zel/link/link.h"

namespace {

// Walks the link orders of each output section, keeping running totals of relocations, line
// numbers and bytes, and moves the rest of the list to a new section when the next order would
// bring a total up to its limit. split_section picks the cuts and shares out orders, sizes and
// addresses; clone_section makes the new section and defines a symbol of the same name at its
// start. The orders must already have their offsets, since cuts are measured from them.
zel_section* clone_section(zel_section* first, zel_section* from, int* count) {
  std::string base = first->name;
  size_t len = base.size();
  while (len > 0 && ISDIGIT(base[len - 1])) --len;
  // Digits are dropped only along with a dot before them: ".text.3" gives ".text", but ".data1"
  // stays whole.
  if (len < base.size() && len > 0 && base[len - 1] == '.') base.resize(len - 1);
  zel_flavour flavour = output_zel->target->flavour;
  if ((flavour == zel_target_coff_flavour || flavour == zel_target_xcoff_flavour) &&
      base.size() > 5) {
    if (base.compare(0, 5, ".stab") == 0 || base == "$DORV_SYMBOLS$")
      link_report("%F%P: cannot create split section name for %s\n", first->name);
    base.resize(5);
  }
  // A section keeps the name it is made with: the copy lives as long as the link.
  char* unique = zel_get_unique_section_name(output_zel, base.c_str(), count);
  const char* name = unique ? stat_strdup(unique) : nullptr;
  free(unique);
  zel_section* n = name ? zel_make_section(output_zel, name) : nullptr;
  zel_link_hash_entry* h =
      n ? zel_link_hash_lookup(link_info.hash, name, true, true, false) : nullptr;
  // A null from any step above is passed down to h, so this one check covers them all; %F does not
  // return, which is why h can be used below.
  if (!h) link_report("%F%P: clone section failed: %E\n");
  h->type = zel_link_entry_defined;
  h->u.def.value = 0;
  h->u.def.section = n;
  n->flags = from->flags;
  n->vma = from->vma;
  n->lma = from->lma;
  n->address_set_by_user = from->address_set_by_user;
  n->output_offset = from->output_offset;
  n->alignment_power = from->alignment_power;
  n->size = 0;
  n->output_section = n;
  n->relocations = nullptr;
  n->relocation_count = 0;
  return n;
}

bool never_split(const zel_section* s) {
  size_t n = strlen(s->name);
  return (strncmp(s->name, ".stab", 5) == 0 && n >= 3 && strcmp(s->name + n - 3, "str") == 0) ||
         strcmp(s->name, "$DORV_STRINGS$") == 0;
}

void split_section(zel_section* first) {
  int count = 0;
  zel_section* cur = first;
  unsigned relocs = 0, lines = 0;
  zel_size_type bytes = 0;
  zel_vma shift = 0;
  zel_link_order* prev = nullptr;
  for (zel_link_order* o = first->link_list_head.link_order; o; prev = o, o = o->next) {
    unsigned r = 0, l = 0;
    zel_size_type b = 0;
    if (o->type == zel_indirect_link_order) {
      zel_section* in = o->u.indirect.section;
      if (link_info.strip == zel_strip_none || link_info.strip == zel_strip_some)
        l = in->line_number_count;
      if (link_info.relocatable) r = in->relocation_count;
      b = in->size;
    } else if (o->type == zel_section_reloc_link_order || o->type == zel_symbol_reloc_link_order) {
      if (link_info.relocatable) r = 1;
    }
    // Reaching the limit is enough: with a limit of 100, 60 relocations so far and 40 more cut
    // here. An order that passes the limit alone still gets a section, as prev is null only at the
    // first order.
    if (prev && !never_split(cur) &&
        (relocs + r >= config.split_by_reloc || lines + l >= config.split_by_reloc ||
         bytes + b >= config.split_by_file)) {
      zel_section* n = clone_section(first, cur, &count);
      // Offsets count from the start of cur, so shift adds up the cuts. With a vma of 0x1000 and
      // orders at 0, 0x100 and 0x300, a first cut at 0x100 rebases the third order to 0x200; a
      // second cut there puts its clone at 0x1300.
      zel_vma cut = o->offset;
      n->size = cur->size - cut;
      cur->size = cut;
      shift += cut;
      n->vma = n->lma = first->vma + shift;
      n->link_list_head.link_order = o;
      // The clone must take the old tail before cur's tail is moved back to prev.
      n->link_list_tail.link_order = cur->link_list_tail.link_order;
      cur->link_list_tail.link_order = prev;
      prev->next = nullptr;
      for (zel_link_order* m = o; m; m = m->next) {
        m->offset -= cut;
        if (m->type == zel_indirect_link_order) {
          m->u.indirect.section->output_section = n;
          m->u.indirect.section->output_offset = m->offset;
        }
      }
      cur = n;
      relocs = lines = 0;
      bytes = 0;
    }
    relocs += r;
    lines += l;
    bytes += b;
  }
}

}  // namespace

void split_output_sections() {
  // Read before the first split, so that clones added behind this section are not walked again.
  zel_section* last = output_zel->section_last;
  for (zel_section* s = output_zel->sections; s; s = s->next) {
    split_section(s);
    if (s == last) break;
  }
}
