// Functions of the program found by name, and memory taken in the program through its
// own allocation function (for arrays and strings written in expressions).
#include <map>

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/infrun/infrun.h"
#include "dorv/value/valarith.h"
#include "dorv/value/value.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/target.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "dorv/value/findvar.h"
#include "dorv/value/valops.h"

value* find_function_in_inferior(const char* name) {
  symbol* sym = lookup_symbol(name, nullptr, VAR_DOMAIN, nullptr, nullptr);
  if (sym != nullptr) {
    if (SYMBOL_CLASS(sym) != LOC_BLOCK) error(_("\"%s\" exists in this program but is not a function."), name);
    return read_var_value(sym, nullptr);
  }
  minimal_symbol* msymbol = lookup_minimal_symbol(name, nullptr, nullptr);
  if (msymbol != nullptr) {
    // Made once per architecture: a function type is not kept with the type it returns.
    static auto* fn_ptr_types = new std::map<type*, type*>;
    type* char_ptr = lookup_pointer_type(builtin_type(current_dorvarch)->builtin_char);
    type*& fn_ptr = (*fn_ptr_types)[char_ptr];
    if (fn_ptr == nullptr) fn_ptr = lookup_pointer_type(lookup_function_type(char_ptr));
    return value_from_pointer(fn_ptr, SYMBOL_VALUE_ADDRESS(msymbol));
  }
  if (!target_has_execution()) error(_("evaluation of this expression requires the target program to be active"));
  error(_("evaluation of this expression requires the program to have a function \"%s\"."), name);
}

value* value_allocate_space_in_inferior(int len) {
  // The C library's allocator.
  value* malloc_fn = find_function_in_inferior("malloc");
  value* blocklen = value_from_longest(builtin_type(current_dorvarch)->builtin_int, len);
  value* val = call_function_by_hand(malloc_fn, 1, &blocklen);
  if (value_logical_not(val)) {
    if (!target_has_execution()) error(_("No memory available to program now: you need to start the target first"));
    error(_("No memory available to program: call to malloc failed"));
  }
  return val;
}

LONGEST allocate_space_in_inferior(int len) { return value_as_long(value_allocate_space_in_inferior(len)); }
