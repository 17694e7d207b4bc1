#include "support/objalloc.h"

#include <gtest/gtest.h>

namespace {

struct Arena {
  objalloc* o = objalloc_create();
  ~Arena() { objalloc_free(o); }
  char* alloc(size_t n) { return static_cast<char*>(objalloc_alloc(o, n)); }
  // Uses up the current chunk so that exactly `left` bytes remain.
  void leave(unsigned left) { alloc(o->remaining - left); }
};

constexpr unsigned usable = OBJALLOC_CHUNK_SIZE - OBJALLOC_CHUNK_HEADER_SIZE;

TEST(Objalloc, ZeroByteRequestsAreDistinctWords) {
  Arena a;
  ASSERT_NE(a.o, nullptr);
  EXPECT_EQ(a.o->remaining, usable);
  char* p = a.alloc(0);
  char* q = a.alloc(0);
  EXPECT_EQ(q - p, 4);
  EXPECT_EQ(a.alloc(5) - q, 4);
  EXPECT_EQ(a.o->remaining, usable - 16);
}

TEST(Objalloc, RequestsThatDoNotFitAreSortedByTheBigThreshold) {
  struct Case {
    size_t len;
    bool big;  // gets a chunk of its own
  };
  for (Case c : {Case{509, true}, Case{512, true}, Case{505, false}, Case{508, false}}) {
    SCOPED_TRACE(c.len);
    Arena a;
    a.leave(100);
    char* cur = a.o->current;
    void* old_head = a.o->chunks;
    char* p = a.alloc(c.len);
    if (c.big) {
      // The current small chunk is left as it was and keeps serving small requests.
      EXPECT_EQ(a.o->current, cur);
      EXPECT_EQ(a.o->remaining, 100u);
      EXPECT_EQ(p, static_cast<char*>(a.o->chunks) + OBJALLOC_CHUNK_HEADER_SIZE);
      EXPECT_EQ(a.alloc(8), cur);
    } else {
      EXPECT_NE(a.o->chunks, old_head);
      EXPECT_EQ(p, static_cast<char*>(a.o->chunks) + OBJALLOC_CHUNK_HEADER_SIZE);
      EXPECT_EQ(a.o->remaining, usable - 508);
    }
  }
  // A big request that fits is simply taken from the current chunk.
  Arena a;
  char* cur = a.o->current;
  void* head = a.o->chunks;
  EXPECT_EQ(a.alloc(600), cur);
  EXPECT_EQ(a.o->chunks, head);
  EXPECT_EQ(a.o->remaining, usable - 600);
}

TEST(Objalloc, FreeBlockInASmallChunkDropsNewerChunks) {
  Arena a;
  a.leave(0);
  char* first = a.alloc(16);  // starts a new small chunk
  void* fresh_chunk = a.o->chunks;
  a.leave(100);
  a.alloc(1000);  // a big chunk after `first`
  a.leave(0);
  a.alloc(16);  // and another small chunk
  objalloc_free_block(a.o, first);
  EXPECT_EQ(a.o->chunks, fresh_chunk);
  EXPECT_EQ(a.o->current, first);
  EXPECT_EQ(a.o->remaining, usable);
  EXPECT_EQ(a.alloc(4), first);
}

TEST(Objalloc, FreeBlockKeepsBigChunksMadeBeforeTheBlock) {
  Arena a;
  a.leave(200);
  char* big = a.alloc(2000);
  void* big_chunk = a.o->chunks;
  char* small = a.alloc(8);
  a.alloc(3000);  // made after `small`: freed with it
  objalloc_free_block(a.o, small);
  EXPECT_EQ(a.o->chunks, big_chunk);
  EXPECT_EQ(a.o->current, small);
  EXPECT_EQ(a.o->remaining, 200u);
  big[1999] = 1;  // still ours
}

TEST(Objalloc, FreeBlockOfABigChunkRewindsToWhereItWasMade) {
  Arena a;
  a.leave(300);
  void* first_chunk = a.o->chunks;
  char* cur = a.o->current;
  char* big = a.alloc(4000);
  a.alloc(200);
  a.leave(0);
  a.alloc(40);  // a newer small chunk
  objalloc_free_block(a.o, big);
  EXPECT_EQ(a.o->chunks, first_chunk);
  EXPECT_EQ(a.o->current, cur);
  EXPECT_EQ(a.o->remaining, 300u);
}

TEST(Objalloc, FreeBlockOfAForeignPointerAborts) {
  Arena a, b;
  char* foreign = b.alloc(8);
  EXPECT_DEATH(objalloc_free_block(a.o, foreign), "");
}

TEST(Objalloc, ImpossibleSizesFailWithoutTouchingTheArena) {
  Arena a;
  unsigned left = a.o->remaining;
  EXPECT_EQ(objalloc_alloc(a.o, ~static_cast<size_t>(0)), nullptr);
  EXPECT_EQ(_objalloc_alloc(a.o, ~static_cast<size_t>(0) - 5), nullptr);
  EXPECT_EQ(a.o->remaining, left);
}

}  // namespace
