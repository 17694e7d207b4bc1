// C++ name support: canonical forms of demangled names, the class and method parts of
// physical names, the first component and the scope prefix of qualified names, overload
// candidates across using directives, and the class named by run-time type information.
//
// Every string returned here is malloc'd and freed by the caller.
#pragma once

#include <memory>
#include <string>

#include "dorv/cplus/cp_name_parser.h"

struct block;
struct symbol;
struct type;

char* cp_canonicalize_string(const char* name);
char* cp_class_name_from_physname(const char* physname);
char* method_name_from_physname(const char* physname);
char* cp_func_name(const char* full_name);
// The name of a demangled function without its parameters ("N::f" of "N::f(int)"), or
// null when it is not a function name.
char* cp_remove_params(const char* demangled_name);

unsigned cp_find_first_component(const char* name);
unsigned cp_entire_prefix_len(const char* name);

// NAME without the scopes before its last component ("part" of "N::Kind::part").
const char* cp_unqualified_name(const char* name);
// A class's own name, the one its constructors and destructor bear: without its scope and
// template arguments ("Box" of "ns::Box<int>").
std::string cp_class_own_name(const char* class_name);

// The function symbols named func_name visible in namespace (through using directives
// too); a null-terminated malloc'd array.
symbol** make_symbol_overload_list(const char* func_name, const char* the_namespace);

type* cp_lookup_rtti_type(const char* name, block* block);

// The tree of a mangled or demangled name, with everything it refers to.
std::unique_ptr<demangle_parse_info> mangled_name_to_comp(const char* mangled_name, int options);

// "maintenance cplus", which the namespace commands join.
struct cmd_list_element;
extern cmd_list_element* maint_cplus_cmd_list;
