// Symbol lookup by name: through blocks, the global and static blocks of every symtab,
// and the partial symbols that stand for symtabs not read yet.
#pragma once

#include "dorv/symtab/symtab.h"

struct partial_symtab;
struct partial_symbol;

partial_symbol* lookup_partial_symbol(partial_symtab* pst, const char* name, const char* linkage_name, int global,
                                      domain_enum domain);
// The partial symtab that holds the program's main function, or null.
partial_symtab* find_main_psymtab();
