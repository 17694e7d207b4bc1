// An arena: small allocations carved out of 4064-byte chunks from malloc, freed all
// together (objalloc_free) or back to a remembered block (objalloc_free_block). Requests
// are rounded up to a multiple of 4 (0 counts as 1). A request that does not fit the
// current chunk gets a chunk of its own when it is 512 bytes or more, else starts a new
// small-object chunk. Failure is a null result; the arena prints nothing.
#pragma once

#include <cstddef>

struct objalloc {
  char* current;           // next free byte of the newest small-object chunk
  unsigned int remaining;  // free bytes from current to that chunk's end
  void* chunks;            // newest chunk; chunks are linked newest to oldest
};

enum : unsigned int {
  OBJALLOC_ALIGN = 4,
  OBJALLOC_CHUNK_HEADER_SIZE = 8,  // next chunk, and resume_at (null in a small chunk)
  OBJALLOC_CHUNK_SIZE = 4064,      // a small-object chunk, header included
  OBJALLOC_BIG_REQUEST = 512,
};

// A new arena with its first small-object chunk, or null.
objalloc* objalloc_create(void);

// The slow path of objalloc_alloc; callers may call it directly.
void* _objalloc_alloc(objalloc* o, size_t len);

// The fast path, expanded at every call site: a compare, an add and a subtract.
inline void* objalloc_alloc(objalloc* o, size_t len) {
  if (len == 0) len = 1;
  if (len > ~static_cast<size_t>(0) - (OBJALLOC_ALIGN - 1)) return nullptr;
  len = (len + OBJALLOC_ALIGN - 1) & ~static_cast<size_t>(OBJALLOC_ALIGN - 1);
  if (len <= o->remaining) {
    char* p = o->current;
    o->current += len;
    o->remaining -= static_cast<unsigned int>(len);
    return p;
  }
  return _objalloc_alloc(o, len);
}

// Frees every chunk, then the record.
void objalloc_free(objalloc* o);

// Frees block and everything allocated after it in this arena. block must have come from
// an allocation of this arena; anything else ends the process with abort().
void objalloc_free_block(objalloc* o, void* block);
