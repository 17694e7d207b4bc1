// The C library's obstacks with the debugger's checked allocator for their chunks.
// Alignment is computed from the object's own base: the library's default form offsets a
// null pointer, which is undefined behaviour.
#pragma once

#include <obstack.h>

#include "dorv/text/utils.h"

#undef __PTR_ALIGN
#define __PTR_ALIGN(B, P, A) __BPTR_ALIGN(B, P, A)

#ifndef obstack_chunk_alloc
#define obstack_chunk_alloc xmalloc
#define obstack_chunk_free xfree
#endif
