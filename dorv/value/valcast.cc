// The cast rules, complex numbers built from parts, and assignment to every kind of
// location.
#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/frame/frame.h"
#include "dorv/shell/observer.h"
#include "dorv/value/value.h"
#include "dorv/lang/language.h"
#include "dorv/value/members.h"
#include "dorv/arch/dfp.h"
#include "dorv/value/valarith.h"
#include "dorv/types/cp_abi.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "dorv/value/findvar.h"
#include "dorv/value/valops.h"

namespace {

// Bool and char are absent because value_cast passes the source type through cast_code first,
// which turns both into int. Pointers do not count as scalar, so rules that accept them must say
// so themselves.
bool is_scalar_code(int code) {
  return code == TYPE_CODE_INT || code == TYPE_CODE_FLT || code == TYPE_CODE_DECFLOAT || code == TYPE_CODE_ENUM ||
         code == TYPE_CODE_RANGE;
}

// Bool and char take part in the rules as integers.
int cast_code(type* t) {
  int code = TYPE_CODE(t);
  return code == TYPE_CODE_BOOL || code == TYPE_CODE_CHAR ? TYPE_CODE_INT : code;
}

// A copy of the value seen as another type of the same length.
value* reinterpret(type* to, value* arg) {
  // The copy keeps the caller's value under its old type. The enclosing type and the pointed-to
  // offset are reset with the type, so nothing of the old class layout stays attached to the
  // result.
  value* v = value_copy(arg);
  deprecated_set_value_type(v, to);
  v = value_change_enclosing_type(v, to);
  set_value_pointed_to_offset(v, 0);
  return v;
}

// An array of unknown size takes its element count from the object.
value* cast_to_open_array(type* resolved, value* arg2) {
  // The caller has already checked that the element length is above zero, which the division below
  // depends on.
  type* element_type = TYPE_TARGET_TYPE(resolved);
  unsigned element_length = TYPE_LENGTH(check_typedef(element_type));
  unsigned val_length = TYPE_LENGTH(check_typedef(value_type(arg2)));
  type* range_type = TYPE_INDEX_TYPE(resolved);
  LONGEST low_bound, high_bound;
  if (get_discrete_bounds(range_type, &low_bound, &high_bound) < 0) low_bound = 0;
  // A 12-byte object with 4-byte elements gives 3 elements, bounds 0 to 2 when the low bound is 0.
  // A 14-byte object also gives 3, with a warning for the 2 bytes left over.
  int new_length = static_cast<int>(val_length / element_length);
  if (val_length % element_length != 0) warning(_("array element type size does not divide object size in cast"));
  type* new_range = create_range_type(nullptr, TYPE_TARGET_TYPE(range_type), static_cast<int>(low_bound),
                                      static_cast<int>(low_bound) + new_length - 1);
  // The new type is set on arg2 itself, not on a copy as in reinterpret.
  deprecated_set_value_type(arg2, create_array_type(nullptr, element_type, new_range));
  return arg2;
}

}  // namespace

// The rules are tried in order and the first match returns, so the specific conversions must stay
// ahead of the general ones by length and by memory address. A rule that finds no match, such as a
// failed base-class search, lets the cast fall through to later ones.
value* value_cast(type* to, value* arg2) {
  if (value_type(arg2) == to) return arg2;
  type* resolved = check_typedef(to);
  // A reference is cast through the object it refers to.
  arg2 = coerce_ref(arg2);
  type* type2 = check_typedef(value_type(arg2));
  if (TYPE_CODE(resolved) == TYPE_CODE_REF) {
    // A reference to T at the object's address, moved between related classes as a
    // pointer would be.
    value* ptr = value_addr(arg2);
    ptr = value_cast_pointers(lookup_pointer_type(TYPE_TARGET_TYPE(resolved)), ptr);
    value* ref = value_copy(ptr);
    deprecated_set_value_type(ref, to);
    ref = value_change_enclosing_type(ref, to);
    // The reference is to T alone: the upcast's offset into the whole object goes with
    // the pointer's enclosing type, which the reference does not keep.
    set_value_pointed_to_offset(ref, 0);
    return ref;
  }
  if (TYPE_CODE(resolved) == TYPE_CODE_ARRAY) {
    type* element_type = TYPE_TARGET_TYPE(resolved);
    // This runs before arrays decay to pointers, since the element count is worked out from the
    // full size of the source object.
    if (TYPE_LENGTH(check_typedef(element_type)) > 0 &&
        TYPE_ARRAY_UPPER_BOUND_TYPE(resolved) == BOUND_CANNOT_BE_DETERMINED)
      return cast_to_open_array(resolved, arg2);
  }
  if (current_language_c_style_arrays() && TYPE_CODE(type2) == TYPE_CODE_ARRAY) arg2 = value_coerce_array(arg2);
  if (TYPE_CODE(type2) == TYPE_CODE_FUNC) arg2 = value_coerce_function(arg2);
  // Either coercion above may have replaced arg2, so its type is read again before the codes are
  // taken.
  type2 = check_typedef(value_type(arg2));
  int code1 = cast_code(resolved);
  int code2 = cast_code(type2);
  if (code1 == TYPE_CODE_COMPLEX) return cast_into_complex(to, arg2);
  // cast_code hides the difference between bool and int, so it is noted here. Casting 5 to bool
  // then yields 1, not 5.
  bool convert_to_boolean = TYPE_CODE(resolved) == TYPE_CODE_BOOL;
  bool scalar = is_scalar_code(code2);

  if (code1 == TYPE_CODE_STRUCT && code2 == TYPE_CODE_STRUCT && TYPE_NAME(resolved) != nullptr) {
    value* v = search_struct_field(type_name_no_tag(resolved), arg2, 0, type2, 1);
    if (v != nullptr) {
      deprecated_set_value_type(v, to);
      return v;
    }
  }
  if (code1 == TYPE_CODE_FLT && scalar) return value_from_double(to, value_as_double(arg2));
  if (code1 == TYPE_CODE_DECFLOAT && scalar) {
    // Sixteen bytes hold the widest decimal float format.
    unsigned char dec[16];
    int dec_len = TYPE_LENGTH(resolved);
    if (code2 == TYPE_CODE_FLT)
      decimal_from_floating(arg2, dec, dec_len);
    else if (code2 == TYPE_CODE_DECFLOAT)
      decimal_convert(value_operand_contents(arg2), TYPE_LENGTH(type2), dec, dec_len);
    else
      decimal_from_integral(arg2, dec, dec_len);
    return value_from_decfloat(to, dec);
  }
  if ((code1 == TYPE_CODE_INT || code1 == TYPE_CODE_ENUM || code1 == TYPE_CODE_RANGE) &&
      (scalar || code2 == TYPE_CODE_PTR || code2 == TYPE_CODE_MEMBERPTR)) {
    LONGEST longest;
    // A pointer cast reinterprets the pointer's bits; it converts no address.
    if (code2 == TYPE_CODE_PTR)
      longest = static_cast<LONGEST>(extract_unsigned_integer(value_operand_contents(arg2), TYPE_LENGTH(type2)));
    else
      longest = value_as_long(arg2);
    return value_from_longest(to, convert_to_boolean ? static_cast<LONGEST>(longest != 0) : longest);
  }
  if (code1 == TYPE_CODE_PTR && (code2 == TYPE_CODE_INT || code2 == TYPE_CODE_ENUM || code2 == TYPE_CODE_RANGE)) {
    LONGEST longest = value_as_long(arg2);
    int addr_bit = dorvarch_addr_bit(current_dorvarch);
    // With 32-bit addresses the limit is 2^32: 0xffffffff and -1 pass quietly, 0x100000000 warns,
    // and the conversion goes ahead either way. Testing for less than 64 first avoids a shift by
    // the full width of LONGEST, which is undefined.
    if (addr_bit < 64 && (longest >= (LONGEST{1} << addr_bit) || longest <= -(LONGEST{1} << addr_bit)))
      warning(_("value truncated"));
    return value_from_longest(to, longest);
  }
  if (code1 == TYPE_CODE_METHODPTR && code2 == TYPE_CODE_INT && value_as_long(arg2) == 0) {
    value* result = allocate_value(to);
    cplus_make_method_ptr(value_contents_writeable(result), 0, 0);
    return result;
  }
  // This must precede the equal-length rule, which would copy the zero bits unchanged instead of
  // producing the null pattern.
  if (code1 == TYPE_CODE_MEMBERPTR && code2 == TYPE_CODE_INT && value_as_long(arg2) == 0) {
    // The null data-member pointer is all ones.
    return value_from_longest(to, -1);
  }
  if (TYPE_LENGTH(resolved) == TYPE_LENGTH(type2)) {
    if (code1 == TYPE_CODE_PTR && code2 == TYPE_CODE_PTR) return value_cast_pointers(to, arg2);
    return reinterpret(to, arg2);
  }
  // When the sizes differ, an object in memory is viewed again at the same address as the new
  // type. The lazy value puts off reading the contents until they are needed.
  if (VALUE_LVAL(arg2) == lval_memory)
    return value_at_lazy(to, VALUE_ADDRESS(arg2) + value_offset(arg2));
  if (code1 == TYPE_CODE_VOID) return value_zero(builtin_type(current_dorvarch)->builtin_void, not_lval);
  error(_("Invalid cast."));
}

// Pointers between related classes have their address adjusted; all others keep their bits and
// only change type. A null pointer skips the search, because there is no object to look into and
// an adjustment would make it non-null.
value* value_cast_pointers(type* to, value* arg2) {
  struct type* type2 = check_typedef(value_type(arg2));
  struct type* t1 = check_typedef(TYPE_TARGET_TYPE(check_typedef(to)));
  struct type* t2 = check_typedef(TYPE_TARGET_TYPE(type2));
  if (TYPE_CODE(t1) == TYPE_CODE_STRUCT && TYPE_CODE(t2) == TYPE_CODE_STRUCT && !value_logical_not(arg2)) {
    // An upcast: the base-class part of the object pointed at.
    if (TYPE_NAME(t1) != nullptr) {
      value* object = TYPE_CODE(type2) == TYPE_CODE_REF ? coerce_ref(arg2) : value_ind(arg2);
      value* v = search_struct_field(type_name_no_tag(t1), object, 0, t2, 1);
      if (v != nullptr) {
        v = value_addr(v);
        deprecated_set_value_type(v, to);
        return v;
      }
    }
    // A downcast: where the derived object starts, found in a zero object of it.
    if (TYPE_NAME(t2) != nullptr) {
      value* zero = value_zero(t1, not_lval);
      value* v = search_struct_field(type_name_no_tag(t2), zero, 0, t1, 1);
      if (v != nullptr) {
        CORE_ADDR addr2 = value_as_address(arg2);
        // If the base part lies 8 bytes into the derived object, a base pointer of 0x1008 becomes
        // 0x1000. Only the static layout is used, so nothing here checks that the object really is
        // of the derived class.
        addr2 -= VALUE_ADDRESS(v) + value_offset(v) + value_embedded_offset(v);
        return value_from_pointer(to, addr2);
      }
    }
  }
  return reinterpret(to, arg2);
}

value* value_literal_complex(value* arg1, value* arg2, type* type) {
  struct type* real_type = TYPE_TARGET_TYPE(type);
  value* val = allocate_value(type);
  // Both parts are cast first so that each holds exactly len bytes of the part type. The real part
  // is stored first and the imaginary part straight after it, at byte 8 for 8-byte parts.
  arg1 = value_cast(real_type, arg1);
  arg2 = value_cast(real_type, arg2);
  int len = TYPE_LENGTH(check_typedef(real_type));
  memcpy(value_contents_raw(val), value_contents(arg1), len);
  memcpy(value_contents_raw(val) + len, value_contents(arg2), len);
  return val;
}

value* cast_into_complex(type* type, value* val) {
  struct type* real_type = TYPE_TARGET_TYPE(type);
  struct type* val_type = value_type(val);
  // A complex source is split using its own part type and length, then value_literal_complex
  // converts each half to the target's part type. Copying the whole at once would fail when the
  // two part sizes differ.
  if (TYPE_CODE(val_type) == TYPE_CODE_COMPLEX) {
    struct type* val_real_type = TYPE_TARGET_TYPE(val_type);
    value* re_val = allocate_value(val_real_type);
    value* im_val = allocate_value(val_real_type);
    int len = TYPE_LENGTH(check_typedef(val_real_type));
    const unsigned char* parts = value_operand_contents(val);
    memcpy(value_contents_raw(re_val), parts, len);
    memcpy(value_contents_raw(im_val), parts + len, len);
    return value_literal_complex(re_val, im_val, type);
  }
  // A plain number becomes the real part, with a zero imaginary part: 3 turns into 3 + 0i.
  if (TYPE_CODE(val_type) == TYPE_CODE_FLT || TYPE_CODE(val_type) == TYPE_CODE_INT)
    return value_literal_complex(val, value_zero(real_type, not_lval), type);
  error(_("cannot cast non-number to complex"));
}

// Builds the number 1 in the encoding of the given type, looking through typedefs to choose it but
// keeping the type as passed on the result. Non-numeric types end in an error.
value* value_one(type* type, lval_type lv) {
  struct type* type1 = check_typedef(type);
  value* val;
  if (TYPE_CODE(type1) == TYPE_CODE_DECFLOAT) {
    unsigned char v[16];
    decimal_from_string(v, TYPE_LENGTH(type1), "1");
    val = value_from_decfloat(type, v);
  } else if (TYPE_CODE(type1) == TYPE_CODE_FLT) {
    val = value_from_double(type, 1.0L);
  } else if (is_integral_type(type1)) {
    val = value_from_longest(type, 1);
  } else {
    error(_("Not a numeric type."));
  }
  // Only the kind of location is set here; no address is assigned along with it.
  VALUE_LVAL(val) = lv;
  return val;
}
