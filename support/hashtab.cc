// The slot index is computed without division: every row of the prime table carries
// multiplicative inverses of the prime p and of p - 2, so that h mod p and the second hash
// 1 + h mod (p - 2) cost two multiplications.
#include "support/hashtab.h"

#include <cstdio>
#include <cstdlib>

#include "support/xmalloc.h"

namespace {

// Implements an open-addressing hash table of void* entries, with hash functions for pointers,
// strings and byte ranges. A lookup starts at the hash modulo the prime table size and moves on by
// a second hash until it meets a match or an empty slot. Removal leaves a deleted marker, which
// lookups step over and inserts can reuse; element_count includes these markers and deleted_count
// counts them alone. An insert first rebuilds the array once three quarters of it is used, so that
// probes still find an empty slot to stop at. A rebuild replaces the array, which invalidates slot
// pointers obtained earlier.
struct prime_ent {
  hashval_t prime;
  hashval_t inv;    // low 32 bits of (2^(32+L) + 2^L) / prime, bit 32 implied
  hashval_t inv_m2; // the same for prime - 2
  hashval_t shift;  // L - 1, where 2^L is the first power of two not below the divisor
};

// The largest prime below 2^k for k = 3 to 32.
const prime_ent prime_tab[] = {
    {7u, 0x24924925, 0x9999999b, 2},
    {13u, 0x3b13b13c, 0x745d1747, 3},
    {31u, 0x08421085, 0x1a7b9612, 4},
    {61u, 0x0c9714fc, 0x15b1e5f8, 5},
    {127u, 0x02040811, 0x0624dd30, 6},
    {251u, 0x05197f7e, 0x073260a5, 7},
    {509u, 0x01824366, 0x02864fc8, 8},
    {1021u, 0x00c0906d, 0x014191f7, 9},
    {2039u, 0x0121456f, 0x0161e69e, 10},
    {4093u, 0x00300902, 0x00501908, 11},
    {8191u, 0x00080041, 0x00180241, 12},
    {16381u, 0x000c0091, 0x00140191, 13},
    {32749u, 0x002605a5, 0x002a06e6, 14},
    {65521u, 0x000f00e2, 0x00110122, 15},
    {131071u, 0x00008001, 0x00018003, 16},
    {262139u, 0x00014002, 0x0001c004, 17},
    {524287u, 0x00002001, 0x00006001, 18},
    {1048573u, 0x00003001, 0x00005001, 19},
    {2097143u, 0x00004801, 0x00005801, 20},
    {4194301u, 0x00000c01, 0x00001401, 21},
    {8388593u, 0x00001e01, 0x00002201, 22},
    {16777213u, 0x00000301, 0x00000501, 23},
    {33554393u, 0x00001381, 0x00001481, 24},
    {67108859u, 0x00000141, 0x000001c1, 25},
    {134217689u, 0x000004e1, 0x00000521, 26},
    {268435399u, 0x00000391, 0x000003b1, 27},
    {536870909u, 0x00000019, 0x00000029, 28},
    {1073741789u, 0x0000008d, 0x00000095, 29},
    {2147483647u, 0x00000003, 0x00000007, 30},
    {4294967291u, 0x00000006, 0x00000008, 31},
};
constexpr unsigned prime_rows = sizeof prime_tab / sizeof prime_tab[0];

// Slots of a 1 KiB array (the smallest prime not below 256), the size htab_empty gives a
// very large table back down to.
constexpr size_t empty_shrink_slots = 509;
// With 8-byte pointers this is 131072 slots, so 262139 is the smallest table size that htab_empty
// shrinks.
constexpr size_t empty_shrink_threshold = 1024 * 1024 / sizeof(void*);

// Binary search for the first row whose prime is at least n: 48 gives the row of 61, an exact
// prime gives its own row, and 0 gives the row of 7.
unsigned higher_prime_index(unsigned long n) {
  unsigned low = 0, high = prime_rows;
  while (low != high) {
    unsigned mid = low + (high - low) / 2;
    if (n > prime_tab[mid].prime)
      low = mid + 1;
    else
      high = mid;
  }
  if (low == prime_rows) {
    fprintf(stderr, "Cannot find prime bigger than %lu\n", n);
    abort();
  }
  return low;
}

// Computes x mod y by multiplying with the inverse. For x = 100, y = 7, inv = 0x24924925 and shift
// = 2: t1 = 14, t2 = 86, t3 = 43, t4 = 57, q = 14, and the result is 100 - 98 = 2.
hashval_t mod_1(hashval_t x, hashval_t y, hashval_t inv, int shift) {
  hashval_t t1 = static_cast<hashval_t>((static_cast<uint64_t>(x) * inv) >> 32);
  hashval_t t2 = x - t1;
  // The implied bit 32 of the inverse would add x to t1, and that sum can exceed 32 bits. Adding
  // half of x - t1 instead gives half the sum without overflow, which is why the stored shift is L
  // - 1.
  hashval_t t3 = t2 >> 1;
  hashval_t t4 = t1 + t3;
  hashval_t q = t4 >> shift;
  return x - q * y;
}

hashval_t hash_mod(hashval_t hash, unsigned index) {
  const prime_ent& p = prime_tab[index];
  return mod_1(hash, p.prime, p.inv, static_cast<int>(p.shift));
}

// The result lies in 1..p - 2, so it is never 0 and shares no factor with the prime size; the
// probe sequence therefore reaches every slot before repeating. With p = 7 and hash 23 the start
// is 2 and the step 4, visiting 2, 6, 3, 0, 4, 1, 5.
hashval_t hash_mod_m2(hashval_t hash, unsigned index) {
  const prime_ent& p = prime_tab[index];
  return 1 + mod_1(hash, p.prime - 2, p.inv_m2, static_cast<int>(p.shift));
}

void* table_alloc(htab_t t, size_t count, size_t size) {
  if (t->context_alloc_fn) return t->context_alloc_fn(t->alloc_context, count, size);
  return t->alloc_fn(count, size);
}

// When neither free function is set nothing is released, which lets a table use an allocator that
// has no per-block free.
void table_free(htab_t t, void* p) {
  if (t->free_fn)
    t->free_fn(p);
  else if (t->context_free_fn)
    t->context_free_fn(t->alloc_context, p);
}

bool live(void* e) { return e != HTAB_EMPTY_ENTRY && e != HTAB_DELETED_ENTRY; }

// Leaves the slots as they were, so the caller must clear or free the array afterwards.
void delete_all_elements(htab_t t) {
  if (!t->del_fn) return;
  for (size_t i = t->size; i-- > 0;)
    if (live(t->slots[i])) t->del_fn(t->slots[i]);
}

// The first empty slot of hash's probe sequence, in a freshly built array.
void** find_empty_slot_for_expand(htab_t t, hashval_t hash) {
  // No equality test is needed, since the entries being moved are already distinct. A deleted
  // marker cannot occur in a new array, hence the abort.
  size_t size = t->size;
  hashval_t index = hash_mod(hash, t->prime_index);
  void** slot = t->slots + index;
  if (*slot == HTAB_EMPTY_ENTRY) return slot;
  if (*slot == HTAB_DELETED_ENTRY) abort();
  hashval_t step = hash_mod_m2(hash, t->prime_index);
  for (;;) {
    index += step;
    if (index >= size) index -= size;
    slot = t->slots + index;
    if (*slot == HTAB_EMPTY_ENTRY) return slot;
    if (*slot == HTAB_DELETED_ENTRY) abort();
  }
}

// Rebuilds the slot array, growing or shrinking it when the live count calls for it.
// Returns false (the table unchanged) when the new array cannot be had.
bool htab_expand(htab_t t) {
  void** old_slots = t->slots;
  size_t old_size = t->size;
  size_t live_count = t->element_count - t->deleted_count;
  unsigned new_index = t->prime_index;
  size_t new_size = t->size;
  // At size 31 with 24 used slots, 24 live entries ask for 48 slots and get 61. If 10 of the 24
  // are deleted markers, the 14 live ones neither grow nor shrink the table, and the rebuild at 31
  // only drops the markers.
  if (live_count * 2 > old_size || (live_count * 8 < old_size && old_size > 32)) {
    new_index = higher_prime_index(live_count * 2);
    new_size = prime_tab[new_index].prime;
  }
  // The allocator must return memory that reads as empty entries, because nothing fills the new
  // array before the probes look at it.
  auto** new_slots = static_cast<void**>(table_alloc(t, new_size, sizeof(void*)));
  if (!new_slots) return false;
  // The new array, size and prime row must be in place before the loop, since
  // find_empty_slot_for_expand reads them from t.
  t->slots = new_slots;
  t->size = new_size;
  t->prime_index = new_index;
  t->element_count = live_count;
  t->deleted_count = 0;
  for (size_t i = 0; i < old_size; ++i) {
    void* e = old_slots[i];
    // hash_fn is called on stored entries here, so it must accept entries as well as lookup keys,
    // and give the same value as any hash passed to the _with_hash functions.
    if (live(e)) *find_empty_slot_for_expand(t, t->hash_fn(e)) = e;
  }
  table_free(t, old_slots);
  return true;
}

hashval_t hash_pointer(const void* p) {
  // The shift drops the low three bits, which are zero in 8-byte aligned addresses, so neighbours
  // such as 0x1000 and 0x1008 give consecutive hashes.
  return static_cast<hashval_t>(reinterpret_cast<intptr_t>(p) >> 3);
}

int eq_pointer(const void* a, const void* b) { return a == b; }

}  // namespace

htab_hash htab_hash_pointer = hash_pointer;
htab_eq htab_eq_pointer = eq_pointer;

namespace {

// Fills in a zero-filled record whose slot array has been obtained.
htab_t init_table(htab_t t, unsigned index, htab_hash hash_fn, htab_eq eq_fn, htab_del del_fn) {
  // size and prime_index must describe the same row: hash_mod reduces by the row's prime, while
  // the probe loops wrap at size.
  t->size = prime_tab[index].prime;
  t->prime_index = index;
  t->hash_fn = hash_fn;
  t->eq_fn = eq_fn;
  t->del_fn = del_fn;
  return t;
}

}  // namespace

htab_t htab_create_alloc(size_t size, htab_hash hash_fn, htab_eq eq_fn, htab_del del_fn,
                         htab_alloc alloc_fn, htab_free free_fn) {
  unsigned index = higher_prime_index(size);
  // The allocator must zero the record: the counters and the context functions are not set here,
  // and table_alloc tests context_alloc_fn first.
  auto* t = static_cast<htab_t>(alloc_fn(1, sizeof(htab)));
  if (!t) return nullptr;
  t->slots = static_cast<void**>(alloc_fn(prime_tab[index].prime, sizeof(void*)));
  if (!t->slots) {
    if (free_fn) free_fn(t);
    return nullptr;
  }
  t->alloc_fn = alloc_fn;
  t->free_fn = free_fn;
  return init_table(t, index, hash_fn, eq_fn, del_fn);
}

htab_t htab_create_alloc_ex(size_t size, htab_hash hash_fn, htab_eq eq_fn, htab_del del_fn,
                            void* context, htab_alloc_with_arg alloc_fn,
                            htab_free_with_arg free_fn) {
  unsigned index = higher_prime_index(size);
  auto* t = static_cast<htab_t>(alloc_fn(context, 1, sizeof(htab)));
  if (!t) return nullptr;
  t->slots = static_cast<void**>(alloc_fn(context, prime_tab[index].prime, sizeof(void*)));
  if (!t->slots) {
    if (free_fn) free_fn(context, t);
    return nullptr;
  }
  // alloc_fn and free_fn stay null from the zeroed record, so table_free falls through to the
  // context version.
  t->alloc_context = context;
  t->context_alloc_fn = alloc_fn;
  t->context_free_fn = free_fn;
  return init_table(t, index, hash_fn, eq_fn, del_fn);
}

// Entries already stored are not rehashed, so a hash or equality function that disagrees with the
// earlier one would make them unfindable.
void htab_set_functions_ex(htab_t t, htab_hash hash_fn, htab_eq eq_fn, htab_del del_fn,
                           void* context, htab_alloc_with_arg alloc_fn,
                           htab_free_with_arg free_fn) {
  t->hash_fn = hash_fn;
  t->eq_fn = eq_fn;
  t->del_fn = del_fn;
  t->alloc_context = context;
  t->context_alloc_fn = alloc_fn;
  t->context_free_fn = free_fn;
}

htab_t htab_create(size_t size, htab_hash hash_fn, htab_eq eq_fn, htab_del del_fn) {
  return htab_create_alloc(size, hash_fn, eq_fn, del_fn, xcalloc, free);
}

// With calloc, running out of memory shows as a null table here and as a null slot from a later
// INSERT.
htab_t htab_try_create(size_t size, htab_hash hash_fn, htab_eq eq_fn, htab_del del_fn) {
  return htab_create_alloc(size, hash_fn, eq_fn, del_fn, calloc, free);
}

void htab_delete(htab_t t) {
  delete_all_elements(t);
  table_free(t, t->slots);
  // The record goes last, because the slot pointer and the free functions are read from it.
  table_free(t, t);
}

void htab_empty(htab_t t) {
  delete_all_elements(t);
  void** fresh = nullptr;
  if (t->size > empty_shrink_threshold)
    fresh = static_cast<void**>(table_alloc(t, empty_shrink_slots, sizeof(void*)));
  if (fresh) {
    table_free(t, t->slots);
    t->slots = fresh;
    // empty_shrink_slots must itself be a prime of the table, so that this row's prime equals the
    // size set next.
    t->prime_index = higher_prime_index(empty_shrink_slots);
    t->size = empty_shrink_slots;
  } else {
    // A small table, or a large one whose smaller array could not be had: clear in place.
    for (size_t i = 0; i < t->size; ++i) t->slots[i] = HTAB_EMPTY_ENTRY;
  }
  t->element_count = 0;
  t->deleted_count = 0;
}

// Returns the matching entry, or HTAB_EMPTY_ENTRY when the key is absent. Deleted markers are
// skipped without calling eq_fn, which therefore sees only live entries.
void* htab_find_with_hash(htab_t t, const void* key, hashval_t hash) {
  t->searches++;
  size_t size = t->size;
  hashval_t index = hash_mod(hash, t->prime_index);
  void* e = t->slots[index];
  if (e == HTAB_EMPTY_ENTRY || (e != HTAB_DELETED_ENTRY && t->eq_fn(e, key))) return e;
  hashval_t step = hash_mod_m2(hash, t->prime_index);
  for (;;) {
    t->collisions++;
    index += step;
    // index is below size and step is at most size - 2, so one subtraction takes the place of a
    // modulo.
    if (index >= size) index -= size;
    e = t->slots[index];
    if (e == HTAB_EMPTY_ENTRY || (e != HTAB_DELETED_ENTRY && t->eq_fn(e, key))) return e;
  }
}

void* htab_find(htab_t t, const void* key) {
  return htab_find_with_hash(t, key, t->hash_fn(key));
}

// With INSERT, an absent key yields an empty slot that is already counted, so the caller must
// store its entry there; null means the rebuild failed. With NO_INSERT, null means the key is
// absent.
void** htab_find_slot_with_hash(htab_t t, const void* key, hashval_t hash,
                                enum insert_option insert) {
  // The test counts deleted markers too, since they lengthen probes as live entries do. A table of
  // 7 rebuilds when 6 slots are used, so one is always empty after an insert.
  if (insert == INSERT && t->element_count * 4 >= t->size * 3 && !htab_expand(t))
    return nullptr;

  t->searches++;
  size_t size = t->size;
  hashval_t index = hash_mod(hash, t->prime_index);
  hashval_t step = 0;
  void** first_deleted = nullptr;
  for (;;) {
    void** slot = t->slots + index;
    void* e = *slot;
    if (e == HTAB_EMPTY_ENTRY) {
      if (insert == NO_INSERT) return nullptr;
      if (first_deleted) {
        // element_count stays as it is, because it already included the marker.
        t->deleted_count--;
        *first_deleted = HTAB_EMPTY_ENTRY;
        return first_deleted;
      }
      t->element_count++;
      return slot;
    }
    if (e == HTAB_DELETED_ENTRY) {
      // Only remembered for now: the key may still be stored further along, and reusing this slot
      // at once could create a duplicate.
      if (!first_deleted) first_deleted = slot;
    } else if (t->eq_fn(e, key)) {
      return slot;
    }
    // Zero means not yet computed, as a real step is at least 1; a hit on the first slot saves the
    // second hash.
    if (step == 0) step = hash_mod_m2(hash, t->prime_index);
    t->collisions++;
    index += step;
    if (index >= size) index -= size;
  }
}

void** htab_find_slot(htab_t t, const void* key, enum insert_option insert) {
  return htab_find_slot_with_hash(t, key, t->hash_fn(key), insert);
}

void htab_remove_elt_with_hash(htab_t t, const void* key, hashval_t hash) {
  void** slot = htab_find_slot_with_hash(t, key, hash, NO_INSERT);
  if (!slot) return;
  if (t->del_fn) t->del_fn(*slot);
  *slot = HTAB_DELETED_ENTRY;
  // The slot becomes a marker, not empty, because an empty slot would cut off entries whose probes
  // passed through it. element_count keeps counting it until a rebuild or htab_empty.
  t->deleted_count++;
}

void htab_remove_elt(htab_t t, const void* key) {
  htab_remove_elt_with_hash(t, key, t->hash_fn(key));
}

void htab_clear_slot(htab_t t, void** slot) {
  // The range is checked first, so a pointer outside the current array is not dereferenced.
  if (slot < t->slots || slot >= t->slots + t->size || !live(*slot)) abort();
  if (t->del_fn) t->del_fn(*slot);
  *slot = HTAB_DELETED_ENTRY;
  t->deleted_count++;
}

// A zero return from the callback stops the walk. The callback may clear its slot with
// htab_clear_slot, but must not insert, since a rebuild would free the array being walked.
void htab_traverse_noresize(htab_t t, htab_trav callback, void* argument) {
  void** slots = t->slots;
  size_t size = t->size;
  for (size_t i = 0; i < size; ++i)
    if (live(slots[i]) && !callback(slots + i, argument)) break;
}

void htab_traverse(htab_t t, htab_trav callback, void* argument) {
  // Shrinking first avoids walking a mostly empty array. The result can be ignored, because after
  // a failure the old array is still complete.
  if ((t->element_count - t->deleted_count) * 8 < t->size) htab_expand(t);
  htab_traverse_noresize(t, callback, argument);
}

size_t htab_size(htab_t t) { return t->size; }
size_t htab_elements(htab_t t) { return t->element_count - t->deleted_count; }

// Average number of extra probes per search; probes made during a rebuild are not counted.
double htab_collisions(htab_t t) {
  if (t->searches == 0) return 0.0;
  return static_cast<double>(t->collisions) / t->searches;
}

hashval_t htab_hash_string(const void* text) {
  const unsigned char* s = static_cast<const unsigned char*>(text);
  hashval_t r = 0;
  // Arithmetic wraps modulo 2^32: "a" gives 97 - 113 = 0xfffffff0, and the empty string gives 0.
  // Unsigned bytes keep the result independent of the signedness of char.
  for (; *s; ++s) r = r * 67 + *s - 113;
  return r;
}

namespace {

// Each step changes one word using only the other two, so it can be undone and distinct triples
// stay distinct.
inline void mix(hashval_t& a, hashval_t& b, hashval_t& c) {
  a -= b; a -= c; a ^= c >> 13;
  b -= c; b -= a; b ^= a << 8;
  c -= a; c -= b; c ^= b >> 13;
  a -= b; a -= c; a ^= c >> 12;
  b -= c; b -= a; b ^= a << 16;
  c -= a; c -= b; c ^= b >> 5;
  a -= b; a -= c; a ^= c >> 3;
  b -= c; b -= a; b ^= a << 10;
  c -= a; c -= b; c ^= b >> 15;
}

// Assembles the word byte by byte, so the hash depends neither on the host's byte order nor on
// alignment.
hashval_t word_at(const unsigned char* p) {
  return p[0] | (static_cast<hashval_t>(p[1]) << 8) | (static_cast<hashval_t>(p[2]) << 16) |
         (static_cast<hashval_t>(p[3]) << 24);
}

}  // namespace

// Passing the result of one call as the seed of the next hashes several pieces as a chain.
hashval_t iterative_hash(const void* bytes, size_t length, hashval_t seed) {
  const unsigned char* k = static_cast<const unsigned char*>(bytes);
  hashval_t a = 0x9e3779b9, b = 0x9e3779b9, c = seed;
  size_t len = length;
  while (len >= 12) {
    a += word_at(k);
    b += word_at(k + 4);
    c += word_at(k + 8);
    mix(a, b, c);
    k += 12;
    len -= 12;
  }
  // Adds the full length, not the remaining len. The tail bytes of c start at bit 8, leaving its
  // low byte to the length.
  c += static_cast<hashval_t>(length);
  // The cases fall through from the last byte to the first: for 14 bytes len is 2, so k[1] and
  // k[0] go into a.
  switch (len) {
    case 11: c += static_cast<hashval_t>(k[10]) << 24; [[fallthrough]];
    case 10: c += static_cast<hashval_t>(k[9]) << 16; [[fallthrough]];
    case 9: c += static_cast<hashval_t>(k[8]) << 8; [[fallthrough]];
    case 8: b += static_cast<hashval_t>(k[7]) << 24; [[fallthrough]];
    case 7: b += static_cast<hashval_t>(k[6]) << 16; [[fallthrough]];
    case 6: b += static_cast<hashval_t>(k[5]) << 8; [[fallthrough]];
    case 5: b += k[4]; [[fallthrough]];
    case 4: a += static_cast<hashval_t>(k[3]) << 24; [[fallthrough]];
    case 3: a += static_cast<hashval_t>(k[2]) << 16; [[fallthrough]];
    case 2: a += static_cast<hashval_t>(k[1]) << 8; [[fallthrough]];
    case 1: a += k[0]; break;
    default: break;
  }
  mix(a, b, c);
  return c;
}
