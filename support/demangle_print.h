// A heap string grown by doubling, filled through a print callback; used by the
// demangling entry points that return a new string.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "support/demangle.h"

namespace ixo {

struct GrowableString {
  char* text = nullptr;
  size_t length = 0;
  size_t allocated = 0;
  bool allocation_failed = false;
};

// Grows to at least `need` bytes; on failure frees the text and sets allocation_failed.
void growable_string_resize(GrowableString* dgs, size_t need);
// A demangle_callback appending to the GrowableString passed as its argument.
void growable_string_callback(const char* text, size_t length, void* opaque);

// Prints like cplus_demangle_print_callback, failing once `budget` characters and nodes
// have been printed (a tree that shares nodes can describe exponentially long text).
int demangle_print_with_budget(int options, const demangle_component* tree,
                               demangle_callback callback, void* opaque, long budget);

// The budget for the text of a mangled name of `length` characters: generous for any
// real name, small enough that a hostile one fails quickly.
inline long demangle_print_budget(size_t length) {
  long budget = 1L << 20;
  if (length < (1u << 20)) return budget + static_cast<long>(length) * 64;
  return 1L << 26;
}

}  // namespace ixo
