// The byte-string cache: each distinct byte string is stored once, in one arena, and
// every request for equal bytes gets the same stored copy (so copies compare by address).
#pragma once

#include <cstddef>

struct bcache_entry;

// Chunks of memory handed out in order and freed all together; entries never move.
struct bcache_chunk;
struct bcache_arena {
  bcache_chunk* chunks;
  size_t used_in_first;
  size_t allocated;
};

struct bcache {
  bcache_arena cache;
  unsigned num_buckets;
  bcache_entry** bucket;
  unsigned unique_count;
  long total_count;
  long unique_size;
  long total_size;
  long structure_size;
  unsigned long expand_count;
  unsigned long expand_hash_count;
  unsigned long half_hash_miss_count;
};

struct bcache* bcache_xmalloc();
// The cache's copy of the length bytes at addr.
const void* bcache(const void* addr, int length, struct bcache* cache);
const void* deprecated_bcache(const void* addr, int length, struct bcache* cache);
void bcache_xfree(struct bcache* cache);
int bcache_memory_used(struct bcache* cache);
void print_bcache_statistics(struct bcache* cache, const char* type);
unsigned long hash(const void* addr, int length);
