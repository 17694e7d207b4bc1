// The Fortran operators on expression vectors built by hand (no grammar writes them yet):
// column-major subscripts, sub-array ranges and substrings, the dimension count and the errors; and the
// Objective-C operators that need no program, and the kind of runtime a program has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/expr/foreign.h"
#include "dorv/expr/tests/exp_vector.h"
#include "dorv/lang/language.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "dorv/value/tests/value_env.h"
#include "dorv/value/value.h"
#include "zel/zel.h"

namespace t = ixo::dorv::test;

namespace {

using t::Vector;

type* array_of(type* element, int low, int high) {
  return create_array_type(nullptr, element, create_range_type(nullptr, t::builtins()->builtin_int, low, high));
}

TEST(FortranOperators, ColumnMajorSubscripts) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  type* integer = t::builtins()->builtin_int;
  // A Fortran integer grid(4, 3) with bounds 1: the outer type holds the last dimension.
  type* grid = array_of(array_of(integer, 1, 4), 1, 3);
  EXPECT_EQ(calc_f77_array_dims(grid), 2);
  EXPECT_EQ(calc_f77_array_dims(array_of(grid, 0, 1)), 3);
  struct Case {
    int i, j;
    CORE_ADDR address;
  };
  // grid(i, j) is element (j - 1) * 4 + (i - 1).
  for (Case c : {Case{1, 1, 0x1000}, Case{2, 1, 0x1004}, Case{1, 2, 0x1010}, Case{4, 3, 0x102c}}) {
    Vector v;
    v.call_or_subscript(2).array_at(grid, 0x1000).integer(c.i).integer(c.j);
    int pos;
    value* element = v.evaluate(EVAL_NORMAL, &pos);
    EXPECT_EQ(pos, v.size());
    EXPECT_EQ(VALUE_ADDRESS(element) + value_offset(element), c.address) << c.i << "," << c.j;
    EXPECT_EQ(check_typedef(value_type(element)), integer);
  }
  // Skip mode steps over the whole group without reading anything.
  Vector skip;
  skip.call_or_subscript(2).array_at(grid, 0x1000).integer(9).integer(9);
  int pos;
  value* placeholder = skip.evaluate(EVAL_SKIP, &pos);
  EXPECT_EQ(pos, skip.size());
  EXPECT_NE(placeholder, nullptr);
}

TEST(FortranOperators, SubArrays) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  type* row = array_of(t::builtins()->builtin_int, 1, 10);
  struct Case {
    int kind;
    std::vector<int> bounds;
    CORE_ADDR address;
    int length;
  };
  // Kinds: 0 both bounds defaulted, 1 the low one, 2 the high one, 3 both given.
  const Case cases[] = {{3, {2, 4}, 0x2004, 12}, {1, {5}, 0x2000, 20}, {2, {8}, 0x201c, 12}, {0, {}, 0x2000, 40}};
  for (const Case& c : cases) {
    Vector v;
    v.call_or_subscript(1).array_at(row, 0x2000).op(OP_F90_RANGE).num(c.kind).op(OP_F90_RANGE);
    for (int b : c.bounds) v.integer(b);
    int pos;
    value* slice = v.evaluate(EVAL_NORMAL, &pos);
    EXPECT_EQ(pos, v.size()) << c.kind;
    EXPECT_EQ(VALUE_ADDRESS(slice) + value_offset(slice), c.address) << c.kind;
    EXPECT_EQ(TYPE_LENGTH(check_typedef(value_type(slice))), c.length) << c.kind;
  }
  // Substrings of a character*10 string with bounds 1: text(3:5) and the single text(2).
  type* text = create_string_type(nullptr, create_range_type(nullptr, t::builtins()->builtin_int, 1, 10));
  Vector sub;
  sub.call_or_subscript(1).array_at(text, 0x3000).op(OP_F90_RANGE).num(3).op(OP_F90_RANGE).integer(3).integer(5);
  int pos;
  value* part = sub.evaluate(EVAL_NORMAL, &pos);
  EXPECT_EQ(pos, sub.size());
  EXPECT_EQ(VALUE_ADDRESS(part) + value_offset(part), 0x3002u);
  EXPECT_EQ(TYPE_CODE(check_typedef(value_type(part))), TYPE_CODE_STRING);
  EXPECT_EQ(TYPE_LENGTH(check_typedef(value_type(part))), 3);
  Vector one;
  one.call_or_subscript(1).array_at(text, 0x3000).integer(2);
  value* character = one.evaluate(EVAL_NORMAL, &pos);
  EXPECT_EQ(pos, one.size());
  EXPECT_EQ(VALUE_ADDRESS(character) + value_offset(character), 0x3001u);
  EXPECT_EQ(TYPE_LENGTH(check_typedef(value_type(character))), 1);
}

TEST(FortranOperators, Errors) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  type* integer = t::builtins()->builtin_int;
  type* grid = array_of(array_of(integer, 1, 4), 1, 3);
  auto message = [](Vector& v) {
    int pos;
    return t::error_text([&] { v.evaluate(EVAL_NORMAL, &pos); });
  };
  Vector eight;
  eight.call_or_subscript(8).array_at(grid, 0x1000);
  for (int i = 0; i < 8; i++) eight.integer(1);
  EXPECT_EQ(message(eight), "Too many subscripts for F77 (7 Max)");
  Vector one;
  one.call_or_subscript(1).array_at(grid, 0x1000).integer(1);
  EXPECT_EQ(message(one), "Wrong number of subscripts");
  Vector scalar;
  scalar.call_or_subscript(1).integer(5).integer(1);
  EXPECT_EQ(message(scalar), "Cannot perform substring on this type");
  EXPECT_EQ(t::error_text([&] { calc_f77_array_dims(integer); }), "Can't get dimensions for a non-array type");
}

TEST(ObjectiveCOperators, WithoutAProgram) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  // A string object needs the program; a message in a type query calls nothing.
  Vector nsstring;
  nsstring.text_group(OP_OBJC_NSSTRING, "hi");
  int pos;
  EXPECT_EQ(t::error_text([&] { nsstring.evaluate(EVAL_NORMAL, &pos); }),
            "evaluation of this expression requires the target program to be active");
  Vector message;
  message.op(OP_OBJC_MSGCALL).num(0x1234).num(0).op(OP_OBJC_MSGCALL).integer(7);
  value* answer = message.evaluate(EVAL_AVOID_SIDE_EFFECTS, &pos);
  EXPECT_EQ(pos, message.size());
  EXPECT_EQ(check_typedef(value_type(answer)), t::builtins()->builtin_long);
  EXPECT_EQ(value_as_long(answer), 0);
  // A message to nil answers 0 without a call.
  Vector nil;
  nil.op(OP_OBJC_MSGCALL).num(0x1234).num(1).op(OP_OBJC_MSGCALL).integer(0).integer(5);
  EXPECT_EQ(value_as_long(nil.evaluate(EVAL_NORMAL, &pos)), 0);
  EXPECT_EQ(pos, nil.size());
  // "self" is a local of the selected frame.
  Vector self;
  self.op(OP_OBJC_SELF);
  EXPECT_EQ(t::error_text([&] { self.evaluate(EVAL_NORMAL, &pos); }), "no frame selected");
}

// A runtime that dispatches through "objc_msg_lookup" is recognised by that function: with
// it (and no "objc_msgSend") a message gets as far as the selectors it needs.
TEST(ObjectiveCOperators, LookupRuntimeIsFoundByItsFunction) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  Vector message;
  message.op(OP_OBJC_MSGCALL).num(0x1234).num(0).op(OP_OBJC_MSGCALL).integer(7);
  int pos;
  auto error_of = [&] { return t::error_text([&] { message.evaluate(EVAL_NORMAL, &pos); }); };
  EXPECT_EQ(error_of(), "evaluation of this expression requires the target program to be active");
  ASSERT_NE(symbol_file_add(IXO_FIXTURE_DIR "/expr_objc_runtime", 0, nullptr, 1, 0), nullptr);
  EXPECT_EQ(error_of(), "no 'respondsTo:' or 'respondsToSelector:' method");
  free_all_objfiles();
}

}  // namespace
