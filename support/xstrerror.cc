#include <cstdio>
#include <cstring>

#include "support/xstring.h"

const char* xstrerror(int errnum) {
  // strerror always answers, even for numbers it does not know; the description lookup
  // answers null for those, which is when the fallback text is wanted.
  if (const char* text = strerrordesc_np(errnum)) return text;
  static char buf[43];
  snprintf(buf, sizeof buf, "undocumented error #%d", errnum);
  return buf;
}
