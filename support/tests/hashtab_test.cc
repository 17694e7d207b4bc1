#include "support/hashtab.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Elements are small integers stored as pointers; the hash is the value itself, so that
// tests can place elements in chosen slots.
void* elt(uintptr_t v) { return reinterpret_cast<void*>(v); }
uintptr_t val(const void* p) { return reinterpret_cast<uintptr_t>(p); }
hashval_t ident_hash(const void* p) { return static_cast<hashval_t>(val(p)); }
int ident_eq(const void* a, const void* b) { return a == b; }

std::vector<uintptr_t> deleted;
void record_delete(void* p) { deleted.push_back(val(p)); }

void insert(htab_t t, uintptr_t v) {
  void** slot = htab_find_slot(t, elt(v), INSERT);
  ASSERT_NE(slot, nullptr);
  *slot = elt(v);
}

int collect(void** slot, void* arg) {
  static_cast<std::vector<uintptr_t>*>(arg)->push_back(val(*slot));
  return 1;
}

TEST(Htab, PrimeSizesAndGrowth) {
  for (auto [request, size] :
       {std::pair<size_t, size_t>{0, 7}, {7, 7}, {8, 13}, {100, 127}, {65522, 131071}}) {
    htab_t t = htab_create(request, ident_hash, ident_eq, nullptr);
    EXPECT_EQ(htab_size(t), size) << request;
    htab_delete(t);
  }
  htab_t t = htab_create(0, ident_hash, ident_eq, nullptr);
  for (uintptr_t v = 2; v < 8; ++v) insert(t, v);
  EXPECT_EQ(htab_size(t), 7u);  // six fit
  insert(t, 8);                 // 6 * 4 >= 7 * 3: grows to the first prime >= 12
  EXPECT_EQ(htab_size(t), 13u);
  EXPECT_EQ(htab_elements(t), 7u);
  for (uintptr_t v = 2; v < 9; ++v) EXPECT_EQ(htab_find(t, elt(v)), elt(v));
  EXPECT_EQ(htab_find(t, elt(9)), nullptr);
  htab_delete(t);
}

TEST(Htab, RequestBeyondThePrimeTableAborts) {
  EXPECT_DEATH(htab_create(4294967295u, ident_hash, ident_eq, nullptr),
               "Cannot find prime bigger than 4294967295\n");
}

TEST(Htab, DeletedSlotsAreReusedAndDroppedByARebuild) {
  deleted.clear();
  htab_t t = htab_create(13, ident_hash, ident_eq, record_delete);
  // 2 and 15 share the first probe (slot 2) of a 13-slot table; 15 goes one step on.
  insert(t, 2);
  insert(t, 15);
  htab_remove_elt(t, elt(2));
  EXPECT_EQ(deleted, std::vector<uintptr_t>{2});
  htab_remove_elt(t, elt(99));  // absent: nothing changes, no delete call
  EXPECT_EQ(deleted.size(), 1u);
  EXPECT_EQ(t->deleted_count, 1u);
  EXPECT_EQ(htab_find(t, elt(15)), elt(15));  // found past the deleted mark
  // 28 also starts at slot 2: the deleted slot is reused, not the next empty one.
  void** slot = htab_find_slot(t, elt(28), INSERT);
  EXPECT_EQ(slot, t->slots + 2);
  *slot = elt(28);
  EXPECT_EQ(t->deleted_count, 0u);
  EXPECT_EQ(t->element_count, 2u);

  // Fill with deletions until the growth check fires with few live elements: the size
  // stays (live * 2 <= 13, size <= 32) and the deleted marks are gone.
  for (uintptr_t v = 3; v < 11; ++v) insert(t, v);
  for (uintptr_t v = 3; v < 11; ++v) htab_remove_elt(t, elt(v));
  EXPECT_EQ(t->element_count, 10u);
  EXPECT_EQ(t->deleted_count, 8u);
  insert(t, 40);
  EXPECT_EQ(htab_size(t), 13u);
  EXPECT_EQ(t->deleted_count, 0u);
  EXPECT_EQ(t->element_count, 3u);
  for (size_t i = 0; i < t->size; ++i) EXPECT_NE(t->slots[i], HTAB_DELETED_ENTRY);
  htab_delete(t);
}

TEST(Htab, TraversalIsInSlotOrderAndShrinksSparseTables) {
  htab_t t = htab_create(1000, ident_hash, ident_eq, nullptr);
  EXPECT_EQ(htab_size(t), 1021u);
  for (uintptr_t v : {500, 20, 3, 7, 100, 41, 64, 9, 1000, 12}) insert(t, v);
  std::vector<uintptr_t> seen;
  htab_traverse_noresize(t, collect, &seen);
  EXPECT_EQ(seen, (std::vector<uintptr_t>{3, 7, 9, 12, 20, 41, 64, 100, 500, 1000}));
  EXPECT_EQ(htab_size(t), 1021u);
  seen.clear();
  htab_traverse(t, collect, &seen);  // 10 live of 1021: rebuilt with 31 slots first
  EXPECT_EQ(htab_size(t), 31u);
  std::vector<uintptr_t> in_order;
  for (size_t i = 0; i < t->size; ++i)
    if (val(t->slots[i]) > 1) in_order.push_back(val(t->slots[i]));
  EXPECT_EQ(seen, in_order);
  // A callback returning 0 stops the walk.
  int calls = 0;
  htab_traverse_noresize(
      t, [](void**, void* n) { return ++*static_cast<int*>(n) == 2 ? 0 : 1; }, &calls);
  EXPECT_EQ(calls, 2);
  htab_delete(t);
}

TEST(Htab, DeleteAndEmptyCallTheDeleteFunctionFromTheTopSlotDown) {
  deleted.clear();
  htab_t t = htab_create(13, ident_hash, ident_eq, record_delete);
  for (uintptr_t v : {5, 2, 11}) insert(t, v);
  htab_empty(t);
  EXPECT_EQ(deleted, (std::vector<uintptr_t>{11, 5, 2}));
  EXPECT_EQ(htab_elements(t), 0u);
  EXPECT_EQ(htab_find(t, elt(5)), nullptr);
  insert(t, 4);
  deleted.clear();
  htab_delete(t);
  EXPECT_EQ(deleted, std::vector<uintptr_t>{4});
}

TEST(Htab, EmptyingAHugeTableGivesBackMostOfIt) {
  htab_t t = htab_create(300000, ident_hash, ident_eq, nullptr);
  EXPECT_EQ(htab_size(t), 524287u);  // over 262144 slots
  insert(t, 77);
  htab_empty(t);
  EXPECT_EQ(htab_size(t), 509u);
  EXPECT_EQ(htab_find(t, elt(77)), nullptr);
  insert(t, 77);
  EXPECT_EQ(t->slots[77], elt(77));
  htab_delete(t);
  t = htab_create(200000, ident_hash, ident_eq, nullptr);  // 262139 slots: cleared in place
  htab_empty(t);
  EXPECT_EQ(htab_size(t), 262139u);
  htab_delete(t);
}

// Elements that carry an arbitrary hash, to see where the first probe lands.
struct Hashed {
  hashval_t hash;
};
hashval_t carried_hash(const void* p) { return static_cast<const Hashed*>(p)->hash; }

TEST(Htab, FirstProbeIsTheHashModuloThePrime) {
  uint32_t x = 2463534242u;
  for (size_t size : {7u, 13u, 61u, 509u, 8191u, 65521u, 1048573u}) {
    htab_t t = htab_create(size, carried_hash, ident_eq, nullptr);
    ASSERT_EQ(htab_size(t), size);
    std::vector<Hashed> items(4);
    for (Hashed& h : items) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      h.hash = x;
    }
    items[0].hash = 0xffffffffu;
    for (Hashed& h : items) {
      void** slot = htab_find_slot(t, &h, INSERT);
      ASSERT_NE(slot, nullptr);
      if (*slot == HTAB_EMPTY_ENTRY && t->collisions == 0) {
        EXPECT_EQ(static_cast<size_t>(slot - t->slots), h.hash % size) << size << " " << h.hash;
      }
      *slot = &h;
      htab_clear_slot(t, slot);  // the slot stays a deleted mark, first in a later probe
    }
    htab_delete(t);
  }
}

TEST(Htab, ClearSlotChecksTheSlot) {
  htab_t t = htab_create(7, ident_hash, ident_eq, nullptr);
  insert(t, 3);
  void** slot = htab_find_slot(t, elt(3), NO_INSERT);
  htab_clear_slot(t, slot);
  EXPECT_EQ(*slot, HTAB_DELETED_ENTRY);
  EXPECT_EQ(htab_elements(t), 0u);
  EXPECT_DEATH(htab_clear_slot(t, slot), "");           // already deleted
  EXPECT_DEATH(htab_clear_slot(t, t->slots + 7), "");   // outside the array
  htab_delete(t);
}

// A context allocator that counts what it hands out.
struct Pool {
  int allocs = 0, frees = 0;
  bool fail = false;
};
void* pool_alloc(void* ctx, size_t n, size_t size) {
  auto* p = static_cast<Pool*>(ctx);
  if (p->fail) return nullptr;
  ++p->allocs;
  return calloc(n, size);
}
void pool_free(void* ctx, void* mem) {
  ++static_cast<Pool*>(ctx)->frees;
  free(mem);
}

TEST(Htab, ContextAllocatorAndFailedGrowth) {
  Pool pool;
  htab_t t = htab_create_alloc_ex(0, ident_hash, ident_eq, nullptr, &pool, pool_alloc, pool_free);
  EXPECT_EQ(pool.allocs, 2);  // the record and the slots
  EXPECT_EQ(t->alloc_fn, nullptr);
  for (uintptr_t v = 2; v < 8; ++v) insert(t, v);
  pool.fail = true;
  EXPECT_EQ(htab_find_slot(t, elt(50), INSERT), nullptr);  // needs to grow: fails cleanly
  EXPECT_EQ(htab_size(t), 7u);
  EXPECT_EQ(htab_elements(t), 6u);
  EXPECT_NE(htab_find_slot(t, elt(5), NO_INSERT), nullptr);  // lookups still work
  pool.fail = false;
  htab_delete(t);
  EXPECT_EQ(pool.frees, pool.allocs);
  pool.fail = true;
  EXPECT_EQ(htab_create_alloc_ex(0, ident_hash, ident_eq, nullptr, &pool, pool_alloc, pool_free),
            nullptr);
}

TEST(Htab, StatisticsCountSearchesAndExtraProbes) {
  htab_t t = htab_create(13, ident_hash, ident_eq, nullptr);
  EXPECT_EQ(htab_collisions(t), 0.0);
  insert(t, 2);
  insert(t, 15);  // one extra probe
  EXPECT_EQ(t->searches, 2u);
  EXPECT_EQ(t->collisions, 1u);
  EXPECT_EQ(htab_collisions(t), 0.5);
  htab_delete(t);
}

TEST(Htab, StringAndPointerHashes) {
  EXPECT_EQ(htab_hash_string(""), 0u);
  EXPECT_EQ(htab_hash_string("a"), 4294967280u);
  EXPECT_EQ(htab_hash_string("abc"), 0xfffee375u);
  EXPECT_EQ(htab_hash_pointer(elt(0x80000000u)), static_cast<hashval_t>(0xf0000000u));
  EXPECT_TRUE(htab_eq_pointer(elt(8), elt(8)));
  EXPECT_FALSE(htab_eq_pointer(elt(8), elt(16)));
}

// The lookup2 mixing step, written out once more for the expected values.
hashval_t mixed_c(hashval_t a, hashval_t b, hashval_t c) {
  a -= b; a -= c; a ^= c >> 13; b -= c; b -= a; b ^= a << 8; c -= a; c -= b; c ^= b >> 13;
  a -= b; a -= c; a ^= c >> 12; b -= c; b -= a; b ^= a << 16; c -= a; c -= b; c ^= b >> 5;
  a -= b; a -= c; a ^= c >> 3; b -= c; b -= a; b ^= a << 10; c -= a; c -= b; c ^= b >> 15;
  return c;
}

TEST(Htab, IterativeHash) {
  EXPECT_EQ(iterative_hash("", 0, 42), mixed_c(0x9e3779b9, 0x9e3779b9, 42));
  // Three bytes land in a, at shifts 0, 8 and 16; the length goes into c.
  EXPECT_EQ(iterative_hash("abc", 3, 7),
            mixed_c(0x9e3779b9 + 0x636261, 0x9e3779b9, 7 + 3));
  // The result does not depend on the alignment of the data.
  alignas(4) char buf[32] = "0123456789abcdefghijklmnopq";
  hashval_t h = iterative_hash(buf, 27, 1);
  memmove(buf + 1, buf, 27);
  EXPECT_EQ(iterative_hash(buf + 1, 27, 1), h);
  EXPECT_NE(iterative_hash(buf + 1, 27, 2), h);
}

}  // namespace
