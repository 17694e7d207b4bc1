// An open-addressing hash table of element pointers with double hashing over a prime
// number of slots. The caller supplies hash, equality and (optionally) delete functions,
// and one of three allocators: the checked one (htab_create), calloc (htab_try_create),
// or a pair taking a context (an obstack or arena). Element pointers 0 and 1 cannot be
// stored: they mark empty and deleted slots.
#pragma once

#include <cstddef>
#include <cstdint>

typedef unsigned int hashval_t;

typedef hashval_t (*htab_hash)(const void* element);
// Always called with the stored element first and the sought key second.
typedef int (*htab_eq)(const void* stored, const void* key);
typedef void (*htab_del)(void* element);
// Returns 0 to stop the walk.
typedef int (*htab_trav)(void** slot, void* argument);
typedef void* (*htab_alloc)(size_t count, size_t size);
typedef void (*htab_free)(void* p);
typedef void* (*htab_alloc_with_arg)(void* context, size_t count, size_t size);
typedef void (*htab_free_with_arg)(void* context, void* p);

#define HTAB_EMPTY_ENTRY ((void*)0)
#define HTAB_DELETED_ENTRY ((void*)1)

struct htab {
  htab_hash hash_fn;
  htab_eq eq_fn;
  htab_del del_fn;
  void** slots;
  size_t size;           // number of slots: always a prime of the prime table
  size_t element_count;  // live elements plus deleted slots
  size_t deleted_count;
  unsigned int searches;
  unsigned int collisions;
  htab_alloc alloc_fn;
  htab_free free_fn;
  void* alloc_context;
  htab_alloc_with_arg context_alloc_fn;
  htab_free_with_arg context_free_fn;
  unsigned int prime_index;
};
typedef htab* htab_t;

enum insert_option { NO_INSERT = 0, INSERT = 1 };

htab_t htab_create_alloc(size_t size, htab_hash hash_fn, htab_eq eq_fn, htab_del del_fn,
                         htab_alloc alloc_fn, htab_free free_fn);
htab_t htab_create_alloc_ex(size_t size, htab_hash hash_fn, htab_eq eq_fn, htab_del del_fn,
                            void* context, htab_alloc_with_arg alloc_fn,
                            htab_free_with_arg free_fn);
void htab_set_functions_ex(htab_t table, htab_hash hash_fn, htab_eq eq_fn, htab_del del_fn,
                           void* context, htab_alloc_with_arg alloc_fn,
                           htab_free_with_arg free_fn);
// With xcalloc and free: never null.
htab_t htab_create(size_t size, htab_hash hash_fn, htab_eq eq_fn, htab_del del_fn);
// With calloc and free: null when memory runs out.
htab_t htab_try_create(size_t size, htab_hash hash_fn, htab_eq eq_fn, htab_del del_fn);

void htab_delete(htab_t table);
void htab_empty(htab_t table);

void* htab_find(htab_t table, const void* key);
void* htab_find_with_hash(htab_t table, const void* key, hashval_t hash);
// With INSERT, a missing element gets a slot holding 0 that the table already counts: the
// caller stores the element there at once. Null only when growing the table failed.
void** htab_find_slot(htab_t table, const void* key, enum insert_option insert);
void** htab_find_slot_with_hash(htab_t table, const void* key, hashval_t hash,
                                enum insert_option insert);
void htab_remove_elt(htab_t table, const void* key);
void htab_remove_elt_with_hash(htab_t table, const void* key, hashval_t hash);
void htab_clear_slot(htab_t table, void** slot);

// Calls callback for every live slot in ascending slot order until it returns 0. The
// callback may replace or clear its element but must not insert.
void htab_traverse_noresize(htab_t table, htab_trav callback, void* argument);
// The same, after shrinking a table that is less than one eighth live.
void htab_traverse(htab_t table, htab_trav callback, void* argument);

size_t htab_size(htab_t table);
size_t htab_elements(htab_t table);
double htab_collisions(htab_t table);

// Hashing a pointer (shifted right by 3) and comparing pointers, for tables of pointers.
extern htab_hash htab_hash_pointer;
extern htab_eq htab_eq_pointer;

// r = r * 67 + c - 113 over the bytes of text.
hashval_t htab_hash_string(const void* text);
// The lookup2 hash; chain calls by passing the previous result as the seed.
hashval_t iterative_hash(const void* bytes, size_t length, hashval_t seed);
