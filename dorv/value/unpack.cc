// Numbers out of target bytes and values out of numbers, structure fields and bitfields,
// and the standard coercions of a value before arithmetic.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "dorv/arch/doublest.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/arch/dfp.h"
#include "dorv/lang/language.h"
#include "dorv/scheme/scm_lang.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "dorv/value/findvar.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace {

// The codes whose values are plain integers of the type's length.
bool integer_code(int code) {
  // The code must come from a type already stripped of typedefs, since a typedef's code falls into
  // the default. Pointers and references are left out because their bytes go through the typed
  // address functions.
  switch (code) {
    case TYPE_CODE_ENUM:
    case TYPE_CODE_FLAGS:
    case TYPE_CODE_INT:
    case TYPE_CODE_RANGE:
    case TYPE_CODE_MEMBERPTR:
    case TYPE_CODE_CHAR:
    case TYPE_CODE_BOOL:
      return true;
    default:
      return false;
  }
}

// A floating number truncated toward zero. One beyond the integer's range (a register's
// bytes read as a float can be anything) stays at the range's end, and a NaN is 0.
LONGEST truncated(long double v) {
  // NaN has to go first: its comparisons with the range ends are all false, and it would reach the
  // cast, which is undefined for a number that does not fit. The ends are tested differently
  // because 2 to the power 63 itself does not fit while its negative does.
  if (std::isnan(v)) return 0;
  if (v >= 0x1p63L) return std::numeric_limits<LONGEST>::max();
  if (v < -0x1p63L) return std::numeric_limits<LONGEST>::min();
  return static_cast<LONGEST>(v);
}

}  // namespace

// Reads a number from target bytes as the type directs; valaddr must hold the type's full length.
// The result is signed whatever the type, so eight 0xff bytes of an unsigned type come back as -1,
// and a caller that needs the unsigned number casts it back, as unpack_double does.
LONGEST unpack_long(type* type, const unsigned char* valaddr) {
  // A Scheme object is one tagged word: its number is the fixnum, character or flag it
  // encodes.
  if (current_language_enum() == language_scm && is_scmvalue_type(type)) return scm_unpack(type, valaddr, TYPE_CODE_INT);
  // Typedefs are resolved before the length and the sign are read, since a typedef may carry
  // length 0 itself.
  type = check_typedef(type);
  int len = TYPE_LENGTH(type);
  if (integer_code(TYPE_CODE(type))) {
    if (TYPE_UNSIGNED(type)) return static_cast<LONGEST>(extract_unsigned_integer(valaddr, len));
    return extract_signed_integer(valaddr, len);
  }
  switch (TYPE_CODE(type)) {
    case TYPE_CODE_PTR:
    case TYPE_CODE_REF:
      return extract_typed_address(valaddr, type);
    case TYPE_CODE_FLT:
      return truncated(extract_typed_floating(valaddr, type));
    case TYPE_CODE_DECFLOAT:
      return truncated(decimal_to_doublest(valaddr, len));
    default:
      error(_("Value can't be converted to integer."));
  }
}

// The flag is set on every path, so callers need not initialise it. An invalid floating encoding
// gives 0 with the flag at 1 and no error, but a type that is no number still raises one through
// unpack_long.
long double unpack_double(type* type, const unsigned char* valaddr, int* invalid) {
  *invalid = 0;
  type = check_typedef(type);
  switch (TYPE_CODE(type)) {
    case TYPE_CODE_FLT:
      // Validity is judged on the raw bytes, before they are converted to the host's format.
      if (!floatformat_is_valid(floatformat_from_type(type), valaddr)) {
        *invalid = 1;
        return 0;
      }
      return extract_typed_floating(valaddr, type);
    case TYPE_CODE_DECFLOAT:
      return decimal_to_doublest(valaddr, TYPE_LENGTH(type));
    default:
      // The step through ULONGEST undoes the signed return of unpack_long: eight 0xff bytes become
      // 18446744073709551615 and not -1.
      if (TYPE_UNSIGNED(type)) return static_cast<long double>(static_cast<ULONGEST>(unpack_long(type, valaddr)));
      return static_cast<long double>(unpack_long(type, valaddr));
  }
}

// Goes through unpack_long and so accepts integers as well as pointers; a negative int is
// sign-extended before the cast to an address.
CORE_ADDR unpack_pointer(type* type, const unsigned char* valaddr) {
  return static_cast<CORE_ADDR>(unpack_long(type, valaddr));
}

// coerce_array runs first, so a reference gives the number it refers to, and a function, or an
// array in a language with C-style arrays, gives an address.
LONGEST value_as_long(value* v) {
  v = coerce_array(v);
  return unpack_long(value_type(v), value_operand_contents(v));
}

// Unlike value_as_long it does no coercion. A reference would be read as an address, so callers
// such as value_binop resolve references first.
long double value_as_double(value* v) {
  int invalid;
  long double result = unpack_double(value_type(v), value_operand_contents(v), &invalid);
  if (invalid) error(_("Invalid floating value found in program."));
  return result;
}

CORE_ADDR value_as_address(value* v) {
  int code = TYPE_CODE(value_type(v));
  // A function's value is where it lives, so its address is returned without looking at its
  // contents.
  if (code == TYPE_CODE_FUNC || code == TYPE_CODE_METHOD) return VALUE_ADDRESS(v);
  v = coerce_array(v);
  type* t = value_type(v);
  const unsigned char* contents = value_operand_contents(v);
  // Pointers and references already hold addresses; the architecture's own integer conversion,
  // where there is one, applies to the other types.
  if (TYPE_CODE(t) != TYPE_CODE_PTR && TYPE_CODE(t) != TYPE_CODE_REF &&
      dorvarch_integer_to_address_p(current_dorvarch))
    return dorvarch_integer_to_address(current_dorvarch, t, contents);
  return static_cast<CORE_ADDR>(unpack_long(t, contents));
}

// The reverse of unpack_long for integers and addresses. One signed store serves both signs
// because only the low bytes are kept: -1 and 65535 give the same two bytes. The type is checked
// before anything is written, and buf must have room for its length.
void pack_long(unsigned char* buf, type* type, LONGEST num) {
  type = check_typedef(type);
  if (integer_code(TYPE_CODE(type)))
    store_signed_integer(buf, TYPE_LENGTH(type), num);
  else if (TYPE_CODE(type) == TYPE_CODE_PTR || TYPE_CODE(type) == TYPE_CODE_REF)
    store_typed_address(buf, type, static_cast<CORE_ADDR>(num));
  else
    error(_("Unexpected type (%d) encountered for integer constant."), TYPE_CODE(type));
}

// The value keeps the type as given, typedef included, while pack_long resolves it for the bytes.
// If the type is refused, the error leaves the new value on the chain, to be freed with the
// others.
value* value_from_longest(type* type, LONGEST num) {
  value* v = allocate_value(type);
  pack_long(value_contents_raw(v), type, num);
  return v;
}

value* value_from_pointer(type* type, CORE_ADDR addr) {
  value* v = allocate_value(type);
  store_typed_address(value_contents_raw(v), check_typedef(type), addr);
  return v;
}

value* value_from_double(type* type, long double num) {
  value* v = allocate_value(type);
  struct type* real = check_typedef(type);
  if (TYPE_CODE(real) != TYPE_CODE_FLT) error(_("Unexpected type encountered for floating constant."));
  store_typed_floating(value_contents_raw(v), real, num);
  return v;
}

// The bytes are copied as they are, so they must already be in the target's decimal format and
// cover the type's full length.
value* value_from_decfloat(type* type, const unsigned char* decbytes) {
  value* v = allocate_value(type);
  memcpy(value_contents_raw(v), decbytes, TYPE_LENGTH(check_typedef(type)));
  return v;
}

// The array has no room for the terminating zero. With lower bound 0, "abc" gets the range 0 to 2;
// an empty text gets an upper bound one below the lower, and no bytes are copied.
value* value_from_string(const char* text) {
  int len = static_cast<int>(strlen(text));
  int low = current_language_string_lower_bound();
  type* char_type = language_string_char_type(current_language, current_dorvarch);
  type* range = create_range_type(nullptr, builtin_type(current_dorvarch)->builtin_int, low, low + len - 1);
  value* v = allocate_value(create_array_type(nullptr, char_type, range));
  memcpy(value_contents_raw(v), text, len);
  return v;
}

// Returns the field's bits in the low end of the result, sign-extended for a signed type. The bits
// in front of the field in its first byte and the field itself must fit in eight bytes together.
LONGEST unpack_field_as_long(type* type, const unsigned char* valaddr, int fieldno) {
  int bitpos = TYPE_FIELD_BITPOS(type, fieldno);
  int bitsize = TYPE_FIELD_BITSIZE(type, fieldno);
  struct type* field_type = check_typedef(TYPE_FIELD_TYPE(type, fieldno));
  // The 8-byte window from the field's first byte; bytes past the structure read as zero.
  unsigned char window[8] = {};
  int first = bitpos / 8;
  // In a three-byte structure a field at bit 21 starts at byte 2, so one byte is copied. If the
  // field starts at or past the end, nothing is copied and the result is 0.
  int available = TYPE_LENGTH(check_typedef(type)) - first;
  if (available > 0) memcpy(window, valaddr + first, std::min(available, 8));
  ULONGEST val = extract_unsigned_integer(window, 8);
  // The number of bits below the field in the 64-bit word. For bit 9 and size 3 the window starts
  // at byte 1: little-endian targets shift by 1, big-endian ones by 64 - 1 - 3 = 60.
  int lsbcount = dorvarch_bits_big_endian(current_dorvarch) ? 64 - bitpos % 8 - bitsize : bitpos % 8;
  if (lsbcount > 0 && lsbcount < 64) val >>= lsbcount;
  if (bitsize > 0 && bitsize < 64) {
    ULONGEST valmask = (ULONGEST{1} << bitsize) - 1;
    val &= valmask;
    // The exclusive or isolates the field's top bit: for three bits it is 7 ^ 3 = 4. The bits 101
    // have it set, so in a signed field all higher bits are set too and 5 becomes -3.
    if (!TYPE_UNSIGNED(field_type) && (val & (valmask ^ (valmask >> 1))) != 0) val |= ~valmask;
  }
  return static_cast<LONGEST>(val);
}

// Replaces one field and leaves the bits around it alone. bitpos counts from addr, and the field
// must end within eight bytes of it, since the window holds no more. A number that is too wide is
// cut with a warning, not an error.
void modify_field(unsigned char* addr, LONGEST fieldval, int bitpos, int bitsize) {
  ULONGEST val = static_cast<ULONGEST>(fieldval);
  if (bitsize > 0 && bitsize < 64) {
    ULONGEST mask = (ULONGEST{1} << bitsize) - 1;
    // Covers the field's sign bit and everything above it. For three bits, -4 has all of them set
    // and is cut quietly to 100, while -5 has bit 2 clear and goes on to the warning. A positive
    // number may use the full width, so 7 passes for signed fields too.
    ULONGEST above_sign = ~(mask >> 1);
    // A negative number whose high bits are all sign bits fits as it is.
    if (fieldval < 0 && (val & above_sign) == above_sign) val &= mask;
    if ((val & ~mask) != 0) {
      warning(_("Value does not fit in %d bits."), bitsize);
      val &= mask;
    }
  }
  // Rounds up to the bytes the field touches: position 6 with size 4 gives (10 + 7) / 8 = 2. These
  // are the bytes read and written back, so memory after the field is left alone.
  int bytes = std::min((bitpos + bitsize + 7) / 8, 8);
  if (bytes <= 0) return;
  // The field's bytes lead an 8-byte window; the rest of the window stays zero.
  unsigned char window[8] = {};
  memcpy(window, addr, bytes);
  ULONGEST word = extract_unsigned_integer(window, 8);
  int shift = dorvarch_bits_big_endian(current_dorvarch) ? 64 - bitpos - bitsize : bitpos;
  // Shifting a 64-bit one by 64 is undefined, so a full-width field gets its mask directly.
  ULONGEST mask = bitsize >= 64 ? ~ULONGEST{0} : (ULONGEST{1} << bitsize) - 1;
  if (shift > 0 && shift < 64) {
    mask <<= shift;
    val <<= shift;
  }
  word = (word & ~mask) | (val & mask);
  store_unsigned_integer(window, 8, word);
  memcpy(addr, window, bytes);
}

// Makes a value for one field of the arg_type part that starts offset bytes into arg1. Bitfields
// are decoded at once; base classes and plain fields stay lazy if arg1 is. All three then take
// over arg1's kind of location, register and frame, so the part can be traced back to where it is
// stored.
value* value_primitive_field(value* arg1, int offset, int fieldno, type* arg_type) {
  arg_type = check_typedef(arg_type);
  type* field_type = TYPE_FIELD_TYPE(arg_type, fieldno);
  int bitpos = TYPE_FIELD_BITPOS(arg_type, fieldno);
  value* v;
  if (TYPE_FIELD_BITSIZE(arg_type, fieldno) != 0) {
    v = value_from_longest(field_type, unpack_field_as_long(arg_type, value_contents(arg1) + offset, fieldno));
    // The contents now hold the plain number, so its origin is kept apart: a field at bit 21 gets
    // bit position 5 and an offset 2 bytes further on.
    set_value_bitpos(v, bitpos % 8);
    set_value_bitsize(v, TYPE_FIELD_BITSIZE(arg_type, fieldno));
    set_value_offset(v, value_offset(arg1) + offset + bitpos / 8);
  } else if (HAVE_CPLUS_STRUCT(arg_type) && fieldno < TYPE_N_BASECLASSES(arg_type)) {
    // The base-class part shares the whole object.
    v = allocate_value(value_enclosing_type(arg1));
    // Allocating with the enclosing type gives room for the whole object; the visible type is then
    // narrowed to the base class.
    deprecated_set_value_type(v, field_type);
    int embedded = offset + value_embedded_offset(arg1) + bitpos / 8;
    if (!value_bytes_inside(arg1, embedded, TYPE_LENGTH(check_typedef(field_type)))) {
      set_value_optimized_out(v, 1);
    } else if (value_lazy(arg1)) {
      set_value_lazy(v, 1);
    } else {
      memcpy(value_contents_all_raw(v), value_contents_all_raw(arg1),
             TYPE_LENGTH(check_typedef(value_enclosing_type(arg1))));
    }
    // The contents begin at the same place as those of arg1, so the offset is unchanged and the
    // embedded offset leads to the base part. A plain field has contents of its own and moves the
    // offset instead.
    set_value_offset(v, value_offset(arg1));
    set_value_embedded_offset(v, embedded);
  } else {
    v = allocate_value(field_type);
    int start = offset + value_embedded_offset(arg1) + bitpos / 8;
    int length = TYPE_LENGTH(check_typedef(field_type));
    if (!value_bytes_inside(arg1, start, length))
      set_value_optimized_out(v, 1);
    else if (value_lazy(arg1))
      set_value_lazy(v, 1);
    else
      memcpy(value_contents_raw(v), value_contents_all_raw(arg1) + start, length);
    set_value_offset(v, value_offset(arg1) + start);
  }
  // A part of a convenience variable is marked as a component, to keep it apart from the whole
  // variable, and a component of a component stays one. Both point to the variable, where other
  // kinds of value carry an address.
  VALUE_LVAL(v) = VALUE_LVAL(arg1) == lval_internalvar ? lval_internalvar_component : VALUE_LVAL(arg1);
  if (VALUE_LVAL(arg1) == lval_internalvar || VALUE_LVAL(arg1) == lval_internalvar_component)
    VALUE_INTERNALVAR(v) = VALUE_INTERNALVAR(arg1);
  else
    VALUE_ADDRESS(v) = VALUE_ADDRESS(arg1);
  VALUE_REGNUM(v) = VALUE_REGNUM(arg1);
  VALUE_FRAME_ID(v) = VALUE_FRAME_ID(arg1);
  // A part of a value that was optimized out has no contents either.
  if (value_optimized_out(arg1)) {
    // The branches above may have marked the part lazy, and a lazy value would be fetched when its
    // contents are first used, so that mark is taken back.
    set_value_lazy(v, 0);
    set_value_optimized_out(v, 1);
  }
  return v;
}

value* value_field(value* arg1, int fieldno) { return value_primitive_field(arg1, 0, fieldno, value_type(arg1)); }

// Removes one level of reference; other values come back as the same object. The referred-to value
// is lazy, so following a reference to a large object does not read the object yet.
value* coerce_ref(value* arg) {
  type* value_type_arg_tmp = check_typedef(value_type(arg));
  if (TYPE_CODE(value_type_arg_tmp) != TYPE_CODE_REF) return arg;
  return value_at_lazy(TYPE_TARGET_TYPE(value_type_arg_tmp), unpack_pointer(value_type(arg), value_contents(arg)));
}

// The reference goes first so that a reference to an array or function decays as well. Arrays
// become pointers only in languages with C-style arrays, functions in all of them.
value* coerce_array(value* arg) {
  arg = coerce_ref(arg);
  if (current_language_c_style_arrays() && TYPE_CODE(value_type(arg)) == TYPE_CODE_ARRAY)
    arg = value_coerce_array(arg);
  if (TYPE_CODE(value_type(arg)) == TYPE_CODE_FUNC) arg = value_coerce_function(arg);
  return arg;
}

value* coerce_enum(value* arg) {
  if (TYPE_CODE(check_typedef(value_type(arg))) == TYPE_CODE_ENUM)
    arg = value_cast(builtin_type(current_dorvarch)->builtin_unsigned_int, arg);
  return arg;
}

// coerce_array runs first because coerce_enum does not look through references: a reference to an
// enum has to be followed before it can be turned into an unsigned int.
value* coerce_number(value* arg) { return coerce_enum(coerce_array(arg)); }

int using_struct_return(type* value_type) {
  int code = TYPE_CODE(value_type);
  if (code == TYPE_CODE_ERROR) error(_("Function return type unknown."));
  // The answer for void is settled here, without asking the architecture. For other types, every
  // convention but the register one counts as returning a structure.
  if (code == TYPE_CODE_VOID) return 0;
  return dorvarch_return_value(current_dorvarch, value_type, nullptr, nullptr, nullptr) !=
         RETURN_VALUE_REGISTER_CONVENTION;
}
