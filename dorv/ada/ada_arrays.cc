// Ada arrays of every kind as ordinary arrays: types of descriptors built from the bounds
// found at run time, packed arrays unpacked, subscripts, slices and bounds of arrays and
// of discrete types, and the limited warnings that keep a long print from flooding.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dorv/ada/ada_types.h"
#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/lang/language.h"
#include "dorv/output/pager.h"
#include "dorv/print/valprint.h"
#include "dorv/infrun/stack.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/valarith.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

// Brings the array forms of Ada values, descriptors whose bounds sit in the program and packed
// arrays known by their type name, down to ordinary array types and values. ada_type_of_array
// chooses the type, and the ada_coerce_to_simple_array functions apply it to a value before it is
// subscripted. Packed elements are then reached by a bit offset, others by ordinary subscripting
// or pointer steps. Bounds and lengths come from the index type of a simple array or from the
// bounds record of a descriptor. The size limit below guards the values built here, and the
// warning counter is shared by the calls of lim_warning.
int varsize_limit = 65536;
int warnings_issued = 0;

namespace {

type* int_type() { return builtin_type(current_dorvarch)->builtin_int; }

// An array type of ELEMENT over LOW..HIGH of INDEX, both made on OWNER.
type* array_over(objfile* owner, type* element, type* index, LONGEST low, LONGEST high) {
  type* range = create_range_type(alloc_type(owner), index, static_cast<int>(low), static_cast<int>(high));
  return create_array_type(alloc_type(owner), element, range);
}

}  // namespace

void lim_warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Suppressed warnings are counted too. With a warning_limit of 2 the first two calls print and
  // the third only counts.
  warnings_issued += 1;
  if (warnings_issued <= warning_limit) vwarning(format, args);
  va_end(args);
}

void check_size(type* t) {
  // The limit itself is still allowed: with 65536 an object of 65536 bytes passes and one of 65537
  // raises the error.
  if (TYPE_LENGTH(t) > varsize_limit) error(_("object size is larger than varsize-limit"));
}

const unsigned char* cond_offset_host(const unsigned char* valaddr, long offset) {
  // Null means "no contents here" and must stay null: with an offset added it would look like real
  // bytes to value_from_contents_and_address, which tests for null.
  return valaddr == nullptr ? nullptr : valaddr + offset;
}

// Zero stands for "no address", so it is kept as zero whatever the offset;
// value_from_contents_and_address then leaves the value without a place in memory.
CORE_ADDR cond_offset_target(CORE_ADDR address, long offset) { return address == 0 ? 0 : address + offset; }

value* value_from_contents_and_address(type* t, const unsigned char* valaddr, CORE_ADDR address) {
  value* v = allocate_value(t);
  // Without host bytes the value is only marked lazy, to be read from its address when its
  // contents are wanted.
  if (valaddr == nullptr)
    set_value_lazy(v, 1);
  else
    memcpy(value_contents_raw(v), valaddr, static_cast<size_t>(TYPE_LENGTH(t)));
  VALUE_ADDRESS(v) = address;
  if (address != 0) VALUE_LVAL(v) = lval_memory;
  return v;
}

value* coerce_unspec_val_to_type(value* val, type* t) {
  t = ada_check_typedef(t);
  // The very same value comes back when the types already match, not a copy, so a change to the
  // result would also change VAL.
  if (value_type(val) == t) return val;
  check_size(t);
  value* result = allocate_value(t);
  VALUE_LVAL(result) = VALUE_LVAL(val);
  set_value_bitsize(result, value_bitsize(val));
  set_value_bitpos(result, value_bitpos(val));
  // The address and the convenience variable share one slot: a value in memory keeps its
  // address plus offset, a piece of a convenience variable its variable and offset.
  if (VALUE_LVAL(val) == lval_internalvar || VALUE_LVAL(val) == lval_internalvar_component) {
    VALUE_INTERNALVAR(result) = VALUE_INTERNALVAR(val);
    set_value_offset(result, value_offset(val));
  } else {
    // The offset is folded into the address, so the offset of the result stays zero; setting it as
    // well would count it twice.
    VALUE_ADDRESS(result) = VALUE_ADDRESS(val) + value_offset(val);
  }
  VALUE_FRAME_ID(result) = VALUE_FRAME_ID(val);
  VALUE_REGNUM(result) = VALUE_REGNUM(val);
  // A wider type needs bytes that VAL does not hold: viewing a 4-byte value as 16 bytes would copy
  // past its contents, so the result is left to be read from its location.
  if (value_lazy(val) || TYPE_LENGTH(t) > TYPE_LENGTH(value_type(val)))
    set_value_lazy(result, 1);
  else
    memcpy(value_contents_raw(result), value_contents(val), static_cast<size_t>(TYPE_LENGTH(t)));
  return result;
}

int ada_is_packed_array_type(type* t) {
  if (t == nullptr) return 0;
  t = desc_base_type(t);
  const char* name = ada_type_name(t);
  // A type without a name is never taken as packed; the mark may stand anywhere in the name, since
  // what follows it carries the element size.
  return name != nullptr && strstr(name, "___XP") != nullptr;
}

// The result depends on ARR: a packed array gives its decoded type and any other non-descriptor
// its own type. For a descriptor, BOUNDS of zero gives the array type behind the data pointer
// without reading any bounds, while nonzero gives a pointer to an array type built from the bounds
// in the value.
type* ada_type_of_array(value* arr, int bounds) {
  type* t = value_type(arr);
  if (ada_is_packed_array_type(t)) return decode_packed_array_type(t);
  if (!ada_is_array_descriptor_type(t)) return t;
  if (!bounds) return ada_check_typedef(TYPE_TARGET_TYPE(desc_data_type(t)));
  // A count of -1 strips every dimension, leaving the innermost element type for the loop below to
  // wrap again.
  type* elt_type = ada_array_element_type(t, -1);
  int arity = ada_array_arity(t);
  if (elt_type == nullptr || arity == 0) return ada_check_typedef(t);
  value* descriptor = desc_bounds(arr);
  // A null bounds pointer belongs to a null array. Callers must test for this null result;
  // ada_coerce_to_simple_array turns it into an error.
  if (value_as_long(descriptor) == 0) return nullptr;
  objfile* owner = TYPE_OBJFILE(t);
  // Runs from the last dimension to the first, so that the first index ends up outermost. For
  // bounds (1..3, 1..4) the first pass makes an array 1..4 of the element and the second an array
  // 1..3 of that.
  while (arity > 0) {
    value* low = desc_one_bound(descriptor, arity, 0);
    value* high = desc_one_bound(descriptor, arity, 1);
    elt_type = array_over(owner, elt_type, value_type(low), value_as_long(low), value_as_long(high));
    arity -= 1;
  }
  return lookup_pointer_type(elt_type);
}

// Only a descriptor yields a pointer here. A packed array comes back unpacked and anything else
// unchanged, so a caller that needs a pointer must check the type of the result.
value* ada_coerce_to_simple_array_ptr(value* arr) {
  if (ada_is_array_descriptor_type(value_type(arr))) {
    type* arrtype = ada_type_of_array(arr, 1);
    if (arrtype == nullptr) return nullptr;
    // The cast is made on a copy of the data pointer, which gives it the array type with the
    // run-time bounds.
    return value_cast(arrtype, value_copy(desc_data(arr)));
  }
  if (ada_is_packed_array_type(value_type(arr))) return decode_packed_array(arr);
  return arr;
}

value* ada_coerce_to_simple_array(value* arr) {
  if (ada_is_array_descriptor_type(value_type(arr))) {
    value* arr_ptr = ada_coerce_to_simple_array_ptr(arr);
    if (arr_ptr == nullptr) error(_("Bounds unavailable for null array pointer."));
    // These bounds were read from the program and may be garbage or huge, so the size is checked
    // before the array itself is made.
    check_size(TYPE_TARGET_TYPE(value_type(arr_ptr)));
    return value_ind(arr_ptr);
  }
  if (ada_is_packed_array_type(value_type(arr))) return decode_packed_array(arr);
  return arr;
}

type* ada_coerce_to_simple_array_type(type* t) {
  value* mark = value_mark();
  // The dummy only carries T into ada_type_of_array. Its contents don't matter, because BOUNDS is
  // passed as 0 and the bounds record is not looked at.
  value* dummy = value_from_longest(builtin_type(current_dorvarch)->builtin_long, 0);
  deprecated_set_value_type(dummy, t);
  type* result = ada_type_of_array(dummy, 0);
  value_free_to_mark(mark);
  return result;
}

namespace {

// The decoded form of ARRAY_TYPE whose innermost elements are ELT_BITS bits each.
type* packed_array_type(type* t, long* elt_bits) {
  // ELT_BITS goes both ways: on entry the size of an innermost element, on return the size of the
  // whole type just built. For 1..2 by 1..10 of 3 bits, the inner array records 3 bits per element
  // and returns 30, and the outer one records 30 and returns 60.
  t = ada_check_typedef(t);
  if (TYPE_CODE(t) != TYPE_CODE_ARRAY) return t;
  type* new_type = alloc_type(TYPE_OBJFILE(t));
  // The recursion must come before the bit size is recorded, because it raises ELT_BITS to the
  // size of one element of this dimension.
  type* new_elt_type = packed_array_type(TYPE_TARGET_TYPE(t), elt_bits);
  create_array_type(new_type, new_elt_type, TYPE_INDEX_TYPE(t));
  TYPE_FIELD_BITSIZE(new_type, 0) = static_cast<unsigned>(*elt_bits);
  TYPE_NAME(new_type) = ada_type_name(t) != nullptr ? const_cast<char*>(ada_type_name(t)) : nullptr;
  LONGEST low, high;
  // Bounds that can't be found count as 0..0, a single element.
  if (get_discrete_bounds(TYPE_INDEX_TYPE(t), &low, &high) < 0) low = high = 0;
  if (high < low) {
    *elt_bits = 0;
    TYPE_LENGTH(new_type) = 0;
  } else {
    *elt_bits *= (high - low + 1);
    // Rounds up to whole bytes, so 30 bits take 4 bytes and 60 bits take 8. This replaces the
    // length worked out from unpacked elements.
    TYPE_LENGTH(new_type) = static_cast<int>((*elt_bits + 7) / 8);
  }
  TYPE_FLAGS(new_type) = (TYPE_FLAGS(new_type) & ~TYPE_FLAG_TARGET_STUB) | TYPE_FLAG_FIXED_INSTANCE;
  return new_type;
}

}  // namespace

// The name gives two facts: the part before the mark names a symbol whose type holds the
// dimensions, and the digits after it give the bits of an element. For "arr___XP3" that is the
// type of "arr" with 3-bit elements. A null result means the type could not be decoded.
type* decode_packed_array_type(type* t) {
  const char* raw_name = ada_type_name(ada_check_typedef(t));
  if (raw_name == nullptr) raw_name = ada_type_name(desc_base_type(t));
  if (raw_name == nullptr) return nullptr;
  const char* tail = strstr(raw_name, "___XP");
  if (tail == nullptr) return nullptr;
  std::string prefix(raw_name, static_cast<size_t>(tail - raw_name));
  // The lookup starts in the selected block, so the outcome can depend on the frame the user has
  // chosen.
  symbol* sym = standard_lookup(prefix.c_str(), get_selected_block(nullptr), VAR_DOMAIN);
  if (sym == nullptr || sym->type == nullptr) {
    lim_warning(_("could not find bounds information on packed array"));
    return nullptr;
  }
  type* shadow_type = sym->type;
  if (TYPE_CODE(ada_check_typedef(shadow_type)) != TYPE_CODE_ARRAY) {
    lim_warning(_("could not understand bounds information on packed array"));
    return nullptr;
  }
  char* end;
  const char* digits = tail + 5;
  // The first character must be a digit, since strtol alone would also take blanks or a sign; -1
  // then fails the range check below. Text after the digits is ignored.
  long bits = (*digits >= '0' && *digits <= '9') ? strtol(digits, &end, 10) : -1;
  if (bits <= 0 || bits > 64) {
    lim_warning(_("could not understand bit size information on packed array"));
    return nullptr;
  }
  return packed_array_type(shadow_type, &bits);
}

value* decode_packed_array(value* arr) {
  arr = ada_coerce_ref(arr);
  // An access to a packed array is followed first, so that the type decoded below is that of the
  // array.
  if (TYPE_CODE(ada_check_typedef(value_type(arr))) == TYPE_CODE_PTR) arr = ada_value_ind(arr);
  type* t = decode_packed_array_type(value_type(arr));
  if (t == nullptr) {
    error(_("can't unpack array"));
    return nullptr;
  }
  if (dorvarch_bits_big_endian(current_dorvarch) && ada_is_modular_type(value_type(arr))) {
    // Big-endian bit numbering keeps a modular packed value right-justified: move it up.
    ULONGEST mod = ada_modulus(value_type(arr)) - 1;
    // Counts the bits the modulus needs. For a modulus of 2**30 in 4 bytes this gives 30, so the
    // data begins at bit 32 - 30 = 2, in byte 0.
    int bit_size = 0;
    for (; mod != 0; mod >>= 1) bit_size += 1;
    int bit_pos = 8 * TYPE_LENGTH(value_type(arr)) - bit_size;
    arr = ada_value_primitive_packed_val(arr, nullptr, bit_pos / 8, bit_pos % 8, bit_size, value_type(arr));
  }
  return coerce_unspec_val_to_type(arr, t);
}

namespace {

// Adds up one bit offset over all the subscripts, using the element size recorded for each
// dimension by packed_array_type. With 1..2 by 1..10 of 3 bits, the subscripts (2, 4) give 1 * 30
// + 3 * 3 = 39, that is byte 4, bit 7.
value* value_subscript_packed(value* arr, int arity, value** ind) {
  type* elt_type = value_type(arr);
  long bits = 0;
  int elt_total_bit_offset = 0;
  int elt_bits = 0;
  for (int i = 0; i < arity; i++) {
    if (TYPE_CODE(elt_type) != TYPE_CODE_ARRAY || TYPE_FIELD_BITSIZE(elt_type, 0) == 0)
      error(_("attempt to do packed indexing of something other than a packed array"));
    type* range_type = TYPE_INDEX_TYPE(elt_type);
    LONGEST lowerbound, upperbound;
    if (get_discrete_bounds(range_type, &lowerbound, &upperbound) < 0) {
      lim_warning(_("don't know bounds of array"));
      lowerbound = upperbound = 0;
    }
    LONGEST idx = value_as_long(value_pos_atr(ind[i]));
    // An index out of range is only warned about; the offset is still computed from it.
    if (idx < lowerbound || idx > upperbound) lim_warning(_("packed array index %ld out of bounds"), static_cast<long>(idx));
    elt_bits = static_cast<int>(TYPE_FIELD_BITSIZE(elt_type, 0));
    bits += (idx - lowerbound) * elt_bits;
    elt_type = ada_check_typedef(TYPE_TARGET_TYPE(elt_type));
  }
  elt_total_bit_offset = static_cast<int>(bits);
  // The size extracted is that of the last dimension subscripted, so with fewer subscripts than
  // dimensions the result is a whole packed row.
  return ada_value_primitive_packed_val(arr, nullptr, elt_total_bit_offset / 8, elt_total_bit_offset % 8, elt_bits,
                                        elt_type);
}

}  // namespace

value* ada_value_subscript(value* arr, int arity, value** ind) {
  value* elt = ada_coerce_to_simple_array(arr);
  type* elt_type = ada_check_typedef(value_type(elt));
  // A nonzero element bit size is what marks an unpacked descriptor of packed data, as set by
  // packed_array_type; such elements need not start on a byte.
  if (TYPE_CODE(elt_type) == TYPE_CODE_ARRAY && TYPE_FIELD_BITSIZE(elt_type, 0) > 0)
    return value_subscript_packed(elt, arity, ind);
  for (int k = 0; k < arity; k++) {
    // K subscripts have been used up when the type stops being an array, so K is also the number
    // that was expected.
    if (TYPE_CODE(elt_type) != TYPE_CODE_ARRAY) error(_("too many subscripts (%d expected)"), k);
    elt = value_subscript(elt, value_pos_atr(ind[k]));
    elt_type = ada_check_typedef(value_type(elt));
  }
  return elt;
}

value* ada_value_ptr_subscript(value* arr, type* t, int arity, value** ind) {
  // Elements of a packed array are found by their bits, not by pointer steps.
  type* resolved = ada_check_typedef(t);
  if (TYPE_CODE(resolved) == TYPE_CODE_ARRAY && TYPE_FIELD_BITSIZE(resolved, 0) > 0)
    return value_subscript_packed(value_ind(value_cast(lookup_pointer_type(resolved), value_copy(arr))), arity, ind);
  for (int k = 0; k < arity; k++) {
    t = ada_check_typedef(t);
    if (TYPE_CODE(t) != TYPE_CODE_ARRAY) error(_("too many subscripts (%d expected)"), k);
    // As a pointer to the element type, ARR moves by whole elements in value_add; for an outer
    // dimension one step skips a whole row.
    arr = value_cast(lookup_pointer_type(TYPE_TARGET_TYPE(t)), value_copy(arr));
    LONGEST lwb, upb;
    get_discrete_bounds(TYPE_INDEX_TYPE(t), &lwb, &upb);
    value* idx = value_pos_atr(ind[k]);
    // Pointer steps count from zero, so the lower bound is taken off: index 7 in 5..9 moves 2
    // elements.
    if (lwb != 0) idx = value_sub(idx, value_from_longest(int_type(), lwb));
    arr = value_add(arr, idx);
    t = TYPE_TARGET_TYPE(t);
  }
  // Only the final address is followed, so the enclosing arrays are never fetched.
  return value_ind(arr);
}

value* ada_value_slice_ptr(value* array_ptr, type* t, int low, int high) {
  t = ada_check_typedef(t);
  // The new range is built on the base of the index subtype, or on the index type itself when it
  // has no base.
  type* base_index_type = TYPE_TARGET_TYPE(TYPE_INDEX_TYPE(t));
  if (base_index_type == nullptr) base_index_type = TYPE_INDEX_TYPE(t);
  type* index_type = create_range_type(nullptr, base_index_type, low, high);
  type* slice_type = create_array_type(nullptr, TYPE_TARGET_TYPE(t), index_type);
  LONGEST lwb, upb;
  get_discrete_bounds(TYPE_INDEX_TYPE(t), &lwb, &upb);
  // LOW counts from the array's own lower bound: slice 3..5 of an array 1..10 with 4-byte elements
  // starts (3 - 1) * 4 = 8 bytes in. The result is a reference to the slice, so its elements are
  // not read here.
  CORE_ADDR base = value_as_address(array_ptr) +
                   static_cast<CORE_ADDR>((low - lwb) * TYPE_LENGTH(ada_check_typedef(TYPE_TARGET_TYPE(t))));
  return value_from_pointer(lookup_reference_type(slice_type), base);
}

value* ada_value_slice(value* array, int low, int high) {
  type* t = ada_check_typedef(value_type(array));
  type* index_type = create_range_type(nullptr, TYPE_INDEX_TYPE(t), low, high);
  type* slice_type = create_array_type(nullptr, TYPE_TARGET_TYPE(t), index_type);
  // The standard slice relabelled: same bytes and location, the Ada index range.
  value* slice = value_slice(array, low, high - low + 1);
  deprecated_set_value_type(slice, slice_type);
  return slice;
}

int ada_array_arity(type* t) {
  if (t == nullptr) return 0;
  t = desc_base_type(t);
  // A struct at this point is a descriptor, whose dimensions are counted from its bounds record.
  if (TYPE_CODE(t) == TYPE_CODE_STRUCT) return desc_arity(desc_bounds_type(t));
  int arity = 0;
  // Nested array types count as further dimensions, so an array whose elements are arrays reports
  // the sum of both.
  while (TYPE_CODE(t) == TYPE_CODE_ARRAY) {
    arity += 1;
    t = ada_check_typedef(TYPE_TARGET_TYPE(t));
  }
  return arity;
}

// Strips NINDICES dimensions, or all of them when it is negative. On a two-dimensional array 1
// gives the row type and -1 the element type. A type that is no array gives null.
type* ada_array_element_type(type* t, int nindices) {
  t = desc_base_type(t);
  if (t == nullptr) return nullptr;
  if (TYPE_CODE(t) == TYPE_CODE_STRUCT) {
    int k = ada_array_arity(t);
    if (k == 0) return nullptr;
    type* p_array_type = ada_check_typedef(TYPE_TARGET_TYPE(desc_data_type(t)));
    if (nindices >= 0 && k > nindices) k = nindices;
    while (k > 0 && p_array_type != nullptr && TYPE_CODE(p_array_type) == TYPE_CODE_ARRAY) {
      p_array_type = ada_check_typedef(TYPE_TARGET_TYPE(p_array_type));
      k -= 1;
    }
    return p_array_type;
  }
  if (TYPE_CODE(t) == TYPE_CODE_ARRAY) {
    // A negative count moves away from zero, so then only reaching a type that is not an array
    // ends the loop.
    while (nindices != 0 && TYPE_CODE(t) == TYPE_CODE_ARRAY) {
      t = TYPE_TARGET_TYPE(t);
      nindices -= 1;
    }
    return t;
  }
  return nullptr;
}

type* ada_index_type(type* t, int n) {
  t = desc_base_type(t);
  if (n > ada_array_arity(t)) return nullptr;
  if (ada_is_simple_array_type(t)) {
    for (int i = 1; i < n; i++) t = ada_check_typedef(TYPE_TARGET_TYPE(t));
    type* result_type = TYPE_INDEX_TYPE(t) != nullptr ? TYPE_TARGET_TYPE(TYPE_INDEX_TYPE(t)) : nullptr;
    // An index type that is missing or undefined is replaced by int, so that a simple array always
    // yields a usable type.
    if (result_type == nullptr || TYPE_CODE(result_type) == TYPE_CODE_UNDEF) result_type = int_type();
    return result_type;
  }
  return desc_index_type(desc_bounds_type(t), n);
}

LONGEST ada_array_bound_from_type(type* arr_type, int n, int which, type** typep) {
  if (ada_is_packed_array_type(arr_type)) arr_type = decode_packed_array_type(arr_type);
  if (arr_type == nullptr || !ada_is_simple_array_type(arr_type)) {
    if (typep != nullptr) *typep = int_type();
    // With no known bounds the answers are 0 for the low and -1 for the high bound: an empty
    // range, for which ada_array_length returns 0.
    return -which;
  }
  type* t = ada_check_typedef(arr_type);
  if (TYPE_CODE(t) == TYPE_CODE_PTR) t = ada_check_typedef(TYPE_TARGET_TYPE(t));
  type* index_type_desc = ada_find_parallel_type(t, "___XA");
  type* index_type;
  // The parallel type has one field per dimension and its field names describe the index ranges; N
  // counts from 1, fields from 0.
  if (index_type_desc != nullptr && n >= 1 && n <= TYPE_NFIELDS(index_type_desc)) {
    index_type = to_fixed_range_type(TYPE_FIELD_NAME(index_type_desc, n - 1), nullptr, TYPE_OBJFILE(t));
  } else {
    while (n > 1 && TYPE_CODE(t) == TYPE_CODE_ARRAY && TYPE_CODE(ada_check_typedef(TYPE_TARGET_TYPE(t))) == TYPE_CODE_ARRAY) {
      t = ada_check_typedef(TYPE_TARGET_TYPE(t));
      n -= 1;
    }
    index_type = TYPE_INDEX_TYPE(t);
  }
  if (index_type == nullptr || TYPE_NFIELDS(index_type) == 0) {
    if (typep != nullptr) *typep = int_type();
    return -which;
  }
  if (typep != nullptr) *typep = index_type;
  // The bounds are kept as bit positions of the first and last field. Reading the last field
  // rather than the second also serves an enumeration index, where it is the last literal.
  return TYPE_FIELD_BITPOS(index_type, which == 0 ? 0 : TYPE_NFIELDS(index_type) - 1);
}

value* ada_array_bound(value* arr, int n, int which) {
  type* arr_type = value_type(arr);
  if (ada_is_packed_array_type(arr_type)) return ada_array_bound(decode_packed_array(arr), n, which);
  if (ada_is_simple_array_type(arr_type)) {
    type* index_type;
    LONGEST v = ada_array_bound_from_type(arr_type, n, which, &index_type);
    // The type is set even when no bounds were found, since ada_array_bound_from_type then stores
    // int.
    return value_from_longest(index_type, v);
  }
  return desc_one_bound(desc_bounds(arr), n, which);
}

value* ada_array_length(value* arr, int n) {
  type* arr_type = ada_check_typedef(value_type(arr));
  if (ada_is_packed_array_type(arr_type)) return ada_array_length(decode_packed_array(arr), n);
  if (ada_is_simple_array_type(arr_type)) {
    type* index_type;
    LONGEST low = ada_array_bound_from_type(arr_type, n, 0, &index_type);
    LONGEST high = ada_array_bound_from_type(arr_type, n, 1, nullptr);
    return value_from_longest(index_type, high - low + 1);
  }
  value* bounds = desc_bounds(arr);
  return value_from_longest(int_type(), value_as_long(desc_one_bound(bounds, n, 1)) -
                                            value_as_long(desc_one_bound(bounds, n, 0)) + 1);
}

value* empty_array(type* arr_type, int low) {
  type* t = ada_check_typedef(arr_type);
  type* base_index = TYPE_TARGET_TYPE(TYPE_INDEX_TYPE(t));
  if (base_index == nullptr) base_index = TYPE_INDEX_TYPE(t);
  // The high bound just below the low one makes the range empty: LOW of 1 gives 1..0.
  type* index_type = create_range_type(nullptr, base_index, low, low - 1);
  // Strips one dimension only, so an empty two-dimensional array keeps its rows as elements.
  type* elt_type = ada_array_element_type(t, 1);
  return allocate_value(create_array_type(nullptr, elt_type, index_type));
}

LONGEST max_of_size(int size) {
  // SIZE is in bytes. From 8 up the shift would reach the width of the word, so the limit is given
  // directly; a size of 1 gives 2**7 - 1 = 127.
  if (size >= 8) return static_cast<LONGEST>(~0ULL >> 1);
  return static_cast<LONGEST>((1ULL << (8 * size - 1)) - 1);
}

// Negating the maximum first keeps within range: one byte gives -127 - 1 = -128.
LONGEST min_of_size(int size) { return -max_of_size(size) - 1; }

ULONGEST umax_of_size(int size) {
  if (size >= 8) return ~0ULL;
  return (1ULL << (8 * size)) - 1;
}

LONGEST max_of_type(type* t) {
  return TYPE_UNSIGNED(t) ? static_cast<LONGEST>(umax_of_size(TYPE_LENGTH(t))) : max_of_size(TYPE_LENGTH(t));
}

LONGEST min_of_type(type* t) { return TYPE_UNSIGNED(t) ? 0 : min_of_size(TYPE_LENGTH(t)); }

LONGEST discrete_type_high_bound(type* t) {
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_RANGE:
      return TYPE_HIGH_BOUND(t);
    case TYPE_CODE_ENUM:
      // Takes the value of the last literal, which is the highest only if literals are in
      // ascending order. An enumeration without literals falls through to the error.
      if (TYPE_NFIELDS(t) > 0) return TYPE_FIELD_BITPOS(t, TYPE_NFIELDS(t) - 1);
      break;
    case TYPE_CODE_BOOL:
      return 1;
    case TYPE_CODE_CHAR:
    case TYPE_CODE_INT:
      return max_of_type(t);
    default:
      break;
  }
  error(_("Unexpected type in discrete_type_high_bound."));
}

LONGEST discrete_type_low_bound(type* t) {
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_RANGE:
      return TYPE_LOW_BOUND(t);
    case TYPE_CODE_ENUM:
      if (TYPE_NFIELDS(t) > 0) return TYPE_FIELD_BITPOS(t, 0);
      break;
    case TYPE_CODE_BOOL:
      return 0;
    case TYPE_CODE_CHAR:
    case TYPE_CODE_INT:
      return min_of_type(t);
    default:
      break;
  }
  error(_("Unexpected type in discrete_type_low_bound."));
}

type* base_type(type* t) {
  // Bounded, so a range whose base link loops back ends.
  for (int depth = 0; t != nullptr && TYPE_CODE(t) == TYPE_CODE_RANGE && depth < 1000; depth++) {
    // A range that is its own base, or has none, is returned itself rather than null.
    if (t == TYPE_TARGET_TYPE(t) || TYPE_TARGET_TYPE(t) == nullptr) return t;
    t = TYPE_TARGET_TYPE(t);
  }
  return t;
}

void ada_print_array_index(value* index_value, ui_file* stream, int format, int pretty) {
  LA_VALUE_PRINT(index_value, stream, format, static_cast<val_prettyprint>(pretty));
  // Follows the index with the arrow of a named association, as in "3 => "; the element is left to
  // the caller.
  fprintf_filtered(stream, " => ");
}
