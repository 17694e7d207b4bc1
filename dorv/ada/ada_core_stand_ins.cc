// Until the Ada core joins this branch: weak stand-ins, which its definitions replace.
#include <cstring>

#include "dorv/ada/ada_core_names.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/symtab/lookup.h"
#include "dorv/text/utils.h"

// Encoding and decoding hand the name back unchanged, so a name keeps its linkage form here and
// only its last dotted part is ever split off.
#define WEAK __attribute__((weak))

WEAK const char* ada_encode(const char* decoded) { return decoded; }
WEAK const char* ada_decode(const char* encoded) { return encoded; }
WEAK const char* ada_unqualified_name(const char* decoded) {
  const char* dot = std::strrchr(decoded, '.');
  return dot != nullptr ? dot + 1 : decoded;
}
WEAK char* add_angle_brackets(const char* str) { return xstrprintf("<%s>", str); }
// The minimal symbol "adainit" decides for Ada; without it the caller's language comes back as it
// was.
WEAK enum language ada_update_initial_language(enum language lang) {
  return lookup_minimal_symbol("adainit", nullptr, nullptr) != nullptr ? language_ada : lang;
}
WEAK symbol* standard_lookup(const char* name, const block* block, int domain) {
  return lookup_symbol_in_language(name, block, static_cast<domain_enum>(domain), language_c, nullptr, nullptr);
}
