// The method symbols of the older Objective-C compilers: "_i_" (instance) or "_c_" (class
// method), the class, "_", the category (empty when there is none), "_", and the selector
// with each ':' written as '_'.
#include <cstring>
#include <string>

#include "dorv/objc/objc_lang.h"
#include "support/xstring.h"

char* objc_demangle(const char* mangled, int options) {
  (void)options;
  if (mangled == nullptr || mangled[0] != '_' || (mangled[1] != 'i' && mangled[1] != 'c') || mangled[2] != '_')
    return nullptr;
  std::string out = mangled[1] == 'i' ? "-[" : "+[";
  const char* p = mangled + 3;
  // Leading underscores belong to the class name.
  const char* cls = p;
  while (*p == '_') p++;
  const char* end = strchr(p, '_');
  if (end == nullptr) return nullptr;
  out.append(cls, end);
  p = end + 1;
  if (*p == '_') {
    out += ' ';
    p++;
  } else {
    const char* category_end = strchr(p, '_');
    if (category_end == nullptr) return nullptr;
    out += '(';
    out.append(p, category_end);
    out += ") ";
    p = category_end + 1;
  }
  // Leading underscores belong to the selector; the others stand for colons.
  while (*p == '_') out += *p++;
  for (; *p != '\0'; p++) out += *p == '_' ? ':' : *p;
  out += ']';
  return xstrdup(out.c_str());
}
