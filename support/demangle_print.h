// A heap string grown by doubling, filled through a print callback; used by the
// demangling entry points that return a new string.
#pragma once

#include <cstddef>
#include <cstdlib>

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

}  // namespace ixo
