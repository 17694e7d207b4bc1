// The byte-string cache. Entries live in the chunks of one arena and carry the top half of
// their hash, so that a chain walk rejects almost every other entry without comparing
// bytes; the bucket array grows from a table of sizes once five entries per bucket are
// stored.
#include "dorv/memory/bcache.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/text/utils.h"

// A request hashes its bytes, picks a bucket and walks that chain; a match returns the stored
// copy, otherwise a new entry is carved from the arena and put at the head of the chain. Entries
// stay where they were carved, so growth only relinks them into a larger bucket array and pointers
// given out earlier hold until bcache_xfree. The counters in struct bcache are updated along the
// way and feed the statistics report. A new cache has no buckets; the growth check at the start of
// a request creates them before the first lookup.
struct bcache_chunk {
  bcache_chunk* next;
  size_t size;
  // The chunk's bytes follow the header.
};

// Links one stored string into its bucket's chain. length keeps the low 16 bits of the string's
// length and half_hash the top 16 bits of its 32-bit hash, so a hash of 0x12345678 is kept as
// 0x1234.
struct bcache_entry {
  bcache_entry* next;
  uint16_t length;
  uint16_t half_hash;
  // The stored bytes follow the header.
  char* bytes() { return reinterpret_cast<char*>(this + 1); }
};
// A 4-byte pointer and two 16-bit fields fill 8 bytes without padding; a build with wider pointers
// stops here.
static_assert(sizeof(bcache_entry) == 8);

namespace {

constexpr size_t kChunkSize = 4064;

// Room for size bytes, 4-byte aligned, in the newest chunk or a new one.
void* arena_alloc(bcache_arena* arena, size_t size) {
  // Rounding up keeps the next entry's header aligned: a 3-byte string needs 8 + 3 = 11 bytes and
  // takes 12.
  size = (size + 3) & ~size_t(3);
  bcache_chunk* c = arena->chunks;
  // Room is looked for in the newest chunk alone, so whatever is left in an older chunk stays
  // unused once a new one is started.
  if (c == nullptr || c->size - arena->used_in_first < size) {
    // A request larger than the usual chunk gets a chunk of exactly its own size, which it fills
    // completely.
    size_t chunk = size > kChunkSize ? size : kChunkSize;
    c = static_cast<bcache_chunk*>(xmalloc(sizeof(bcache_chunk) + chunk));
    c->next = arena->chunks;
    c->size = chunk;
    arena->chunks = c;
    arena->used_in_first = 0;
    arena->allocated += sizeof(bcache_chunk) + chunk;
  }
  void* p = reinterpret_cast<char*>(c + 1) + arena->used_in_first;
  arena->used_in_first += size;
  return p;
}

void arena_free(bcache_arena* arena) {
  bcache_chunk* next;
  for (bcache_chunk* c = arena->chunks; c != nullptr; c = next) {
    // The link lies inside the chunk being freed, so it is read first.
    next = c->next;
    xfree(c);
  }
  *arena = bcache_arena{};
}

// Kept in ascending order, because growth takes the first size above the current bucket count.
constexpr unsigned kBucketSizes[] = {
    1021,     2053,     4099,      8191,      16381,     32771,     65537,     131071,
    262144,   524287,   1048573,   2097143,   4194301,   8388617,   16777213,  33554467,
    67108859, 134217757, 268435459, 536870923, 1073741827, 2147483659u};

// Moves the cache to the next larger bucket array. It also makes the first one: from 0 buckets the
// first larger size is 1021, and from 1021 it is 2053.
void expand_hash_table(struct bcache* bcache) {
  bcache->expand_count++;
  // The relinking below hashes each stored entry once more, which the report adds to its number of
  // hashes.
  bcache->expand_hash_count += bcache->unique_count;

  unsigned new_num_buckets = 0;
  for (unsigned size : kBucketSizes)
    if (size > bcache->num_buckets) {
      new_num_buckets = size;
      break;
    }
  // Past the end of the table the count simply doubles.
  if (new_num_buckets == 0) new_num_buckets = bcache->num_buckets * 2;

  auto** new_buckets = static_cast<bcache_entry**>(xcalloc(new_num_buckets, sizeof(bcache_entry*)));
  // Trades the old array's bytes for the new one's: from 1021 to 2053 buckets of 4-byte pointers,
  // 4084 go out and 8212 come in.
  bcache->structure_size -= static_cast<long>(bcache->num_buckets) * sizeof(bcache_entry*);
  bcache->structure_size += static_cast<long>(new_num_buckets) * sizeof(bcache_entry*);

  for (unsigned i = 0; i < bcache->num_buckets; i++) {
    bcache_entry* next;
    for (bcache_entry* s = bcache->bucket[i]; s != nullptr; s = next) {
      next = s->next;
      // The hash is computed again from the bytes, since the stored top half is not enough to
      // choose a bucket.
      unsigned b = hash(s->bytes(), s->length) % new_num_buckets;
      s->next = new_buckets[b];
      new_buckets[b] = s;
    }
  }
  xfree(bcache->bucket);
  bcache->bucket = new_buckets;
  bcache->num_buckets = new_num_buckets;
}

// Integer part of portion * 100 / total, or "(not applicable)" for an empty total.
void print_percentage(long portion, long total) {
  if (total == 0)
    printf_filtered(_("(not applicable)\n"));
  else
    printf_filtered("%3d%%\n", static_cast<int>(portion * 100.0 / total));
}

}  // namespace

// Works in 32 bits from a start of 0, so the result is the same where unsigned long is wider. An
// empty string hashes to 0.
unsigned long hash(const void* addr, int length) {
  const auto* k = static_cast<const unsigned char*>(addr);
  uint32_t h = 0;
  for (int i = 0; i < length; i++) h = (h * 16777619u) ^ k[i];
  return h;
}

// The zeroed structure is a complete empty cache: no chunks, no buckets and all counters at 0. The
// caller ends it with bcache_xfree.
struct bcache* bcache_xmalloc() {
  auto* b = static_cast<struct bcache*>(xzalloc(sizeof(struct bcache)));
  return b;
}

const void* deprecated_bcache(const void* addr, int length, struct bcache* bcache) {
  // Must come before the modulo below: with 0 buckets the test reads 0 >= 0, so the first request
  // creates the array. It runs ahead of the search, so a request for a string already stored can
  // trigger growth too.
  if (bcache->unique_count >= 5 * bcache->num_buckets) expand_hash_table(bcache);

  bcache->total_count++;
  bcache->total_size += length;

  unsigned long full_hash = hash(addr, length);
  auto half_hash = static_cast<uint16_t>(full_hash >> 16);
  unsigned b = full_hash % bcache->num_buckets;

  for (bcache_entry* s = bcache->bucket[b]; s != nullptr; s = s->next) {
    if (s->half_hash != half_hash) continue;
    // Only the low 16 bits of a long string's length are kept, so it never matches.
    if (s->length == length && memcmp(s->bytes(), addr, length) == 0) return s->bytes();
    // Reached when the top halves agree but the length or the bytes differ, that is, when the
    // quick rejection did not help.
    bcache->half_hash_miss_count++;
  }

  auto* s = static_cast<bcache_entry*>(arena_alloc(&bcache->cache, sizeof(bcache_entry) + length));
  if (length > 0) memcpy(s->bytes(), addr, length);
  s->length = static_cast<uint16_t>(length);
  s->half_hash = half_hash;
  s->next = bcache->bucket[b];
  bcache->bucket[b] = s;

  bcache->unique_count++;
  bcache->unique_size += length;
  // Counts header and string bytes, without the arena's rounding or unused chunk space;
  // bcache_memory_used reports whole chunks instead.
  bcache->structure_size += sizeof(bcache_entry) + length;
  return s->bytes();
}

const void* bcache(const void* addr, int length, struct bcache* cache) {
  return deprecated_bcache(addr, length, cache);
}

// Ends the life of every pointer the cache has handed out, as the strings lie in the arena's
// chunks. A null cache is accepted.
void bcache_xfree(struct bcache* bcache) {
  if (bcache == nullptr) return;
  arena_free(&bcache->cache);
  xfree(bcache->bucket);
  xfree(bcache);
}

int bcache_memory_used(struct bcache* bcache) { return static_cast<int>(bcache->cache.allocated); }

void print_bcache_statistics(struct bcache* c, const char* type) {
  std::vector<int> chain_length(c->num_buckets);
  std::vector<int> entry_size(c->unique_count);
  unsigned occupied_buckets = 0;
  unsigned stringi = 0;
  for (unsigned b = 0; b < c->num_buckets; b++) {
    dorv_assert(b < c->num_buckets);
    bcache_entry* s = c->bucket[b];
    chain_length[b] = 0;
    if (s != nullptr) occupied_buckets++;
    for (; s != nullptr; s = s->next) {
      // Guards the write below: the chains must not hold more entries than unique_count, which
      // sized the vector.
      dorv_assert(stringi < c->unique_count);
      entry_size[stringi++] = s->length;
      chain_length[b]++;
    }
  }
  std::sort(chain_length.begin(), chain_length.end());
  std::sort(entry_size.begin(), entry_size.end());
  // Empty buckets count as chains of length 0, so a sparsely filled table has a median of 0. For
  // an even count the upper of the two middle values is taken.
  int median_chain = chain_length.empty() ? 0 : chain_length[c->num_buckets / 2];
  int max_chain = chain_length.empty() ? 0 : chain_length.back();
  int max_entry = entry_size.empty() ? 0 : entry_size.back();
  int median_entry = entry_size.empty() ? 0 : entry_size[c->unique_count / 2];

  printf_filtered(_("  Cached '%s' statistics:\n"), type);
  printf_filtered(_("    Total object count:  %ld\n"), c->total_count);
  printf_filtered(_("    Unique object count: %lu\n"), static_cast<unsigned long>(c->unique_count));
  printf_filtered(_("    Percentage of duplicates, by count: "));
  print_percentage(c->total_count - c->unique_count, c->total_count);
  printf_filtered("\n");

  printf_filtered(_("    Total object size:   %ld\n"), c->total_size);
  printf_filtered(_("    Unique object size:  %ld\n"), c->unique_size);
  printf_filtered(_("    Percentage of duplicates, by size:  "));
  print_percentage(c->total_size - c->unique_size, c->total_size);
  printf_filtered("\n");

  printf_filtered(_("    Max entry size:     %d\n"), max_entry);
  printf_filtered(_("    Average entry size: "));
  if (c->unique_count > 0)
    printf_filtered("%ld\n", c->unique_size / c->unique_count);
  else
    printf_filtered(_("(not applicable)\n"));
  printf_filtered(_("    Median entry size:  %d\n"), median_entry);
  printf_filtered("\n");

  printf_filtered(_("    Total memory used by bcache, including overhead: %ld\n"), c->structure_size);
  printf_filtered(_("    Percentage memory overhead: "));
  // Overhead is all that is not string bytes, measured against the string bytes.
  print_percentage(c->structure_size - c->unique_size, c->unique_size);
  printf_filtered(_("    Net memory savings:         "));
  // Compares with storing each request separately, and is negative while the bucket array
  // outweighs the sharing.
  print_percentage(c->total_size - c->structure_size, c->total_size);
  printf_filtered("\n");

  printf_filtered(_("    Hash table size:           %3d\n"), c->num_buckets);
  printf_filtered(_("    Hash table expands:        %lu\n"), c->expand_count);
  // One hash for each request plus those repeated during growth.
  printf_filtered(_("    Hash table hashes:         %lu\n"), c->total_count + c->expand_hash_count);
  printf_filtered(_("    Half hash misses:          %lu\n"), c->half_hash_miss_count);
  printf_filtered(_("    Hash table population:     "));
  print_percentage(occupied_buckets, c->num_buckets);
  printf_filtered(_("    Median hash chain length:  %3d\n"), median_chain);
  printf_filtered(_("    Average hash chain length: "));
  if (c->num_buckets > 0)
    printf_filtered("%3lu\n", static_cast<unsigned long>(c->unique_count / c->num_buckets));
  else
    printf_filtered(_("(not applicable)\n"));
  printf_filtered(_("    Maximum hash chain length: %3d\n"), max_chain);
  printf_filtered("\n");
}
