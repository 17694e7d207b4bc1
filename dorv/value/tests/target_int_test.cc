// Target integers in both byte orders, at every length, and typed addresses.
#include <gtest/gtest.h>

#include <vector>

#include "dorv/value/findvar.h"
#include "dorv/value/tests/value_env.h"

namespace t = ixo::dorv::test;
using Bytes = std::vector<unsigned char>;

namespace {

// Converts integers and addresses to and from byte buffers in the target's format and compares the
// results with bytes worked out by hand. The extract and store functions take no byte order as
// argument, so a test first makes an i386 architecture of the wanted order current through a
// scoped t::ByteOrder, which puts the previous one back when its scope ends. Built-in types are
// looked up after that, because they come from the current architecture. The death test runs its
// calls in child processes, since they abort.
TEST(TargetIntegers, ExtractByByteOrder) {
  struct Case {
    int order;
    Bytes bytes;
    LONGEST is_signed;
    ULONGEST is_unsigned;
  };
  // Little-endian 01 02 is 1 + 2 * 256 = 513, and big-endian 01 02 is 256 + 2 = 258. The sign is
  // the top bit of the most significant byte, so little-endian fe ff is 0xfffe, -2 signed and
  // 65534 unsigned. An empty buffer reads as 0.
  const Case cases[] = {
      {ZEL_ENDIAN_LITTLE, {0x01, 0x02}, 513, 513},
      {ZEL_ENDIAN_LITTLE, {0xfe, 0xff}, -2, 65534},
      {ZEL_ENDIAN_BIG, {0x01, 0x02}, 258, 258},
      {ZEL_ENDIAN_BIG, {0xff, 0xfe}, -2, 65534},
      {ZEL_ENDIAN_LITTLE, {0x80}, -128, 128},
      {ZEL_ENDIAN_LITTLE, {0x01, 0x02, 0x03}, 0x030201, 0x030201},
      {ZEL_ENDIAN_BIG, {0x80, 0, 0, 0, 0, 0, 0, 1}, static_cast<LONGEST>(0x8000000000000001ull), 0x8000000000000001ull},
      {ZEL_ENDIAN_LITTLE, {}, 0, 0},
  };
  for (const Case& c : cases) {
    t::ByteOrder order(c.order);
    SCOPED_TRACE(testing::Message() << "order " << c.order << " length " << c.bytes.size());
    EXPECT_EQ(extract_signed_integer(c.bytes.data(), static_cast<int>(c.bytes.size())), c.is_signed);
    EXPECT_EQ(extract_unsigned_integer(c.bytes.data(), static_cast<int>(c.bytes.size())), c.is_unsigned);
  }
}

TEST(TargetIntegers, MoreThanEightBytesIsAnError) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  unsigned char nine[9] = {};
  const char* text = "That operation is not available on integers of more than 8 bytes.";
  EXPECT_EQ(t::error_text([&] { extract_signed_integer(nine, 9); }), text);
  EXPECT_EQ(t::error_text([&] { extract_unsigned_integer(nine, 9); }), text);
}

TEST(TargetIntegers, StoresFillPastEightBytes) {
  {
    t::ByteOrder order(ZEL_ENDIAN_LITTLE);
    // The 0xaa filler differs from both sign and zero padding, so a byte that the store skipped
    // would show.
    Bytes b(10, 0xaa);
    store_signed_integer(b.data(), 10, -2);
    EXPECT_EQ(b, (Bytes{0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}));
    // The function decides the padding, not the value: -2 as a ULONGEST fills eight bytes, and the
    // two beyond them become 00 instead of ff.
    store_unsigned_integer(b.data(), 10, static_cast<ULONGEST>(-2));
    EXPECT_EQ(b, (Bytes{0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00}));
    store_signed_integer(b.data(), 2, 0x12345678);  // higher bytes dropped
    EXPECT_EQ(b[0], 0x78);
    EXPECT_EQ(b[1], 0x56);
    EXPECT_EQ(b[2], 0xff);
  }
  {
    t::ByteOrder order(ZEL_ENDIAN_BIG);
    Bytes b(10, 0xaa);
    store_signed_integer(b.data(), 10, -2);
    EXPECT_EQ(b, (Bytes{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe}));
    store_unsigned_integer(b.data(), 10, 0x0102);
    EXPECT_EQ(b, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02}));
    Bytes none = {0x55};
    store_signed_integer(none.data(), 0, -1);
    EXPECT_EQ(none[0], 0x55);
  }
}

TEST(TargetIntegers, WideUnsignedExtraction) {
  for (int order : {ZEL_ENDIAN_LITTLE, ZEL_ENDIAN_BIG}) {
    t::ByteOrder scope(order);
    Bytes b(16, 0);
    unsigned char* low = order == ZEL_ENDIAN_LITTLE ? b.data() : b.data() + 8;
    store_unsigned_integer(low, 8, 0x1122334455667788ull);
    LONGEST result = 7;
    EXPECT_EQ(extract_long_unsigned_integer(b.data(), 16, &result), 1);
    EXPECT_EQ(static_cast<ULONGEST>(result), 0x1122334455667788ull);
    // Sets the most significant of the 16 bytes, so the number no longer fits in eight.
    b[order == ZEL_ENDIAN_LITTLE ? 15 : 0] = 1;
    // The 7 is a marker: when the number does not fit, the call must return 0 and leave the result
    // untouched.
    result = 7;
    EXPECT_EQ(extract_long_unsigned_integer(b.data(), 16, &result), 0);
    EXPECT_EQ(result, 7);
  }
}

TEST(TargetIntegers, TypedAddresses) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  type* ptr = lookup_pointer_type(t::builtins()->builtin_int);
  type* ref = lookup_reference_type(t::builtins()->builtin_int);
  unsigned char buf[4];
  store_typed_address(buf, ptr, 0x08049abc);
  EXPECT_EQ(buf[0], 0xbc);
  EXPECT_EQ(extract_typed_address(buf, ptr), 0x08049abcu);
  EXPECT_EQ(extract_typed_address(buf, ref), 0x08049abcu);
  EXPECT_EQ(signed_pointer_to_address(ptr, buf), 0x08049abcu);
  address_to_signed_pointer(ptr, buf, 0xfffffff0u);
  EXPECT_EQ(unsigned_pointer_to_address(ptr, buf), 0xfffffff0u);
}

TEST(TargetIntegersDeathTest, TypedAddressOfANonPointerIsAnInternalProblem) {
  t::ByteOrder order(ZEL_ENDIAN_LITTLE);
  unsigned char buf[4] = {};
  type* int_type = t::builtins()->builtin_int;
  // The comma expression prepares the child process before the failing call, so the message
  // reaches the standard error that EXPECT_DEATH matches.
  EXPECT_DEATH((t::internal_problem_child(), extract_typed_address(buf, int_type)), "extract_typed_address: type is not a pointer or reference");
  EXPECT_DEATH((t::internal_problem_child(), store_typed_address(buf, int_type, 0)), "store_typed_address: type is not a pointer or reference");
}

}  // namespace
