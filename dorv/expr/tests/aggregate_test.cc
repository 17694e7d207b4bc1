// Brace lists with labels, indices, index ranges and set ranges, on vectors built by hand
// (the C grammar writes none of these forms): the value each fills under the expected
// type the cast gives, the cursor after it, and the errors and the warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/expr/tests/exp_vector.h"
#include "dorv/tests/test_env.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/tests/value_env.h"
#include "dorv/value/valarith.h"
#include "dorv/value/value.h"

namespace t = ixo::dorv::test;

namespace {

using t::Vector;

type* int_type() { return t::builtins()->builtin_int; }

type* array_of(type* element, int low, int high) {
  return create_array_type(nullptr, element, create_range_type(nullptr, int_type(), low, high));
}

// {expected} {elements...}: the cast hands the brace list its expected type.
Vector& brace_list(Vector& v, type* expected, int count) {
  return v.op(UNOP_CAST).of(expected).op(UNOP_CAST).op(OP_ARRAY).num(0).num(count - 1).op(OP_ARRAY);
}

Vector& label(Vector& v, const std::string& name) { return v.text_group(OP_LABELED, name); }

std::vector<int> ints_of(value* array, int count) {
  std::vector<int> out(count);
  for (int i = 0; i < count; i++) out[i] = static_cast<int>(unpack_long(int_type(), value_contents(array) + 4 * i));
  return out;
}

// Evaluates the vector, checking that the walk consumed all of it, or gives the error.
value* filled(Vector& v) {
  int pos;
  value* result = v.evaluate(EVAL_NORMAL, &pos);
  EXPECT_EQ(pos, v.size());
  return result;
}

std::string failure(Vector& v) {
  int pos;
  return t::error_text([&] { v.evaluate(EVAL_NORMAL, &pos); });
}

TEST(AggregateLiterals, ArrayIndicesAndRanges) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  type* five = array_of(int_type(), 0, 4);
  // {[1:2] = 7, 8}: the range fills 1 and 2, the next element goes to 3.
  Vector ranged;
  brace_list(ranged, five, 2).op(BINOP_RANGE).op(BINOP_RANGE).integer(1).integer(2).integer(7);
  ranged.integer(8);
  EXPECT_EQ(ints_of(filled(ranged), 5), (std::vector<int>{0, 7, 7, 8, 0}));
  // {[4, 0] = 3, 9}: both indices of the comma, then on from the right one's index.
  Vector commas;
  brace_list(commas, five, 2).op(BINOP_RANGE).op(BINOP_COMMA).integer(4).integer(0).integer(3).integer(9);
  EXPECT_EQ(ints_of(filled(commas), 5), (std::vector<int>{3, 9, 0, 0, 3}));
  // An array with bounds 1 to 3 counts its indices from 1.
  Vector from_one;
  brace_list(from_one, array_of(int_type(), 1, 3), 1).op(BINOP_RANGE).integer(3).integer(6);
  EXPECT_EQ(ints_of(filled(from_one), 3), (std::vector<int>{0, 0, 6}));

  Vector outside;
  brace_list(outside, five, 1).op(BINOP_RANGE).integer(5).integer(1);
  EXPECT_EQ(failure(outside), "tuple index out of range");
  Vector range_outside;
  brace_list(range_outside, five, 1).op(BINOP_RANGE).op(BINOP_RANGE).integer(3).integer(5).integer(1);
  EXPECT_EQ(failure(range_outside), "tuple range index out of range");
  // After the last index an unindexed element has nowhere to go.
  Vector past;
  brace_list(past, five, 2).op(BINOP_RANGE).integer(4).integer(1).integer(2);
  EXPECT_EQ(failure(past), "Too many array elements");
}

TEST(AggregateLiterals, StructureLabelsAndVariants) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  type* i = int_type();
  // struct { int a; int b; int c; }
  type* three = t::make_struct("three", 12, {{"a", i, 0, 0}, {"b", i, 32, 0}, {"c", i, 64, 0}});
  Vector labelled;
  brace_list(labelled, three, 2);
  label(labelled, "b").integer(5).integer(6);
  EXPECT_EQ(ints_of(filled(labelled), 3), (std::vector<int>{0, 5, 6}));
  // Two labels in front of one element store the value under both.
  Vector twice;
  brace_list(twice, three, 1);
  label(label(twice, "c"), "a").integer(4);
  EXPECT_EQ(ints_of(filled(twice), 3), (std::vector<int>{4, 0, 4}));
  Vector too_many;
  brace_list(too_many, three, 4);
  label(too_many, "a").integer(1).integer(2).integer(3).integer(4);
  EXPECT_EQ(failure(too_many), "too many initializers");
  Vector unknown;
  brace_list(unknown, three, 1);
  label(unknown, "z").integer(1);
  EXPECT_EQ(failure(unknown), "there is no field named z");

  // struct { int tag; union { struct { int x; int y; } p; } ; } with the variant at 32:
  // a label inside the variant reaches it, and the next element its next member.
  type* variant = t::make_struct("p", 8, {{"x", i, 0, 0}, {"y", i, 32, 0}});
  type* alternatives = t::make_struct("", 8, {{"p", variant, 0, 0}});
  TYPE_CODE(alternatives) = TYPE_CODE_UNION;
  type* tagged = t::make_struct("tagged", 12, {{"tag", i, 0, 0}, {"", alternatives, 32, 0}});
  Vector inside;
  brace_list(inside, tagged, 2);
  label(inside, "x").integer(8).integer(9);
  EXPECT_EQ(ints_of(filled(inside), 3), (std::vector<int>{0, 8, 9}));
  // An unlabelled element that reaches a union named as an unchosen variant is refused.
  type* unchosen = t::make_struct("unchosen", 12, {{"tag", i, 0, 0}, {"0v", alternatives, 32, 0}});
  Vector which;
  brace_list(which, unchosen, 2).integer(1).integer(2);
  EXPECT_EQ(failure(which), "don't know which variant you want to set");
}

TEST(AggregateLiterals, BitFieldMembers) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  type* u = t::builtins()->builtin_unsigned_int;
  // struct { unsigned low : 3; unsigned high : 5; int after; }
  type* bits = t::make_struct("bits", 8, {{"low", u, 0, 3}, {"high", u, 3, 5}, {"after", int_type(), 32, 0}});
  Vector v;
  brace_list(v, bits, 3).integer(5).integer(17).integer(-1);
  value* result = filled(v);
  EXPECT_EQ(value_contents(result)[0], (17 << 3) | 5);
  EXPECT_EQ(static_cast<int>(unpack_long(int_type(), value_contents(result) + 4)), -1);
}

TEST(AggregateLiterals, SetRanges) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  type* members = create_range_type(nullptr, int_type(), 0, 7);
  type* set = create_set_type(nullptr, members);
  struct Case {
    int byte_order;
    unsigned char bits;
  };
  // Members 3 to 5: bits 3, 4 and 5, or 4, 3 and 2 where bits count from the top.
  for (Case c : {Case{ZEL_ENDIAN_LITTLE, 0x38}, Case{ZEL_ENDIAN_BIG, 0x1c}}) {
    t::ByteOrder bit_order(c.byte_order);
    Vector v;
    brace_list(v, set, 1).op(BINOP_RANGE).integer(3).integer(5);
    EXPECT_EQ(value_contents(filled(v))[0], c.bits) << c.byte_order;
  }
  // An empty range is skipped with a warning; a single member sets its own bit.
  t::reset_output();
  Vector empty;
  brace_list(empty, set, 2).op(BINOP_RANGE).integer(5).integer(3).integer(0);
  EXPECT_EQ(value_contents(filled(empty))[0], 0x01);
  EXPECT_EQ(t::take_stderr(), "warning: empty POWERSET tuple range\n");
  Vector outside;
  brace_list(outside, set, 1).op(BINOP_RANGE).integer(6).integer(8);
  EXPECT_EQ(failure(outside), "POWERSET tuple element out of range");
  Vector mixed;
  brace_list(mixed, set, 1).op(BINOP_RANGE).integer(1).op(OP_DOUBLE).of(t::builtins()->builtin_double);
  mixed.num(0).op(OP_DOUBLE);
  EXPECT_EQ(failure(mixed), "POWERSET tuple elements of different mode");
  Vector incompatible;
  brace_list(incompatible, set, 1).op(OP_DOUBLE).of(t::builtins()->builtin_double).num(0).op(OP_DOUBLE);
  EXPECT_EQ(failure(incompatible), "incompatible POWERSET tuple elements");
}

// "IN" asks for an element's bit in a set; bitstring constants carry their bits inline.
TEST(AggregateLiterals, SetMembershipAndBitstrings) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  type* set = create_set_type(nullptr, create_range_type(nullptr, int_type(), 0, 7));
  auto in_set = [&](Vector& v, auto element) -> Vector& {
    v.op(BINOP_IN);
    element(v);
    return brace_list(v, set, 1).op(BINOP_RANGE).integer(3).integer(5);
  };
  for (int member : {2, 3, 5, 6}) {
    Vector v;
    in_set(v, [&](Vector& e) { e.integer(member); });
    EXPECT_EQ(value_as_long(filled(v)), member >= 3 && member <= 5 ? 1 : 0) << member;
    int pos;
    v.evaluate(EVAL_SKIP, &pos);
    EXPECT_EQ(pos, v.size());
  }
  Vector outside;
  in_set(outside, [](Vector& e) { e.integer(8); });
  EXPECT_EQ(failure(outside), "First argument of 'IN' not in range");
  Vector real;
  in_set(real, [](Vector& e) { e.op(OP_DOUBLE).of(t::builtins()->builtin_double).num(0).op(OP_DOUBLE); });
  EXPECT_EQ(failure(real), "First argument of 'IN' has wrong type");
  Vector not_a_set;
  not_a_set.op(BINOP_IN).integer(1).integer(5);
  EXPECT_EQ(failure(not_a_set), "Second argument of 'IN' has wrong type");

  // Ten bits take two bytes, inline in one element.
  Vector bits;
  bits.op(OP_BITSTRING).num(10);
  exp_element data{};
  data.string[0] = 0x05;
  data.string[1] = 0x02;
  bits.raw(data).num(10).op(OP_BITSTRING);
  value* v = filled(bits);
  EXPECT_EQ(TYPE_CODE(value_type(v)), TYPE_CODE_BITSTRING);
  ASSERT_EQ(TYPE_LENGTH(value_type(v)), 2);
  EXPECT_EQ(value_contents(v)[0], 0x05);
  EXPECT_EQ(value_contents(v)[1], 0x02);
  EXPECT_EQ(value_bit_index(value_type(v), value_contents(v), 9), 1);
  EXPECT_EQ(value_bit_index(value_type(v), value_contents(v), 10), -1);
  int pos;
  bits.evaluate(EVAL_SKIP, &pos);
  EXPECT_EQ(pos, bits.size());
}

}  // namespace
