// Searching every symbol of the program by regular expression.
#pragma once

#include "dorv/symtab/symtab.h"

struct minimal_symbol;
struct cleanup;

// One result: a symbol of a global (0) or static (1) block, or a minimal symbol.
struct search_match {
  int block;
  symtab* symtab;
  symbol* symbol;
  minimal_symbol* msymbol;
  search_match* next;
};

void search_symbols(const char* regexp, domain_enum kind, int nfiles, char* files[], search_match** matches);
void free_search_symbols(search_match* symbols);
cleanup* make_cleanup_free_search_symbols(search_match* symbols);
// The operator after "operator" at p (start returned, end through *end); an empty start
// when p names none.
const char* operator_chars(const char* p, const char** end);
