// What the dispatcher and the older C++ schemes share (not a public interface).
#pragma once

#include <cstddef>
#include <string>

// One row of the older schemes' operator table.
struct old_operator_info {
  const char* code;  // mangled code, e.g. "pl" or "plus"
  const char* text;  // printed text, e.g. "+"
  int flags;         // DEMANGLE_ANSI for the codes of the ANSI-style mangling
};

// 79 rows, searched in order.
extern const struct old_operator_info optable[];
extern const size_t optable_count;

// Characters the older schemes treat as separators; the first one is replaceable.
extern char cplus_markers[];

namespace ixo {

// Demangles a name of the older schemes under the style bits in options; null when it
// is not such a name. The result comes from xmalloc.
char* old_cplus_demangle(const char* mangled, int options);

// An operator or conversion function name ("__pl", "op$assign_plus", "type$i") as text
// ("operator+"); false when it is none.
bool old_operator_name(const char* name, int options, std::string* out);

// Reads `text` as one old-scheme type that uses up all of it; false when it does not.
bool old_demangle_whole_type(const char* text, int options, std::string* out);

}  // namespace ixo
