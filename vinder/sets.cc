// Constructor and set vectors: the elements the library reports while symbols are loaded,
// laid out as an aligned table of count, elements and a terminating zero under the set's
// symbol, in the list a CONSTRUCTORS statement places.
#include "vinder/sets.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/safe_ctype.h"
#include "vinder/config.h"
#include "vinder/messages.h"
#include "vinder/script/tokens.h"
#include "vinder/script/tree.h"
#include "zel/flags.h"

namespace {

// One reported element. Section and value together give the address written into the table; name
// may be null, and the map then prints the address instead.
struct set_element {
  set_element* next;
  const char* name;
  zel_section* section;
  zel_vma value;
};

// One set per symbol h, which is the lookup key. The first element fixes reloc, and with it the
// width of every slot. A set is created only when its first element is about to be appended, so
// elements is not null by the time the table is built.
struct set_info {
  set_info* next;
  zel_link_hash_entry* h;
  zel_reloc_code reloc;
  unsigned count;
  set_element* elements;
  set_element** tail;
};

set_info* sets;
// Guards against a second build, which would empty constructor_list and append every table again.
// Elements reported after the build get no slot.
bool built;

int constructor_priority(const char* name) {
  if (!name) return -1;
  while (*name == '_') ++name;
  if (strncmp(name, "GLOBAL_", 7) != 0) return -1;
  name += 7;
  char c = name[0];
  if (!c || (name[1] != 'I' && name[1] != 'D') || name[2] != c || !ISDIGIT(name[3])) return -1;
  return atoi(name + 3);
}

}  // namespace

void lang_add_set(zel_link_hash_entry* h, zel_reloc_code reloc, const char* name,
                  zel_section* section, zel_vma value) {
  set_info* p = sets;
  while (p && p->h != h) p = p->next;
  if (!p) {
    p = stat_new<set_info>();
    p->h = h;
    p->reloc = reloc;
    // tail holds the address of the link to fill next, so appending needs no walk and an empty
    // list needs no special case.
    p->tail = &p->elements;
    p->next = sets;
    sets = p;
  } else {
    // All slots of a table share one width, so an element with another reloc is reported and
    // dropped, leaving count as it was.
    if (p->reloc != reloc) {
      link_report("%P%X: Different relocs used in set %s\n", h->root.string);
      return;
    }
    // Only the first element is compared. Sections without an owner, such as the absolute one,
    // have no format to check and pass.
    if (p->elements && section->owner && p->elements->section->owner &&
        strcmp(section->owner->target->name, p->elements->section->owner->target->name) != 0) {
      link_report("%P%X: Different object file formats composing set %s\n", h->root.string);
      return;
    }
  }
  auto* e = stat_new<set_element>();
  e->name = name;
  e->section = section;
  e->value = value;
  *p->tail = e;
  p->tail = &e->next;
  ++p->count;
}

void lang_build_constructor_sets() {
  if (built) return;
  built = true;
  if (constructors_sorted) {
    for (set_info* p = sets; p; p = p->next) {
      std::vector<set_element*> v;
      for (set_element* e = p->elements; e; e = e->next) v.push_back(e);
      // Higher numbers come first and unnumbered names last. The sort must be stable so that
      // elements of equal priority keep the order in which they were reported.
      std::stable_sort(v.begin(), v.end(), [](set_element* a, set_element* b) {
        return constructor_priority(a->name) > constructor_priority(b->name);
      });
      p->tail = &p->elements;
      for (set_element* e : v) {
        *p->tail = e;
        p->tail = &e->next;
      }
      *p->tail = nullptr;
    }
  }
  // The statements appended below go to the list stat_ptr names, so it is switched to
  // constructor_list and must be put back at the end.
  lang_statement_list_type* saved = stat_ptr;
  lang_list_init(&constructor_list);
  stat_ptr = &constructor_list;
  bool map_header = false;
  for (set_info* p = sets; p; p = p->next) {
    // A symbol that already has a definition keeps it; building the table would define it again.
    if (p->h->type == zel_link_entry_defined || p->h->type == zel_link_entry_weak_defined) continue;
    const zel_reloc_howto* howto = zel_reloc_type_lookup(output_zel, p->reloc);
    if (!howto) {
      if (link_info.relocatable) {
        link_report("%P%X: %s does not support reloc %s for set %s\n", output_zel->target->name,
                    zel_get_reloc_code_name(p->reloc), p->h->root.string);
        continue;
      }
      // A final link writes plain values and needs the howto only for size and signedness, so the
      // first element's own format may supply it.
      zel* first = p->elements->section->owner;
      howto = first ? zel_reloc_type_lookup(first, p->reloc) : nullptr;
      if (!howto) {
        link_report("%P%X: %s does not support reloc %s for set %s\n",
                    first ? first->target->name : output_zel->target->name,
                    zel_get_reloc_code_name(p->reloc), p->h->root.string);
        continue;
      }
    }
    int kind;
    unsigned size = zel_get_reloc_size(howto);
    switch (size) {
      case 1: kind = BYTE; break;
      case 2: kind = SHORT; break;
      case 4: kind = LONG; break;
      case 8: kind = howto->overflow_rule == zel_overflow_signed ? SQUAD : QUAD; break;
      default:
        link_report("%P%X: Unsupported size %d for set %s\n", size, p->h->root.string);
        kind = LONG;
        size = 4;
        break;
    }
    // With 4-byte slots and two elements the symbol lands on a multiple of 4, with the count 2 at
    // offset 0, elements at 4 and 8, and the zero at 12.
    lang_append_assignment(expr_assign('=', ".", expr_unary(ALIGN_K, expr_number(size))));
    lang_append_assignment(expr_assign('=', p->h->root.string, expr_name(NAME, ".")));
    lang_append_data(kind, expr_number(p->count));
    for (set_element* e = p->elements; e; e = e->next) {
      if (config.map_stream) {
        if (!map_header) {
          map_printf("\nSet                 Symbol\n\n");
          map_header = true;
        }
        int width = fprintf(config.map_stream, "%s", p->h->root.string);
        if (width >= 19) {
          map_newline();
          width = 0;
        }
        while (width++ < 20) map_space();
        if (e->name) map_printf("%T\n", e->name);
        else map_printf("%G\n", e->section->owner, e->section, e->value);
      }
      // The table refers to this section, so it is marked to be kept. The absolute section is
      // shared and must not be changed.
      if (!zel_is_abs_section(e->section)) e->section->flags |= SEC_KEEP;
      // Relocatable output has no final addresses yet, so each slot becomes a reloc instead of a
      // computed value.
      if (link_info.relocatable)
        lang_append_reloc(p->reloc, howto, e->section, e->name, expr_number(e->value));
      else
        lang_append_data(kind, expr_binary('+', expr_section_relative(e->section, 0),
                                           expr_number(e->value)));
    }
    lang_append_data(kind, expr_number(0));
  }
  stat_ptr = saved;
}
