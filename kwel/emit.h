// Helpers for sections the assembler writes itself (.eh_frame, .debug_line and the other
// DWARF sections, .stab): bytes, LEB128 numbers and expressions at the current place.
#pragma once

#include <cstdint>

#include "kwel/expr.h"

void out_byte(int b);
void out_uleb(uint32_t v);
void out_sleb(int32_t v);
void out_expr(expr_rec e, unsigned size);
// The expression b - a, kept for the writer to resolve.
expr_rec symbol_difference(asm_symbol* b, asm_symbol* a);
expr_rec symbol_expression(asm_symbol* s);
