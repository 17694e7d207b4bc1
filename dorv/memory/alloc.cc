// The debugger's checked allocators. They take the place of the support library's (whose
// routines such as concat and xstrdup call them), so that exhaustion reaches the user as
// an internal problem with its questions instead of ending the process silently.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/memory/obstack.h"
#include "dorv/text/utils.h"

void* xmalloc(size_t size) {
  if (size == 0) size = 1;
  void* p = malloc(size);
  if (p == nullptr) nomem(static_cast<long>(size));
  return p;
}

void* xcalloc(size_t count, size_t size) {
  if (count == 0 || size == 0) count = size = 1;
  void* p = calloc(count, size);
  if (p == nullptr) nomem(static_cast<long>(count * size));
  return p;
}

void* xrealloc(void* block, size_t size) {
  if (size == 0) size = 1;
  void* p = block != nullptr ? realloc(block, size) : malloc(size);
  if (p == nullptr) nomem(static_cast<long>(size));
  return p;
}

void* xzalloc(size_t size) { return xcalloc(1, size); }

void xfree(void* block) {
  if (block != nullptr) free(block);
}

char* savestring(const char* text, size_t length) {
  char* p = static_cast<char*>(xmalloc(length + 1));
  memcpy(p, text, length);
  p[length] = '\0';
  return p;
}

char* xstrvprintf(const char* format, va_list ap) {
  char* ret = nullptr;
  int status = vasprintf(&ret, format, ap);
  if (status < 0 || ret == nullptr) internal_error(__FILE__, __LINE__, _("vasprintf call failed"));
  // The text came from the C library's allocator; it is freed with xfree (free).
  return ret;
}

char* xstrprintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char* ret = xstrvprintf(format, ap);
  va_end(ap);
  return ret;
}

void xvasprintf(char** ret, const char* format, va_list ap) { *ret = xstrvprintf(format, ap); }

void xasprintf(char** ret, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  *ret = xstrvprintf(format, ap);
  va_end(ap);
}

int xsnprintf(char* str, size_t size, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int ret = vsnprintf(str, size, format, ap);
  va_end(ap);
  if (ret < 0 || static_cast<size_t>(ret) >= size)
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "xsnprintf", "ret < size");
  return ret;
}

void* hashtab_obstack_allocate(void* data, size_t size, size_t count) {
  size_t total = size * count;
  void* ptr = obstack_alloc(static_cast<struct obstack*>(data), total);
  memset(ptr, 0, total);
  return ptr;
}

void dummy_obstack_deallocate(void*, void*) {}
