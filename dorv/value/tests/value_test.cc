// The value record and its chain, the history, numbers in and out of values, fields and
// bitfields.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "dorv/arch/doublest.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/shell/top.h"
#include "dorv/value/findvar.h"
#include "dorv/value/tests/value_env.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace t = ixo::dorv::test;

namespace {

// Gets the type from the test builtins on every call. Later checks compare a value's type with
// int_type() by pointer, so they depend on getting the same type object each time.
type* int_type() { return t::builtins()->builtin_int; }

TEST(Value, FreshValueIsZeroAndNotAnLvalue) {
  // The object is a named local so that it stays alive to the end of the test; an unnamed
  // temporary would be destroyed at the end of this statement.
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  value* v = allocate_value(int_type());
  EXPECT_EQ(value_as_long(v), 0);
  EXPECT_EQ(VALUE_LVAL(v), not_lval);
  EXPECT_EQ(VALUE_REGNUM(v), -1);
  EXPECT_EQ(deprecated_value_modifiable(v), 1);
  EXPECT_EQ(value_lazy(v), 0);
  EXPECT_EQ(value_initialized(v), 1);
  // The value chain outlives a test, so it is emptied here to keep this value from turning up in a
  // later one.
  free_all_values();
}

TEST(Value, OversizedContentsAreRefusedBeforeAllocation) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  // The length is the largest signed 32-bit number, almost 32 times the limit in the message
  // (67108864 is 64 MiB), so an allocation made before the check would ask for about 2 GiB.
  type* huge = init_type(TYPE_CODE_ARRAY, 0x7fffffff, 0, "huge", nullptr);
  EXPECT_EQ(t::error_text([&] { allocate_value(huge); }),
            "Value of 2147483647 bytes exceeds the limit of 67108864 bytes.");
}

std::vector<value*> chain() {
  // Collects the chain from its head, which is the newest value, down to the oldest. Only pointers
  // are copied, so the result is a snapshot for comparing order and owns nothing.
  std::vector<value*> out;
  for (value* v = value_mark(); v != nullptr; v = value_next(v)) out.push_back(v);
  return out;
}

TEST(ValueChain, MarksReleaseAndFree) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  // The comparisons below list the exact chain, so values left over from earlier tests have to go
  // first.
  free_all_values();
  value* a = allocate_value(int_type());
  // A mark is just the value at the head of the chain at that moment. Everything allocated later
  // is newer than the mark, and the marked value itself survives a free or release up to it.
  value* mark = value_mark();
  EXPECT_EQ(mark, a);
  value* b = allocate_value(int_type());
  value* c = allocate_value(int_type());
  EXPECT_EQ(chain(), (std::vector<value*>{c, b, a}));

  // Releasing from the middle keeps the rest linked; the caller owns the value.
  release_value(b);
  EXPECT_EQ(chain(), (std::vector<value*>{c, a}));
  release_value(b);  // not on the chain: nothing happens
  value_free(b);

  // Of the values newer than the mark, only c is still linked. The released b has already been
  // freed by hand, and being off the chain it is not freed a second time here.
  value_free_to_mark(mark);
  EXPECT_EQ(chain(), (std::vector<value*>{a}));

  // Releasing to the current head detaches nothing.
  EXPECT_EQ(value_release_to_mark(value_mark()), nullptr);
  EXPECT_EQ(chain(), (std::vector<value*>{a}));

  value* d = allocate_value(int_type());
  value* e = allocate_value(int_type());
  // Detaches e and d as a list of their own, newest first, and cuts it after d, so the walk from e
  // ends in null instead of running on into a.
  value* released = value_release_to_mark(a);
  EXPECT_EQ(released, e);
  EXPECT_EQ(value_next(e), d);
  EXPECT_EQ(value_next(d), nullptr);
  EXPECT_EQ(chain(), (std::vector<value*>{a}));
  // The detached values are out of reach of the chain's own freeing, so they are freed here one by
  // one.
  value_free(d);
  value_free(e);

  // A mark that is not on the chain releases everything.
  value* f = allocate_value(int_type());
  // Null matches no value, so both f and the surviving a are detached, still linked to each other,
  // and the chain ends up empty.
  value* all = value_release_to_mark(nullptr);
  EXPECT_EQ(all, f);
  EXPECT_EQ(value_next(f), a);
  EXPECT_EQ(value_mark(), nullptr);
  value_free(f);
  value_free(a);
}

TEST(ValueChain, GrowingTheNewestValueKeepsTheChain) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  free_all_values();
  value* older = allocate_value(int_type());
  // The four bytes of the number all differ, so a lost, shifted or swapped byte would show after
  // the contents grow.
  value* v = value_from_longest(int_type(), 0x11223344);
  type* big = t::make_struct("big", 64, {});
  // Going from 4 to 64 bytes needs more room. The caller's pointer and the link to the older value
  // must hold, the number must be kept, and the added space, checked at its last byte (index 63),
  // must read as zero.
  value* grown = value_change_enclosing_type(v, big);
  EXPECT_EQ(grown, v);
  EXPECT_EQ(chain(), (std::vector<value*>{v, older}));
  EXPECT_EQ(value_enclosing_type(v), big);
  EXPECT_EQ(value_as_long(v), 0x11223344);
  EXPECT_EQ(value_contents_all_raw(v)[63], 0);
  free_all_values();
  EXPECT_EQ(value_mark(), nullptr);
}

TEST(ValueHistory, NumbersErrorsAndChunks) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  // The history belongs to the whole run: this test records first (the one after it
  // records more).
  EXPECT_EQ(t::error_text([] { access_value_history(0); }), "The history is empty.");
  // Recording returns the new entry's number, counted from 1. Entry n holds 10 * n throughout this
  // test, so a wrong entry is recognised by its value.
  for (int i = 1; i <= 3; i++) EXPECT_EQ(record_latest_value(value_from_longest(int_type(), i * 10)), i);
  // A null error marks a lookup that succeeds and must give value; otherwise the message is
  // checked and value is ignored.
  struct Case {
    int num;
    LONGEST value;
    const char* error;
  };
  // With three entries, 0 is the newest (30) and negative numbers count back from it: -1 is entry
  // 2 and -2 is entry 1. With -3 the count reaches 3 - 3 = 0, one before the first entry. Positive
  // numbers are absolute, so 4 is one too far.
  const Case cases[] = {
      {0, 30, nullptr},
      {-1, 20, nullptr},
      {-2, 10, nullptr},
      {1, 10, nullptr},
      {-3, 0, "History does not go back to $$3."},
      {4, 0, "History has not yet reached $4."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.num);
    if (c.error != nullptr)
      EXPECT_EQ(t::error_text([&] { access_value_history(c.num); }), c.error);
    else
      EXPECT_EQ(value_as_long(access_value_history(c.num)), c.value);
  }

  // The 61st value starts a second chunk; both ends stay reachable.
  for (int i = 4; i <= 61; i++) record_latest_value(value_from_longest(int_type(), i * 10));
  // Entries 60 and 61 lie on either side of the chunk boundary, and -60 counts back across it from
  // 61 to entry 1.
  EXPECT_EQ(value_as_long(access_value_history(1)), 10);
  EXPECT_EQ(value_as_long(access_value_history(60)), 600);
  EXPECT_EQ(value_as_long(access_value_history(61)), 610);
  EXPECT_EQ(value_as_long(access_value_history(-60)), 10);
  EXPECT_EQ(t::error_text([] { access_value_history(62); }), "History has not yet reached $62.");

  // History values are copies that cannot be assigned to, so the program never changes.
  value* copy = access_value_history(2);
  EXPECT_EQ(deprecated_value_modifiable(copy), 0);
  EXPECT_EQ(t::error_text([&] { value_assign(copy, value_from_longest(int_type(), 5)); }),
            "Left operand of assignment is not a modifiable lvalue.");
  EXPECT_EQ(value_as_long(access_value_history(2)), 20);

  // "show values" around an index; "+" goes on from where the last listing stopped.
  auto listing = [](const char* arg, int from_tty) {
    t::reset_output();
    std::unique_ptr<char[]> text;
    // show_values can write into its argument, as the typed case below shows, so it gets a
    // writable copy instead of a string literal. A null argument stays null.
    if (arg != nullptr) {
      text.reset(new char[strlen(arg) + 1]);
      strcpy(text.get(), arg);
    }
    show_values(text.get(), from_tty);
    std::string out = t::take_stdout();
    std::vector<int> numbers;
    // Picks the number after each dollar sign. atoi stops at the first character that is not a
    // digit, so "$61 = 610" gives 61, and p++ steps past the sign just found so that the search
    // moves on.
    for (size_t p = 0; (p = out.find('$', p)) != std::string::npos; p++) numbers.push_back(atoi(out.c_str() + p + 1));
    return std::make_pair(numbers, std::string(text ? text.get() : ""));
  };
  auto range = [](int from, int to) {
    std::vector<int> r;
    for (int i = from; i <= to; i++) r.push_back(i);
    return r;
  };
  // A listing covers ten entries. Without an argument these are the last ten, 52 to 61. With a
  // number it starts five before it, so 30 gives 25 to 34; 3 would start below 1 and is moved up
  // to 1, and 60 starts at 55 and stops at 61, the newest entry.
  EXPECT_EQ(listing(nullptr, 0).first, range(52, 61));
  EXPECT_EQ(listing("3", 0).first, range(1, 10));
  EXPECT_EQ(listing("+", 0).first, range(11, 20));
  EXPECT_EQ(listing("60", 0).first, range(55, 61));
  // With from_tty set, the argument text itself is replaced by "+", so running the command again
  // with the same buffer goes on from the last listing.
  auto typed = listing("30", 1);
  EXPECT_EQ(typed.first, range(25, 34));
  EXPECT_EQ(typed.second, "+");
  t::reset_output();
  show_values(nullptr, 0);
  EXPECT_NE(t::take_stdout().find("$61 = 610\n"), std::string::npos);
  free_all_values();
}

// Before an objfile goes, the history and the convenience variables get copies of the
// types it owns; one copy serves every value of the same type, and types of no objfile
// stay shared.
TEST(ValueHistory, PreservingValuesCopiesTheTypesOfAnObjfile) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  static objfile file = {};
  // The obstack is set up before the first type is created for this objfile.
  obstack_init(&file.objfile_obstack);
  type* owned = init_type(TYPE_CODE_INT, 4, 0, "owned_int", &file);
  type* pointer = make_pointer_type(owned, nullptr);
  // An assertion rather than an expectation: if the pointer type did not belong to the objfile,
  // the checks on the convenience variable below would prove nothing.
  ASSERT_EQ(TYPE_OBJFILE(pointer), &file);
  // The number is kept because the history already holds the entries of the tests that ran before;
  // the later lookups are relative to it.
  int first = record_latest_value(value_from_longest(owned, 7));
  record_latest_value(value_from_longest(owned, 8));
  record_latest_value(value_from_longest(int_type(), 9));
  internalvar* var = lookup_internalvar("preserved");
  // The variable's type reaches the owned type only through its target, so preserving has to
  // follow target types and reuse the copy made for the history.
  set_internalvar(var, value_from_pointer(pointer, 0x1234));

  preserve_values(&file);
  type* copy = value_type(access_value_history(first));
  EXPECT_NE(copy, owned);
  EXPECT_EQ(TYPE_OBJFILE(copy), nullptr);
  EXPECT_STREQ(TYPE_NAME(copy), "owned_int");
  EXPECT_EQ(value_as_long(access_value_history(first)), 7);
  EXPECT_EQ(value_type(access_value_history(first + 1)), copy);
  // A value carries two type pointers, its own type and the enclosing one. If either were left
  // unreplaced, it would still refer to a type of the departing objfile.
  EXPECT_EQ(value_enclosing_type(access_value_history(first + 1)), copy);
  EXPECT_EQ(value_type(access_value_history(first + 2)), int_type());
  type* var_type = value_type(internalvar_value(var));
  EXPECT_EQ(TYPE_OBJFILE(var_type), nullptr);
  EXPECT_EQ(TYPE_CODE(var_type), TYPE_CODE_PTR);
  EXPECT_EQ(TYPE_TARGET_TYPE(var_type), copy);
  EXPECT_EQ(value_as_address(value_of_internalvar(var)), 0x1234u);
  free_all_values();
}

TEST(ValueNumbers, UnpackLongOfEveryTypeCode) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  const builtin_type_set* b = t::builtins();
  // With all bits set, a signed type reads as -1 at whatever length, and an unsigned one as the
  // maximum of its length: 65535 for two bytes, 0xffffffff for four. One result thus shows both
  // the length and the signedness used.
  const unsigned char ffff[8] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  // The typedef's own length is 0, so the right answer can only come from the type it refers to.
  type* ushort_typedef = init_type(TYPE_CODE_TYPEDEF, 0, 0, "u16", nullptr);
  TYPE_TARGET_TYPE(ushort_typedef) = b->builtin_unsigned_short;
  type* short_typedef = init_type(TYPE_CODE_TYPEDEF, 0, 0, "s16", nullptr);
  TYPE_TARGET_TYPE(short_typedef) = b->builtin_short;
  type* enum_type = init_type(TYPE_CODE_ENUM, 4, TYPE_FLAG_UNSIGNED, "e", nullptr);
  type* range_type = create_range_type(nullptr, b->builtin_int, 0, 9);
  type* flags_type = init_flags_type("f", 2);
  type* memberptr = init_type(TYPE_CODE_MEMBERPTR, 4, 0, nullptr, nullptr);
  struct Case {
    const char* what;
    type* type;
    LONGEST expected;
  };
  const Case cases[] = {
      {"typedef of unsigned short", ushort_typedef, 65535},
      {"typedef of short", short_typedef, -1},
      {"int", b->builtin_int, -1},
      {"unsigned int", b->builtin_unsigned_int, 0xffffffffll},
      {"char", b->builtin_char, -1},
      {"unsigned char", b->builtin_unsigned_char, 255},
      {"enum", enum_type, 0xffffffffll},
      {"range from 0, so unsigned", range_type, 0xffffffffll},
      {"flags", flags_type, 65535},
      {"member pointer", memberptr, -1},
      {"long long", b->builtin_long_long, -1},
      {"pointer", lookup_pointer_type(b->builtin_int), 0xffffffffll},
      {"reference", lookup_reference_type(b->builtin_int), 0xffffffffll},
  };
  for (const Case& c : cases) EXPECT_EQ(unpack_long(c.type, ffff), c.expected) << c.what;

  // Floating numbers are truncated toward zero; those beyond the integer's range stay at
  // its ends, and a NaN is 0.
  struct FloatCase {
    const char* what;
    type* type;
    long double number;
    LONGEST expected;
  };
  // 1e10 needs more than 32 bits, so a result cut to an int would be noticed. The numbers out of
  // range lie far beyond 2 to the power 63 but still fit their own floating type.
  const FloatCase floats[] = {
      {"double", b->builtin_double, -2.75L, -2},
      {"float", b->builtin_float, 7.9L, 7},
      {"long double", b->builtin_long_double, 1e10L, 10000000000ll},
      {"float below the range", b->builtin_float, -1.7e38L, std::numeric_limits<LONGEST>::min()},
      {"double above the range", b->builtin_double, 1e300L, std::numeric_limits<LONGEST>::max()},
      {"infinity", b->builtin_double, HUGE_VALL, std::numeric_limits<LONGEST>::max()},
      {"NaN", b->builtin_double, std::nanl(""), 0},
  };
  for (const FloatCase& c : floats) {
    // Shared by the three floating types, so it has to be as long as the longest of them.
    unsigned char flt[12];
    store_typed_floating(flt, c.type, c.number);
    EXPECT_EQ(unpack_long(c.type, flt), c.expected) << c.what;
  }

  type* s = t::make_struct("s", 4, {});
  EXPECT_EQ(t::error_text([&] { unpack_long(s, ffff); }), "Value can't be converted to integer.");
  EXPECT_EQ(t::error_text([&] { unpack_long(b->builtin_void, ffff); }), "Value can't be converted to integer.");
  // The buffer can stay uninitialised because pack_long rejects the type before it stores a byte.
  unsigned char buf[4];
  EXPECT_EQ(t::error_text([&] { pack_long(buf, s, 1); }), "Unexpected type (3) encountered for integer constant.");
  EXPECT_EQ(t::error_text([&] { value_from_double(b->builtin_int, 1.0L); }),
            "Unexpected type encountered for floating constant.");
  free_all_values();
}

TEST(ValueNumbers, DoublesAddressesAndInvalidFloats) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  const builtin_type_set* b = t::builtins();
  EXPECT_EQ(value_as_double(value_from_double(b->builtin_double, 0.5L)), 0.5L);
  // All 32 bits are set, so a conversion that ignored the sign flag would give -1.0 here.
  EXPECT_EQ(value_as_double(value_from_longest(b->builtin_unsigned_int, 0xffffffffll)), 4294967295.0L);
  EXPECT_EQ(value_as_double(value_from_longest(b->builtin_int, -3)), -3.0L);
  // An x87 extended number with the integer bit clear and a non-zero exponent is invalid.
  value* bad = allocate_value(b->builtin_long_double);
  unsigned char* raw = value_contents_raw(bad);
  // Bytes 8 and 9 hold the exponent, here 0x4001. Bytes 0 to 7 are still zero from the allocation,
  // and the integer bit is the top bit of byte 7, so it is clear.
  raw[8] = 0x01;
  raw[9] = 0x40;
  int invalid = 0;
  // unpack_double reports a bad encoding through its flag; value_as_double turns the same flag
  // into an error.
  unpack_double(b->builtin_long_double, raw, &invalid);
  EXPECT_EQ(invalid, 1);
  EXPECT_EQ(t::error_text([&] { value_as_double(bad); }), "Invalid floating value found in program.");
  value* p = value_from_pointer(lookup_pointer_type(b->builtin_char), 0x8049000);
  EXPECT_EQ(value_as_address(p), 0x8049000u);
  EXPECT_EQ(value_as_long(p), 0x8049000);
  free_all_values();
}

TEST(ValueBitfields, UnpackSignedAndUnsigned) {
  for (int order : {ZEL_ENDIAN_LITTLE, ZEL_ENDIAN_BIG}) {
    t::ByteOrder scope(order);
    SCOPED_TRACE(order);
    const builtin_type_set* b = t::builtins();
    // Both fields cover the same three bits and differ only in the sign of their type, so the bits
    // 101 must read as 5 - 8 = -3 through one and as 5 through the other.
    type* s = t::make_struct("bits", 4, {{"sf", b->builtin_int, 9, 3}, {"uf", b->builtin_unsigned_int, 9, 3}});
    // Bits 101 at bit 9, numbered from the least significant end on little-endian
    // targets and from the most significant end on big-endian ones.
    unsigned char bytes[4] = {};
    // Bit 9 of the structure is bit 1 of byte 1. On little-endian targets 5 is shifted left by
    // one, giving 0x0a; on big-endian ones it starts one bit below the top, giving 0x50.
    modify_field(bytes + 1, 5, 1, 3);
    EXPECT_EQ(unpack_field_as_long(s, bytes, 0), -3);
    EXPECT_EQ(unpack_field_as_long(s, bytes, 1), 5);
    if (order == ZEL_ENDIAN_LITTLE)
      EXPECT_EQ(bytes[1], 0x0a);
    else
      EXPECT_EQ(bytes[1], 0x50);
    EXPECT_EQ(bytes[0] | bytes[2] | bytes[3], 0);
  }
}

TEST(ValueBitfields, ModifyFieldFitsOrWarns) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  struct Case {
    LONGEST number;
    unsigned char stored;
    bool warns;
  };
  // Three bits accept -4 to 3 as signed and up to 7 as unsigned numbers. 9 is 1001 and loses its
  // top bit, leaving 1. -4 ends in 100 and fits, but -5 ends in 1011, where bit 2 is not a copy of
  // the sign, so 3 is stored with a warning.
  const Case cases[] = {{-1, 0x07, false}, {9, 0x01, true}, {3, 0x03, false}, {-4, 0x04, false}, {-5, 0x03, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    t::reset_output();
    // The field's three bits start clear and the five above it set, so both a missing store and
    // damage to the neighbours would show.
    unsigned char byte = 0xf8;
    modify_field(&byte, c.number, 0, 3);
    EXPECT_EQ(byte, 0xf8 | c.stored);
    std::string err = t::take_stderr();
    EXPECT_EQ(err.find("Value does not fit in 3 bits.") != std::string::npos, c.warns) << err;
  }
  // The neighbours of a field that spans two bytes are kept.
  unsigned char two[2] = {0xff, 0xff};
  // The field takes bits 6 and 7 of the first byte and bits 0 and 1 of the second. Clearing them
  // leaves 0x3f and 0xfc.
  modify_field(two, 0, 6, 4);
  EXPECT_EQ(two[0], 0x3f);
  EXPECT_EQ(two[1], 0xfc);
}

TEST(ValueBitfields, FieldInTheLastByteReadsNothingPastTheStructure) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  type* s = t::make_struct("tail", 3, {{"top", t::builtins()->builtin_unsigned_int, 21, 3}});
  // Exactly the structure's bytes on the heap: a read past them is caught by the
  // address checker.
  std::unique_ptr<unsigned char[]> bytes(new unsigned char[3]{0, 0, 0xe0});
  EXPECT_EQ(unpack_field_as_long(s, bytes.get(), 0), 7);
  value* v = allocate_value(s);
  memcpy(value_contents_raw(v), bytes.get(), 3);
  value* f = value_field(v, 0);
  EXPECT_EQ(value_as_long(f), 7);
  // Bit position 21 is split into byte 2 and bit 5 within it, the form needed for writing the
  // field back.
  EXPECT_EQ(value_bitpos(f), 5);
  EXPECT_EQ(value_bitsize(f), 3);
  EXPECT_EQ(value_offset(f), 2);
  free_all_values();
}

TEST(ValueFields, PlainFieldsAndPartsOutsideTheContents) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  const builtin_type_set* b = t::builtins();
  // The field named beyond starts at bit 48, which is byte 6, and needs four bytes, but the
  // structure ends at byte 8.
  type* s = t::make_struct("pair", 8, {{"a", b->builtin_int, 0, 0}, {"b", b->builtin_short, 32, 0},
                                       {"beyond", b->builtin_int, 48, 0}});
  value* v = allocate_value(s);
  store_signed_integer(value_contents_raw(v), 4, 1234);
  store_signed_integer(value_contents_raw(v) + 4, 2, -7);
  // The location is filled in by hand, with a non-zero offset, to show how it passes to the parts:
  // the address stays 0x1000 and the offset of b becomes 8 + 4 = 12. The contents are already
  // present, so no target memory is needed.
  VALUE_LVAL(v) = lval_memory;
  VALUE_ADDRESS(v) = 0x1000;
  set_value_offset(v, 8);
  value* a = value_field(v, 0);
  value* fb = value_field(v, 1);
  EXPECT_EQ(value_as_long(a), 1234);
  EXPECT_EQ(value_as_long(fb), -7);
  EXPECT_EQ(VALUE_LVAL(fb), lval_memory);
  EXPECT_EQ(VALUE_ADDRESS(fb), 0x1000u);
  EXPECT_EQ(value_offset(fb), 12);
  // A field whose bytes lie past the object is shown as optimized out, never read.
  value* beyond = value_field(v, 2);
  EXPECT_EQ(value_optimized_out(beyond), 1);
  free_all_values();
}

}  // namespace
