// Arguments of calls into the program from Ada: arrays passed to unconstrained formals
// get a descriptor (bounds record and fat pointer) pushed below the stack pointer, values
// passed by reference get a home in the program's memory, and access values are followed.
#include <cstring>

#include "dorv/ada/ada_types.h"
#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/target/memory.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

// Prepares arguments for calls into the program. ada_convert_actual compares the actual with the
// formal and passes a value, an address or, for an unconstrained array, the result of
// make_array_descriptor. Values that need a home go through ensure_lval, which changes the value
// in place, writes it to the stack and moves SP past it, so callers must carry on with the updated
// SP. Values that already have a location are returned untouched.
value* ensure_lval(value* val, CORE_ADDR* sp) {
  if (VALUE_LVAL(val) != not_lval) return val;
  dorvarch* arch = current_dorvarch;
  int len = TYPE_LENGTH(ada_check_typedef(value_type(val)));
  if (dorvarch_inner_than(arch, 1, 2)) {
    *sp -= static_cast<CORE_ADDR>(len);
    // Aligning after the subtraction leaves room for the whole object: from 4096 a length of 20
    // gives 4076, then 4064 with 16-byte alignment.
    if (dorvarch_frame_align_p(arch)) *sp = dorvarch_frame_align(arch, *sp);
    VALUE_ADDRESS(val) = *sp;
  } else {
    if (dorvarch_frame_align_p(arch)) *sp = dorvarch_frame_align(arch, *sp);
    VALUE_ADDRESS(val) = *sp;
    *sp += static_cast<CORE_ADDR>(len);
    if (dorvarch_frame_align_p(arch)) *sp = dorvarch_frame_align(arch, *sp);
  }
  set_value_offset(val, 0);
  VALUE_LVAL(val) = lval_memory;
  write_memory(VALUE_ADDRESS(val), value_contents_raw(val), len);
  return val;
}

value* make_array_descriptor(type* t, value* arr, CORE_ADDR* sp) {
  type* bounds_type = desc_bounds_type(t);
  type* desc_type = desc_base_type(t);
  if (bounds_type == nullptr || desc_type == nullptr) error(_("Bad KEMB array descriptor"));
  value* descriptor = allocate_value(desc_type);
  value* bounds = allocate_value(bounds_type);
  for (int i = ada_array_arity(ada_check_typedef(value_type(arr))); i > 0; i -= 1) {
    modify_general_field(value_contents_writeable(bounds), value_as_long(ada_array_bound(arr, i, 0)),
                         desc_bound_bitpos(bounds_type, i, 0), desc_bound_bitsize(bounds_type, i, 0));
    modify_general_field(value_contents_writeable(bounds), value_as_long(ada_array_bound(arr, i, 1)),
                         desc_bound_bitpos(bounds_type, i, 1), desc_bound_bitsize(bounds_type, i, 1));
  }
  // Bounds and array need their homes before the descriptor is filled in, because it stores their
  // addresses.
  bounds = ensure_lval(bounds, sp);
  arr = ensure_lval(arr, sp);
  // The array may already lie in memory as part of a larger object, so its offset counts; that of
  // the bounds was just set to zero by ensure_lval.
  modify_general_field(value_contents_writeable(descriptor), static_cast<LONGEST>(VALUE_ADDRESS(arr) + value_offset(arr)),
                       fat_pntr_data_bitpos(desc_type), fat_pntr_data_bitsize(desc_type));
  modify_general_field(value_contents_writeable(descriptor), static_cast<LONGEST>(VALUE_ADDRESS(bounds)),
                       fat_pntr_bounds_bitpos(desc_type), fat_pntr_bounds_bitsize(desc_type));
  descriptor = ensure_lval(descriptor, sp);
  if (TYPE_CODE(ada_check_typedef(t)) == TYPE_CODE_PTR) return value_addr(descriptor);
  return descriptor;
}

value* ada_convert_actual(value* actual, type* formal_type0, CORE_ADDR* sp) {
  // A slice or a renaming evaluates to a reference: the object it denotes is the actual.
  actual = ada_coerce_ref(actual);
  type* actual_type = ada_check_typedef(value_type(actual));
  type* formal_type = ada_check_typedef(formal_type0);
  type* formal_target =
      TYPE_CODE(formal_type) == TYPE_CODE_PTR ? ada_check_typedef(TYPE_TARGET_TYPE(formal_type)) : formal_type;
  type* actual_target =
      TYPE_CODE(actual_type) == TYPE_CODE_PTR ? ada_check_typedef(TYPE_TARGET_TYPE(actual_type)) : actual_type;
  if (ada_is_array_descriptor_type(formal_target) && TYPE_CODE(actual_target) == TYPE_CODE_ARRAY)
    return make_array_descriptor(formal_type, actual, sp);
  if (TYPE_CODE(formal_type) == TYPE_CODE_PTR || TYPE_CODE(formal_type) == TYPE_CODE_REF) {
    // The opposite case: the formal wants a plain array, so only the data pointer is passed and
    // the bounds are dropped.
    if (TYPE_CODE(formal_target) == TYPE_CODE_ARRAY && ada_is_array_descriptor_type(actual_target))
      return value_cast_pointers(formal_type, desc_data(actual));
    if (TYPE_CODE(actual_type) != TYPE_CODE_PTR) {
      if (VALUE_LVAL(actual) != lval_memory) {
        // The fresh copy has no location, so ensure_lval will push it. A value in a register would
        // be returned as it is, and would still have no memory address to pass.
        value* val = allocate_value(actual_type);
        memcpy(value_contents_raw(val), value_contents(actual), static_cast<size_t>(TYPE_LENGTH(actual_type)));
        actual = ensure_lval(val, sp);
      }
      return value_cast_pointers(formal_type, value_addr(actual));
    }
    return actual;
  }
  // The formal takes the object itself, so an access value is followed.
  if (TYPE_CODE(actual_type) == TYPE_CODE_PTR) return ada_value_ind(actual);
  return actual;
}
