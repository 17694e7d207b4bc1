// The C library's obstacks with the debugger's checked allocator for their chunks.
// Alignment is computed from the object's own base: the library's default form offsets a
// null pointer, which is undefined behaviour.
#pragma once

#include <obstack.h>

#include "dorv/errors/errors.h"
#include "dorv/text/utils.h"

#undef __PTR_ALIGN
#define __PTR_ALIGN(B, P, A) __BPTR_ALIGN(B, P, A)

// The C library's macros take an object's length as an int, so a length of 2 GiB or more
// (a size read from a damaged file) would turn negative and be granted without room.
// Such a length is refused as memory that cannot be had.
#include <climits>
#include <cstddef>

inline int dorv_obstack_length(size_t length) {
  if (length > static_cast<size_t>(INT_MAX)) nomem(static_cast<long>(length > LONG_MAX ? LONG_MAX : length));
  return static_cast<int>(length);
}

#undef obstack_blank
#define obstack_blank(OBSTACK, length)                     \
  __extension__({                                          \
    struct obstack* __o = (OBSTACK);                       \
    int __len = dorv_obstack_length(length);               \
    if (__o->chunk_limit - __o->next_free < __len) _obstack_newchunk(__o, __len); \
    obstack_blank_fast(__o, __len);                        \
    (void)0;                                               \
  })

#ifndef obstack_chunk_alloc
#define obstack_chunk_alloc xmalloc
#define obstack_chunk_free xfree
#endif
