// Arithmetic on values: result types, the numeric operators, pointer arithmetic,
// comparisons, subscripts and concatenation.
#pragma once

#include "dorv/shell/defs.h"
#include "dorv/expr/expression.h"

// Operands and results travel as value pointers, while comparisons, logical not and the
// user_defined_p tests give plain ints. The cast code leans on this: value_cast_pointers calls
// value_logical_not to recognise a null pointer before it looks for related classes.
struct type;
struct value;

type* binop_result_type(exp_opcode op, type* type1, type* type2);
type* unop_result_type(exp_opcode op, type* type1);
LONGEST integer_pow(LONGEST v1, LONGEST v2);
// The exponent is signed here too, though base and result are unsigned.
ULONGEST uinteger_pow(ULONGEST v1, LONGEST v2);
value* value_binop(value* arg1, value* arg2, exp_opcode op);
int find_size_for_pointer_math(type* ptr_type);
value* value_add(value* arg1, value* arg2);
value* value_sub(value* arg1, value* arg2);
value* value_neg(value* arg1);
value* value_pos(value* arg1);
value* value_complement(value* arg1);
// A nonzero result makes value_cast_pointers skip its class search.
int value_logical_not(value* arg1);
int value_strcmp(value* arg1, value* arg2);
int value_equal(value* arg1, value* arg2);
int value_less(value* arg1, value* arg2);
value* value_subscripted_rvalue(value* array, value* idx, int lowerbound);
value* value_subscript(value* array, value* idx);
value* value_concat(value* arg1, value* arg2);
int binop_user_defined_p(exp_opcode op, value* arg1, value* arg2);
int unop_user_defined_p(exp_opcode op, value* arg1);

// A bit of a bitstring.
int value_bit_index(type* type, const unsigned char* addr, int index);
value* value_in(value* element, value* set);
