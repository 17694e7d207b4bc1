/*
 * Escapes a string in two passes: the first adds up the output length, the second fills a buffer
 * of exactly that size. Both take their replacements from entity_of, so they cannot disagree on
 * the length.
 */
#include "support/xml_escape.h"

#include <cstring>

#include "support/xmalloc.h"

namespace {

const char* entity_of(char c) {
  switch (c) {
    case '"': return "&quot;";
    case '\'': return "&apos;";
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return nullptr;
  }
}

}  // namespace

char* xml_escape_text(const char* text) {
  // Starts at 1 for the terminator: "a<b" needs 1 + 1 + 4 + 1 = 7 bytes.
  size_t size = 1;
  for (const char* p = text; *p != '\0'; p++) {
    const char* entity = entity_of(*p);
    size += entity != nullptr ? std::strlen(entity) : 1;
  }
  char* result = static_cast<char*>(xmalloc(size));
  char* out = result;
  for (const char* p = text; *p != '\0'; p++) {
    if (const char* entity = entity_of(*p)) {
      size_t n = std::strlen(entity);
      std::memcpy(out, entity, n);
      out += n;
    } else {
      *out++ = *p;
    }
  }
  *out = '\0';
  return result;
}
