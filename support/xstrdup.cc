/*
 * Copies a string with its terminator; memcpy returns its destination, the new block.
 */
#include <cstring>

#include "support/xmalloc.h"
#include "support/xstring.h"

char* xstrdup(const char* text) {
  size_t n = strlen(text) + 1;
  return static_cast<char*>(memcpy(xmalloc(n), text, n));
}
