// The first pass's scans of one file's local symbols (native or stabs) and what they
// share with the pass around them.
#pragma once

#include <vector>

#include "dorv/shell/defs.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/symtab/symtab.h"
#include "zel/ecoff.h"

struct objfile;
struct partial_symtab;

// The name of local symbol 1 of a file of stabs wrapped in ECOFF records.
inline constexpr const char stabs_symbol[] = "@stabs";

void scan_native_locals(FDR* fh, partial_symtab* pst, bool relocatable, objfile* objfile);
void scan_stabs_locals(FDR* fh, partial_symtab* pst, bool relocatable, std::vector<const char*>& include_list,
                       int* textlow_not_set, objfile* objfile);
void handle_psymbol_enumerators(objfile* objfile, FDR* fh, int stype, CORE_ADDR svalue);

partial_symtab* mdebug_new_psymtab(const char* name, objfile* objfile);
void record_minimal_symbol(const char* name, CORE_ADDR address, minimal_symbol_type ms_type, unsigned storage_class,
                           objfile* objfile);
const char* mdebug_next_symbol_text(objfile* objfile);
// A partial symbol with the reader's language, on the global or the static list.
void mdebug_add_psymbol(const char* name, int len, domain_enum domain, address_class cls, bool global,
                        CORE_ADDR value, objfile* objfile);
