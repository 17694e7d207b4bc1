/*
 * Gathers the section commands of an MRI script in lists keyed by name and turns them into
 * ordinary output-section statements once the script has been read. The setters feed the lists
 * through list_add, where a later command for a name replaces the earlier one.
 * mri_build_statements then merges addresses and load flags into order_list and emits one output
 * section per entry. Input files, public symbols, the format and the output name skip the lists
 * and are passed on at once. The lists, base and done are shared state, so a second build does
 * nothing until mri_reset.
 */
#include "vinder/script/mri.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/xmalloc.h"
#include "support/xstring.h"
#include "vinder/messages.h"
#include "vinder/script/tokens.h"
#include "vinder/script/tree.h"

namespace {

// One node type serves all six lists: each setter fills the fields it needs and xcalloc leaves the
// others null. The node does not own its strings or expressions, so free_list releases just the
// node.
struct mri_entry {
  mri_entry* next;
  const char* name;
  const char* alias;
  etree_type* vma;
  etree_type* align;
  etree_type* subalign;
  bool ok_to_load;
};

mri_entry* order_list;
mri_entry* only_load;
mri_entry* address_list;
mri_entry* alias_list;
mri_entry* alignment_list;
mri_entry* subalignment_list;
etree_type* base;
bool done;

void free_list(mri_entry*& list) {
  while (list) {
    mri_entry* next = list->next;
    free(list);
    list = next;
  }
}

// Drops an entry of the same name before appending, so the new one also takes the last place:
// adding a, b, a leaves b, a.
void list_add(mri_entry** list, const char* name, etree_type* vma, const char* alias,
              etree_type* align, etree_type* subalign) {
  for (mri_entry** p = list; *p;) {
    if (strcmp((*p)->name, name) == 0) {
      mri_entry* dead = *p;
      *p = dead->next;
      free(dead);
    } else {
      p = &(*p)->next;
    }
  }
  auto* e = static_cast<mri_entry*>(xcalloc(1, sizeof(mri_entry)));
  e->name = name;
  e->vma = vma;
  e->alias = alias;
  e->align = align;
  e->subalign = subalign;
  mri_entry** tail = list;
  while (*tail) tail = &(*tail)->next;
  *tail = e;
}

etree_type* last_expression(mri_entry* list, const char* name, bool sub) {
  etree_type* found = nullptr;
  for (mri_entry* e = list; e; e = e->next)
    if (strcmp(e->name, name) == 0) found = sub ? e->subalign : e->align;
  return found;
}

void add_wildcard(const char* name) {
  auto* spec = stat_new<wildcard_list>();
  spec->spec.name = name;
  spec->spec.sorted = sort_none;
  lang_new_wildcard_statement(nullptr, spec, false);
}

}  // namespace

void mri_sect(const char* name, etree_type* address) {
  list_add(&address_list, name, address, nullptr, nullptr, nullptr);
}
void mri_absolute(const char* name) { list_add(&only_load, name, nullptr, nullptr, nullptr, nullptr); }
void mri_add_order(const char* name) { list_add(&order_list, name, nullptr, nullptr, nullptr, nullptr); }
void mri_set_align(const char* name, etree_type* e) {
  list_add(&alignment_list, name, nullptr, nullptr, e, nullptr);
}
void mri_set_alignmod(const char* name, etree_type* e) {
  list_add(&subalignment_list, name, nullptr, nullptr, nullptr, e);
}
void mri_set_base(etree_type* e) { base = e; }

// Clears the base, so a BASE command counts only if no LOAD follows it.
void mri_load_file(const char* name) {
  base = nullptr;
  lang_append_input_file(name, lang_input_file_is_file_enum, nullptr);
}

void mri_define_public(const char* name, etree_type* e) {
  lang_append_assignment(expr_assign('=', name, e));
}

void mri_set_format(const char* word) {
  if (strcmp(word, "S") == 0) lang_set_output_format("srec", nullptr, nullptr, true);
  else if (strcmp(word, "IEEE") == 0) lang_set_output_format("ieee", nullptr, nullptr, true);
  else if (strcmp(word, "COFF") == 0) lang_set_output_format("coff-m68k", nullptr, nullptr, true);
  else link_report("%P%F: unknown format type %s\n", word);
}

void mri_set_output_name(const char* name) { lang_set_output_file(name, true); }

// The entry is filed under the old name, with the new name in alias. A null old_name means the
// section was given as a number: 5 becomes "5", copied because the list outlives buf.
void mri_alias(const char* new_name, const char* old_name, int number) {
  if (!old_name) {
    char buf[16];
    snprintf(buf, sizeof buf, "%d", number);
    old_name = stat_strdup(buf);
  }
  list_add(&alias_list, old_name, nullptr, new_name, nullptr, nullptr);
}

void mri_build_statements() {
  if (done) return;
  if (address_list) {
    if (!order_list) {
      for (mri_entry* a = address_list; a; a = a->next) mri_add_order(a->name);
    }
    // Addresses are copied onto the ordered sections; a section with an address but no place in
    // the order goes to the end.
    for (mri_entry* a = address_list; a; a = a->next) {
      mri_entry* o = order_list;
      while (o && strcmp(o->name, a->name) != 0) o = o->next;
      if (o) o->vma = a->vma;
      else list_add(&order_list, a->name, a->vma, nullptr, nullptr, nullptr);
    }
  }
  if (only_load) {
    if (!order_list)
      for (mri_entry* l = only_load; l; l = l->next) mri_add_order(l->name);
    // Once any section was named by ABSOLUTE, the ordered sections it did not name stay false here
    // and are emitted as noload_section.
    for (mri_entry* o = order_list; o; o = o->next)
      for (mri_entry* l = only_load; l; l = l->next)
        if (strcmp(o->name, l->name) == 0) o->ok_to_load = true;
  } else {
    for (mri_entry* o = order_list; o; o = o->next) o->ok_to_load = true;
  }
  if (order_list) {
    for (mri_entry* o = order_list; o; o = o->next) {
      etree_type* align = last_expression(alignment_list, o->name, false);
      etree_type* subalign = last_expression(subalignment_list, o->name, true);
      // A base from the script overrides the address of the first section alone, as it is cleared
      // after use. With base 0x1000 and sections at 0x2000 and 0x3000, they are placed at 0x1000
      // and 0x3000.
      if (!base) base = o->vma ? o->vma : expr_name(NAME, ".");
      lang_begin_output_section(o->name, base, o->ok_to_load ? normal_section : noload_section,
                                align, subalign, nullptr, 0);
      base = nullptr;
      add_wildcard(o->name);
      // Input sections filed under an old name are collected into the output section that bears
      // the new name.
      for (mri_entry* a = alias_list; a; a = a->next)
        if (strcmp(a->alias, o->name) == 0) add_wildcard(a->name);
      lang_end_output_section(nullptr, "*default*", nullptr, nullptr);
    }
  }
  done = true;
}

void mri_reset() {
  free_list(order_list);
  free_list(only_load);
  free_list(address_list);
  free_list(alias_list);
  free_list(alignment_list);
  free_list(subalignment_list);
  base = nullptr;
  done = false;
}
