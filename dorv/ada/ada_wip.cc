// Routines of the Ada support still to be written: each fails plainly for now.
#include "dorv/ada/ada_lang.h"
#include "dorv/errors/errors.h"
#include "dorv/expr/eval.h"
#include "dorv/print/c_print.h"
#include "dorv/symtab/lookup.h"

// error does not return, so no value follows the call.
int ada_parse() { error(_("Ada expressions are not supported yet.")); }
void ada_error(const char* msg) { error(_("Error in expression, near `%s'."), msg); }
// The expression is left exactly as the parser built it.
void ada_resolve(expression**, int) {}
// This and the expression hooks below hand their arguments unchanged to the language-independent
// routines, so POS is advanced by those and not here.
void ada_print_subexp(expression* exp, int* pos, ui_file* stream, int prec) { print_subexp_standard(exp, pos, stream, prec); }
void ada_operator_length(expression* exp, int pc, int* oplenp, int* argsp) { operator_length_standard(exp, pc, oplenp, argsp); }
const char* ada_op_name(exp_opcode opcode) { return op_name_standard(opcode); }
int ada_dump_subexp_body(expression* exp, ui_file* stream, int elt) { return dump_subexp_body_standard(exp, stream, elt); }
value* ada_evaluate_subexp(type* expect_type, expression* exp, int* pos, enum noside noside) {
  return evaluate_subexp_standard(expect_type, exp, pos, noside);
}
value* value_pos_atr(value* arg) { return arg; }
// Characters, strings, types and values go through the C printers, so they come out in C syntax.
void ada_printchar(int c, ui_file* stream) { c_printchar(c, stream); }
void ada_printstr(ui_file* stream, const unsigned char* string, unsigned length, int width, int force_ellipses) {
  c_printstr(stream, string, length, width, force_ellipses);
}
// The unnamed last parameter is dropped, as c_emit_char is called without it.
void ada_emit_char(int c, ui_file* stream, int quoter, int) { c_emit_char(c, stream, quoter); }
void ada_print_type(type* t, const char* varstring, ui_file* stream, int show, int level) {
  c_print_type(t, varstring, stream, show, level);
}
int ada_val_print(type* t, const unsigned char* valaddr, int embedded_offset, CORE_ADDR address, ui_file* stream,
                  int format, int deref_ref, int recurse, int pretty) {
  return c_val_print(t, valaddr, embedded_offset, address, stream, format, deref_ref, recurse, pretty);
}
int ada_value_print(value* val, ui_file* stream, int format, int pretty) { return c_value_print(val, stream, format, pretty); }
// RESULTS must not be null, since it is written through. Setting it to null along with the count
// of 0 keeps callers from reading an unset pointer.
int ada_lookup_symbol_list(const char*, const block*, int, ada_symbol_candidate** results) { *results = nullptr; return 0; }
// The symtab pointer is not written, so a caller must not read it after the null result.
symbol* ada_lookup_symbol_nonlocal(const char*, const char*, const block*, int, symtab**) { return nullptr; }
// The name is looked up as given, under C rules. DOMAIN is cast unchecked, so it must already hold
// a domain_enum value.
symbol* standard_lookup(const char* name, const block* block, int domain) {
  return lookup_symbol_in_language(name, block, static_cast<domain_enum>(domain), language_c, nullptr, nullptr);
}
void ada_lookup_initialize() {}
