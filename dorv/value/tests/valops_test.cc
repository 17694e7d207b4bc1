// Value operations: the cast rules, assignment to each kind of location, addresses and
// dereference, repetition, arrays, strings and slices.
#include <gtest/gtest.h>

#include <cstring>

#include "dorv/value/findvar.h"
#include "dorv/value/tests/value_env.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace t = ixo::dorv::test;

namespace {

// Runs casts, assignment, address-of, dereference, repetition and slicing on values built by hand,
// with no program running. The helper here gives a value a memory location by setting its lvalue
// kind and address while its contents stay in the debugger, so taking its address works but going
// to the target fails. Errors are compared by text through t::error_text, and lazy results are
// inspected without being read. A t::ByteOrder comes first in a test because it selects the
// architecture, its built-in types and C; free_all_values() comes last because it invalidates the
// values made.
value* in_memory(type* type, CORE_ADDR addr, LONGEST number) {
  value* v = value_from_longest(type, number);
  VALUE_LVAL(v) = lval_memory;
  VALUE_ADDRESS(v) = addr;
  return v;
}

TEST(ValueCast, ScalarRules) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  const builtin_type_set* b = t::builtins();
  type* enum_type = init_type(TYPE_CODE_ENUM, 4, 0, "colour", nullptr);
  type* int_ptr = lookup_pointer_type(b->builtin_int);
  struct Case {
    const char* what;
    type* from;
    LONGEST number;
    type* to;
    LONGEST expected;
  };
  // The width of the new type and the signedness of the types decide the result. 0x1ff cut to one
  // byte is 0xff, which is -1 as char and 255 as unsigned char. 0x123456789 cut to two bytes is
  // 0x6789, positive because bit 15 is clear. Bool differs: 42 becomes 1 and is not cut to its low
  // bits.
  const Case cases[] = {
      {"int to char keeps the low byte", b->builtin_int, 0x1ff, b->builtin_char, -1},
      {"int to unsigned char", b->builtin_int, 0x1ff, b->builtin_unsigned_char, 255},
      {"char widens signed", b->builtin_char, -2, b->builtin_int, -2},
      {"unsigned char widens unsigned", b->builtin_unsigned_char, 254, b->builtin_int, 254},
      {"int to long long sign-extends", b->builtin_int, -5, b->builtin_long_long, -5},
      {"long long to short truncates", b->builtin_long_long, 0x123456789ll, b->builtin_short, 0x6789},
      {"int to bool is 0 or 1", b->builtin_int, 42, b->builtin_bool, 1},
      {"zero to bool", b->builtin_int, 0, b->builtin_bool, 0},
      {"enum to int", enum_type, 3, b->builtin_int, 3},
      {"int to enum", b->builtin_int, 2, enum_type, 2},
      {"pointer to int takes its bits", int_ptr, 0x8049000, b->builtin_int, 0x8049000},
      {"pointer to short keeps low bits", int_ptr, 0x80491234, b->builtin_short, 0x1234},
      {"int to pointer", b->builtin_int, 0x1000, int_ptr, 0x1000},
      {"pointer to pointer", int_ptr, 0x2000, lookup_pointer_type(b->builtin_char), 0x2000},
  };
  for (const Case& c : cases) {
    value* from = value_from_longest(c.from, c.number);
    value* cast = value_cast(c.to, from);
    // Compares type pointers, so the cast must give back the requested type object itself and not
    // an equivalent one.
    EXPECT_EQ(value_type(cast), c.to) << c.what;
    EXPECT_EQ(value_as_long(cast), c.expected) << c.what;
  }
  // A value of the very type comes back as it is; int to char and back loses the rest.
  value* v = value_from_longest(b->builtin_int, 0x1234);
  // Compares value pointers: no copy is made, so a later change to the result would also change v.
  EXPECT_EQ(value_cast(b->builtin_int, v), v);
  EXPECT_EQ(value_as_long(value_cast(b->builtin_int, value_cast(b->builtin_char, v))), 0x34);
  free_all_values();
}

TEST(ValueCast, FloatsPointersVoidAndInvalid) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  const builtin_type_set* b = t::builtins();
  EXPECT_EQ(value_as_double(value_cast(b->builtin_double, value_from_longest(b->builtin_int, -3))), -3.0L);
  // The fraction is dropped toward zero, 2.9 giving 2. The checks around it use -3 and 0.25, which
  // binary floats hold exactly, so comparing for equality is sound.
  EXPECT_EQ(value_as_long(value_cast(b->builtin_int, value_from_double(b->builtin_double, 2.9L))), 2);
  EXPECT_EQ(value_as_double(value_cast(b->builtin_float, value_from_double(b->builtin_double, 0.25L))), 0.25L);

  // More than 32 bits to a pointer warns and still converts.
  t::reset_output();
  value* p = value_cast(lookup_pointer_type(b->builtin_int), value_from_longest(b->builtin_long_long, 0x100001000ll));
  // Pointers have 32 bits on i386, so 0x100001000 loses bit 32 and leaves 0x1000. The output was
  // reset before the cast, so this warning cannot be left over from an earlier one.
  EXPECT_NE(t::take_stderr().find("value truncated"), std::string::npos);
  EXPECT_EQ(value_as_address(p), 0x1000u);

  // Zero to a data-member pointer is all ones.
  type* memberptr = init_type(TYPE_CODE_MEMBERPTR, 4, 0, nullptr, nullptr);
  // Offset 0 is a valid data-member pointer, that of a first member, so null needs another
  // pattern. All four bytes are ff, which reads as -1.
  EXPECT_EQ(value_as_long(value_cast(memberptr, value_from_longest(b->builtin_int, 0))), -1);

  // Void takes anything; a structure not in memory of another size does not cast.
  value* to_void = value_cast(b->builtin_void, value_from_longest(b->builtin_int, 9));
  EXPECT_EQ(TYPE_CODE(value_type(to_void)), TYPE_CODE_VOID);
  EXPECT_EQ(VALUE_LVAL(to_void), not_lval);
  // Only the size counts here, so the structure has no fields. Its 12 bytes do not match the int's
  // 4, and without a memory location there is nothing to read again as an int.
  type* s12 = t::make_struct("s12", 12, {});
  EXPECT_EQ(t::error_text([&] { value_cast(b->builtin_int, allocate_value(s12)); }), "Invalid cast.");

  // Same size: the bytes are reinterpreted.
  type* s4 = t::make_struct("s4", 4, {});
  // The int is stored as 04 03 02 01 in little-endian order, so a first byte of 04 shows that the
  // bytes were taken over unconverted.
  value* as_struct = value_cast(s4, value_from_longest(b->builtin_int, 0x01020304));
  EXPECT_EQ(value_type(as_struct), s4);
  EXPECT_EQ(value_contents(as_struct)[0], 0x04);

  // A structure in memory re-read as another type.
  value* mem = allocate_value(s12);
  // With a location, the size mismatch refused above is allowed: the cast yields a lazy int at the
  // same address, and nothing is fetched yet.
  VALUE_LVAL(mem) = lval_memory;
  VALUE_ADDRESS(mem) = 0x3000;
  value* reread = value_cast(b->builtin_int, mem);
  EXPECT_EQ(value_lazy(reread), 1);
  EXPECT_EQ(VALUE_ADDRESS(reread), 0x3000u);
  free_all_values();
}

TEST(ValueCast, ArraysToPointersAndOpenArrays) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  const builtin_type_set* b = t::builtins();
  type* range = create_range_type(nullptr, b->builtin_int, 0, 3);
  type* arr = create_array_type(nullptr, b->builtin_int, range);
  value* a = allocate_value(arr);
  // Decay to a pointer takes the array's address, so the array needs a location. The element types
  // may differ: an int array here gives a char pointer to 0x4000.
  VALUE_LVAL(a) = lval_memory;
  VALUE_ADDRESS(a) = 0x4000;
  value* p = value_cast(lookup_pointer_type(b->builtin_char), a);
  EXPECT_EQ(value_as_address(p), 0x4000u);
  // An array not in memory cannot decay.
  EXPECT_EQ(t::error_text([&] { value_cast(lookup_pointer_type(b->builtin_char), allocate_value(arr)); }),
            "Attempt to take address of value not located in memory.");

  // A 10-byte object cast to an array of unknown size of 4-byte elements.
  type* open_range = create_range_type(nullptr, b->builtin_int, 0, -1);
  type* open = create_array_type(nullptr, b->builtin_int, open_range);
  // Marks the upper bound as unknown, which makes the cast work out the element count from the
  // size of the object.
  TYPE_ARRAY_UPPER_BOUND_TYPE(open) = BOUND_CANNOT_BE_DETERMINED;
  value* ten = allocate_value(t::make_struct("ten", 10, {}));
  t::reset_output();
  value* cast = value_cast(open, ten);
  EXPECT_NE(t::take_stderr().find("array element type size does not divide object size in cast"), std::string::npos);
  // The cast returns the very value it was given, now under a new array type. 10 bytes hold 2
  // whole elements of 4, indexes 0 to 1, and the 2 bytes left over cause the warning.
  EXPECT_EQ(cast, ten);
  LONGEST low, high;
  // A negative return means that no bounds were found. ASSERT ends the test in that case, because
  // low and high would be uninitialised.
  ASSERT_GE(get_discrete_bounds(TYPE_INDEX_TYPE(value_type(cast)), &low, &high), 0);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 1);
  free_all_values();
}

TEST(ValueCast, ReferenceCasts) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  const builtin_type_set* b = t::builtins();
  type* int_ref = lookup_reference_type(b->builtin_int);
  // A value in memory gives a reference to its address.
  value* ref = value_cast(int_ref, in_memory(b->builtin_int, 0x5000, 1));
  EXPECT_EQ(value_type(ref), int_ref);
  // The reference keeps the address in its own contents, so those bytes are unpacked directly
  // instead of following it to the object.
  EXPECT_EQ(unpack_pointer(value_type(ref), value_contents(ref)), 0x5000u);
  // Through the reference the object is read lazily from that address.
  value* target = coerce_ref(ref);
  EXPECT_EQ(value_lazy(target), 1);
  EXPECT_EQ(VALUE_ADDRESS(target), 0x5000u);
  // A value not in memory has no address to refer to.
  EXPECT_EQ(t::error_text([&] { value_cast(int_ref, value_from_longest(b->builtin_int, 1)); }),
            "Attempt to take address of value not located in memory.");
  free_all_values();
}

TEST(ValueAssign, EachKindOfLocation) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  const builtin_type_set* b = t::builtins();
  value* five = value_from_longest(b->builtin_int, 5);
  // Memory goes through the target, which has no memory here.
  EXPECT_EQ(t::error_text([&] { value_assign(in_memory(b->builtin_int, 0x6000, 0), five); }),
            "Cannot access memory at address 0x6000");
  // A 3-bit field starting at bit 2 of the int. The number 5 fits in 3 bits, so the error to
  // expect is the failed memory access, not one about range.
  value* field = in_memory(b->builtin_int, 0x6010, 0);
  set_value_bitpos(field, 2);
  set_value_bitsize(field, 3);
  EXPECT_EQ(t::error_text([&] { value_assign(field, five); }), "Cannot access memory at address 0x6010");
  // 7 + 60 is 67 bits, more than 64. This is noticed before memory is touched, or the access error
  // for 0x6010 would appear instead.
  set_value_bitpos(field, 7);
  set_value_bitsize(field, 60);
  EXPECT_EQ(t::error_text([&] { value_assign(field, five); }),
            "Can't handle bitfields which don't fit in a 64 bit word.");
  // A register of a frame that is gone.
  value* reg = value_from_longest(b->builtin_int, 0);
  // The test sets a location kind and a register number but no frame, so there is no live frame
  // whose register could be written.
  VALUE_LVAL(reg) = lval_register;
  VALUE_REGNUM(reg) = 0;
  EXPECT_EQ(t::error_text([&] { value_assign(reg, five); }), "Value being assigned to is no longer active.");
  // Not an lvalue at all.
  EXPECT_EQ(t::error_text([&] { value_assign(value_from_longest(b->builtin_int, 0), five); }),
            "Left operand of assignment is not an lvalue.");
  // A value the program no longer holds is stored nowhere but in a convenience variable
  // (whole): its zeros would be made up. The target is not asked.
  value* gone = allocate_value(b->builtin_int);
  set_value_optimized_out(gone, 1);
  // The same location gave the memory error above, so the different text shows that the source
  // value is checked first.
  EXPECT_EQ(t::error_text([&] { value_assign(in_memory(b->builtin_int, 0x6000, 0), gone); }),
            "value has been optimized out");
  internalvar* kept = lookup_internalvar("kept");
  // A convenience variable that receives the whole value can carry the mark along, so the
  // assignment succeeds and its result is still optimized out.
  EXPECT_EQ(value_optimized_out(value_assign(value_of_internalvar(kept), gone)), 1);
  value* pair = value_zero(t::make_struct("pair", 8, {{"a", b->builtin_int, 0, 0}, {"b", b->builtin_int, 32, 0}}),
                           not_lval);
  // The variable now holds a real structure, and field 1 is the part of it at byte 4. The mark
  // belongs to a whole value, so it cannot be recorded for this one member and the store is
  // refused.
  set_internalvar(kept, pair);
  EXPECT_EQ(t::error_text([&] { value_assign(value_field(value_of_internalvar(kept), 1), gone); }),
            "value has been optimized out");
  free_all_values();
}

TEST(ValueOps, AddressesAndDereference) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  const builtin_type_set* b = t::builtins();
  value* obj = in_memory(b->builtin_int, 0x7000, 0);
  // A value's location is its address plus this offset, 0x7000 + 4 = 0x7004, and value_addr has to
  // add the two.
  set_value_offset(obj, 4);
  value* addr = value_addr(obj);
  EXPECT_EQ(value_as_address(addr), 0x7004u);
  EXPECT_EQ(TYPE_TARGET_TYPE(value_type(addr)), b->builtin_int);
  // The result is lazy, so dereferencing succeeds although no memory can be read at this address.
  value* back = value_ind(addr);
  EXPECT_EQ(value_lazy(back), 1);
  EXPECT_EQ(VALUE_ADDRESS(back), 0x7004u);
  EXPECT_EQ(value_type(back), b->builtin_int);
  EXPECT_EQ(TYPE_CODE(value_type(value_ref(obj))), TYPE_CODE_REF);

  // An integer is taken as the address of an int.
  value* sixteen = value_ind(value_from_longest(b->builtin_long, 16));
  // The number 16 itself becomes the address, and the result is an int even though the operand was
  // a long.
  EXPECT_EQ(VALUE_ADDRESS(sixteen), 16u);
  EXPECT_EQ(value_type(sixteen), b->builtin_int);
  EXPECT_EQ(t::error_text([&] { value_ind(value_from_pointer(lookup_pointer_type(b->builtin_void), 8)); }),
            "Attempt to dereference a generic pointer.");
  EXPECT_EQ(t::error_text([&] { value_ind(value_from_double(b->builtin_double, 1.0L)); }),
            "Attempt to take contents of a non-pointer value.");
  EXPECT_EQ(t::error_text([&] { value_addr(value_from_longest(b->builtin_int, 1)); }),
            "Attempt to take address of value not located in memory.");
  free_all_values();
}

TEST(ValueOps, RepetitionArraysStringsAndSlices) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  const builtin_type_set* b = t::builtins();
  value* reg = value_from_longest(b->builtin_int, 0);
  // A register has no address, so there are no neighbouring elements for a repetition to extend
  // over.
  VALUE_LVAL(reg) = lval_register;
  EXPECT_EQ(t::error_text([&] { value_repeat(reg, 2); }), "Only values in memory can be extended with '@'.");
  value* mem = in_memory(b->builtin_int, 0x8000, 0);
  EXPECT_EQ(t::error_text([&] { value_repeat(mem, 0); }), "Invalid number 0 of repetitions.");
  // 2147483647 ints of 4 bytes are 8589934588 bytes, which does not fit in 32 bits. The message
  // shows 4294967295, the largest 32-bit number, and not the wrapped product 4294967292.
  EXPECT_EQ(t::error_text([&] { value_repeat(mem, 0x7fffffff); }),
            "Value of 4294967295 bytes exceeds the limit of 67108864 bytes.");
  // A count within the limits passes the checks and the memory is then read at once, unlike
  // value_ind above, which defers the read.
  EXPECT_EQ(t::error_text([&] { value_repeat(mem, 3); }), "Cannot access memory at address 0x8000");

  // The elements have 4 and 2 bytes, so bounds 0 to 1 are refused for mixed sizes. Bounds 0 to 0
  // use the first alone and get as far as needing a running program.
  value* elems[2] = {value_from_longest(b->builtin_int, 1), value_from_longest(b->builtin_short, 2)};
  EXPECT_EQ(t::error_text([&] { value_array(0, -1, elems); }), "bad array bounds (0, -1)");
  EXPECT_EQ(t::error_text([&] { value_array(0, 1, elems); }), "array elements must all be the same size");
  // C arrays and strings are placed in the program, which needs a running program.
  EXPECT_EQ(t::error_text([&] { value_array(0, 0, elems); }),
            "evaluation of this expression requires the target program to be active");
  EXPECT_EQ(t::error_text([&] { value_string("hi", 2); }),
            "evaluation of this expression requires the target program to be active");

  type* range = create_range_type(nullptr, b->builtin_int, 0, 9);
  value* arr = allocate_value(create_array_type(nullptr, b->builtin_char, range));
  // Fills indexes 0 to 9 with 'a' to 'j', so the text of a slice tells where it starts.
  for (int i = 0; i < 10; i++) value_contents_raw(arr)[i] = static_cast<unsigned char>('a' + i);
  value* empty = value_slice(arr, 2, 0);
  EXPECT_EQ(TYPE_LENGTH(value_type(empty)), 0);
  // Start 3 and length 4 cover indexes 3 to 6, 'd' to 'g'. Elements are one byte long, so the
  // slice lies 3 bytes into the array.
  value* part = value_slice(arr, 3, 4);
  EXPECT_EQ(memcmp(value_contents(part), "defg", 4), 0);
  EXPECT_EQ(value_offset(part), 3);
  // 8 + 3 is 11, past the ten elements, and a start of -1 lies below the lower bound 0. The empty
  // slice taken above is allowed because it stays within the range.
  EXPECT_EQ(t::error_text([&] { value_slice(arr, 8, 3); }), "slice out of range");
  EXPECT_EQ(t::error_text([&] { value_slice(arr, -1, 1); }), "slice out of range");
  EXPECT_EQ(t::error_text([&] { value_slice(value_from_longest(b->builtin_int, 0), 0, 1); }),
            "cannot take slice of non-array");
  free_all_values();
}

}  // namespace
