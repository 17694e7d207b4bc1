// Expression and value operations that report failure as a number instead of raising:
// each runs one operation under a catcher of errors (a quit still goes on to the outer
// catchers), stores the operation's result only when it returned, and answers 1 (0 when
// an error was caught; the error's message is dropped).
#pragma once

#include "dorv/shell/defs.h"

struct block;
struct expression;
struct type;
struct ui_out;
struct value;

int dorv_parse_exp_1(char** stringptr, const block* block, int comma, expression** expression);
int dorv_evaluate_expression(expression* exp, value** value);
int dorv_value_fetch_lazy(value* value);
int dorv_value_equal(value* val1, value* val2, int* result);
int dorv_value_assign(value* val1, value* val2, value** result);
int dorv_value_subscript(value* val1, value* val2, value** result);
int dorv_value_ind(value* val1, value** result);
int dorv_parse_and_eval_type(const char* p, int length, type** result);
// Runs under a catcher with the given output object; answers 2 on success, 0 on failure.
int dorv_value_struct_elt(ui_out* uiout, value** result, value** argp, value** args, const char* name,
                          int* static_memfuncp, const char* err);
