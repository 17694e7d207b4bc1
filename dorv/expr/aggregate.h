// Brace lists and tuples in expressions, shaped by the type the context expects.
#pragma once

#include "dorv/shell/defs.h"
#include "dorv/expr/expression.h"

struct type;
struct value;

// OP_ARRAY at pc, *pos just past the opcode: a structure, array or set of the expected
// type when one is given, else a plain array of the elements.
value* evaluate_aggregate_literal(type* expect_type, expression* exp, int* pos, int pc, enum noside noside);
// Fills the zeroed structure value from nargs elements at *pos, labelled or in member order.
value* evaluate_struct_tuple(value* struct_val, expression* exp, int* pos, enum noside noside, int nargs);
// Stores element at the index part at *pos (an index, a range, or a comma of index parts)
// and gives the index the running index continues from.
LONGEST init_array_element(value* array, value* element, expression* exp, int* pos, enum noside noside,
                           LONGEST low_bound, LONGEST high_bound);
// The label of the OP_LABELED group at *pos, stepping over the group; null, *pos unchanged,
// when the element there has no label.
const char* get_label(expression* exp, int* pos);
