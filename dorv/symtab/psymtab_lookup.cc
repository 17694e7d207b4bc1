// Lookups among partial symbols.
#include <cstring>

#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/lookup.h"
#include "dorv/text/utils.h"

namespace {

// Finds partial symbols by name inside one partial symtab, whose symbols are slices of its
// objfile's global and static lists, given by an offset and a count. The sorted global slice is
// halved down to the first candidate and then scanned through equal names; the static slice is
// scanned in full. The search for main runs the global lookup on one partial symtab after another
// and stops at the first hit.
bool psymbol_matches(const partial_symbol* p, const char* name, const char* linkage_name, domain_enum domain) {
  if (PSYMBOL_DOMAIN(p) != domain) return false;
  if (linkage_name != nullptr) return strcmp(SYMBOL_LINKAGE_NAME(p), linkage_name) == 0;
  return strcmp_iw(SYMBOL_SEARCH_NAME(p), name) == 0;
}

}  // namespace

partial_symbol* lookup_partial_symbol(partial_symtab* pst, const char* name, const char* linkage_name, int global,
                                      domain_enum domain) {
  objfile* objfile = pst->objfile;
  if (global) {
    if (pst->n_global_syms == 0) return nullptr;
    // The globals are sorted by search name: find the first not below the name.
    partial_symbol** start = objfile->global_psymbols.list + pst->globals_offset;
    partial_symbol** bottom = start;
    // The empty slice has returned already, so this stays inside it. For names a, c, c, e and the
    // name c, the loop ends on index 1. A name above all entries ends on the last one, which the
    // scan then rejects.
    partial_symbol** top = start + pst->n_global_syms - 1;
    while (top > bottom) {
      partial_symbol** center = bottom + (top - bottom) / 2;
      if (strcmp_iw_ordered(SYMBOL_SEARCH_NAME(*center), name) >= 0)
        top = center;
      else
        bottom = center + 1;
    }
    // Entries of the same search name follow; a linkage name picks among them exactly.
    for (; top <= start + pst->n_global_syms - 1 && strcmp_iw(SYMBOL_SEARCH_NAME(*top), name) == 0; top++) {
      if (psymbol_matches(*top, name, linkage_name, domain)) return *top;
    }
    return nullptr;
  }
  partial_symbol** start = objfile->static_psymbols.list + pst->statics_offset;
  for (partial_symbol** psym = start; psym < start + pst->n_static_syms; psym++) {
    if (psymbol_matches(*psym, name, linkage_name, domain)) return *psym;
  }
  return nullptr;
}

partial_symtab* find_main_psymtab() {
  objfile* objfile;
  partial_symtab* pst;
  ALL_PSYMTABS(objfile, pst) {
    if (lookup_partial_symbol(pst, main_name(), nullptr, 1, VAR_DOMAIN) != nullptr) return pst;
  }
  return nullptr;
}
