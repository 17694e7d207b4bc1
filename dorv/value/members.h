// Members of C++ classes in expressions: methods found by name and argument list, members
// named through their class or namespace, "this", complete objects behind base-class
// values, and overload resolution of functions and methods.
#pragma once

#include "dorv/shell/defs.h"
#include "dorv/expr/expression.h"
#include "dorv/value/value.h"

struct field;
struct type;
struct value;
struct symbol;
struct member_function;

// Whether overloaded C++ calls choose among the candidates ("set overload-resolution").
extern int overload_resolution;

// The method or member name of *argp's class (pointers and references followed): a data
// member without args; with args (object first, null-terminated), the method they fit.
value* value_struct_elt(value** argp, value** args, const char* name, int* static_memfuncp, const char* noun);
// The method name of type t at offset in *argp that fits args; null when none is named
// so, the marker reinterpret_cast<value*>(-1) when one is named so but none fits.
value* search_struct_method(const char* name, value** argp, value** args, int offset, int* static_memfuncp,
                            type* t);
int typecmp(int staticp, int varargs, int nargs, field* t1, value** t2);
int destructor_name_p(const char* name, type* t);
int check_field(value* v, const char* name);

// Members named through a class (want_address: member pointers and addresses) or a
// namespace; null when the class or namespace has none of that name.
value* value_aggregate_elt(type* curtype, const char* name, int want_address, enum noside noside);
value* value_namespace_elt(type* curtype, const char* name, int want_address, enum noside noside);
value* value_maybe_namespace_elt(type* curtype, const char* name, int want_address, enum noside noside);

// The local variable name of the selected frame's function; "this" (or "self").
value* value_of_local(const char* name, int complain);
value* value_of_this(int complain);

// Run-time types: the type a pointer's (or a reference's) object really has, and the
// whole object around v.
type* value_rtti_target_type(value* v, int* full, int* top, int* using_enc);
value* value_full_object(value* argp, type* rtype, int xfull, int xtop, int xusing_enc);

// Overload resolution (0 standard, 10 non-standard match; no match is an error).
int find_overload_match(type** arg_types, int nargs, const char* name, int method, value** objp,
                        symbol* fsym, value** valp, symbol** symp, int* staticp);

// Calls of a class's operator functions for the operators of classes.
value* value_x_binop(value* arg1, value* arg2, enum exp_opcode op, enum exp_opcode otherop, enum noside noside);
value* value_x_unop(value* arg1, enum exp_opcode op, enum noside noside);

// Whether a name is a member of the current object ("this"); a member or base class of a
// structure value.
bool language_name_is_member_of_this(const char* name);
value* search_struct_field(const char* name, value* arg1, int offset, type* type, int looking_for_baseclass);
// Whether a data member holds a pointer to a function, which a call through the member
// calls without the object (it is no method).
bool function_pointer_member_p(value* member);
