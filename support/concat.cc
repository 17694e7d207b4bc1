#include "support/concat.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "support/xmalloc.h"

char* concat_buffer_ptr = nullptr;

namespace {

size_t vlength(const char* first, va_list args) {
  size_t n = 0;
  for (const char* s = first; s; s = va_arg(args, const char*)) n += strlen(s);
  return n;
}

char* vcopy(char* dst, const char* first, va_list args) {
  char* end = dst;
  for (const char* s = first; s; s = va_arg(args, const char*)) {
    size_t n = strlen(s);
    memcpy(end, s, n);
    end += n;
  }
  *end = '\0';
  return dst;
}

// The strings joined in a new allocation.
char* vconcat(const char* first, va_list args) {
  va_list again;
  va_copy(again, args);
  char* out = static_cast<char*>(xmalloc(vlength(first, args) + 1));
  vcopy(out, first, again);
  va_end(again);
  return out;
}

}  // namespace

size_t concat_length(const char* first, ...) {
  va_list args;
  va_start(args, first);
  size_t n = vlength(first, args);
  va_end(args);
  return n;
}

char* concat_copy(char* dst, const char* first, ...) {
  va_list args;
  va_start(args, first);
  vcopy(dst, first, args);
  va_end(args);
  return dst;
}

char* concat_copy2(const char* first, ...) {
  va_list args;
  va_start(args, first);
  vcopy(concat_buffer_ptr, first, args);
  va_end(args);
  return concat_buffer_ptr;
}

char* concat(const char* first, ...) {
  va_list args;
  va_start(args, first);
  char* out = vconcat(first, args);
  va_end(args);
  return out;
}

char* reconcat(char* old, const char* first, ...) {
  va_list args;
  va_start(args, first);
  char* out = vconcat(first, args);
  va_end(args);
  free(old);
  return out;
}
