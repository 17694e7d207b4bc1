// The link hash table: the global symbols of a link, with the list of undefined symbols
// that archive selection works from.
#include <cstdlib>
#include <new>

#include "zel/link/link.h"
#include "zel/zel.h"

// A null entry means this is the outermost constructor, so it allocates; a derived one passes in
// its own larger block, which is only initialised here.
zel_hash_entry* _zel_link_hash_newfunc(zel_hash_entry* entry, zel_hash_table* table,
                                       const char* name) {
  if (entry == nullptr) {
    entry = static_cast<zel_hash_entry*>(zel_hash_allocate(table, sizeof(zel_link_hash_entry)));
    if (entry == nullptr) return nullptr;
  }
  entry = zel_hash_newfunc(entry, table, name);
  if (entry == nullptr) return nullptr;
  auto* h = reinterpret_cast<zel_link_hash_entry*>(entry);
  h->type = zel_link_entry_new;
  h->next_undefined = nullptr;
  h->u.undef.file = nullptr;
  h->u.undef.weak_file = nullptr;
  return entry;
}

bool _zel_link_hash_table_init(zel_link_hash_table* table, zel*, zel_hash_newfunc_t newfunc,
                               unsigned int entry_size) {
  table->undefined_head = nullptr;
  table->undefined_tail = nullptr;
  table->kind = zel_link_table_generic;
  return zel_hash_table_init(&table->table, newfunc, entry_size);
}

// With follow set, the result is the entry at the end of the indirect and warning links rather
// than the one that bears the name.
zel_link_hash_entry* zel_link_hash_lookup(zel_link_hash_table* table, const char* name,
                                          bool create, bool copy, bool follow) {
  auto* h = reinterpret_cast<zel_link_hash_entry*>(
      zel_hash_lookup(&table->table, name, create, copy));
  if (h != nullptr && follow) {
    // Indirect chains made from damaged input could loop; the table's size bounds them.
    uint32_t steps = 0;
    // With a count of 3 at most 4 links are followed. A null link or the bound ends the walk
    // early, so the entry returned can still be an indirect or warning one.
    while ((h->type == zel_link_entry_indirect || h->type == zel_link_entry_warning) &&
           h->u.i.link != nullptr && steps++ <= table->table.count)
      h = h->u.i.link;
  }
  return h;
}

namespace {
struct traverse_closure {
  bool (*func)(zel_link_hash_entry*, void*);
  void* data;
};
bool traverse_one(zel_hash_entry* e, void* p) {
  auto* c = static_cast<traverse_closure*>(p);
  return c->func(reinterpret_cast<zel_link_hash_entry*>(e), c->data);
}
}  // namespace

void zel_link_hash_traverse(zel_link_hash_table* table,
                            bool (*func)(zel_link_hash_entry*, void*), void* data) {
  // The closure lives on this stack frame, which is enough because it is used only during the
  // traversal.
  traverse_closure c{func, data};
  zel_hash_traverse(&table->table, traverse_one, &c);
}

// Appends at the tail, so the list keeps the order in which symbols were added. An entry must come
// with a null link.
void zel_link_add_undef(zel_link_hash_table* table, zel_link_hash_entry* h) {
  if (h->next_undefined != nullptr) zel_assert(__FILE__, __LINE__);
  if (table->undefined_tail != nullptr)
    table->undefined_tail->next_undefined = h;
  else
    table->undefined_head = h;
  table->undefined_tail = h;
}

// Drops entries that are new or weak undefined and keeps the rest in order. pun addresses the link
// that leads to h, so removing the head needs no special case.
void zel_link_repair_undef_list(zel_link_hash_table* table) {
  zel_link_hash_entry** pun = &table->undefined_head;
  zel_link_hash_entry* prev = nullptr;
  while (*pun != nullptr) {
    zel_link_hash_entry* h = *pun;
    if (h->type == zel_link_entry_new || h->type == zel_link_entry_weak_undefined) {
      *pun = h->next_undefined;
      // zel_link_add_undef asserts a null link, so a dropped entry must be cleared before it can
      // be added again.
      h->next_undefined = nullptr;
      if (h == table->undefined_tail) {
        // prev is the last entry kept, or null when none was; a null tail makes the next addition
        // set the head.
        table->undefined_tail = prev;
        if (prev) prev->next_undefined = nullptr;
        break;
      }
    } else {
      prev = h;
      pun = &h->next_undefined;
    }
  }
}

zel_hash_entry* _zel_generic_link_hash_newfunc(zel_hash_entry* entry, zel_hash_table* table,
                                               const char* name) {
  if (entry == nullptr) {
    entry = static_cast<zel_hash_entry*>(
        zel_hash_allocate(table, sizeof(zel_generic_link_hash_entry)));
    if (entry == nullptr) return nullptr;
  }
  // The entry is non-null by now, so the base constructor keeps this larger allocation.
  entry = _zel_link_hash_newfunc(entry, table, name);
  if (entry == nullptr) return nullptr;
  auto* g = reinterpret_cast<zel_generic_link_hash_entry*>(entry);
  g->written = 0;
  g->symbol = nullptr;
  return entry;
}

zel_link_hash_table* _zel_generic_link_hash_table_create(zel* file) {
  auto* ret = static_cast<zel_generic_link_hash_table*>(
      zel_malloc(sizeof(zel_generic_link_hash_table)));
  if (ret == nullptr) return nullptr;
  if (!_zel_link_hash_table_init(&ret->root, file, _zel_generic_link_hash_newfunc,
                                 sizeof(zel_generic_link_hash_entry))) {
    std::free(ret);
    return nullptr;
  }
  return &ret->root;
}

// Takes the pointer that the create function returned. The inner table goes first, since it is
// stored inside the block freed next.
void _zel_generic_link_hash_table_free(zel_link_hash_table* table) {
  zel_hash_table_free(&table->table);
  std::free(table);
}
