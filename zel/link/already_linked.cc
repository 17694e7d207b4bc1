// The table of link-once sections already linked, and the generic rule that drops later
// sections of a name.
#include <cstring>

#include "zel/link/already_linked.h"
#include "zel/libzel/libzel.h"

namespace {

// State shared by every function below. The table is built by an explicit init or by the first
// lookup, and `table_ready` tells whether it exists. Entries and list nodes are allocated through
// the table and never released one by one here, so entry pointers must not be kept across a
// re-init or a free.
zel_hash_table already_linked_table;
bool table_ready = false;

zel_hash_entry* already_linked_newfunc(zel_hash_entry*, zel_hash_table* table,
                                       const char* string) {
  // Always a fresh entry: the table's constructor is never handed one to fill.
  auto* ret = static_cast<zel_already_linked_entry*>(
      zel_hash_allocate(table, sizeof(zel_already_linked_entry)));
  if (!ret) return nullptr;
  if (!zel_hash_newfunc(&ret->root, table, string)) return nullptr;
  // The list must start empty: insertion links the old head behind the new node, and the duplicate
  // search walks until null.
  ret->sections = nullptr;
  return &ret->root;
}

struct traverse_closure {
  bool (*func)(zel_already_linked_entry*, void*);
  void* data;
};
// The cast relies on `root` being the entry's first member. The callback's result goes back to the
// hash traversal unchanged.
bool traverse_one(zel_hash_entry* e, void* p) {
  auto* c = static_cast<traverse_closure*>(p);
  return c->func(reinterpret_cast<zel_already_linked_entry*>(e), c->data);
}

}  // namespace

bool zel_section_already_linked_table_init() {
  // A repeated init discards the old contents. If the new table cannot be made, `table_ready`
  // turns false and the next lookup tries again.
  if (table_ready) zel_hash_table_free(&already_linked_table);
  table_ready = zel_hash_table_init_n(&already_linked_table, already_linked_newfunc,
                                      sizeof(zel_already_linked_entry), 42);
  return table_ready;
}

void zel_section_already_linked_table_free() {
  if (!table_ready) return;
  zel_hash_table_free(&already_linked_table);
  table_ready = false;
}

zel_already_linked_entry* zel_section_already_linked_table_lookup(const char* name) {
  return zel_section_already_linked_table_lookup_hashed(name, zel_hash_string(name));
}

zel_already_linked_entry* zel_section_already_linked_table_lookup_hashed(const char* name,
                                                                         uint32_t hash) {
  if (!table_ready && !zel_section_already_linked_table_init()) return nullptr;
  return reinterpret_cast<zel_already_linked_entry*>(
      zel_hash_lookup_hashed(&already_linked_table, name, hash, true, false));
}

void zel_section_already_linked_table_prefetch(uint32_t hash, bool entry) {
  // A hint has no reason to build the table, so before the first lookup it does nothing.
  if (!table_ready) return;
  if (entry)
    zel_hash_prefetch_entry(&already_linked_table, hash);
  else
    zel_hash_prefetch_bucket(&already_linked_table, hash);
}

bool zel_section_already_linked_table_insert(zel_already_linked_entry* entry,
                                             zel_section* section) {
  auto* l = static_cast<zel_already_linked_section*>(
      zel_hash_allocate(&already_linked_table, sizeof(zel_already_linked_section)));
  if (!l) return false;
  l->section = section;
  // Pushing at the head makes A then B read as B, A. Nothing checks for duplicates, and a failed
  // allocation leaves the list as it was.
  l->next = entry->sections;
  entry->sections = l;
  return true;
}

void zel_section_already_linked_table_traverse(bool (*func)(zel_already_linked_entry*, void*),
                                               void* data) {
  if (!table_ready) return;
  traverse_closure c{func, data};
  zel_hash_traverse(&already_linked_table, traverse_one, &c);
}

void _zel_generic_section_already_linked(zel* file, zel_section* sec, zel_link_info* info) {
  if ((sec->flags & SEC_LINK_ONCE) == 0) return;
  zel_already_linked_entry* entry = zel_section_already_linked_table_lookup(sec->name);
  auto fatal = [&]() {
    if (info && info->callbacks && info->callbacks->message)
      info->callbacks->message("%F%P: already_linked_table: %E\n");
  };
  if (!entry) {
    fatal();
    return;
  }
  const char* comdat = _zel_coff_comdat_name_hook ? _zel_coff_comdat_name_hook(sec) : nullptr;
  bool coff = file->target->flavour == zel_target_coff_flavour;
  for (zel_already_linked_section* l = entry->sections; l; l = l->next) {
    // Section groups can share the entry's list, but a group never counts as the earlier copy of a
    // plain link-once section.
    if (l->section->flags & SEC_GROUP) continue;
    const char* other =
        _zel_coff_comdat_name_hook ? _zel_coff_comdat_name_hook(l->section) : nullptr;
    // For COFF, comdat names "a" and "b" keep both sections, while "a" against no name still
    // matches. For other formats, an earlier section with a comdat name is passed over.
    if (coff) {
      if (comdat && other && std::strcmp(comdat, other) != 0) continue;
    } else if (other) {
      continue;
    }
    // The policy decides only the warning: sizes 16 and 24 under the default case are reported,
    // and the new section is dropped all the same.
    switch (sec->flags & SEC_LINK_DUPLICATES) {
      case SEC_LINK_DUPLICATES_DISCARD: break;
      case SEC_LINK_DUPLICATES_ONE_ONLY:
        _zel_error_handler("%B: warning: ignoring duplicate section `%A'\n", file, sec);
        break;
      default:  // same size, same contents: sizes only are compared
        if (sec->size != l->section->size)
          _zel_error_handler("%B: warning: duplicate section `%A' has different size\n", file,
                             sec);
        break;
    }
    sec->output_section = &zel_abs_section;
    sec->kept_instead = l->section;
    return;
  }
  // Reached when the list is empty or every earlier section was passed over; a dropped section
  // returns above and is not recorded.
  if (!zel_section_already_linked_table_insert(entry, sec)) fatal();
}
