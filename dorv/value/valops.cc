// Reading values from memory, addresses and dereference, and the arrays, strings and
// slices the debugger makes itself.
#include "dorv/value/valops.h"

#include <algorithm>
#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/value/value.h"
#include "dorv/target/memory.h"
#include "dorv/value/members.h"
#include "dorv/lang/language.h"
#include "dorv/value/valarith.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "dorv/value/findvar.h"

namespace {

type* builtin_int() { return builtin_type(current_dorvarch)->builtin_int; }

void check_not_void(type* type) {
  if (TYPE_CODE(check_typedef(type)) == TYPE_CODE_VOID) error(_("Attempt to dereference a generic pointer."));
}

[[noreturn]] void not_in_memory() { error(_("Attempt to take address of value not located in memory.")); }

}  // namespace

value* value_zero(type* type, lval_type lv) {
  value* v = allocate_value(type);
  VALUE_LVAL(v) = lv;
  return v;
}

value* value_at(type* type, CORE_ADDR addr) {
  check_not_void(type);
  value* v = allocate_value(type);
  read_memory(addr, value_contents_all_raw(v), TYPE_LENGTH(check_typedef(type)));
  VALUE_LVAL(v) = lval_memory;
  VALUE_ADDRESS(v) = addr;
  return v;
}

value* value_at_lazy(type* type, CORE_ADDR addr) {
  check_not_void(type);
  value* v = allocate_value(type);
  VALUE_LVAL(v) = lval_memory;
  VALUE_ADDRESS(v) = addr;
  set_value_lazy(v, 1);
  return v;
}

int value_fetch_lazy(value* val) {
  CORE_ADDR addr = VALUE_ADDRESS(val) + value_offset(val);
  int length = TYPE_LENGTH(check_typedef(value_enclosing_type(val)));
  if (length != 0) read_memory(addr, value_contents_all_raw(val), length);
  set_value_lazy(val, 0);
  return 0;
}

value* value_coerce_array(value* arg1) {
  type* type = check_typedef(value_type(arg1));
  if (VALUE_LVAL(arg1) != lval_memory) not_in_memory();
  return value_from_pointer(lookup_pointer_type(TYPE_TARGET_TYPE(type)), VALUE_ADDRESS(arg1) + value_offset(arg1));
}

value* value_coerce_function(value* arg1) {
  if (VALUE_LVAL(arg1) != lval_memory) not_in_memory();
  return value_from_pointer(lookup_pointer_type(value_type(arg1)), VALUE_ADDRESS(arg1) + value_offset(arg1));
}

value* value_addr(value* arg1) {
  type* type = check_typedef(value_type(arg1));
  if (TYPE_CODE(type) == TYPE_CODE_REF) {
    value* v = value_copy(arg1);
    deprecated_set_value_type(v, lookup_pointer_type(TYPE_TARGET_TYPE(type)));
    return v;
  }
  if (TYPE_CODE(type) == TYPE_CODE_FUNC) return value_coerce_function(arg1);
  if (VALUE_LVAL(arg1) != lval_memory) not_in_memory();
  value* v = value_from_pointer(lookup_pointer_type(value_type(arg1)),
                                VALUE_ADDRESS(arg1) + value_offset(arg1) + value_embedded_offset(arg1));
  v = value_change_enclosing_type(v, lookup_pointer_type(value_enclosing_type(arg1)));
  set_value_pointed_to_offset(v, value_embedded_offset(arg1));
  return v;
}

value* value_ref(value* arg1) {
  type* type = check_typedef(value_type(arg1));
  if (TYPE_CODE(type) == TYPE_CODE_REF) return arg1;
  value* v = value_addr(arg1);
  deprecated_set_value_type(v, lookup_reference_type(type));
  return v;
}

value* value_ind(value* arg1) {
  arg1 = coerce_array(arg1);
  type* base_type = check_typedef(value_type(arg1));
  error_if_optimized_out(arg1);
  if (TYPE_CODE(base_type) == TYPE_CODE_INT) return value_at_lazy(builtin_int(), value_as_address(arg1));
  if (TYPE_CODE(base_type) != TYPE_CODE_PTR) error(_("Attempt to take contents of a non-pointer value."));
  type* enc_type = TYPE_TARGET_TYPE(check_typedef(value_enclosing_type(arg1)));
  type* resolved = check_typedef(enc_type);
  CORE_ADDR addr;
  if (TYPE_CODE(resolved) == TYPE_CODE_FUNC || TYPE_CODE(resolved) == TYPE_CODE_METHOD)
    addr = value_as_address(arg1);
  else
    addr = value_as_address(arg1) - value_pointed_to_offset(arg1);
  value* v = value_at_lazy(enc_type, addr);
  deprecated_set_value_type(v, TYPE_TARGET_TYPE(base_type));
  set_value_embedded_offset(v, value_pointed_to_offset(arg1));
  return value_full_object(v, nullptr, 0, 0, 0);
}

value* value_repeat(value* arg1, int count) {
  if (VALUE_LVAL(arg1) != lval_memory) error(_("Only values in memory can be extended with '@'."));
  if (count < 1) error(_("Invalid number %d of repetitions."), count);
  type* element = value_enclosing_type(arg1);
  LONGEST total = static_cast<LONGEST>(TYPE_LENGTH(check_typedef(element))) * count;
  if (total > MAX_VALUE_CONTENTS)
    error(_("Value of %u bytes exceeds the limit of %u bytes."),
          static_cast<unsigned>(std::min<LONGEST>(total, UINT32_MAX)), MAX_VALUE_CONTENTS);
  value* v = allocate_repeat_value(element, count);
  VALUE_LVAL(v) = lval_memory;
  VALUE_ADDRESS(v) = VALUE_ADDRESS(arg1) + value_offset(arg1);
  read_memory(VALUE_ADDRESS(v), value_contents_all_raw(v), TYPE_LENGTH(check_typedef(value_enclosing_type(v))));
  return v;
}

namespace {

// Space in the program holding the given bytes, for arrays and strings of languages
// whose arrays live in memory.
CORE_ADDR place_in_inferior(const unsigned char* bytes, int length) {
  CORE_ADDR addr = static_cast<CORE_ADDR>(allocate_space_in_inferior(length));
  write_memory(addr, bytes, length);
  return addr;
}

}  // namespace

value* value_array(int lowbound, int highbound, value** elemvec) {
  int nelem = highbound - lowbound + 1;
  if (nelem <= 0) error(_("bad array bounds (%d, %d)"), lowbound, highbound);
  int typelength = TYPE_LENGTH(check_typedef(value_enclosing_type(elemvec[0])));
  for (int i = 1; i < nelem; i++)
    if (TYPE_LENGTH(check_typedef(value_enclosing_type(elemvec[i]))) != typelength)
      error(_("array elements must all be the same size"));
  if (static_cast<LONGEST>(typelength) * nelem > MAX_VALUE_CONTENTS)
    error(_("Value of %u bytes exceeds the limit of %u bytes."),
          static_cast<unsigned>(std::min<LONGEST>(static_cast<LONGEST>(typelength) * nelem, UINT32_MAX)),
          MAX_VALUE_CONTENTS);
  type* rangetype = create_range_type(nullptr, builtin_int(), lowbound, highbound);
  type* arraytype = create_array_type(nullptr, value_enclosing_type(elemvec[0]), rangetype);
  value* val = allocate_value(arraytype);
  for (int i = 0; i < nelem; i++)
    memcpy(value_contents_all_raw(val) + i * typelength, value_contents_all(elemvec[i]), typelength);
  if (!current_language_c_style_arrays()) return val;
  CORE_ADDR addr = place_in_inferior(value_contents_all_raw(val), typelength * nelem);
  return value_at_lazy(arraytype, addr);
}

value* value_string(const char* ptr, int len) {
  int lowbound = current_language_string_lower_bound();
  type* rangetype = create_range_type(nullptr, builtin_int(), lowbound, len + lowbound - 1);
  type* stringtype = create_string_type(nullptr, rangetype);
  if (!current_language_c_style_arrays()) {
    value* val = allocate_value(stringtype);
    memcpy(value_contents_raw(val), ptr, len);
    return val;
  }
  CORE_ADDR addr = place_in_inferior(reinterpret_cast<const unsigned char*>(ptr), len);
  return value_at_lazy(stringtype, addr);
}

// A bitstring constant: a set over the ints 0 to nbits - 1 whose code says bitstring, its
// bytes copied from the expression's inline data.
value* value_bitstring(const char* ptr, int nbits) {
  type* domain = create_range_type(nullptr, builtin_int(), 0, nbits - 1);
  type* bitstring_type = create_set_type(nullptr, domain);
  TYPE_CODE(bitstring_type) = TYPE_CODE_BITSTRING;
  value* val = allocate_value(bitstring_type);
  memcpy(value_contents_raw(val), ptr, TYPE_LENGTH(bitstring_type));
  return val;
}

value* value_slice(value* array, int lowbound, int length) {
  type* array_type = check_typedef(value_type(array));
  int code = TYPE_CODE(array_type);
  if (code != TYPE_CODE_ARRAY && code != TYPE_CODE_STRING && code != TYPE_CODE_BITSTRING)
    error(_("cannot take slice of non-array"));
  type* range_type = TYPE_INDEX_TYPE(array_type);
  LONGEST lowerbound, upperbound;
  if (get_discrete_bounds(range_type, &lowerbound, &upperbound) < 0)
    error(_("slice from bad array or bitstring"));
  if (lowbound < lowerbound || length < 0 || lowbound + static_cast<LONGEST>(length) - 1 > upperbound)
    error(_("slice out of range"));
  type* slice_range_type = create_range_type(nullptr, TYPE_TARGET_TYPE(range_type), lowbound, lowbound + length - 1);
  value* slice;
  if (code == TYPE_CODE_BITSTRING) {
    type* slice_type = create_set_type(nullptr, slice_range_type);
    TYPE_CODE(slice_type) = TYPE_CODE_BITSTRING;
    slice = allocate_value(slice_type);
    for (int i = 0; i < length; i++) {
      int element = value_bit_index(array_type, value_contents(array), lowbound + i);
      if (element < 0) error(_("internal error accessing bitstring"));
      if (element > 0) {
        int j = i % 8;
        if (dorvarch_bits_big_endian(current_dorvarch)) j = 7 - j;
        value_contents_raw(slice)[i / 8] |= static_cast<unsigned char>(1 << j);
      }
    }
    return slice;
  }
  type* element_type = TYPE_TARGET_TYPE(array_type);
  LONGEST offset = (lowbound - lowerbound) * TYPE_LENGTH(check_typedef(element_type));
  type* slice_type = create_array_type(nullptr, element_type, slice_range_type);
  TYPE_CODE(slice_type) = code;
  slice = allocate_value(slice_type);
  if (value_lazy(array))
    set_value_lazy(slice, 1);
  else
    memcpy(value_contents_writeable(slice), value_contents(array) + offset, TYPE_LENGTH(slice_type));
  if (VALUE_LVAL(array) == lval_internalvar) {
    VALUE_LVAL(slice) = lval_internalvar_component;
    VALUE_INTERNALVAR(slice) = VALUE_INTERNALVAR(array);
  } else {
    VALUE_LVAL(slice) = VALUE_LVAL(array);
    if (VALUE_LVAL(array) == lval_internalvar_component)
      VALUE_INTERNALVAR(slice) = VALUE_INTERNALVAR(array);
    else
      VALUE_ADDRESS(slice) = VALUE_ADDRESS(array);
  }
  VALUE_FRAME_ID(slice) = VALUE_FRAME_ID(array);
  set_value_offset(slice, value_offset(array) + static_cast<int>(offset));
  return slice;
}
