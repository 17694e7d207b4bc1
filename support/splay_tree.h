// An ordered map from machine-word keys to machine-word values, kept as a self-adjusting
// binary search tree: lookups, insertions and removals first splay the sought key (or the
// last node met on the way to it) to the root. The tree never copies what keys and values
// point to.
#pragma once

#include <cstdint>

typedef uintptr_t splay_tree_key;
typedef uintptr_t splay_tree_value;

typedef int (*splay_tree_compare_fn)(splay_tree_key a, splay_tree_key b);
typedef void (*splay_tree_delete_key_fn)(splay_tree_key key);
typedef void (*splay_tree_delete_value_fn)(splay_tree_value value);
typedef void* (*splay_tree_allocate_fn)(int size, void* context);
typedef void (*splay_tree_deallocate_fn)(void* p, void* context);

struct splay_tree_node_s {
  splay_tree_key key;
  splay_tree_value value;
  splay_tree_node_s* left;
  splay_tree_node_s* right;
};
typedef splay_tree_node_s* splay_tree_node;

struct splay_tree_s {
  splay_tree_node root;
  splay_tree_compare_fn comp;
  splay_tree_delete_key_fn delete_key;
  splay_tree_delete_value_fn delete_value;
  splay_tree_allocate_fn allocate;
  splay_tree_deallocate_fn deallocate;
  void* allocate_data;
};
typedef splay_tree_s* splay_tree;

// Returns nonzero to stop the walk.
typedef int (*splay_tree_foreach_fn)(splay_tree_node node, void* data);

// -1, 0 or 1 by signed and by unsigned comparison of the key words.
int splay_tree_compare_ints(splay_tree_key a, splay_tree_key b);
int splay_tree_compare_pointers(splay_tree_key a, splay_tree_key b);

// The allocator pair of splay_tree_new: xmalloc (context ignored) and free.
void* splay_tree_xmalloc_allocate(int size, void* context);
void splay_tree_xmalloc_deallocate(void* p, void* context);

splay_tree splay_tree_new(splay_tree_compare_fn comp, splay_tree_delete_key_fn delete_key,
                          splay_tree_delete_value_fn delete_value);
splay_tree splay_tree_new_with_allocator(splay_tree_compare_fn comp,
                                         splay_tree_delete_key_fn delete_key,
                                         splay_tree_delete_value_fn delete_value,
                                         splay_tree_allocate_fn allocate,
                                         splay_tree_deallocate_fn deallocate, void* context);
// Calls the delete functions for every node, then gives back the nodes and the record.
void splay_tree_delete(splay_tree tree);

// An equal key keeps its node and first key; only the value is replaced (the old one goes
// to the value delete function). Returns the node.
splay_tree_node splay_tree_insert(splay_tree tree, splay_tree_key key, splay_tree_value value);
// The value goes to the value delete function; the key delete function is not called.
void splay_tree_remove(splay_tree tree, splay_tree_key key);
splay_tree_node splay_tree_lookup(splay_tree tree, splay_tree_key key);
// The node with the greatest key below key, or the smallest above it; null when none.
splay_tree_node splay_tree_predecessor(splay_tree tree, splay_tree_key key);
splay_tree_node splay_tree_successor(splay_tree tree, splay_tree_key key);
// The rightmost and leftmost nodes, without splaying.
splay_tree_node splay_tree_max(splay_tree tree);
splay_tree_node splay_tree_min(splay_tree tree);
// Visits the nodes in ascending key order; the first nonzero result stops the walk and is
// returned. The callback must not change the tree.
int splay_tree_foreach(splay_tree tree, splay_tree_foreach_fn fn, void* data);
