// Fortran and Objective-C in expressions: the operators of their grammars, and what they
// need of the languages' own support (array bounds, types, selectors, string objects).
#pragma once

#include "dorv/shell/defs.h"
#include "dorv/expr/expression.h"

struct type;
struct value;
struct dorvarch;

// The number of dimensions of a Fortran array type (error for other types).
int calc_f77_array_dims(type* array_type);
// The slice of array that the OP_F90_RANGE group at *pos describes.
value* value_f90_subarray(value* array, expression* exp, int* pos, enum noside noside);
// OP_F77_CALL_OR_SUBSCRIPT, OP_COMPLEX and the Objective-C operators at pc, *pos just
// past the opcode.
value* evaluate_foreign_operator(type* expect_type, expression* exp, int* pos, int pc, enum noside noside);

// The Fortran support: an array's bounds (1, or BOUND_FETCH_ERROR without the frame that
// holds them) and the Fortran types. Objective-C's is in dorv/objc/objc_lang.h.
constexpr int BOUND_FETCH_ERROR = -999;
int f77_get_dynamic_upperbound(type* array_type, int* upper_bound);
int f77_get_dynamic_lowerbound(type* array_type, int* lower_bound);
struct builtin_f_type_set {
  type* builtin_integer;
  type* builtin_complex_s16;
};
const builtin_f_type_set* builtin_f_type(dorvarch* arch);
