// Macro scopes: which source position's macro definitions apply to expression text.
#pragma once

#include "dorv/macro/macroexp.h"

struct macro_source_file;
struct symtab_and_line;

struct macro_scope {
  macro_source_file* file;
  int line;
};

// The scope of a source position (xmalloc'd, the caller frees it), or null when the
// position has no symbol table or that has no macro information.
macro_scope* sal_macro_scope(symtab_and_line sal);
// The scope of the selected frame's pc, else of the current listing position; null when
// that has none.
macro_scope* default_macro_scope();
// The definition in force at the scope (a macro_scope*) given as baton.
macro_definition* standard_macro_lookup(const char* name, void* baton);
