// Translating parsed expressions into agent bytecode that computes them and records the
// memory and registers their evaluation touches (for tracepoint actions and the
// "maintenance agent" command).
#pragma once

#include "dorv/ax/ax.h"

union exp_element;
struct expression;
struct symbol;
struct type;
struct value;

// When set, every memory fetch is first recorded with trace_quick and the value dropped at
// the end is recorded rather than popped. gen_trace_for_expr sets it.
extern int trace_kludge;

// A new expression for the code address scope that computes expr, records what it reads
// and the final value, and ends. The caller owns it.
agent_expr* gen_trace_for_expr(CORE_ADDR scope, expression* expr);
// Compiles the subexpression at *pc into ax and moves *pc past it.
void gen_expr(exp_element** pc, agent_expr* ax, agent_value* value);

// The pieces the compiler is built from (ax_convert.cc): values on the agent stack are 64
// bits, held sign- or zero-extended by their type's signedness.
void gen_traced_pop(agent_expr* ax, agent_value* value);
void gen_sign_extend(agent_expr* ax, type* type);
void gen_extend(agent_expr* ax, type* type);
void gen_fetch(agent_expr* ax, type* type);
void gen_left_shift(agent_expr* ax, int distance);
void gen_offset(agent_expr* ax, int offset);
void gen_int_literal(agent_expr* ax, agent_value* value, LONGEST k, type* type);
void require_rvalue(agent_expr* ax, agent_value* value);
void gen_usual_unary(agent_expr* ax, agent_value* value);
int type_wider_than(type* type1, type* type2);
type* max_type(type* type1, type* type2);
void gen_conversion(agent_expr* ax, type* from, type* to);
int is_nontrivial_conversion(type* from, type* to);
void gen_usual_arithmetic(agent_expr* ax, agent_value* value1, agent_value* value2);
void gen_integral_promotions(agent_expr* ax, agent_value* value);
void gen_cast(agent_expr* ax, agent_value* value, type* type);
void gen_scale(agent_expr* ax, agent_op op, type* type);
void gen_add(agent_expr* ax, agent_value* value, agent_value* value1, agent_value* value2, const char* name);
void gen_sub(agent_expr* ax, agent_value* value, agent_value* value1, agent_value* value2);
void gen_binop(agent_expr* ax, agent_value* value, agent_value* value1, agent_value* value2, agent_op op,
               agent_op op_unsigned, int may_carry, const char* name);
void gen_logical_not(agent_expr* ax, agent_value* value);
void gen_complement(agent_expr* ax, agent_value* value);
void gen_deref(agent_expr* ax, agent_value* value);
void gen_address_of(agent_expr* ax, agent_value* value);

// Variables, members and the operators that need the expression (ax_dorv.cc).
void gen_frame_args_address(agent_expr* ax);
void gen_frame_locals_address(agent_expr* ax);
void gen_sym_offset(agent_expr* ax, symbol* var);
void gen_var_ref(agent_expr* ax, agent_value* value, symbol* var);
void gen_bitfield_ref(agent_expr* ax, agent_value* value, type* type, int start, int end);
void gen_struct_ref(agent_expr* ax, agent_value* value, const char* field, const char* operator_name,
                    const char* operand_name);
int find_field(type* type, const char* name);
void gen_repeat(exp_element** pc, agent_expr* ax, agent_value* value);
void gen_sizeof(exp_element** pc, agent_expr* ax, agent_value* value);
// The value of a symbol known without the program (a constant or a label), or null.
value* const_var_ref(symbol* var);
// The value of a constant subexpression at *pc (moving *pc past what it read), or null.
value* const_expr(exp_element** pc);
// As const_expr, but *pc moves only when the whole subexpression is a constant.
value* maybe_const_expr(exp_element** pc);
