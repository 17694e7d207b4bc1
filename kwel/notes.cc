#include "kwel/notes.h"

#include <cstdint>
#include <cstring>

#include "support/objalloc.h"
#include "support/xmalloc.h"

namespace {
objalloc* arena() {
  static objalloc* a = nullptr;
  if (!a) {
    a = objalloc_create();
    if (!a) report_alloc_failure(sizeof(objalloc));
  }
  return a;
}
}  // namespace

void* notes_alloc(size_t size) {
  // Records are aligned to 8 bytes (they hold 64-bit fields); the arena aligns to 4.
  void* p = objalloc_alloc(arena(), size + 4);
  if (!p) report_alloc_failure(size);
  auto v = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<void*>((v + 7) & ~static_cast<uintptr_t>(7));
}

char* notes_strdup(std::string_view text) {
  char* p = static_cast<char*>(notes_alloc(text.size() + 1));
  memcpy(p, text.data(), text.size());
  p[text.size()] = 0;
  return p;
}
