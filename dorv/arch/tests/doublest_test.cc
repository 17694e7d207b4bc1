// Target floating-point formats with exact bytes: storing, classifying, the NaN mantissa
// text, the choice of format by length, and the bit-level conversions of non-host formats.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "dorv/arch/doublest.h"
#include "dorv/arch/tests/arch_env.h"
#include "dorv/errors/exceptions.h"
#include "dorv/types/dorvtypes.h"

namespace t = ixo::dorv::test;

namespace {

using Bytes = std::vector<unsigned char>;

TEST(Doublest, LongDoubleOfI386IsX87InTwelveBytes) {
  t::init_architecture();
  const builtin_type_set* bt = builtin_type(current_dorvarch);
  EXPECT_EQ(TYPE_LENGTH(bt->builtin_long_double), 12);
  // Filled with a pattern, so that the zeros expected in the last two bytes show that storing
  // clears the padding as well.
  Bytes buf(12, 0xaa);
  store_typed_floating(buf.data(), bt->builtin_long_double, 1.0L);
  // Little-endian: eight bytes of mantissa with only the explicit integer bit set, then the
  // exponent 0x3fff, which is the bias 16383 for 2 to the power 0, then two bytes of padding.
  EXPECT_EQ(buf, (Bytes{0, 0, 0, 0, 0, 0, 0, 0x80, 0xff, 0x3f, 0, 0}));
  EXPECT_EQ(extract_typed_floating(buf.data(), bt->builtin_long_double), 1.0L);
  EXPECT_EQ(floatformat_classify(&floatformat_i387_ext, buf.data()), float_normal);
}

TEST(Doublest, FormatByLength) {
  t::init_architecture();
  // The length alone does not settle the byte order; that comes from the current architecture, a
  // little-endian i386.
  EXPECT_EQ(floatformat_from_length(4), &floatformat_ieee_single_little);
  EXPECT_EQ(floatformat_from_length(8), &floatformat_ieee_double_little);
  EXPECT_EQ(floatformat_from_length(10), &floatformat_i387_ext);
  // 12 bytes are the same ten-byte format with padding after it.
  EXPECT_EQ(floatformat_from_length(12), &floatformat_i387_ext);
  // The message counts in bits: 6 * 8 = 48.
  dorv_exception e = try_catch(RETURN_MASK_ERROR, [] { floatformat_from_length(6); });
  EXPECT_STREQ(e.message, "Unrecognized 48-bit floating-point type.");
}

// Needs no architecture, since the format and the bytes decide everything. An exponent of zero
// means zero or subnormal, and one of all ones means infinity or NaN; in both cases the mantissa
// tells which.
TEST(Doublest, Classification) {
  struct Case {
    const char* what;
    const floatformat* fmt;
    Bytes bytes;
    int kind;
  } cases[] = {
      {"single zero", &floatformat_ieee_single_little, {0, 0, 0, 0}, float_zero},
      {"single -0", &floatformat_ieee_single_little, {0, 0, 0, 0x80}, float_zero},
      {"single 1", &floatformat_ieee_single_little, {0, 0, 0x80, 0x3f}, float_normal},
      {"single subnormal", &floatformat_ieee_single_little, {1, 0, 0, 0}, float_subnormal},
      {"single infinity", &floatformat_ieee_single_little, {0, 0, 0x80, 0x7f}, float_infinite},
      {"single NaN", &floatformat_ieee_single_little, {0, 0, 0xc0, 0x7f}, float_nan},
      {"double 1", &floatformat_ieee_double_little, {0, 0, 0, 0, 0, 0, 0xf0, 0x3f}, float_normal},
      {"double subnormal", &floatformat_ieee_double_little, {1, 0, 0, 0, 0, 0, 0, 0}, float_subnormal},
      {"double infinity", &floatformat_ieee_double_little, {0, 0, 0, 0, 0, 0, 0xf0, 0x7f}, float_infinite},
      {"double NaN", &floatformat_ieee_double_little, {0, 0, 0, 0, 0, 0, 0xf8, 0x7f}, float_nan},
      {"x87 zero", &floatformat_i387_ext, Bytes(10, 0), float_zero},
      {"x87 1", &floatformat_i387_ext, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xff, 0x3f}, float_normal},
      {"x87 subnormal", &floatformat_i387_ext, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, float_subnormal},
      // The explicit integer bit does not count for infinity.
      {"x87 infinity", &floatformat_i387_ext, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xff, 0x7f}, float_infinite},
      {"x87 NaN", &floatformat_i387_ext, {0, 0, 0, 0, 0, 0, 0, 0xc0, 0xff, 0x7f}, float_nan},
  };
  for (const Case& c : cases) EXPECT_EQ(floatformat_classify(c.fmt, c.bytes.data()), c.kind) << c.what;
  Bytes nan = {0, 0, 0, 0, 0, 0, 0xf8, 0x7f};
  // The fraction of a double has 52 bits, or 13 hex digits. Only its top bit is set here, giving 8
  // and twelve zeros; sign and exponent are not part of the text.
  EXPECT_STREQ(floatformat_mantissa(&floatformat_ieee_double_little, nan.data()), "8000000000000");
  // Entry 1 is -0: it classifies as zero, yet its sign is still reported.
  EXPECT_EQ(floatformat_is_negative(&floatformat_ieee_single_little, cases[1].bytes.data()), 1);
}

TEST(Doublest, NonHostFormatsConvertExactly) {
  // Big-endian doubles go through the bit-level conversions: the smallest subnormal, 1,
  // a negative fraction and the largest finite value round-trip exactly.
  for (long double v : {std::ldexp(1.0L, -1074), 1.0L, -0.375L, static_cast<long double>(DBL_MAX), 0.0L}) {
    // A new zeroed buffer for each value, so no bits of the previous one can remain.
    Bytes buf(8, 0);
    floatformat_from_doublest(&floatformat_ieee_double_big, &v, buf.data());
    long double back;
    floatformat_to_doublest(&floatformat_ieee_double_big, buf.data(), &back);
    EXPECT_EQ(back, v);
    // Each of the values fits a double exactly, so the cast loses nothing and the host's own bytes
    // can serve as the expected result.
    double host = static_cast<double>(v);
    Bytes want(8);
    // The host stores a double with the lowest byte first; reading from index 7 down gives the
    // big-endian order.
    for (int i = 0; i < 8; i++) want[i] = reinterpret_cast<unsigned char*>(&host)[7 - i];
    EXPECT_EQ(buf, want) << static_cast<double>(v);
  }
  // m68881 extended: 12 bytes, explicit integer bit, big-endian.
  long double one = 1.0L;
  Bytes m68k(12, 0);
  floatformat_from_doublest(&floatformat_m68881_ext, &one, m68k.data());
  // Here the padding lies inside the number: sign and exponent 0x3fff take the first two bytes,
  // two zero bytes follow, and the mantissa begins at byte 4 with its integer bit.
  EXPECT_EQ(m68k, (Bytes{0x3f, 0xff, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0}));
  long double back;
  floatformat_to_doublest(&floatformat_m68881_ext, m68k.data(), &back);
  EXPECT_EQ(back, 1.0L);
}

TEST(Doublest, ConvertBetweenTypes) {
  t::init_architecture();
  const builtin_type_set* bt = builtin_type(current_dorvarch);
  Bytes dbl(8);
  double d = 2.5;
  memcpy(dbl.data(), &d, 8);
  // The pattern again shows whether the padding is cleared; byte 10 is the first one after the ten
  // of the number.
  Bytes ld(12, 0xaa);
  convert_typed_floating(dbl.data(), bt->builtin_double, ld.data(), bt->builtin_long_double);
  EXPECT_EQ(extract_typed_floating(ld.data(), bt->builtin_long_double), 2.5L);
  EXPECT_EQ(ld[10], 0);
  // The same format copies the bytes: a NaN's payload survives.
  Bytes nan = {1, 2, 3, 0, 0, 0, 0xf8, 0x7f}, out(8);
  // The two types are different objects with the same format. Going through a host number instead
  // could alter the low bytes 1, 2, 3, which carry the payload.
  convert_typed_floating(nan.data(), bt->builtin_double, out.data(), builtin_type_ieee_double);
  EXPECT_EQ(out, nan);
}

}  // namespace
