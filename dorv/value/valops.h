// Operations on values: reading them from memory, casts, assignment, addresses and
// dereference, and arrays, strings and slices made by the debugger.
#pragma once

#include "dorv/shell/defs.h"
#include "dorv/value/value.h"

struct type;
struct value;

value* value_zero(type* type, lval_type lv);
value* value_one(type* type, lval_type lv);
value* value_at(type* type, CORE_ADDR addr);
value* value_at_lazy(type* type, CORE_ADDR addr);
int value_fetch_lazy(value* val);

value* value_cast(type* type, value* arg2);
value* value_cast_pointers(type* type, value* arg2);
value* value_assign(value* toval, value* fromval);
value* value_repeat(value* arg1, int count);

value* value_coerce_array(value* arg1);
value* value_coerce_function(value* arg1);
value* value_addr(value* arg1);
value* value_ref(value* arg1);
value* value_ind(value* arg1);

value* value_array(int lowbound, int highbound, value** elemvec);
value* value_string(const char* ptr, int len);
value* value_bitstring(const char* ptr, int nbits);
value* value_slice(value* array, int lowbound, int length);

// Whether `length` bytes at `offset` of the value's whole contents lie inside them; a part
// that does not is shown as optimized out.
int value_bytes_inside(value* v, int offset, int length);
value* value_literal_complex(value* arg1, value* arg2, type* type);
value* cast_into_complex(type* type, value* val);

// Functions and memory of the program.
value* find_function_in_inferior(const char* name);
value* value_allocate_space_in_inferior(int len);
LONGEST allocate_space_in_inferior(int len);
// The value of a variable in the innermost frame that runs its block.
struct symbol;
struct block;
value* value_of_variable(symbol* var, const block* b);
