// Evaluating expressions: the standard evaluator over the prefix vector, its entry points
// for types, addresses and sizes, and the parse-and-evaluate family.
#pragma once

#include <string>

#include "dorv/shell/defs.h"
#include "dorv/expr/expression.h"

struct type;
struct value;

// What a subexpression stepped over in EVAL_SKIP gives: a long 1, never looked at.
value* skip_placeholder();
value* evaluate_subexp(type* expect_type, expression* exp, int* pos, enum noside noside);
value* evaluate_subexp_standard(type* expect_type, expression* exp, int* pos, enum noside noside);
value* evaluate_expression(expression* exp);
value* evaluate_type(expression* exp);
value* evaluate_subexp_with_coercion(expression* exp, int* pos, enum noside noside);
value* evaluate_subexp_for_address(expression* exp, int* pos, enum noside noside);
value* evaluate_subexp_for_sizeof(expression* exp, int* pos);
// The call of OP_FUNCALL with nargs arguments whose callee is at *pos.
value* evaluate_funcall(expression* exp, int* pos, int nargs, enum noside noside);

value* parse_and_eval(const char* exp);
CORE_ADDR parse_and_eval_address_1(char** expptr);
value* parse_to_comma_and_eval(char** expp);
type* parse_and_eval_type(const char* p, int length);

// The bytes of an expression's value for "dump value", and its address when it has one.
// False when the expression gives no value.
bool evaluate_value_bytes(const char* exp, std::string* bytes, CORE_ADDR* address, bool* is_lval);
