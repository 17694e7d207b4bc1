// Value arithmetic: the result types of the numeric operators in C and in another
// language, the operators refused on booleans and floats, pointer arithmetic and its
// errors, the concatenation and repetition of strings, and operands the program no longer
// holds.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "dorv/arch/dfp.h"
#include "dorv/value/tests/value_env.h"
#include "dorv/value/valarith.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace t = ixo::dorv::test;

namespace {

// The language for the scope.
struct Language {
  enum language saved;
  // The initialiser reads the current language before the body changes it, and the destructor
  // relies on that order to put it back.
  explicit Language(enum language lang) : saved(current_language->la_language) { set_language(lang); }
  ~Language() { set_language(saved); }
};

TEST(ValueArithmetic, ResultTypes) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  // builtins() reads the current architecture, so this must follow the ByteOrder. That constructor
  // also selects C, which is why a Language has to be declared after it: the other way round, its
  // choice would be overwritten.
  const builtin_type_set* b = t::builtins();
  struct Case {
    exp_opcode op;
    type* left;
    type* right;
    type* c_result;
    type* other_result;  // in Fortran
  } cases[] = {
      // Integers shorter than int are promoted; the longer operand decides, unsigned on a tie.
      {BINOP_ADD, b->builtin_char, b->builtin_short, b->builtin_int, b->builtin_long},
      {BINOP_ADD, b->builtin_unsigned_int, b->builtin_int, b->builtin_unsigned_int, b->builtin_unsigned_long},
      {BINOP_MUL, b->builtin_int, b->builtin_long_long, b->builtin_long_long, b->builtin_long_long},
      // A shift follows its left operand alone.
      {BINOP_LSH, b->builtin_char, b->builtin_unsigned_long_long, b->builtin_int, b->builtin_long},
      // Floats: the float operand's type, the longer of two; elsewhere double or long double.
      {BINOP_ADD, b->builtin_float, b->builtin_int, b->builtin_float, b->builtin_double},
      {BINOP_DIV, b->builtin_float, b->builtin_double, b->builtin_double, b->builtin_double},
      {BINOP_SUB, b->builtin_long_double, b->builtin_float, b->builtin_long_double, b->builtin_long_double},
      // Two booleans keep the first's type.
      {BINOP_BITWISE_AND, b->builtin_bool, b->builtin_bool, b->builtin_bool, b->builtin_bool},
  };
  // Each row runs under both languages. For example, char + short gives int in C, as both operands
  // are shorter than int, but long in Fortran.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(TYPE_NAME(c.left)) + " " + std::to_string(c.op) + " " + TYPE_NAME(c.right));
    {
      // The inner block ends this scope before the Fortran one begins, so the second object saves
      // the language that ByteOrder chose and restores it at the end of the iteration.
      Language lang(language_c);
      EXPECT_EQ(binop_result_type(c.op, c.left, c.right), c.c_result);
    }
    Language lang(language_fortran);
    EXPECT_EQ(binop_result_type(c.op, c.left, c.right), c.other_result);
  }
  // Unary operators: a short operand becomes int, a float keeps its type.
  EXPECT_EQ(unop_result_type(UNOP_NEG, b->builtin_char), b->builtin_int);
  // The loop's Language objects are gone by now, so the unary rules are checked in C.
  EXPECT_EQ(unop_result_type(UNOP_NEG, b->builtin_double), b->builtin_double);
  EXPECT_EQ(unop_result_type(UNOP_COMPLEMENT, b->builtin_unsigned_long_long), b->builtin_unsigned_long_long);

  // The rows cover arithmetic and ordering on two booleans, integer operators with a float on
  // either side, an opcode that is not arithmetic, and a pointer, which binop_result_type rejects
  // although value_add accepts one.
  struct Refused {
    exp_opcode op;
    type* left;
    type* right;
    const char* message;
  } refused[] = {
      {BINOP_ADD, b->builtin_bool, b->builtin_bool, "Invalid operation on booleans."},
      {BINOP_LESS, b->builtin_bool, b->builtin_bool, "Invalid operation on booleans."},
      {BINOP_REM, b->builtin_double, b->builtin_int, "Integer-only operation on floating point number."},
      {BINOP_BITWISE_IOR, b->builtin_int, b->builtin_float, "Integer-only operation on floating point number."},
      {BINOP_ASSIGN, b->builtin_int, b->builtin_int, "Invalid binary operation on numbers."},
      {BINOP_ADD, b->builtin_int, lookup_pointer_type(b->builtin_int),
       "Argument to arithmetic operation not a number or boolean."},
  };
  for (const Refused& r : refused)
    EXPECT_EQ(t::error_text([&] { binop_result_type(r.op, r.left, r.right); }), r.message) << r.op;
  // Negating a double was accepted above, but complement works on bits and so refuses it.
  EXPECT_EQ(t::error_text([&] { unop_result_type(UNOP_COMPLEMENT, b->builtin_double); }),
            "Argument to complement operation not an integer or boolean.");
  EXPECT_EQ(t::error_text([&] { unop_result_type(UNOP_NEG, lookup_pointer_type(b->builtin_int)); }),
            "Argument to unary operation not a number.");
}

TEST(ValueArithmetic, BooleansAndPointers) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  Language lang(language_c);
  const builtin_type_set* b = t::builtins();
  value* yes = value_from_longest(b->builtin_bool, 1);
  value* no = value_from_longest(b->builtin_bool, 0);
  // Bitwise operators and equality work on two booleans, 1 | 0 being 1 and 1 == 0 being 0, while
  // multiplication raises an error.
  EXPECT_EQ(value_as_long(value_binop(yes, no, BINOP_BITWISE_IOR)), 1);
  EXPECT_EQ(value_as_long(value_binop(yes, no, BINOP_EQUAL)), 0);
  EXPECT_EQ(t::error_text([&] { value_binop(yes, no, BINOP_MUL); }), "Invalid operation on booleans.");

  type* int_ptr = lookup_pointer_type(b->builtin_int);
  value* p = value_from_pointer(int_ptr, 0x1000);
  // Pointer plus an integer on either side steps by the element size.
  EXPECT_EQ(value_as_address(value_add(value_from_longest(b->builtin_int, 3), p)), 0x100cu);
  // Steps are 4-byte ints: 0x1000 - 4 is 0xffc. A difference of pointers is counted in elements
  // too, (0x1010 - 0x1000) / 4 = 4.
  EXPECT_EQ(value_as_address(value_sub(p, value_from_longest(b->builtin_int, 1))), 0xffcu);
  EXPECT_EQ(value_as_long(value_sub(value_from_pointer(int_ptr, 0x1010), p)), 4);
  // void * steps by bytes.
  type* void_ptr = lookup_pointer_type(b->builtin_void);
  EXPECT_EQ(value_as_address(value_add(value_from_pointer(void_ptr, 0x1000), value_from_longest(b->builtin_int, 3))),
            0x1003u);
  EXPECT_EQ(t::error_text([&] { value_sub(p, value_from_double(b->builtin_double, 1.5)); }),
            "First argument of `-' is a pointer and second argument is neither\n"
            "an integer nor a pointer of the same type.");
  // Both operands are pointers, but int has 4 bytes and char has 1, so there is no common element
  // size to divide by. The error is the same one a double gets.
  EXPECT_EQ(t::error_text([&] { value_sub(p, value_from_pointer(lookup_pointer_type(b->builtin_char), 0x1000)); }),
            "First argument of `-' is a pointer and second argument is neither\n"
            "an integer nor a pointer of the same type.");
  // An incomplete structure has no element size, named or not.
  type* named = init_type(TYPE_CODE_STRUCT, 0, TYPE_FLAG_STUB, nullptr, nullptr);
  TYPE_TAG_NAME(named) = const_cast<char*>("opaque");
  // TYPE_FLAG_STUB marks the type as incomplete. With the tag name left unset, the message has no
  // name to quote and takes its general form.
  type* nameless = init_type(TYPE_CODE_STRUCT, 0, TYPE_FLAG_STUB, nullptr, nullptr);
  value* one = value_from_longest(b->builtin_int, 1);
  EXPECT_EQ(t::error_text([&] { value_add(value_from_pointer(lookup_pointer_type(named), 0), one); }),
            "Cannot perform pointer math on incomplete type \"opaque\", try casting to a known type, or void *.");
  // Asks for the step size directly, without a pointer value, so the error is shown to come from
  // the type alone.
  EXPECT_EQ(t::error_text([&] { find_size_for_pointer_math(lookup_pointer_type(nameless)); }),
            "Cannot perform pointer math on incomplete types, try casting to a known type, or void *.");
  // Releases the values made above, so pointers such as p and one must not be used after this
  // call.
  free_all_values();
}

// A string value of TEXT in a language whose strings live in the debugger.
value* string_of(const char* text) { return value_string(text, static_cast<int>(strlen(text))); }

// The length comes from the value's type, so the text needs no terminating zero, and a
// concatenation of the wrong length fails the comparison as well as one with wrong characters.
std::string text_of(value* v) {
  return std::string(reinterpret_cast<const char*>(value_contents(v)), TYPE_LENGTH(value_type(v)));
}

TEST(ValueArithmetic, ConcatenationAndRepetition) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  // Under C a string is placed in the running program, and none is running here. Fortran strings
  // stay in the debugger, so value_string and value_concat can complete.
  Language lang(language_fortran);
  const builtin_type_set* b = t::builtins();
  value* three = value_from_longest(b->builtin_int, 3);
  // The character type matters: value_concat treats this as a one-character string, whereas an int
  // such as three is a repeat count.
  value* x = value_from_longest(b->builtin_true_char, 'x');
  EXPECT_EQ(text_of(value_concat(string_of("ab"), string_of("cd"))), "abcd");
  EXPECT_EQ(text_of(value_concat(x, string_of("yz"))), "xyz");
  // A count repeats its string or character, on whichever side it stands.
  EXPECT_EQ(text_of(value_concat(three, string_of("ab"))), "ababab");
  EXPECT_EQ(text_of(value_concat(string_of("ab"), three)), "ababab");
  EXPECT_EQ(text_of(value_concat(three, x)), "xxx");

  value* yes = value_from_longest(b->builtin_bool, 1);
  value* half = value_from_double(b->builtin_double, 0.5);
  // An integer on the left is taken as a count, so three with half complains about repeating,
  // while a string with half complains about joining.
  struct Refused {
    value* left;
    value* right;
    const char* message;
  } refused[] = {
      {string_of("ab"), half, "Strings can only be concatenated with other strings."},
      {three, half, "can't repeat values of that type"},
      {three, yes, "unimplemented support for bitstring/boolean repeats"},
      {yes, string_of("ab"), "Bitstrings or booleans can only be concatenated with other bitstrings or booleans."},
      {yes, yes, "unimplemented support for bitstring/boolean concatenation."},
      {half, half, "illegal operands for concatenation."},
  };
  for (const Refused& r : refused) EXPECT_EQ(t::error_text([&] { value_concat(r.left, r.right); }), r.message);
  free_all_values();
}

// A zeroed value of TYPE marked as no longer held by the program.
value* optimized_out(type* type) {
  value* v = allocate_value(type);
  set_value_optimized_out(v, 1);
  return v;
}

// An optimized-out operand's contents are zeros that mean nothing: no operator, cast or
// conversion makes a number of them, on either side of a binary operator.
TEST(ValueArithmetic, AnOptimizedOutOperandMakesUpNoValue) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  Language lang(language_c);
  const builtin_type_set* b = t::builtins();
  // This operand is valid, so in the cases that pair it with a marked value the error can come
  // from the marked one alone.
  value* one = value_from_longest(b->builtin_int, 1);
  value* gone = optimized_out(b->builtin_int);
  value* gone_double = optimized_out(b->builtin_double);
  value* gone_pointer = optimized_out(lookup_pointer_type(b->builtin_int));
  value* gone_decimal = optimized_out(b->builtin_decfloat);
  unsigned char decimal_one[4];
  // value_from_decfloat takes encoded bytes, not text, so "1" is first encoded into a 4-byte
  // decimal.
  decimal_from_string(decimal_one, 4, "1");
  value* decimal = value_from_decfloat(b->builtin_decfloat, decimal_one);
  // An index range of 0 to 1 gives two characters. The strings case compares this with a zero
  // value of the same type, so the lengths agree and cannot decide the result.
  type* two_chars = create_string_type(nullptr, create_range_type(nullptr, b->builtin_int, 0, 1));
  value* gone_string = optimized_out(two_chars);
  // Two 4-byte ints fill the 8 bytes: b starts at bit 32, which is byte 4. A bit size of 0 means a
  // whole field, not a bitfield.
  type* pair = t::make_struct("pair", 8, {{"a", b->builtin_int, 0, 0}, {"b", b->builtin_int, 32, 0}});
  // The structure it is compared with is all zeros too, so ignoring the mark would report the two
  // as equal instead of raising the error.
  value* gone_pair = optimized_out(pair);
  // The operations are stored as lambdas and run later inside error_text, since an error raised
  // while the table is being built would leave the test. They capture by reference, so the table
  // must not outlive the values declared above it.
  struct Case {
    const char* what;
    std::function<void()> operation;
  } cases[] = {
      {"add", [&] { value_add(gone, one); }},
      {"multiply, on the right", [&] { value_binop(one, gone, BINOP_MUL); }},
      {"subtract", [&] { value_sub(gone, one); }},
      {"float", [&] { value_binop(gone_double, one, BINOP_ADD); }},
      {"decimal", [&] { value_binop(decimal, gone_decimal, BINOP_ADD); }},
      {"pointer plus integer", [&] { value_add(gone_pointer, one); }},
      {"integer plus pointer", [&] { value_add(value_from_pointer(value_type(gone_pointer), 0x1000), gone); }},
      {"pointer difference", [&] { value_sub(gone_pointer, value_from_pointer(value_type(gone_pointer), 0)); }},
      {"negate", [&] { value_neg(gone); }},
      {"negate a decimal", [&] { value_neg(gone_decimal); }},
      {"plus", [&] { value_pos(gone_double); }},
      {"complement", [&] { value_complement(gone); }},
      {"logical not", [&] { value_logical_not(gone); }},
      {"equal", [&] { value_equal(one, gone); }},
      {"equal structures", [&] { value_equal(gone_pair, value_zero(pair, not_lval)); }},
      {"less", [&] { value_less(gone_double, one); }},
      {"less than a pointer", [&] { value_less(gone_pointer, value_from_pointer(value_type(gone_pointer), 0)); }},
      {"strings", [&] { value_strcmp(gone_string, value_zero(two_chars, not_lval)); }},
      {"cast to char", [&] { value_cast(b->builtin_char, gone); }},
      {"cast to double", [&] { value_cast(b->builtin_double, gone); }},
      {"cast of a pointer to int", [&] { value_cast(b->builtin_int, gone_pointer); }},
      {"cast to a pointer", [&] { value_cast(value_type(gone_pointer), gone); }},
      {"cast to a decimal", [&] { value_cast(b->builtin_decfloat, gone_double); }},
      {"as a number", [&] { value_as_long(gone); }},
      {"as a float", [&] { value_as_double(gone_double); }},
      {"as an address", [&] { value_as_address(gone_pointer); }},
      {"dereference", [&] { value_ind(gone_pointer); }},
      {"repeat count", [&] { value_concat(gone, value_from_longest(b->builtin_true_char, 'x')); }},
  };
  // error_text returns "(no error)" when an operation completes, so a value computed without
  // complaint fails this comparison too.
  for (const Case& c : cases)
    EXPECT_EQ(t::error_text(c.operation), "value has been optimized out") << c.what;
  // A part of such a value is optimized out too, not zero: a member, an array element.
  EXPECT_EQ(value_optimized_out(value_field(gone_pair, 1)), 1);
  // Indexes 0 and 1 give two ints, and subscript 1 picks the second. Subscripting succeeds because
  // it selects a part without making a number of the contents, and the part inherits the mark.
  type* two_ints = create_array_type(nullptr, b->builtin_int, create_range_type(nullptr, b->builtin_int, 0, 1));
  value* element = value_subscript(optimized_out(two_ints), one);
  EXPECT_EQ(value_optimized_out(element), 1);
  // Without the mark the same operations compute.
  EXPECT_EQ(value_as_long(value_add(value_from_longest(b->builtin_int, 0), one)), 1);
  // The lambdas in cases still refer to the values released here, so none of them may run after
  // this.
  free_all_values();
}

}  // namespace
