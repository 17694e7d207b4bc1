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

// The Fortran support (array bounds, the Fortran types) is in dorv/fortran/f_lang.h,
// Objective-C's in dorv/objc/objc_lang.h.
#include "dorv/fortran/f_lang.h"
