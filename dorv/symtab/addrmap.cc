// The two kinds of address map behind one operation table.
#include "dorv/symtab/addrmap.h"

#include "dorv/memory/obstack.h"

#include "dorv/errors/errors.h"
#include "dorv/text/utils.h"
#include "support/splay_tree.h"


// Maps address ranges to object pointers by storing just the addresses where the value changes. A
// caller fills a mutable map through addrmap_set_empty, then addrmap_create_fixed copies its
// transitions into a sorted array, which addrmap_find searches and addrmap_relocate shifts. Both
// kinds begin with a pointer to their table of operations, so the public functions call through
// that table and the implementations cast the pointer back to their own struct. An operation that
// a kind does not support ends in internal_error. Maps, tree nodes and arrays live on obstacks
// that the caller supplies.
struct addrmap_funcs {
  void (*set_empty)(addrmap* self, CORE_ADDR start, CORE_ADDR end_inclusive, void* obj);
  void* (*find)(addrmap* self, CORE_ADDR addr);
  addrmap* (*create_fixed)(addrmap* self, obstack* obstack);
  void (*relocate)(addrmap* self, CORE_ADDR offset);
};

struct addrmap {
  const addrmap_funcs* funcs;
};

namespace {

// Fixed maps: transitions sorted by address, the first always {0, null}; each gives the
// value from its address up to the next one.
struct addrmap_transition {
  CORE_ADDR addr;
  void* value;
};
struct addrmap_fixed {
  // Must stay the first member, here and in addrmap_mutable: the operations cast between addrmap*
  // and the enclosing struct.
  addrmap addrmap;
  size_t num_transitions;
  // Really num_transitions entries long; addrmap_mutable_create_fixed allocates the room past the
  // first.
  addrmap_transition transitions[1];
};

// Mutable maps: a splay tree from transition addresses to values, its nodes on the
// obstack and recycled through a free list.
struct addrmap_mutable {
  addrmap addrmap;
  obstack* obstack;
  splay_tree tree;
  splay_tree_node free_nodes;
};

void addrmap_fixed_set_empty(addrmap*, CORE_ADDR, CORE_ADDR, void*) {
  internal_error(__FILE__, __LINE__, "addrmap_fixed_set_empty: fixed addrmaps can't be changed\n");
}

void* addrmap_fixed_find(addrmap* self, CORE_ADDR addr) {
  auto* map = reinterpret_cast<addrmap_fixed*>(self);
  addrmap_transition* bottom = &map->transitions[0];
  addrmap_transition* top = &map->transitions[map->num_transitions - 1];
  while (bottom < top) {
    // Rounds up, so mid lies above bottom and "bottom = mid" makes progress. With transitions
    // 0:null, 0x100:A, 0x200:null and addr 0x180, mid is entry 1, which becomes bottom; then mid
    // is entry 2, which is too high, so top drops to 1 and A is returned.
    addrmap_transition* mid = top - (top - bottom) / 2;
    if (mid->addr == addr) return mid->value;
    if (mid->addr < addr)
      bottom = mid;
    else
      top = mid - 1;
  }
  return bottom->value;
}

addrmap* addrmap_fixed_create_fixed(addrmap*, obstack*) {
  internal_error(__FILE__, __LINE__, "addrmap_create_fixed is not implemented yet for fixed addrmaps");
}

void addrmap_fixed_relocate(addrmap* self, CORE_ADDR offset) {
  auto* map = reinterpret_cast<addrmap_fixed*>(self);
  // Entry 0 moves too and so leaves address 0, but the search does not compare that entry's
  // address, and addresses below entry 1 still get its null.
  for (size_t i = 0; i < map->num_transitions; i++) map->transitions[i].addr += offset;
}

const addrmap_funcs addrmap_fixed_funcs = {addrmap_fixed_set_empty, addrmap_fixed_find, addrmap_fixed_create_fixed,
                                           addrmap_fixed_relocate};

CORE_ADDR node_addr(splay_tree_node n) { return static_cast<CORE_ADDR>(n->key); }
void* node_value(splay_tree_node n) { return reinterpret_cast<void*>(n->value); }

splay_tree_node node_prev(addrmap_mutable* map, CORE_ADDR addr) {
  return splay_tree_predecessor(map->tree, static_cast<splay_tree_key>(addr));
}
splay_tree_node node_next(addrmap_mutable* map, CORE_ADDR addr) {
  return splay_tree_successor(map->tree, static_cast<splay_tree_key>(addr));
}

// Makes a transition at addr without changing what any address maps to.
void force_transition(addrmap_mutable* map, CORE_ADDR addr) {
  if (splay_tree_lookup(map->tree, addr) != nullptr) return;
  splay_tree_node prev = node_prev(map, addr);
  // The value in force at addr is that of the nearest transition below it, or null when there is
  // none.
  splay_tree_insert(map->tree, addr, prev != nullptr ? prev->value : 0);
}

// Gives obj to the addresses of the range that have no value yet, so the first caller wins and
// inner ranges must be set before outer ones. Setting 0x10..0x1f to A gives 0x10:A, 0x20:null;
// then setting 0..0x2f to B gives 0:B, 0x10:A, 0x20:B, 0x30:null.
void addrmap_mutable_set_empty(addrmap* self, CORE_ADDR start, CORE_ADDR end_inclusive, void* obj) {
  auto* map = reinterpret_cast<addrmap_mutable*>(self);
  dorv_assert(obj);
  force_transition(map, start);
  // For a range that reaches the highest address, end_inclusive + 1 would wrap to 0; such a range
  // needs no closing transition.
  if (end_inclusive < ~static_cast<CORE_ADDR>(0)) force_transition(map, end_inclusive + 1);

  splay_tree_node n = splay_tree_lookup(map->tree, start);
  dorv_assert(n);
  for (; n != nullptr && node_addr(n) <= end_inclusive; n = node_next(map, node_addr(n)))
    if (node_value(n) == nullptr) n->value = reinterpret_cast<splay_tree_value>(obj);

  // Drop transitions between equal values.
  splay_tree_node prev = node_prev(map, start);
  void* prior_value = prev != nullptr ? node_value(prev) : nullptr;
  n = splay_tree_lookup(map->tree, start);
  dorv_assert(n);
  // Here end_inclusive + 1 would be 0 and stop the loop too early, so the bound is dropped.
  bool to_top = end_inclusive == ~static_cast<CORE_ADDR>(0);
  while (n != nullptr && (to_top || node_addr(n) <= end_inclusive + 1)) {
    // Saved because splay_tree_remove hands the node back to the free list; the successor is then
    // found from the address alone.
    CORE_ADDR addr = node_addr(n);
    if (node_value(n) == prior_value)
      splay_tree_remove(map->tree, addr);
    else
      prior_value = node_value(n);
    n = node_next(map, addr);
  }
}

void* addrmap_mutable_find(addrmap*, CORE_ADDR) {
  internal_error(__FILE__, __LINE__, "addrmap_find is not implemented yet for mutable addrmaps");
}

int count_node(splay_tree_node, void* data) {
  ++*static_cast<size_t*>(data);
  return 0;
}

int copy_node(splay_tree_node n, void* data) {
  auto* fixed = static_cast<addrmap_fixed*>(data);
  // splay_tree_foreach visits the nodes in key order, so the array comes out sorted as the search
  // needs; returning 0 keeps the traversal going.
  fixed->transitions[fixed->num_transitions++] = {node_addr(n), node_value(n)};
  return 0;
}

addrmap* addrmap_mutable_create_fixed(addrmap* self, obstack* obstack) {
  auto* mutable_obj = reinterpret_cast<addrmap_mutable*>(self);
  // Counts the leading {0, null} entry, which is not in the tree: two nodes make three entries.
  size_t num_transitions = 1;
  splay_tree_foreach(mutable_obj->tree, count_node, &num_transitions);
  size_t bytes = sizeof(addrmap_fixed) + (num_transitions - 1) * sizeof(addrmap_transition);
  auto* fixed = static_cast<addrmap_fixed*>(obstack_alloc(obstack, bytes));
  fixed->addrmap.funcs = &addrmap_fixed_funcs;
  fixed->num_transitions = 1;
  fixed->transitions[0] = {0, nullptr};
  splay_tree_foreach(mutable_obj->tree, copy_node, fixed);
  dorv_assert(fixed->num_transitions == num_transitions);
  return &fixed->addrmap;
}

void addrmap_mutable_relocate(addrmap*, CORE_ADDR) {
  internal_error(__FILE__, __LINE__, "addrmap_relocate is not implemented yet for mutable addrmaps");
}

const addrmap_funcs addrmap_mutable_funcs = {addrmap_mutable_set_empty, addrmap_mutable_find,
                                             addrmap_mutable_create_fixed, addrmap_mutable_relocate};

void* splay_obstack_alloc(int size, void* closure) {
  auto* map = static_cast<addrmap_mutable*>(closure);
  // Only nodes come from here: the tree record itself is allocated before the map has one.
  if (map->free_nodes != nullptr) {
    dorv_assert(size >= static_cast<int>(sizeof(*map->free_nodes)));
    splay_tree_node n = map->free_nodes;
    map->free_nodes = n->right;
    return n;
  }
  return obstack_alloc(map->obstack, size);
}

void splay_obstack_free(void* obj, void* closure) {
  auto* map = static_cast<addrmap_mutable*>(closure);
  auto* n = static_cast<splay_tree_node>(obj);
  // The tree record is freed only with the obstack.
  if (n == reinterpret_cast<splay_tree_node>(map->tree)) return;
  n->right = map->free_nodes;
  map->free_nodes = n;
}

int compare_addresses(splay_tree_key a, splay_tree_key b) {
  CORE_ADDR x = static_cast<CORE_ADDR>(a), y = static_cast<CORE_ADDR>(b);
  // Compares instead of subtracting, as an address difference may not fit the int result.
  return x < y ? -1 : x == y ? 0 : 1;
}

}  // namespace

addrmap* addrmap_create_mutable(obstack* obstack) {
  auto* map = static_cast<addrmap_mutable*>(obstack_alloc(obstack, sizeof(addrmap_mutable)));
  map->addrmap.funcs = &addrmap_mutable_funcs;
  map->obstack = obstack;
  // Must be set before the tree is made, because splay_tree_new_with_allocator calls
  // splay_obstack_alloc with this map.
  map->free_nodes = nullptr;
  map->tree = nullptr;
  map->tree = splay_tree_new_with_allocator(compare_addresses, nullptr, nullptr, splay_obstack_alloc,
                                            splay_obstack_free, map);
  return &map->addrmap;
}

void addrmap_set_empty(addrmap* map, CORE_ADDR start, CORE_ADDR end_inclusive, void* obj) {
  map->funcs->set_empty(map, start, end_inclusive, obj);
}
void* addrmap_find(addrmap* map, CORE_ADDR addr) { return map->funcs->find(map, addr); }
addrmap* addrmap_create_fixed(addrmap* original, obstack* obstack) { return original->funcs->create_fixed(original, obstack); }
void addrmap_relocate(addrmap* map, CORE_ADDR offset) { map->funcs->relocate(map, offset); }

void _initialize_addrmap() {}
