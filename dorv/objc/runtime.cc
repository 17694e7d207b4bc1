// What the debugger asks of the program's Objective-C run time. The run time is reached
// only by calling its functions in the program; which function serves is decided by the
// minimal symbols the program has.
#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/objc/objc_lang.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/infrun/infrun.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/target.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace {

bool program_has(const char* name) { return lookup_minimal_symbol(name, nullptr, nullptr) != nullptr; }

// The program's function of the first name it has, or null.
value* first_function(const char* first, const char* second) {
  if (program_has(first)) return find_function_in_inferior(first);
  if (program_has(second)) return find_function_in_inferior(second);
  return nullptr;
}

// A pointer to a copy of len bytes placed in the program's memory.
value* bytes_in_program(const char* ptr, int len) { return value_coerce_array(value_string(ptr, len)); }

// function (name), with the name NUL-terminated in the program's memory; 0 without a
// function.
CORE_ADDR call_with_name(value* function, const char* name) {
  if (function == nullptr) return 0;
  value* arg = bytes_in_program(name, static_cast<int>(strlen(name)) + 1);
  return static_cast<CORE_ADDR>(value_as_long(call_function_by_hand(function, 1, &arg)));
}

value* long_value(CORE_ADDR v) {
  return value_from_longest(builtin_type(current_dorvarch)->builtin_long, static_cast<LONGEST>(v));
}

}  // namespace

symbol* lookup_struct_typedef(const char* name, const block* block, int noerr) {
  symbol* sym = lookup_symbol(name, block, STRUCT_DOMAIN, nullptr, nullptr);
  if (sym == nullptr) {
    if (noerr) return nullptr;
    error(_("No struct type named %s."), name);
  }
  if (TYPE_CODE(check_typedef(sym->type)) != TYPE_CODE_STRUCT) {
    if (noerr) return nullptr;
    error(_("This context has class, union or enum %s, not a struct."), name);
  }
  return sym;
}

CORE_ADDR lookup_objc_class(const char* name) {
  if (!target_has_execution()) return 0;
  value* function = first_function("objc_lookUpClass", "objc_lookup_class");
  if (function == nullptr) complaint(symfile_complaints, _("no way to lookup Objective-C classes"));
  return call_with_name(function, name);
}

CORE_ADDR lookup_child_selector(const char* name) {
  if (!target_has_execution()) return 0;
  value* function = first_function("sel_getUid", "sel_get_any_uid");
  if (function == nullptr) complaint(symfile_complaints, _("no way to lookup Objective-C selectors"));
  return call_with_name(function, name);
}

value* value_nsstring(const char* ptr, int len) {
  if (!target_has_execution()) return nullptr;
  symbol* tag = lookup_struct_typedef("NSString", nullptr, 1);
  if (tag == nullptr) tag = lookup_struct_typedef("NXString", nullptr, 1);
  type* result_type = lookup_pointer_type(tag != nullptr ? tag->type : builtin_type(current_dorvarch)->builtin_void);
  value* text = bytes_in_program(ptr, len);
  value* object;
  if (value* make = first_function("_NSNewStringFromCString", "istr")) {
    object = call_function_by_hand(make, 1, &text);
  } else if (program_has("+[NSString stringWithCString:]")) {
    value* method = find_function_in_inferior("+[NSString stringWithCString:]");
    value* args[3] = {long_value(lookup_objc_class("NSString")), long_value(lookup_child_selector("stringWithCString:")),
                      text};
    object = call_function_by_hand(method, 3, args);
  } else {
    error(_("NSString: internal error -- no way to create new NSString"));
  }
  deprecated_set_value_type(object, result_type);
  return object;
}
