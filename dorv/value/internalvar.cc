// Convenience variables: the debugger's own named values, kept for the whole run, newest
// first, each stamped with the byte order it was stored in.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/output/pager.h"
#include "dorv/expr/parse.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

// Convenience variables are nodes on one list that grows at its head. Reading one gives a copy
// tied back to its node, which is how an assignment finds the variable; storing replaces the whole
// value or changes bytes inside it. Nodes are not moved or freed here, so a pointer to one held by
// a value or a parsed expression stays good.
struct internalvar {
  internalvar* next;
  char* name;
  value* value;
  int endian;
};

namespace {

internalvar* internalvars = nullptr;

int current_byte_order() { return dorvarch_byte_order(current_dorvarch); }

}  // namespace

internalvar* lookup_only_internalvar(const char* name) {
  for (internalvar* var = internalvars; var != nullptr; var = var->next)
    if (strcmp(var->name, name) == 0) return var;
  return nullptr;
}

// Does not look for the name first: a second variable of the same name would hide the older one,
// so lookup_internalvar searches before it calls this.
internalvar* create_internalvar(const char* name) {
  auto* var = static_cast<internalvar*>(xzalloc(sizeof(internalvar)));
  var->name = xstrdup(name);
  // A void value marks a variable that is not set yet; internalvar_is_set and init-if-undefined
  // test for it.
  var->value = allocate_value(builtin_type(current_dorvarch)->builtin_void);
  var->endian = current_byte_order();
  release_value(var->value);
  var->next = internalvars;
  internalvars = var;
  return var;
}

internalvar* lookup_internalvar(const char* name) {
  internalvar* var = lookup_only_internalvar(name);
  return var != nullptr ? var : create_internalvar(name);
}

value* value_of_internalvar(internalvar* var) {
  value* val = value_copy(var->value);
  if (value_lazy(val)) value_fetch_lazy(val);
  VALUE_LVAL(val) = lval_internalvar;
  VALUE_INTERNALVAR(val) = var;
  // Integers and pointers kept from an architecture of the other byte order are turned
  // round; other types are shown as they were stored.
  if (var->endian != current_byte_order()) {
    type* enclosing = check_typedef(value_enclosing_type(val));
    if (TYPE_CODE(enclosing) == TYPE_CODE_INT || TYPE_CODE(enclosing) == TYPE_CODE_PTR) {
      unsigned char* bytes = value_contents_all_raw(val);
      int len = TYPE_LENGTH(enclosing);
      // Done on the copy, so the stamp stays and each read turns the bytes again: 01 02 03 04
      // becomes 04 03 02 01 in two swaps.
      for (int i = 0; i < len / 2; i++) std::swap(bytes[i], bytes[len - 1 - i]);
    }
  }
  return val;
}

void set_internalvar_component(internalvar* var, int offset, int bitpos, int bitsize, value* newval) {
  unsigned char* addr = value_contents_writeable(var->value) + offset;
  int room = TYPE_LENGTH(check_typedef(value_type(var->value))) - offset;
  // A bitfield counts the bytes it reaches: 5 bits at position 6 need (6 + 5 + 7) / 8 = 2, so at
  // offset 3 of a 4-byte variable, with room for 1, they are refused.
  int length = bitsize != 0 ? (bitpos + bitsize + 7) / 8 : TYPE_LENGTH(check_typedef(value_type(newval)));
  // A component never writes past the variable's own contents.
  if (offset < 0 || length > room) error(_("Value of the component lies outside the variable \"$%s\"."), var->name);
  if (bitsize != 0)
    modify_field(addr, value_as_long(newval), bitpos, bitsize);
  else
    memcpy(addr, value_operand_contents(newval), length);
}

void set_internalvar(internalvar* var, value* val) {
  value* newval = value_copy(val);
  // record_latest_value clears this flag on history values; a variable set from one must still be
  // assignable.
  deprecated_set_value_modifiable(newval, 1);
  // The variable must not depend on the program's memory later.
  if (value_lazy(newval)) value_fetch_lazy(newval);
  // Freed only now: val may be the variable's own value, and a fetch that fails must leave the old
  // value in place.
  value_free(var->value);
  var->value = newval;
  var->endian = current_byte_order();
  release_value(newval);
}

char* internalvar_name(internalvar* var) { return var->name; }
int internalvar_is_set(internalvar* var) { return TYPE_CODE(check_typedef(value_type(var->value))) != TYPE_CODE_VOID; }
internalvar* internalvar_list() { return internalvars; }
internalvar* internalvar_next(internalvar* var) { return var->next; }
// The stored value itself, not a copy: preserve_values relies on this to replace its types in
// place.
value* internalvar_value(internalvar* var) { return var->value; }

void show_convenience(char*, int) {
  bool varseen = false;
  for (internalvar* var = internalvars; var != nullptr; var = var->next) {
    varseen = true;
    printf_filtered("$%s = ", var->name);
    value_print(value_of_internalvar(var), dorv_stdout, 0, Val_pretty_default);
    printf_filtered("\n");
  }
  if (!varseen)
    printf_unfiltered(_("No debugger convenience variables now defined.\n"
                        "Convenience variables have names starting with \"$\";\n"
                        "use \"set\" as in \"set $foo = 5\" to define them.\n"));
}

void init_if_undefined_command(char* args, int) {
  expression* expr = parse_expression(args);
  struct cleanup* old_chain = make_cleanup_free_expression(expr);
  // The expression is in prefix order: elts[0] is the assignment, elts[1] its left operand's
  // opcode and elts[2] the variable itself.
  if (expr->nelts == 0 || expr->elts[0].opcode != BINOP_ASSIGN)
    error(_("Init-if-undefined requires an assignment expression."));
  if (expr->nelts < 2 || expr->elts[1].opcode != OP_INTERNALVAR)
    error(_("The first parameter to init-if-undefined should be a DORV variable."));
  // A variable that holds a value keeps it; the right-hand side is not evaluated.
  internalvar* var = expr->elts[2].internalvar;
  if (TYPE_CODE(value_type(var->value)) == TYPE_CODE_VOID) evaluate_expression(expr);
  do_cleanups(old_chain);
}

void set_internalvar_integer(const char* name, LONGEST value) {
  set_internalvar(lookup_internalvar(name), value_from_longest(builtin_type(current_dorvarch)->builtin_int, value));
}

// A name not seen before is created here as a void variable, which then gives false; *value is
// left alone in that case.
bool convenience_value_as_line(const char* name, LONGEST* value) {
  ::value* val = value_of_internalvar(lookup_internalvar(name));
  if (TYPE_CODE(check_typedef(value_type(val))) != TYPE_CODE_INT) return false;
  *value = value_as_long(val);
  return true;
}
