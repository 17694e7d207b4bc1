/*
 * Appends bytes, LEB128 numbers and expressions to the current frag, and builds the symbol
 * expressions that out_expr can take.
 */
#include "kwel/emit.h"

#include "kwel/directives.h"
#include "kwel/frags.h"
#include "kwel/leb128.h"

void out_byte(int b) { frag_append_byte(static_cast<uint8_t>(b)); }

void out_uleb(uint32_t v) { leb128_write_value(frag_reserve(leb128_size(v, false)), v, false); }

void out_sleb(int32_t v) {
  auto u = static_cast<uint32_t>(v);
  // The length is worked out first because frag_reserve needs it; -1 takes one byte.
  leb128_write_value(frag_reserve(leb128_size(u, true)), u, true);
}

void out_expr(expr_rec e, unsigned size) { emit_expr(&e, size); }

expr_rec symbol_difference(asm_symbol* b, asm_symbol* a) {
  expr_rec e{};
  e.op = op_subtract;
  e.add_symbol = b;
  e.op_symbol = a;
  return e;
}

expr_rec symbol_expression(asm_symbol* s) {
  expr_rec e{};
  e.op = op_symbol;
  e.add_symbol = s;
  return e;
}
