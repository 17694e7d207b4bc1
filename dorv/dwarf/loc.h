// The location of a symbol read from DWARF: one expression, or a list of expressions by
// code address. The symbol tables reach them only through the two operation records.
#pragma once

#include <cstddef>

#include "dorv/shell/defs.h"
#include "dorv/dwarf/batons.h"

struct objfile;
struct symbol;
struct frame_info;
struct value;
struct agent_expr;
struct agent_value;

// The expression of the list for PC and its length, or null.
const unsigned char* find_location_expression(const loclist_baton* baton, size_t* locexpr_length, CORE_ADDR pc);
value* dwarf2_evaluate_loc_desc(symbol* var, frame_info* frame, const unsigned char* data, unsigned short size,
                                objfile* objfile);
int dwarf2_loc_desc_needs_frame(const unsigned char* data, unsigned short size);

// Agent code that leaves the variable's place described by VALUE, for the expression's
// scope address; the three shapes a trace agent follows, else an error naming the symbol.
void dwarf2_tracepoint_var_ref(symbol* symbol, agent_expr* ax, agent_value* value, const unsigned char* data,
                               int size);
void locexpr_tracepoint_var_ref(symbol* symbol, agent_expr* ax, agent_value* value);
void loclist_tracepoint_var_ref(symbol* symbol, agent_expr* ax, agent_value* value);
