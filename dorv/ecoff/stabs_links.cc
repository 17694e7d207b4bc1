// Stand-ins for the stabs reader's entries until it is built: closing a partial symtab as
// a reader without stabs needs it, and no stabs read. The stabs reader's own definitions
// replace these.
#include <cstring>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/ecoff/stabs_links.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"

// Gives the linker weak definitions of what the ECOFF reader calls for stabs. Closing a partial
// symtab does real work: it sets the range, counts the symbols, copies the dependencies, sorts,
// and drops a table that stayed empty. The other functions do nothing, apart from end_stabs, which
// clears the previous stab code.
#define WEAK __attribute__((weak))

WEAK const char* (*next_symbol_text_func)(objfile*);
WEAK unsigned char previous_stab_code;
WEAK objfile* current_objfile;

WEAK partial_symtab* end_psymtab(partial_symtab* pst, const char**, int, int, CORE_ADDR capping_text,
                                 partial_symtab** dependency_list, int number_dependencies, int textlow_not_set) {
  objfile* objfile = pst->objfile;
  pst->texthigh = capping_text;
  if (textlow_not_set && dorvarch_sofun_address_maybe_missing(current_dorvarch)) pst->textlow = pst->texthigh;
  // The symbols are those added since the table was opened: 120 in the list and an offset of 100
  // give 20.
  pst->n_global_syms = static_cast<int>((objfile->global_psymbols.next - objfile->global_psymbols.list) -
                                        pst->globals_offset);
  pst->n_static_syms = static_cast<int>((objfile->static_psymbols.next - objfile->static_psymbols.list) -
                                        pst->statics_offset);
  pst->number_of_dependencies = number_dependencies;
  if (number_dependencies > 0) {
    pst->dependencies = static_cast<partial_symtab**>(
        obstack_alloc(&objfile->objfile_obstack, number_dependencies * sizeof(partial_symtab*)));
    // Copied to the obstack, so the caller may reuse its array.
    memcpy(pst->dependencies, dependency_list, number_dependencies * sizeof(partial_symtab*));
  } else {
    pst->dependencies = nullptr;
  }
  sort_pst_symbols(pst);
  // A null result means that pst is gone and must not be used.
  if (number_dependencies == 0 && pst->n_global_syms == 0 && pst->n_static_syms == 0) {
    discard_psymtab(pst);
    return nullptr;
  }
  return pst;
}
WEAK void process_one_symbol(int, int, CORE_ADDR, const char*, const CORE_ADDR*, objfile*) {}
WEAK void end_stabs() { previous_stab_code = 0; }
WEAK void init_header_files() {}
WEAK void free_header_files() {}
WEAK void scan_file_globals(objfile*) {}
