// The utilities' checked allocators. Only these and set_alloc_program_name live in this
// file: a program that brings its own xmalloc, xcalloc and xrealloc (the debugger) never
// pulls this object out of the library.
#include "support/xmalloc.h"

#include <cstdlib>

#include "support/alloc_state.h"

void set_alloc_program_name(const char* name) {
  ixo::alloc_program_name = name ? name : "";
  ixo::record_initial_break();
}

void* xmalloc(size_t size) {
  if (size == 0) size = 1;
  void* p = malloc(size);
  if (!p) report_alloc_failure(size);
  return p;
}

void* xcalloc(size_t count, size_t size) {
  if (count == 0 || size == 0) count = size = 1;
  void* p = calloc(count, size);
  if (!p) report_alloc_failure(count * size);
  return p;
}

void* xrealloc(void* block, size_t size) {
  if (size == 0) size = 1;
  void* p = block ? realloc(block, size) : malloc(size);
  if (!p) report_alloc_failure(size);
  return p;
}
