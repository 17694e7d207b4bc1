// C++ namespaces: the using directives and block scopes a reader records while it builds a
// compilation unit, and the lookups that follow them (non-local names, names in one
// namespace, nested and opaque types), with the per-file table of possible namespaces.
#pragma once

#include "dorv/symtab/symtab.h"

struct block;
struct objfile;
struct obstack;
struct type;

// A using directive: the names of inner become visible in outer ("" is the global
// namespace). Attached to a unit's static block, on the object file's obstack.
struct using_direct {
  char* inner;
  char* outer;
  using_direct* next;
};
static_assert(std::is_trivially_destructible_v<using_direct>);

// Recording, called by the symbol-table builder and the DWARF reader.
void cp_initialize_namespace();
void cp_scan_for_anonymous_namespaces(const symbol* symbol);
void cp_add_using_directive(const char* name, unsigned outer_length, unsigned inner_length);
// A directive of two unrelated namespaces ("using namespace B;" inside namespace A).
void cp_add_using(const char* outer, const char* inner);
void cp_set_block_scope(const symbol* symbol, block* block, obstack* obstack);
void cp_finalize_namespace(block* static_block, obstack* obstack);
void cp_check_possible_namespace_symbols(const char* name, objfile* objfile);
// Frees what the object file's namespace symtab holds outside its obstack; called before
// the obstack goes (the object file is freed, or its symbols are read again).
void cp_free_namespace_symtab(objfile* objfile);
// A unit started while another is being built keeps the outer unit's directives aside.
void cp_push_namespace_state();
void cp_pop_namespace_state();

// Lookup.
symbol* cp_lookup_symbol_nonlocal(const char* name, const char* linkage_name, const block* block,
                                  domain_enum domain, symtab** symtab);
symbol* cp_lookup_symbol_namespace(const char* the_namespace, const char* name, const char* linkage_name,
                                   const block* block, domain_enum domain, symtab** symtab);
type* cp_lookup_nested_type(type* parent_type, const char* nested_name, const block* block);
type* cp_lookup_transparent_type(const char* name);
int cp_is_anonymous(const char* the_namespace);

// The possible-namespace symbol of that name in any object file, or null.
symbol* lookup_possible_namespace_symbol(const char* name, symtab** symtab);
