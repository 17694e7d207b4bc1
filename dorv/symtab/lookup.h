// Symbol lookup by name: through blocks, the global and static blocks of every symtab,
// and the partial symbols that stand for symtabs not read yet.
#pragma once

#include "dorv/symtab/symtab.h"

struct partial_symtab;
struct partial_symbol;
struct block;
struct objfile;

symbol* lookup_symbol(const char* name, const block* block, domain_enum domain, int* is_a_field_of_this,
                      symtab** symtab);
symbol* lookup_symbol_in_language(const char* name, const block* block, domain_enum domain, enum language lang,
                                  int* is_a_field_of_this, symtab** symtab);
symbol* lookup_symbol_aux_block(const char* name, const char* linkage_name, const block* block, domain_enum domain,
                                symtab** symtab);
symbol* lookup_symbol_static(const char* name, const char* linkage_name, const block* block, domain_enum domain,
                             symtab** symtab);
symbol* lookup_symbol_global(const char* name, const char* linkage_name, const block* block, domain_enum domain,
                             symtab** symtab);
symbol* basic_lookup_symbol_nonlocal(const char* name, const char* linkage_name, const block* block,
                                     domain_enum domain, symtab** symtab);
symbol* lookup_global_symbol_from_objfile(objfile* objfile, const char* name, const char* linkage_name,
                                          domain_enum domain, symtab** symtab);
symbol* lookup_block_symbol(const block* block, const char* name, const char* linkage_name, domain_enum domain);

partial_symbol* lookup_partial_symbol(partial_symtab* pst, const char* name, const char* linkage_name, int global,
                                      domain_enum domain);
// The partial symtab that holds the program's main function, or null.
partial_symtab* find_main_psymtab();

// The complete structure, union or enumeration type of a tag name.
struct type;
type* basic_lookup_transparent_type(const char* name);

symtab* lookup_symtab(const char* name);
partial_symtab* lookup_partial_symtab(const char* name);

// Symbol lookup as the type module needs it: the type of the symbol of that name in the
// structure domain (tags) or, for typedef names, in the variable domain with the typedef
// class; null when there is none. The complete type of an opaque one.
enum { TYPE_LOOKUP_STRUCT_DOMAIN = 0, TYPE_LOOKUP_TYPEDEF = 1 };
type* lookup_domain_type(const char* name, const block* block, int which);
type* lookup_transparent_type(const char* name);
