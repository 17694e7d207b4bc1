// String hash tables with caller-extended entries, and the output string tables built on
// them. Every table keeps all of its memory (buckets, entries, copied strings) in an arena
// of its own, so freeing a table is one arena release.
#pragma once

#include <cstdint>

#include "support/prefetch.h"

struct zel;
struct objalloc;
struct zel_hash_table;

struct zel_hash_entry {
  zel_hash_entry* next;
  const char* string;
  uint32_t hash;
};

// Makes or initialises an entry: given null, allocates one of the table's entry size from
// the table's arena.
typedef zel_hash_entry* (*zel_hash_newfunc_t)(zel_hash_entry* entry, zel_hash_table* table,
                                              const char* string);

struct zel_hash_table {
  zel_hash_entry** buckets;
  zel_hash_newfunc_t newfunc;
  objalloc* arena;
  uint32_t size;
  uint32_t count;
  uint32_t entsize;
  unsigned int frozen : 1;
};

uint32_t zel_hash_string(const char* string);
bool zel_hash_table_init_n(zel_hash_table* table, zel_hash_newfunc_t newfunc,
                           unsigned int entsize, unsigned int size);
bool zel_hash_table_init(zel_hash_table* table, zel_hash_newfunc_t newfunc,
                         unsigned int entsize);
void zel_hash_table_free(zel_hash_table* table);
zel_hash_entry* zel_hash_lookup(zel_hash_table* table, const char* string, bool create,
                                bool copy);
// zel_hash_lookup for a string whose hash (zel_hash_string) the caller has already.
zel_hash_entry* zel_hash_lookup_hashed(zel_hash_table* table, const char* string, uint32_t hash,
                                       bool create, bool copy);
// Hints for a caller that knows the hashes of lookups to come: the first starts loading
// the bucket a lookup of `hash` reads, the second (a few lookups later, once the bucket
// is in) the bucket's first entry. Neither changes the table.
inline void zel_hash_prefetch_bucket(const zel_hash_table* table, uint32_t hash) {
  prefetch_line(&table->buckets[hash % table->size]);
}
inline void zel_hash_prefetch_entry(const zel_hash_table* table, uint32_t hash) {
  if (const zel_hash_entry* e = table->buckets[hash % table->size]) prefetch_line(e);
}
zel_hash_entry* zel_hash_insert(zel_hash_table* table, const char* string, uint32_t hash);
// Enters an entry made beforehand (its string set) at the head of its bucket, as
// zel_hash_insert enters a new one, growing the table alike.
void zel_hash_insert_entry(zel_hash_table* table, zel_hash_entry* entry, uint32_t hash);
void zel_hash_replace(zel_hash_table* table, zel_hash_entry* old_entry,
                      zel_hash_entry* new_entry);
void* zel_hash_allocate(zel_hash_table* table, unsigned int size);
zel_hash_entry* zel_hash_newfunc(zel_hash_entry* entry, zel_hash_table* table,
                                 const char* string);
void zel_hash_traverse(zel_hash_table* table, bool (*func)(zel_hash_entry*, void*),
                       void* data);
// zel_hash_traverse for a step that reads through each entry: `ahead` is given the first
// entry of a bucket some steps before the walk reaches it, to ask for what the step will
// read.
void zel_hash_traverse_ahead(zel_hash_table* table, bool (*func)(zel_hash_entry*, void*),
                             void* data, void (*ahead)(const zel_hash_entry*));
void zel_hash_set_default_size(uint32_t size);
uint32_t zel_hash_get_default_size();

// Output string tables.
struct strtab_hash_entry {
  zel_hash_entry root;
  uint32_t index;  // byte offset in the output; all ones while not placed
  strtab_hash_entry* next;
};

struct zel_strtab_hash {
  zel_hash_table table;
  uint32_t size;
  strtab_hash_entry* first;
  strtab_hash_entry* last;
  bool length_prefix;
};

zel_strtab_hash* _zel_stringtab_init();
zel_strtab_hash* _zel_xcoff_stringtab_init();
void _zel_stringtab_free(zel_strtab_hash* table);
uint32_t _zel_stringtab_add(zel_strtab_hash* table, const char* string, bool hash,
                            bool copy);
uint32_t _zel_stringtab_size(zel_strtab_hash* table);
bool _zel_stringtab_emit(zel* file, zel_strtab_hash* table);
