// Chunks begin with two pointer words: the next (older) chunk, and resume_at, which is
// null in a small-object chunk and in a big chunk holds the arena's current position when
// the big chunk was made. The oldest chunk is always the small one made at creation, so
// every big chunk has a small-object chunk behind it.
#include "support/objalloc.h"

#include <cstdlib>

namespace {

struct chunk {
  chunk* next;
  char* resume_at;
};
static_assert(sizeof(chunk) == OBJALLOC_CHUNK_HEADER_SIZE);

char* payload(chunk* c) { return reinterpret_cast<char*>(c) + OBJALLOC_CHUNK_HEADER_SIZE; }
char* end_of_small(chunk* c) { return reinterpret_cast<char*>(c) + OBJALLOC_CHUNK_SIZE; }
bool is_small(const chunk* c) { return c->resume_at == nullptr; }

bool holds(chunk* c, char* block) {
  if (is_small(c)) return block > reinterpret_cast<char*>(c) && block < end_of_small(c);
  return block == payload(c);
}

void start_small_chunk(objalloc* o, chunk* c) {
  o->chunks = c;
  o->current = payload(c);
  o->remaining = OBJALLOC_CHUNK_SIZE - OBJALLOC_CHUNK_HEADER_SIZE;
}

}  // namespace

objalloc* objalloc_create(void) {
  auto* o = static_cast<objalloc*>(malloc(sizeof(objalloc)));
  if (!o) return nullptr;
  auto* c = static_cast<chunk*>(malloc(OBJALLOC_CHUNK_SIZE));
  if (!c) {
    free(o);
    return nullptr;
  }
  c->next = nullptr;
  c->resume_at = nullptr;
  start_small_chunk(o, c);
  return o;
}

void* _objalloc_alloc(objalloc* o, size_t len) {
  if (len == 0) len = 1;
  // A length this close to the top of the address space cannot be had; refusing it here
  // keeps the rounding and the header addition below from wrapping.
  if (len > ~static_cast<size_t>(0) - OBJALLOC_CHUNK_HEADER_SIZE - OBJALLOC_ALIGN) return nullptr;
  len = (len + OBJALLOC_ALIGN - 1) & ~static_cast<size_t>(OBJALLOC_ALIGN - 1);

  if (len <= o->remaining) {
    char* p = o->current;
    o->current += len;
    o->remaining -= static_cast<unsigned int>(len);
    return p;
  }

  if (len >= OBJALLOC_BIG_REQUEST) {
    auto* c = static_cast<chunk*>(malloc(OBJALLOC_CHUNK_HEADER_SIZE + len));
    if (!c) return nullptr;
    c->next = static_cast<chunk*>(o->chunks);
    c->resume_at = o->current;
    o->chunks = c;
    return payload(c);
  }

  auto* c = static_cast<chunk*>(malloc(OBJALLOC_CHUNK_SIZE));
  if (!c) return nullptr;
  c->next = static_cast<chunk*>(o->chunks);
  c->resume_at = nullptr;
  start_small_chunk(o, c);
  char* p = o->current;
  o->current += len;
  o->remaining -= static_cast<unsigned int>(len);
  return p;
}

void objalloc_free(objalloc* o) {
  for (chunk* c = static_cast<chunk*>(o->chunks); c;) {
    chunk* next = c->next;
    free(c);
    c = next;
  }
  free(o);
}

void objalloc_free_block(objalloc* o, void* block_ptr) {
  char* block = static_cast<char*>(block_ptr);
  chunk* head = static_cast<chunk*>(o->chunks);

  // Find the chunk that holds block, remembering the nearest newer small-object chunk.
  chunk* found = nullptr;
  chunk* newer_small = nullptr;
  for (chunk* c = head; c; c = c->next) {
    if (holds(c, block)) {
      found = c;
      break;
    }
    if (is_small(c)) newer_small = c;
  }
  if (!found) abort();

  if (is_small(found)) {
    chunk* c = head;
    // Everything up to and including the nearest newer small chunk is newer than block.
    if (newer_small) {
      for (;;) {
        chunk* next = c->next;
        bool last = c == newer_small;
        free(c);
        c = next;
        if (last) break;
      }
    }
    // What is left before found are big chunks made while found was current: those made
    // after block (their resume_at lies beyond it) go too.
    while (c != found && c->resume_at > block) {
      chunk* next = c->next;
      free(c);
      c = next;
    }
    o->chunks = c;
    o->current = block;
    o->remaining = static_cast<unsigned int>(end_of_small(found) - block);
    return;
  }

  // block is the payload of a big chunk: everything through it goes, and the arena
  // resumes where it stood when that chunk was made.
  char* resume = found->resume_at;
  chunk* after = found->next;
  for (chunk* c = head; c != after;) {
    chunk* next = c->next;
    free(c);
    c = next;
  }
  o->chunks = after;
  o->current = resume;
  chunk* small = after;
  while (!is_small(small)) small = small->next;
  o->remaining = static_cast<unsigned int>(end_of_small(small) - resume);
}
