// Call arguments and descriptors over a scripted process's memory: a constrained array
// passed to an unconstrained formal gets its bounds, its data and a fat pointer pushed
// below the stack pointer; by-reference formals get a pushed copy; access values are
// followed; and descriptors read back from memory give the array they describe.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "dorv/ada/ada_types.h"
#include "dorv/lang/language.h"
#include "dorv/target/fake_target.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/tests/value_env.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"
#include "zel/zel.h"

namespace t = ixo::dorv::test;

namespace {

constexpr CORE_ADDR base = 0x1000;
constexpr CORE_ADDR top = 0x1200;

class Calls : public ::testing::Test {
 protected:
  Calls() : order_(ZEL_ENDIAN_LITTLE) {
    process_.memory_base = base;
    process_.memory.assign(top - base, 0);
    push_fake_target(&process_, 42);
    set_language(language_ada);
  }
  ~Calls() override {
    set_language(language_c);
    unpush_target(&fake_ops);
  }
  int32_t word(CORE_ADDR addr) const {
    int32_t v;
    memcpy(&v, &process_.memory[addr - base], 4);
    return v;
  }
  void put(CORE_ADDR addr, int32_t v) { memcpy(&process_.memory[addr - base], &v, 4); }
  void constrained_to_unconstrained();

  t::ByteOrder order_;
  fake_process process_;
  type* int32 = builtin_type_int32;
  type* bounds = t::make_struct("a___XUB", 8, {{"LB0", int32, 0, 0}, {"UB0", int32, 32, 0}});
  type* unconstrained = create_array_type(nullptr, int32, create_range_type(nullptr, int32, 0, -1));
  type* fat = t::make_struct("a___XUP", 8, {{"P_ARRAY", lookup_pointer_type(unconstrained), 0, 0},
                                            {"P_BOUNDS", lookup_pointer_type(bounds), 32, 0}});
  type* a1_3 = create_array_type(nullptr, int32, create_range_type(nullptr, int32, 1, 3));
};

value* array_value(type* t, std::initializer_list<int32_t> elements) {
  value* v = allocate_value(t);
  int i = 0;
  for (int32_t e : elements) memcpy(value_contents_raw(v) + 4 * i++, &e, 4);
  return v;
}

TEST_F(Calls, ConstrainedArrayToUnconstrainedFormal) {
  EXPECT_EQ("(no error)", t::error_text([&] { constrained_to_unconstrained(); }));
}

void Calls::constrained_to_unconstrained() {
  CORE_ADDR sp = top;
  value* arg = ada_convert_actual(array_value(a1_3, {5, 6, 7}), fat, &sp);
  ASSERT_EQ(VALUE_LVAL(arg), lval_memory);
  CORE_ADDR desc = VALUE_ADDRESS(arg);
  CORE_ADDR data = static_cast<CORE_ADDR>(word(desc));
  CORE_ADDR bnds = static_cast<CORE_ADDR>(word(desc + 4));
  // Bounds first, then the data, then the descriptor, each below the one before.
  EXPECT_LE(bnds + 8, top);
  EXPECT_LE(data + 12, bnds);
  EXPECT_LE(desc + 8, data);
  EXPECT_EQ(sp, desc);
  EXPECT_EQ(1, word(bnds));
  EXPECT_EQ(3, word(bnds + 4));
  EXPECT_EQ(6, word(data + 4));
  // The descriptor read back from memory is the array again.
  value* back = value_at(fat, desc);
  type* arr_ptr = ada_type_of_array(back, 1);
  ASSERT_NE(arr_ptr, nullptr);
  EXPECT_EQ(3, value_as_long(ada_array_length(back, 1)));
  EXPECT_EQ(1, value_as_long(ada_array_bound(back, 1, 0)));
  value* simple = ada_coerce_to_simple_array(back);
  EXPECT_EQ(12, TYPE_LENGTH(value_type(simple)));
  value* index = value_from_longest(int32, 3);
  EXPECT_EQ(7, value_as_long(ada_value_subscript(back, 1, &index)));
  value* slice = ada_value_slice(simple, 2, 3);
  EXPECT_EQ(8, TYPE_LENGTH(value_type(slice)));
  // Through a pointer formal the descriptor's address is passed; an array already in
  // memory is not copied.
  put(0x1010, 9);
  CORE_ADDR sp2 = sp;
  value* by_ptr = make_array_descriptor(lookup_pointer_type(fat), value_at(a1_3, 0x1010), &sp2);
  EXPECT_EQ(TYPE_CODE(value_type(by_ptr)), TYPE_CODE_PTR);
  EXPECT_EQ(0x1010, word(value_as_address(by_ptr)));
}

TEST_F(Calls, ReferencesPointersAndDescriptorData) {
  CORE_ADDR sp = top;
  // A value not in memory passed by reference gets a pushed copy.
  value* ref = ada_convert_actual(value_from_longest(int32, 77), lookup_pointer_type(int32), &sp);
  EXPECT_EQ(77, word(value_as_address(ref)));
  EXPECT_EQ(sp, value_as_address(ref));
  // An access value passed for the object it designates is followed.
  put(0x1020, 55);
  value* deref = ada_convert_actual(value_from_pointer(lookup_pointer_type(int32), 0x1020), int32, &sp);
  EXPECT_EQ(55, value_as_long(deref));
  // A fat pointer passed to a pointer-to-array formal passes its data pointer only.
  value* fat_value = allocate_value(fat);
  int32_t words[2] = {0x1030, 0x1040};
  memcpy(value_contents_raw(fat_value), words, 8);
  value* data = ada_convert_actual(fat_value, lookup_pointer_type(a1_3), &sp);
  EXPECT_EQ(0x1030u, value_as_address(data));
  // A descriptor of nine dimensions is beyond the bound names.
  type* nine = int32;
  for (int i = 0; i < 9; i++) nine = create_array_type(nullptr, nine, create_range_type(nullptr, int32, 0, 0));
  static const char* names[18] = {"LB0", "UB0", "LB1", "UB1", "LB2", "UB2", "LB3", "UB3", "LB4",
                                  "UB4", "LB5", "UB5", "LB6", "UB6", "LB7", "UB7", "LB8", "UB8"};
  type* bounds9 = init_type(TYPE_CODE_STRUCT, 72, 0, "n___XUB", nullptr);
  TYPE_NFIELDS(bounds9) = 18;
  TYPE_FIELDS(bounds9) = static_cast<field*>(type_owner_zalloc(nullptr, sizeof(field) * 18));
  for (int i = 0; i < 18; i++) {
    TYPE_FIELD_NAME(bounds9, i) = const_cast<char*>(names[i]);
    TYPE_FIELD_TYPE(bounds9, i) = int32;
    TYPE_FIELD_BITPOS(bounds9, i) = 32 * i;
  }
  type* fat9 = t::make_struct("n___XUP", 8, {{"P_ARRAY", lookup_pointer_type(nine), 0, 0},
                                             {"P_BOUNDS", lookup_pointer_type(bounds9), 32, 0}});
  EXPECT_EQ(9, ada_array_arity(fat9));
  EXPECT_EQ("Bad KEMB array descriptor bounds",
            t::error_text([&] { make_array_descriptor(fat9, allocate_value(nine), &sp); }));
}

TEST_F(Calls, AssignmentChangesOnlyTheFieldBits) {
  // A record component occupying bits 4..19 of the word at 0x1050.
  put(0x1050, -1);
  type* small = t::make_struct("small", 2, {{"x", builtin_type_int16, 0, 0}});
  value* dest = value_at_lazy(small, 0x1050);
  set_value_bitpos(dest, 4);
  set_value_bitsize(dest, 16);
  value* src = allocate_value(small);
  memset(value_contents_raw(src), 0, 2);
  ada_value_assign(dest, src);
  EXPECT_EQ(static_cast<int32_t>(0xfff0000f), word(0x1050));
  // A packed element through the standard assignment.
  put(0x1060, 0);
  value* elt = value_at_lazy(builtin_type_uint8, 0x1060);
  set_value_bitpos(elt, 3);
  set_value_bitsize(elt, 1);
  ada_value_assign(elt, value_from_longest(builtin_type_uint8, 1));
  EXPECT_EQ(8, word(0x1060));
  value* not_lvalue = value_from_longest(int32, 1);
  EXPECT_EQ("Left operand of assignment is not a modifiable lvalue.",
            t::error_text([&] {
              deprecated_set_value_modifiable(not_lvalue, 0);
              ada_value_assign(not_lvalue, value_from_longest(int32, 2));
            }));
}

}  // namespace
