// Arithmetic on values: result types by the current language's rules, the numeric binary
// and unary operators on integers, booleans and floats (binary and decimal), pointer
// arithmetic and differences, comparisons, subscripts and concatenation.
#include "dorv/value/valarith.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "dorv/arch/dfp.h"
#include "dorv/arch/doublest.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/lang/language.h"
#include "dorv/print/valprint.h"
#include "dorv/scheme/scm_lang.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "dorv/value/findvar.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace {

// This test and the next look at the code as it stands, so a typedef has to be resolved before the
// call.
bool is_float(type* t) { return TYPE_CODE(t) == TYPE_CODE_FLT; }
bool is_decfloat(type* t) { return TYPE_CODE(t) == TYPE_CODE_DECFLOAT; }

// Picks between the two sets of promotion rules in binop_result_type. Assembler counts as C, while
// languages not listed get the wider default results.
bool c_family() {
  switch (current_language->la_language) {
    case language_c:
    case language_cplus:
    case language_objc:
    case language_asm: return true;
    default: return false;
  }
}

// Looked up on each call, so the types follow a change of the current architecture.
const builtin_type_set* bt() { return builtin_type(current_dorvarch); }

// Both operands as decimal bytes of one length.
void value_args_as_decimal(value* arg1, value* arg2, unsigned char* x, int* len_x, unsigned char* y, int* len_y) {
  // At least one operand must be decimal, because an integer takes its length from the other one:
  // an int next to an 8-byte decimal is converted to 8 bytes. Callers deal with two integers
  // beforehand and pass buffers of 16 bytes.
  type* type1 = check_typedef(value_type(arg1));
  type* type2 = check_typedef(value_type(arg2));
  // Binary and decimal floats are refused together rather than converted one to the other, so the
  // user has to cast explicitly.
  if ((is_float(type1) && is_decfloat(type2)) || (is_decfloat(type1) && is_float(type2)))
    error(_("Mixing decimal floating types with other floating types is not allowed."));
  auto one = [&](value* v, type* t, type* other, unsigned char* out, int* len) {
    if (is_decfloat(t)) {
      *len = TYPE_LENGTH(t);
      memcpy(out, value_operand_contents(v), *len);
    } else if (is_integral_type(t)) {
      *len = TYPE_LENGTH(other);
      decimal_from_integral(v, out, *len);
    } else {
      error(_("Don't know how to convert from %s to %s."), TYPE_NAME(type1), TYPE_NAME(type2));
    }
  };
  one(arg1, type1, type2, x, len_x);
  one(arg2, type2, type1, y, len_y);
}

// The operations that read the same on signed and unsigned operands; false for the others.
template <typename T>
bool binop_alike(exp_opcode op, T v1, T v2, T* v) {
  // The operators are written the same for both instantiations, but T decides what they mean: with
  // all bits set, v1 is greater than 1 as ULONGEST and less than 1 as LONGEST. False leaves v
  // untouched and tells the caller to raise its error.
  switch (op) {
    // A shift by 64 or more is undefined in C++, so the count keeps its low six bits: 65 shifts by
    // 1.
    case BINOP_RSH: *v = v1 >> (v2 & 63); return true;
    case BINOP_BITWISE_AND: *v = v1 & v2; return true;
    case BINOP_BITWISE_IOR: *v = v1 | v2; return true;
    case BINOP_BITWISE_XOR: *v = v1 ^ v2; return true;
    case BINOP_LOGICAL_AND: *v = v1 && v2; return true;
    case BINOP_LOGICAL_OR: *v = v1 || v2; return true;
    case BINOP_MIN: *v = v1 < v2 ? v1 : v2; return true;
    case BINOP_MAX: *v = v1 > v2 ? v1 : v2; return true;
    case BINOP_EQUAL: *v = v1 == v2; return true;
    case BINOP_NOTEQUAL: *v = v1 != v2; return true;
    case BINOP_LESS: *v = v1 < v2; return true;
    default: return false;
  }
}

}  // namespace

// Chooses the result type from the operand types and the operator, without looking at values.
// Decimal is tried first, then binary float, a pair of booleans and last the integers. It also
// rejects operators that the chosen kind does not support, so value_binop calls it before it reads
// an operand.
type* binop_result_type(exp_opcode op, type* type1, type* type2) {
  type1 = check_typedef(type1);
  type2 = check_typedef(type2);
  if ((!is_float(type1) && !is_decfloat(type1) && !is_integral_type(type1)) ||
      (!is_float(type2) && !is_decfloat(type2) && !is_integral_type(type2)))
    error(_("Argument to arithmetic operation not a number or boolean."));
  if (is_decfloat(type1) || is_decfloat(type2)) {
    if (op != BINOP_ADD && op != BINOP_SUB && op != BINOP_MUL && op != BINOP_DIV && op != BINOP_EXP)
      error(_("Operation not valid for decimal floating point number."));
    // An integer operand does not influence the type. Of two decimals the longer one wins, so 8
    // and 16 bytes give 16.
    if (!is_decfloat(type1)) return type2;
    if (is_decfloat(type2) && TYPE_LENGTH(type2) >= TYPE_LENGTH(type1)) return type2;
    return is_decfloat(type2) ? type1 : type1;
  }
  if (is_float(type1) || is_float(type2)) {
    // Comparisons are not in this list. value_equal and value_less compare floating operands
    // themselves and come to value_binop only with two integers.
    if (op != BINOP_ADD && op != BINOP_SUB && op != BINOP_MUL && op != BINOP_DIV && op != BINOP_EXP &&
        op != BINOP_MIN && op != BINOP_MAX)
      error(_("Integer-only operation on floating point number."));
    // In the C family an integer operand does not widen a float: float plus long long stays float.
    // With two floats the longer type is taken, and the second one on a tie.
    if (c_family()) {
      if (!is_float(type1)) return type2;
      if (!is_float(type2)) return type1;
      return TYPE_LENGTH(type1) > TYPE_LENGTH(type2) ? type1 : type2;
    }
    int double_bit = dorvarch_double_bit(current_dorvarch);
    // In other languages the result is at least a double, even for two 4-byte floats. An operand
    // longer than a double, of whichever kind, makes it a long double.
    if (TYPE_LENGTH(type1) * 8 <= double_bit && TYPE_LENGTH(type2) * 8 <= double_bit) return bt()->builtin_double;
    return bt()->builtin_long_double;
  }
  // This holds for two booleans only; a boolean paired with an integer goes on to the integer
  // rules below.
  if (TYPE_CODE(type1) == TYPE_CODE_BOOL && TYPE_CODE(type2) == TYPE_CODE_BOOL) {
    if (op != BINOP_BITWISE_AND && op != BINOP_BITWISE_IOR && op != BINOP_BITWISE_XOR && op != BINOP_EQUAL &&
        op != BINOP_NOTEQUAL)
      error(_("Invalid operation on booleans."));
    return type1;
  }
  int int_len = TYPE_LENGTH(bt()->builtin_int);
  // An operand shorter than int counts as a signed int even if its type is unsigned, as in C,
  // because int can hold all its values: unsigned char works as int.
  auto promote = [&](type* t, unsigned* len, bool* is_unsigned) {
    if (static_cast<int>(TYPE_LENGTH(t)) < int_len) {
      *len = int_len;
      *is_unsigned = false;
    } else {
      *len = TYPE_LENGTH(t);
      *is_unsigned = TYPE_UNSIGNED(t);
    }
  };
  unsigned len1, len2;
  bool u1, u2;
  promote(type1, &len1, &u1);
  promote(type2, &len2, &u2);
  unsigned result_len;
  bool unsigned_operation;
  // The right operand of a shift or a power is only a count, so the left one alone sets the length
  // and the sign. Shifting an int by a long long stays an int.
  if (op == BINOP_LSH || op == BINOP_RSH || op == BINOP_EXP) {
    result_len = len1;
    unsigned_operation = u1;
  } else if (len1 > len2) {
    // The longer operand brings its own sign along, so unsigned int with an 8-byte signed type
    // gives a signed 8-byte result. Only at equal lengths does one unsigned operand make the
    // result unsigned.
    result_len = len1;
    unsigned_operation = u1;
  } else if (len2 > len1) {
    result_len = len2;
    unsigned_operation = u2;
  } else {
    result_len = len1;
    unsigned_operation = u1 || u2;
  }
  // The first test relies on the order of the exp_opcode enumeration: everything between BINOP_ADD
  // and BINOP_LESS is accepted, so an operator inserted there would pass without being named here.
  if (!((op >= BINOP_ADD && op <= BINOP_LESS) || op == BINOP_EXP || op == BINOP_MIN || op == BINOP_MAX ||
        op == BINOP_INTDIV))
    error(_("Invalid binary operation on numbers."));
  const builtin_type_set* b = bt();
  if (c_family()) {
    // Takes the first of int, long and long long that is long enough. Where long has four bytes,
    // an 8-byte result is therefore a long long.
    if (static_cast<int>(result_len) <= static_cast<int>(TYPE_LENGTH(b->builtin_int))) return unsigned_operation ? b->builtin_unsigned_int : b->builtin_int;
    if (static_cast<int>(result_len) <= static_cast<int>(TYPE_LENGTH(b->builtin_long)))
      return unsigned_operation ? b->builtin_unsigned_long : b->builtin_long;
    return unsigned_operation ? b->builtin_unsigned_long_long : b->builtin_long_long;
  }
  // Outside the C family the smallest result is a long, so adding two ints gives a long.
  if (static_cast<int>(result_len) <= dorvarch_long_bit(current_dorvarch) / 8)
    return unsigned_operation ? b->builtin_unsigned_long : b->builtin_long;
  return unsigned_operation ? b->builtin_unsigned_long_long : b->builtin_long_long;
}

type* unop_result_type(exp_opcode op, type* type1) {
  type1 = check_typedef(type1);
  // Checked ahead of the general tests so that complementing a float gets a message of its own.
  if (op == UNOP_COMPLEMENT && !is_integral_type(type1))
    error(_("Argument to complement operation not an integer or boolean."));
  if (op != UNOP_NEG && op != UNOP_PLUS && op != UNOP_COMPLEMENT) error(_("Invalid unary operation on numbers."));
  if (is_float(type1) || is_decfloat(type1)) return type1;
  if (is_integral_type(type1)) {
    // As in binary operations, a short operand becomes a signed int, whatever its own sign.
    // Integers of int length or more and floating types keep their type.
    if (TYPE_LENGTH(type1) < TYPE_LENGTH(bt()->builtin_int)) return bt()->builtin_int;
    return type1;
  }
  error(_("Argument to unary operation not a number."));
}

// A negative power is the integral part of the true result: 2 to the power -1 gives 0, and only 1
// and -1 give something else. Raising 0 to a negative power would divide by zero and is an error,
// while a power of 0 skips the loop and gives 1.
LONGEST integer_pow(LONGEST v1, LONGEST v2) {
  if (v2 < 0) {
    if (v1 == 0) error(_("Attempt to raise 0 to negative power."));
    // Only 1 and -1 have integral inverses.
    if (v1 == 1) return 1;
    // The low bit tells odd from even for negative numbers too, so -1 to the power -3 is -1.
    if (v1 == -1) return (v2 & 1) ? -1 : 1;
    return 0;
  }
  // Squares the base for every bit of the exponent and multiplies it in where the bit is set. For
  // 3 to the power 5 (binary 101), v becomes 3, base goes 9, 81, and v ends as 243. The work is
  // unsigned because overflow then wraps, where signed overflow would be undefined.
  ULONGEST v = 1, base = static_cast<ULONGEST>(v1);
  for (ULONGEST e = static_cast<ULONGEST>(v2); e != 0; e >>= 1) {
    if (e & 1) v *= base;
    base *= base;
  }
  return static_cast<LONGEST>(v);
}

// The exponent stays signed so that a negative one is recognised. There is no case for -1 here: as
// an unsigned base it is a large number, and its negative powers are 0.
ULONGEST uinteger_pow(ULONGEST v1, LONGEST v2) {
  if (v2 < 0) {
    if (v1 == 0) error(_("Attempt to raise 0 to negative power."));
    return v1 == 1 ? 1 : 0;
  }
  ULONGEST v = 1;
  for (ULONGEST e = static_cast<ULONGEST>(v2); e != 0; e >>= 1) {
    if (e & 1) v *= v1;
    v1 *= v1;
  }
  return v;
}

// Handles numbers only; pointers are dealt with in value_add and value_sub before they get here.
// References are followed first, then the result type picks one of four branches: decimal, binary
// float, boolean or integer, the last one split by sign. The result is a new value, so the
// operands stay as they were.
value* value_binop(value* arg1, value* arg2, exp_opcode op) {
  arg1 = coerce_ref(arg1);
  arg2 = coerce_ref(arg2);
  type* result_type = binop_result_type(op, value_type(arg1), value_type(arg2));
  type* type1 = check_typedef(value_type(arg1));
  type* type2 = check_typedef(value_type(arg2));

  if (is_decfloat(result_type)) {
    // Sixteen bytes hold the longest of the standard decimal formats.
    unsigned char v1[16], v2[16], v[16];
    int len_v1, len_v2, len_v;
    value_args_as_decimal(arg1, arg2, v1, &len_v1, v2, &len_v2);
    decimal_binop_code code;
    switch (op) {
      case BINOP_ADD: code = DECIMAL_ADD; break;
      case BINOP_SUB: code = DECIMAL_SUB; break;
      case BINOP_MUL: code = DECIMAL_MUL; break;
      case BINOP_DIV: code = DECIMAL_DIV; break;
      case BINOP_EXP: code = DECIMAL_EXP; break;
      default: error(_("Operation not valid for decimal floating point number."));
    }
    decimal_binop(code, v1, len_v1, v2, len_v2, v, &len_v);
    value* val = allocate_value(result_type);
    memcpy(value_contents_raw(val), v, len_v);
    return val;
  }

  if (is_float(result_type)) {
    // The calculation runs in long double and is narrowed when stored in the result type. Division
    // by zero is not refused here, unlike in the integer branches, and gives an infinity or a NaN.
    long double v1 = value_as_double(arg1), v2 = value_as_double(arg2), v;
    switch (op) {
      case BINOP_ADD: v = v1 + v2; break;
      case BINOP_SUB: v = v1 - v2; break;
      case BINOP_MUL: v = v1 * v2; break;
      case BINOP_DIV: v = v1 / v2; break;
      case BINOP_EXP:
        // powl sets errno only on failure, so a value left over from an earlier call has to be
        // cleared or it would be taken for an error of this one.
        errno = 0;
        v = powl(v1, v2);
        if (errno) error(_("Cannot perform exponentiation: %s"), safe_strerror(errno));
        break;
      // Comparisons with a NaN are false, so if either operand is one, both the minimum and the
      // maximum are v2.
      case BINOP_MIN: v = v1 < v2 ? v1 : v2; break;
      case BINOP_MAX: v = v1 > v2 ? v1 : v2; break;
      default: error(_("Integer-only operation on floating point number."));
    }
    value* val = allocate_value(result_type);
    store_typed_floating(value_contents_raw(val), value_type(val), v);
    return val;
  }

  if (TYPE_CODE(result_type) == TYPE_CODE_BOOL) {
    LONGEST v1 = value_as_long(arg1), v2 = value_as_long(arg2), v;
    switch (op) {
      case BINOP_BITWISE_AND: v = v1 & v2; break;
      case BINOP_BITWISE_IOR: v = v1 | v2; break;
      case BINOP_BITWISE_XOR: v = v1 ^ v2; break;
      case BINOP_EQUAL: v = v1 == v2; break;
      case BINOP_NOTEQUAL: v = v1 != v2; break;
      default: error(_("Invalid operation on booleans."));
    }
    value* val = allocate_value(result_type);
    store_signed_integer(value_contents_raw(val), TYPE_LENGTH(value_type(val)), v);
    return val;
  }

  if (TYPE_UNSIGNED(result_type)) {
    ULONGEST v1 = static_cast<ULONGEST>(value_as_long(arg1));
    ULONGEST v2 = static_cast<ULONGEST>(value_as_long(arg2));
    // Kept before the masking below, so that a negative exponent still reads as negative in
    // uinteger_pow.
    LONGEST v2_signed = value_as_long(arg2);
    unsigned promoted_len1 = TYPE_LENGTH(type1), promoted_len2 = TYPE_LENGTH(type2);
    unsigned result_len = std::max(promoted_len1, promoted_len2);
    // value_as_long sign-extends a signed operand to 64 bits. With int -1 and an unsigned int, the
    // mask cuts the 64 ones to 4294967295, so that division, remainder and comparison work at the
    // operands' width. At full width no mask is needed, and the shift that builds it would be
    // undefined.
    if (result_len < sizeof(ULONGEST)) {
      ULONGEST mask = (ULONGEST{1} << (result_len * 8)) - 1;
      v1 &= mask;
      v2 &= mask;
    }
    ULONGEST v;
    switch (op) {
      case BINOP_ADD: v = v1 + v2; break;
      case BINOP_SUB: v = v1 - v2; break;
      case BINOP_MUL: v = v1 * v2; break;
      case BINOP_DIV:
      case BINOP_INTDIV:
        // An integer division by zero is undefined in C++ and could stop the debugger itself, so
        // it is turned into an error first.
        if (v2 == 0) error(_("Division by zero"));
        v = v1 / v2;
        break;
      case BINOP_EXP: v = uinteger_pow(v1, v2_signed); break;
      case BINOP_REM:
        if (v2 == 0) error(_("Division by zero"));
        v = v1 % v2;
        break;
      // A modulus of zero gives back v1, whereas the remainder above raises an error. The signed
      // branch makes the same distinction.
      case BINOP_MOD: v = v2 == 0 ? v1 : v1 - v2 * (v1 / v2); break;
      case BINOP_LSH: v = v1 << (v2 & 63); break;
      default:
        if (!binop_alike(op, v1, v2, &v)) error(_("Invalid binary operation on numbers."));
    }
    value* val = allocate_value(result_type);
    // Only the low bytes are stored, which is where a carry out of the result type disappears:
    // 4294967295 + 1 becomes 0 in four bytes.
    store_unsigned_integer(value_contents_raw(val), TYPE_LENGTH(value_type(val)), v);
    return val;
  }

  LONGEST v1 = value_as_long(arg1), v2 = value_as_long(arg2), v;
  // Signed overflow is undefined in C++, so sums, differences, products and left shifts are worked
  // out as ULONGEST and converted back. The largest LONGEST plus 1 thus becomes the smallest.
  auto wrap = [](ULONGEST x) { return static_cast<LONGEST>(x); };
  switch (op) {
    case BINOP_ADD: v = wrap(static_cast<ULONGEST>(v1) + static_cast<ULONGEST>(v2)); break;
    case BINOP_SUB: v = wrap(static_cast<ULONGEST>(v1) - static_cast<ULONGEST>(v2)); break;
    case BINOP_MUL: v = wrap(static_cast<ULONGEST>(v1) * static_cast<ULONGEST>(v2)); break;
    case BINOP_DIV:
    case BINOP_INTDIV:
      if (v2 == 0) error(_("Division by zero"));
      // The one quotient that does not fit wraps as the target's arithmetic does.
      v = (v2 == -1) ? wrap(0 - static_cast<ULONGEST>(v1)) : v1 / v2;
      break;
    case BINOP_EXP: v = integer_pow(v1, v2); break;
    case BINOP_REM:
      if (v2 == 0) error(_("Division by zero"));
      // Dividing by -1 leaves no remainder, and the smallest LONGEST % -1 would overflow in the
      // host. Otherwise the sign follows the dividend, so -33 rem 39 is -33.
      v = v2 == -1 ? 0 : v1 % v2;
      break;
    case BINOP_MOD:
      if (v2 == 0) {
        v = v1;
      } else {
        // The floored quotient: the result takes the sign of the divisor, so (-33) mod 39
        // is 6 and 1 mod -20 is -19. The truncated quotient is one too high whenever the
        // division is inexact and the operands' signs differ, also when it is 0.
        LONGEST q = v2 == -1 ? wrap(0 - static_cast<ULONGEST>(v1)) : v1 / v2;
        // For -33 mod 39 the truncated quotient is 0 with remainder -33; the signs differ, so q
        // drops to -1 and v is -33 + 39 = 6. A divisor of -1 is exact and is excluded before the %
        // is evaluated, which would overflow for the smallest LONGEST.
        if (v2 != -1 && v1 % v2 != 0 && (v1 < 0) != (v2 < 0)) q--;
        v = wrap(static_cast<ULONGEST>(v1) - static_cast<ULONGEST>(q) * static_cast<ULONGEST>(v2));
      }
      break;
    // The shift is done on the unsigned form so that bits may move into and past the sign, and the
    // count is limited to 0 to 63 as for right shifts.
    case BINOP_LSH: v = wrap(static_cast<ULONGEST>(v1) << (v2 & 63)); break;
    default:
      if (!binop_alike(op, v1, v2, &v)) error(_("Invalid binary operation on numbers."));
  }
  value* val = allocate_value(result_type);
  store_signed_integer(value_contents_raw(val), TYPE_LENGTH(value_type(val)), v);
  return val;
}

// Returns how many bytes a pointer moves for one element, which is what value_add and value_sub
// scale by. The result is never 0, so value_sub can divide by it.
int find_size_for_pointer_math(type* ptr_type) {
  type* ptr_target = check_typedef(TYPE_TARGET_TYPE(ptr_type));
  LONGEST sz = TYPE_LENGTH(ptr_target);
  if (sz == 0) {
    // void has no size of its own and is stepped by single bytes, as GNU C does. Another target of
    // length 0 counts as incomplete and raises an error.
    if (TYPE_CODE(ptr_type) == TYPE_CODE_VOID || TYPE_CODE(ptr_target) == TYPE_CODE_VOID) return 1;
    // The message uses the type's name or, failing that, its tag, as in a C structure declared
    // without a typedef; a type with neither gets the general text.
    const char* name = TYPE_NAME(ptr_target);
    if (name == nullptr) name = TYPE_TAG_NAME(ptr_target);
    if (name == nullptr)
      error(_("Cannot perform pointer math on incomplete types, try casting to a known type, or void *."));
    error(_("Cannot perform pointer math on incomplete type \"%s\", try casting to a known type, or void *."), name);
  }
  return static_cast<int>(sz);
}

// Arrays decay first, so an array plus an integer is pointer arithmetic too where arrays are
// C-style. The pointer may stand on either side, and operands that are not a pointer with an
// integer go to value_binop.
value* value_add(value* arg1, value* arg2) {
  arg1 = coerce_array(arg1);
  arg2 = coerce_array(arg2);
  type* type1 = check_typedef(value_type(arg1));
  type* type2 = check_typedef(value_type(arg2));
  if ((TYPE_CODE(type1) == TYPE_CODE_PTR || TYPE_CODE(type2) == TYPE_CODE_PTR) &&
      (is_integral_type(type1) || is_integral_type(type2))) {
    value* valptr = TYPE_CODE(type1) == TYPE_CODE_PTR ? arg1 : arg2;
    value* valint = TYPE_CODE(type1) == TYPE_CODE_PTR ? arg2 : arg1;
    type* valptrtype = TYPE_CODE(type1) == TYPE_CODE_PTR ? type1 : type2;
    int sz = find_size_for_pointer_math(valptrtype);
    // The integer counts elements: 0x1000 in a pointer to 4-byte ints plus 3 is 0x100c. The result
    // has the pointer's type with typedefs resolved.
    return value_from_pointer(valptrtype, value_as_address(valptr) + sz * value_as_long(valint));
  }
  return value_binop(arg1, arg2, BINOP_ADD);
}

value* value_sub(value* arg1, value* arg2) {
  arg1 = coerce_array(arg1);
  arg2 = coerce_array(arg2);
  type* type1 = check_typedef(value_type(arg1));
  type* type2 = check_typedef(value_type(arg2));
  // Subtraction is not symmetric, so only a pointer on the left gets pointer treatment. An integer
  // minus a pointer goes to value_binop like other operands that are not pointers.
  if (TYPE_CODE(type1) != TYPE_CODE_PTR) return value_binop(arg1, arg2, BINOP_SUB);
  if (is_integral_type(type2)) {
    int sz = find_size_for_pointer_math(type1);
    return value_from_pointer(type1, value_as_address(arg1) - sz * value_as_long(arg2));
  }
  // Two pointers are accepted if their targets have the same length; the target types themselves
  // are not compared.
  if (TYPE_CODE(type2) == TYPE_CODE_PTR &&
      TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(type1))) == TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(type2)))) {
    LONGEST sz = find_size_for_pointer_math(type1);
    // The distance in bytes is divided by the element size: 0x1010 - 0x1000 with 4-byte elements
    // gives 4. Division truncates toward zero, so a distance that is not a multiple loses its
    // fraction.
    return value_from_longest(bt()->builtin_long, (value_as_long(arg1) - value_as_long(arg2)) / sz);
  }
  error(_("First argument of `-' is a pointer and second argument is neither\n"
          "an integer nor a pointer of the same type."));
}

// Each kind of number is negated in its own way: a decimal by its sign bit, a float through long
// double, and an integer by wrapping subtraction from zero.
value* value_neg(value* arg1) {
  arg1 = coerce_ref(arg1);
  type* t = check_typedef(value_type(arg1));
  if (is_decfloat(t)) {
    type* result_type = unop_result_type(UNOP_NEG, value_type(arg1));
    value* val = allocate_value(result_type);
    int len = TYPE_LENGTH(t);
    memcpy(value_contents_raw(val), value_operand_contents(arg1), len);
    bool big = dorvarch_byte_order(current_dorvarch) == 0;
    // The sign is the top bit of the most significant byte, which comes first on big-endian
    // targets and last on little-endian ones. Flipping it leaves the digits exact, with no
    // conversion and no rounding.
    value_contents_raw(val)[big ? 0 : len - 1] ^= 0x80;
    return val;
  }
  if (is_float(t)) return value_from_double(unop_result_type(UNOP_NEG, value_type(arg1)), -value_as_double(arg1));
  if (is_integral_type(t)) {
    // Subtracting as unsigned makes the smallest number wrap to itself instead of overflowing. A
    // short operand is promoted on the way, so an unsigned char holding 1 becomes the int -1.
    return value_from_longest(unop_result_type(UNOP_NEG, value_type(arg1)),
                              static_cast<LONGEST>(0 - static_cast<ULONGEST>(value_as_long(arg1))));
  }
  error(_("Argument to negate operation not a number."));
}

// More than a copy: a short integer comes back as int, and since the result is built afresh it no
// longer refers to where the operand was stored.
value* value_pos(value* arg1) {
  arg1 = coerce_ref(arg1);
  type* t = check_typedef(value_type(arg1));
  if (is_float(t)) return value_from_double(unop_result_type(UNOP_PLUS, value_type(arg1)), value_as_double(arg1));
  if (is_decfloat(t))
    return value_from_decfloat(unop_result_type(UNOP_PLUS, value_type(arg1)), value_operand_contents(arg1));
  if (is_integral_type(t)) return value_from_longest(unop_result_type(UNOP_PLUS, value_type(arg1)), value_as_long(arg1));
  error(_("Argument to positive operation not a number."));
}

value* value_complement(value* arg1) {
  arg1 = coerce_ref(arg1);
  type* t = check_typedef(value_type(arg1));
  if (!is_integral_type(t)) error(_("Argument to complement operation not an integer or boolean."));
  // All 64 bits are inverted and the store keeps those of the result type. An unsigned int 0 gives
  // 0xffffffff, while an unsigned char 0xf0 is promoted first and gives the int -241.
  return value_from_longest(unop_result_type(UNOP_COMPLEMENT, value_type(arg1)), ~value_as_long(arg1));
}

int value_logical_not(value* arg1) {
  // Only #f is false in Scheme (the empty list shares its word).
  if (current_language_enum() == language_scm && is_scmvalue_type(value_type(arg1)))
    return scm_unpack(value_type(arg1), value_operand_contents(arg1), TYPE_CODE_BOOL) == 0;
  // An array in a C-style language, or a function, is turned into a pointer here, so its address
  // is tested and not its contents.
  arg1 = coerce_number(arg1);
  type* type1 = check_typedef(value_type(arg1));
  // Floating zeros are compared as numbers, because a negative zero has its sign bit set and would
  // fail the byte test below.
  if (is_float(type1)) return value_as_double(arg1) == 0;
  if (is_decfloat(type1)) return decimal_is_zero(value_operand_contents(arg1), TYPE_LENGTH(type1));
  // What is left is zero exactly when all its bytes are, so neither the sign nor the byte order
  // matters. A type of length 0 counts as zero.
  const unsigned char* p = value_operand_contents(arg1);
  for (int len = TYPE_LENGTH(type1); len > 0; len--)
    if (*p++ != 0) return 0;
  return 1;
}

// Compares bytes as unsigned up to the shorter length; if these agree, the shorter operand comes
// first, so "ab" is less than "abc". The lengths come from the types, so a zero byte inside a
// string does not end it. Both operands must be strings already.
int value_strcmp(value* arg1, value* arg2) {
  int len1 = TYPE_LENGTH(value_type(arg1));
  int len2 = TYPE_LENGTH(value_type(arg2));
  const unsigned char* s1 = value_operand_contents(arg1);
  const unsigned char* s2 = value_operand_contents(arg2);
  int len = std::min(len1, len2);
  for (int i = 0; i < len; i++) {
    if (s1[i] < s2[i]) return -1;
    if (s1[i] > s2[i]) return 1;
  }
  if (len1 < len2) return -1;
  if (len1 > len2) return 1;
  return 0;
}

// Tries the cases from the most specific to the general, and the order matters: two integers would
// also satisfy the float test and the decimal test after it, but the decimal helper needs a
// decimal operand to take a length from.
int value_equal(value* arg1, value* arg2) {
  arg1 = coerce_array(arg1);
  arg2 = coerce_array(arg2);
  type* type1 = check_typedef(value_type(arg1));
  type* type2 = check_typedef(value_type(arg2));
  unsigned code1 = TYPE_CODE(type1), code2 = TYPE_CODE(type2);
  bool is_int1 = is_integral_type(type1), is_int2 = is_integral_type(type2);
  // value_binop applies the usual conversions, so int -1 equals the unsigned int 4294967295. Both
  // operands are masked to four bytes before they are compared.
  if (is_int1 && is_int2) return longest_to_int(value_as_long(value_binop(arg1, arg2, BINOP_EQUAL)));
  if ((code1 == TYPE_CODE_FLT || is_int1) && (code2 == TYPE_CODE_FLT || is_int2))
    return value_as_double(arg1) == value_as_double(arg2);
  if ((code1 == TYPE_CODE_DECFLOAT || is_int1) && (code2 == TYPE_CODE_DECFLOAT || is_int2)) {
    unsigned char v1[16], v2[16];
    int len_v1, len_v2;
    value_args_as_decimal(arg1, arg2, v1, &len_v1, v2, &len_v2);
    return decimal_compare(v1, len_v1, v2, len_v2) == 0;
  }
  if (code1 == TYPE_CODE_PTR && is_int2) return value_as_address(arg1) == static_cast<CORE_ADDR>(value_as_long(arg2));
  if (code2 == TYPE_CODE_PTR && is_int1) return static_cast<CORE_ADDR>(value_as_long(arg1)) == value_as_address(arg2);
  // Compares the raw bytes, for structures including any padding. Different types pass if their
  // code and length agree, so two pointers compare equal whatever they point to.
  if (code1 == code2 && TYPE_LENGTH(type1) == TYPE_LENGTH(type2))
    return memcmp(value_operand_contents(arg1), value_operand_contents(arg2), TYPE_LENGTH(type1)) == 0;
  // Strings of equal length were settled above, so those that get here differ in length. The
  // comparison then gives 0, where the error below would have stopped the expression.
  if (code1 == TYPE_CODE_STRING && code2 == TYPE_CODE_STRING) return value_strcmp(arg1, arg2) == 0;
  error(_("Invalid type combination in equality test."));
}

// Follows value_equal but has no comparison of raw bytes, since byte order says nothing about
// which value is smaller; structures therefore end in the error.
int value_less(value* arg1, value* arg2) {
  arg1 = coerce_array(arg1);
  arg2 = coerce_array(arg2);
  type* type1 = check_typedef(value_type(arg1));
  type* type2 = check_typedef(value_type(arg2));
  unsigned code1 = TYPE_CODE(type1), code2 = TYPE_CODE(type2);
  bool is_int1 = is_integral_type(type1), is_int2 = is_integral_type(type2);
  if (is_int1 && is_int2) return longest_to_int(value_as_long(value_binop(arg1, arg2, BINOP_LESS)));
  if ((code1 == TYPE_CODE_FLT || is_int1) && (code2 == TYPE_CODE_FLT || is_int2))
    return value_as_double(arg1) < value_as_double(arg2);
  if ((code1 == TYPE_CODE_DECFLOAT || is_int1) && (code2 == TYPE_CODE_DECFLOAT || is_int2)) {
    unsigned char v1[16], v2[16];
    int len_v1, len_v2;
    value_args_as_decimal(arg1, arg2, v1, &len_v1, v2, &len_v2);
    return decimal_compare(v1, len_v1, v2, len_v2) == -1;
  }
  // Two pointers are ordered by their addresses as numbers, which on a little-endian target is not
  // the order of their bytes.
  if (code1 == TYPE_CODE_PTR && code2 == TYPE_CODE_PTR) return value_as_address(arg1) < value_as_address(arg2);
  if (code1 == TYPE_CODE_PTR && is_int2) return value_as_address(arg1) < static_cast<CORE_ADDR>(value_as_long(arg2));
  if (code2 == TYPE_CODE_PTR && is_int1) return static_cast<CORE_ADDR>(value_as_long(arg1)) < value_as_address(arg2);
  if (code1 == TYPE_CODE_STRING && code2 == TYPE_CODE_STRING) return value_strcmp(arg1, arg2) < 0;
  error(_("Invalid type combination in ordering comparison."));
}

// Takes the element out of the array value itself and so works for arrays that are not in target
// memory, such as registers and convenience variables. The caller resolves references first and
// passes the lower bound from the index type.
value* value_subscripted_rvalue(value* array, value* idx, int lowerbound) {
  type* array_type = check_typedef(value_type(array));
  type* elt_type = check_typedef(TYPE_TARGET_TYPE(array_type));
  unsigned elt_size = TYPE_LENGTH(elt_type);
  LONGEST index = value_as_long(idx);
  // Offset of the element in bytes: size 4, lower bound 1 and index 5 give 16. The upper limit is
  // then checked against the array's length and not against its range type.
  int elt_offs = longest_to_int(static_cast<LONGEST>(elt_size) * longest_to_int(index - lowerbound));
  if (index < lowerbound || elt_offs >= static_cast<int>(TYPE_LENGTH(array_type)))
    error(_("no such vector element"));
  value* v = allocate_value(elt_type);
  // An element of an array the program no longer holds has no contents either.
  if (value_optimized_out(array))
    set_value_optimized_out(v, 1);
  else if (VALUE_LVAL(array) == lval_memory && value_lazy(array))
    set_value_lazy(v, 1);
  else
    memcpy(value_contents_writeable(v), value_contents(array) + elt_offs, elt_size);
  // The element takes over where the array is stored, with an offset increased by its own, so that
  // it still refers to its place in the array. An element of a convenience variable becomes a
  // component of that variable.
  VALUE_LVAL(v) = VALUE_LVAL(array) == lval_internalvar ? lval_internalvar_component : VALUE_LVAL(array);
  VALUE_ADDRESS(v) = VALUE_ADDRESS(array);
  VALUE_INTERNALVAR(v) = VALUE_INTERNALVAR(array);
  VALUE_REGNUM(v) = VALUE_REGNUM(array);
  VALUE_FRAME_ID(v) = VALUE_FRAME_ID(array);
  set_value_offset(v, value_offset(array) + elt_offs);
  return v;
}

// Chooses between two ways to the element: out of the array value, which checks the bounds, or by
// pointer arithmetic, which does not. An array in memory goes the second way in C-style languages,
// so there an index past the declared end still reads what follows.
value* value_subscript(value* array, value* idx) {
  bool c_style = current_language->c_style_arrays != 0;
  array = coerce_ref(array);
  type* tarray = check_typedef(value_type(array));
  if (TYPE_CODE(tarray) == TYPE_CODE_ARRAY || TYPE_CODE(tarray) == TYPE_CODE_STRING) {
    type* range_type = TYPE_INDEX_TYPE(tarray);
    LONGEST lowerbound, upperbound;
    get_discrete_bounds(range_type, &lowerbound, &upperbound);
    // An array outside target memory has no address to count from, so its elements can only come
    // from its own contents.
    if (VALUE_LVAL(array) != lval_memory) return value_subscripted_rvalue(array, idx, static_cast<int>(lowerbound));
    if (!c_style) {
      LONGEST index = value_as_long(idx);
      if (index >= lowerbound && index <= upperbound)
        return value_subscripted_rvalue(array, idx, static_cast<int>(lowerbound));
      // An index out of range is a warning here, not an error: the lookup goes on by pointer
      // arithmetic as in C. An upper bound of -1 or less gives no warning.
      if (upperbound > -1) warning(_("array or string index out of range"));
      c_style = true;
    }
    // Pointer arithmetic counts from 0, so the lower bound is taken off first: index 3 of an array
    // starting at 1 is element 2.
    if (lowerbound != 0) idx = value_sub(idx, value_from_longest(bt()->builtin_int, lowerbound));
    // From here array is a pointer while tarray still describes the original type, so the
    // bitstring test below looks at the type and not at the decayed value.
    array = value_coerce_array(array);
  }
  if (TYPE_CODE(tarray) == TYPE_CODE_BITSTRING) {
    type* range_type = TYPE_INDEX_TYPE(tarray);
    LONGEST index = value_as_long(idx);
    LONGEST lowerbound, upperbound;
    get_discrete_bounds(range_type, &lowerbound, &upperbound);
    if (index < lowerbound || index > upperbound) error(_("bitstring index out of range"));
    LONGEST rel = index - lowerbound;
    // The range type alone does not guarantee that the contents are long enough, so the byte is
    // also checked against the type's length before it is read.
    if (rel / 8 >= static_cast<LONGEST>(TYPE_LENGTH(tarray))) error(_("bitstring index out of range"));
    int word = static_cast<signed char>(value_operand_contents(array)[rel / 8]);
    int bit_index = static_cast<int>(rel % 8);
    // Bit numbers run from the other end of the byte on such targets. Element 10 above the lower
    // bound lies in byte 1 at number 2, which is shifted down by 2 on little-endian targets and by
    // 5 here.
    if (dorvarch_bits_big_endian(current_dorvarch)) bit_index = 7 - bit_index;
    value* v = value_from_longest(lang_bool_type(), (word >> bit_index) & 1);
    // The number is recorded unflipped, as modify_field expects it, since that function makes its
    // own allowance for the bit order.
    set_value_bitpos(v, static_cast<int>(rel % 8));
    set_value_bitsize(v, 1);
    VALUE_LVAL(v) = VALUE_LVAL(array) == lval_internalvar ? lval_internalvar_component : VALUE_LVAL(array);
    VALUE_ADDRESS(v) = VALUE_ADDRESS(array);
    VALUE_FRAME_ID(v) = VALUE_FRAME_ID(array);
    set_value_offset(v, value_offset(array) + static_cast<int>(rel / 8));
    return v;
  }
  // Pointers arrive here directly and memory arrays after decaying. value_add scales the index by
  // the element size and value_ind follows the result. Without C-style arrays a plain pointer ends
  // in the error below.
  if (c_style) return value_ind(value_add(array, idx));
  error(_("not an array or string"));
}

// Stands for two operations: an integer with a string or character repeats it, and two strings or
// characters are joined. Both build a new string value.
value* value_concat(value* arg1, value* arg2) {
  type* type1 = check_typedef(value_type(arg1));
  type* type2 = check_typedef(value_type(arg2));
  // Puts a repeat count first, so both orders are handled by one branch below. If both operands
  // are integers, the exchange changes nothing that matters and the second one is refused as
  // something to repeat.
  if (TYPE_CODE(type2) == TYPE_CODE_INT) {
    std::swap(arg1, arg2);
    std::swap(type1, type2);
  }
  auto bytes_of = [](value* v, type* t) {
    // The length is given explicitly, so zero bytes inside a string are kept.
    return std::string(reinterpret_cast<const char*>(value_operand_contents(v)),
                       TYPE_CODE(t) == TYPE_CODE_CHAR ? 1 : TYPE_LENGTH(t));
  };
  if (TYPE_CODE(type1) == TYPE_CODE_INT) {
    if (TYPE_CODE(type2) == TYPE_CODE_STRING || TYPE_CODE(type2) == TYPE_CODE_CHAR) {
      int count = longest_to_int(value_as_long(arg1));
      if (count < 0) error(_("Invalid number %d of repetitions."), count);
      std::string one = bytes_of(arg2, type2);
      // The size is checked before any memory is reserved. The product is formed in unsigned long
      // long because a large count times the length may not fit an int. A count of 0 passes and
      // gives an empty string.
      if (!one.empty() && static_cast<unsigned long long>(count) * one.size() > MAX_VALUE_CONTENTS)
        error(_("Value of %llu bytes exceeds the limit of %u bytes."),
              static_cast<unsigned long long>(count) * one.size(), MAX_VALUE_CONTENTS);
      std::string all;
      all.reserve(one.size() * count);
      for (int i = 0; i < count; i++) all += one;
      return value_string(all.data(), static_cast<int>(all.size()));
    }
    if (TYPE_CODE(type2) == TYPE_CODE_BITSTRING || TYPE_CODE(type2) == TYPE_CODE_BOOL)
      error(_("unimplemented support for bitstring/boolean repeats"));
    error(_("can't repeat values of that type"));
  }
  if (TYPE_CODE(type1) == TYPE_CODE_STRING || TYPE_CODE(type1) == TYPE_CODE_CHAR) {
    if (TYPE_CODE(type2) != TYPE_CODE_STRING && TYPE_CODE(type2) != TYPE_CODE_CHAR)
      error(_("Strings can only be concatenated with other strings."));
    std::string all = bytes_of(arg1, type1) + bytes_of(arg2, type2);
    return value_string(all.data(), static_cast<int>(all.size()));
  }
  if (TYPE_CODE(type1) == TYPE_CODE_BITSTRING || TYPE_CODE(type1) == TYPE_CODE_BOOL) {
    if (TYPE_CODE(type2) != TYPE_CODE_BITSTRING && TYPE_CODE(type2) != TYPE_CODE_BOOL)
      error(_("Bitstrings or booleans can only be concatenated with other bitstrings or booleans."));
    error(_("unimplemented support for bitstring/boolean concatenation."));
  }
  error(_("illegal operands for concatenation."));
}

int binop_user_defined_p(exp_opcode op, value* arg1, value* arg2) {
  // Assignment and concatenation keep their built-in meaning even for structures.
  if (op == BINOP_ASSIGN || op == BINOP_CONCAT) return 0;
  // Looks through one reference, so a structure passed by reference counts too. One such operand
  // on either side is enough to call for a user-defined operator.
  auto is_struct = [](value* v) {
    type* t = check_typedef(value_type(v));
    if (TYPE_CODE(t) == TYPE_CODE_REF) t = check_typedef(TYPE_TARGET_TYPE(t));
    return TYPE_CODE(t) == TYPE_CODE_STRUCT;
  };
  return is_struct(arg1) || is_struct(arg2);
}

int unop_user_defined_p(exp_opcode op, value* arg1) {
  if (op == UNOP_ADDR) return 0;
  type* t = check_typedef(value_type(arg1));
  // Goes on until the type is no longer a reference, resolving typedefs at each step, so the test
  // is made on the referred-to type.
  for (;;) {
    if (TYPE_CODE(t) == TYPE_CODE_REF)
      t = check_typedef(TYPE_TARGET_TYPE(t));
    else
      return TYPE_CODE(t) == TYPE_CODE_STRUCT;
  }
}

// Returns the element's bit as 0 or 1, -1 if the index lies outside the set's range and -2 if the
// range has no bounds. The negative results count as true in C, so callers must test for them
// before using the answer as a boolean.
int value_bit_index(type* set_type, const unsigned char* addr, int index) {
  LONGEST low, high;
  if (get_discrete_bounds(TYPE_INDEX_TYPE(set_type), &low, &high) < 0) return -2;
  if (index < low || index > high) return -1;
  LONGEST rel = index - low;
  // Reading one byte at a time keeps the byte order out of it; only the numbering inside the byte
  // depends on the target. With low 3 and index 12 the element is number 9, so byte 1 and bit 1,
  // or bit 6 when bits are numbered from the top.
  unsigned byte = static_cast<unsigned>(extract_unsigned_integer(addr + rel / 8, 1));
  int bit = static_cast<int>(rel % 8);
  if (dorvarch_bits_big_endian(current_dorvarch)) bit = TARGET_CHAR_BIT - 1 - bit;
  return (byte >> bit) & 1;
}

// Membership of an element in a set ("IN"): the language's boolean of the element's bit.
value* value_in(value* element, value* set) {
  type* set_type = check_typedef(value_type(set));
  type* element_type = check_typedef(value_type(element));
  // A subrange is judged by the type it is a range of, so a variable limited to 1..5 is accepted
  // like an integer.
  if (TYPE_CODE(element_type) == TYPE_CODE_RANGE) element_type = check_typedef(TYPE_TARGET_TYPE(element_type));
  if (TYPE_CODE(set_type) != TYPE_CODE_SET) error(_("Second argument of 'IN' has wrong type"));
  switch (TYPE_CODE(element_type)) {
    case TYPE_CODE_ENUM:
    case TYPE_CODE_INT:
    case TYPE_CODE_CHAR:
    case TYPE_CODE_BOOL: break;
    default: error(_("First argument of 'IN' has wrong type"));
  }
  int member = value_bit_index(set_type, value_operand_contents(set), longest_to_int(value_as_long(element)));
  // Covers both failures of value_bit_index, an element out of range and a set without bounds, so
  // a negative result does not reach the boolean below.
  if (member < 0) error(_("First argument of 'IN' not in range"));
  return value_from_longest(lang_bool_type(), member);
}
