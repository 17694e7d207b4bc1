#include "support/floatformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes from_double(const floatformat& f, double d) {
  Bytes out(f.totalsize / 8, 0xaa);  // every byte must be written
  floatformat_from_double(&f, &d, out.data());
  return out;
}

double to_double(const floatformat& f, const Bytes& b) {
  double d;
  floatformat_to_double(&f, b.data(), &d);
  return d;
}

TEST(Floatformat, KnownEncodings) {
  struct Case {
    const floatformat* f;
    double value;
    Bytes bytes;
  };
  const double min_denormal = std::numeric_limits<double>::denorm_min();
  const Case cases[] = {
      {&floatformat_ieee_single_little, 1.0, {0x00, 0x00, 0x80, 0x3f}},
      {&floatformat_ieee_single_big, -2.5, {0xc0, 0x20, 0x00, 0x00}},
      {&floatformat_ieee_single_little, std::ldexp(1.0, -149), {0x01, 0x00, 0x00, 0x00}},
      {&floatformat_ieee_single_little, std::ldexp(3.0, -128), {0x00, 0x00, 0x60, 0x00}},
      {&floatformat_ieee_double_little, min_denormal, {1, 0, 0, 0, 0, 0, 0, 0}},
      {&floatformat_ieee_double_little, std::ldexp(1.0, -1022) - min_denormal,
       {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x0f, 0x00}},
      {&floatformat_ieee_double_big, 0.1, {0x3f, 0xb9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9a}},
      {&floatformat_ieee_double_little, -1e300,
       {0x9c, 0x75, 0x00, 0x88, 0x3c, 0xe4, 0x37, 0xfe}},
      {&floatformat_i387_ext, 1.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xff, 0x3f}},
      {&floatformat_i387_ext, -3.0, {0, 0, 0, 0, 0, 0, 0, 0xc0, 0x00, 0xc0}},
      // The smallest double denormal is a normal extended value: exponent 16383 - 1074.
      {&floatformat_i387_ext, min_denormal, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xcd, 0x3b}},
      {&floatformat_i960_ext, 1.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xff, 0x3f, 0, 0}},
      {&floatformat_m68881_ext, 1.0, {0x3f, 0xff, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0}},
      {&floatformat_ia64_quad_big, 1.5,
       {0x3f, 0xff, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f->name);
    SCOPED_TRACE(c.value);
    EXPECT_EQ(from_double(*c.f, c.value), c.bytes);
    EXPECT_EQ(to_double(*c.f, c.bytes), c.value);
  }
}

TEST(Floatformat, DenormalsReadExactly) {
  // Every double denormal bit pattern reads back as the host's own value.
  for (uint64_t bits : {1ull, 2ull, 0x80000000ull, 0x100000000ull, 0x000fffffffffffffull,
                        0x0008000000000001ull}) {
    double host;
    memcpy(&host, &bits, 8);
    Bytes b(8);
    memcpy(b.data(), &bits, 8);
    EXPECT_EQ(to_double(floatformat_ieee_double_little, b), host) << bits;
    EXPECT_EQ(from_double(floatformat_ieee_double_little, host), b) << bits;
  }
  // A single denormal through the extended format and back.
  double tiny = std::ldexp(5.0, -140);
  EXPECT_EQ(to_double(floatformat_i387_ext, from_double(floatformat_i387_ext, tiny)), tiny);
}

// On this host long double is the x87 format itself, a second opinion for the extended
// conversions.
TEST(Floatformat, I387AgreesWithTheHostsLongDouble) {
  static_assert(sizeof(long double) >= 10 && std::numeric_limits<long double>::digits == 64);
  std::vector<double> values = {1.0, -1.0, 0.1, 1e-310, -4.9e-324, 1.7976931348623157e308,
                                2.2250738585072014e-308, 12345.678};
  uint64_t x = 88172645463325252ull;
  for (int i = 0; i < 200; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    double d;
    memcpy(&d, &x, 8);
    if (std::isfinite(d)) values.push_back(d);
  }
  for (double d : values) {
    long double host = d;
    Bytes want(10);
    memcpy(want.data(), &host, 10);
    EXPECT_EQ(from_double(floatformat_i387_ext, d), want) << d;
    EXPECT_EQ(to_double(floatformat_i387_ext, want), d) << d;
  }
  // Extended values with more precision than a double round as the host rounds them.
  for (long double ld : {1.0L / 3.0L, 2.0L / 3.0L, 1e4000L, -1e-4000L, 0x1.fffffffffffffffep0L}) {
    Bytes b(10);
    memcpy(b.data(), &ld, 10);
    EXPECT_EQ(to_double(floatformat_i387_ext, b), static_cast<double>(ld));
  }
}

TEST(Floatformat, InfinitiesAndNans) {
  const double inf = INFINITY;
  for (const floatformat* f : {&floatformat_ieee_single_little, &floatformat_ieee_double_big,
                               &floatformat_i387_ext, &floatformat_m68881_ext}) {
    SCOPED_TRACE(f->name);
    EXPECT_EQ(to_double(*f, from_double(*f, inf)), inf);
    EXPECT_EQ(to_double(*f, from_double(*f, -inf)), -inf);
    EXPECT_TRUE(std::isnan(to_double(*f, from_double(*f, NAN))));
    EXPECT_TRUE(floatformat_is_valid(f, from_double(*f, inf).data()));
    EXPECT_TRUE(floatformat_is_valid(f, from_double(*f, NAN).data()));
  }
  EXPECT_EQ(from_double(floatformat_ieee_single_little, inf), (Bytes{0, 0, 0x80, 0x7f}));
  EXPECT_EQ(from_double(floatformat_ieee_single_little, NAN), (Bytes{1, 0, 0x80, 0x7f}));
  // The x87's own infinity has the integer bit set; with any fraction bit it is a NaN.
  Bytes x87_inf = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xff, 0x7f};
  EXPECT_EQ(from_double(floatformat_i387_ext, inf), x87_inf);
  EXPECT_EQ(to_double(floatformat_i387_ext, x87_inf), inf);
  Bytes x87_qnan = {0, 0, 0, 0, 0, 0, 0, 0xc0, 0xff, 0xff};
  EXPECT_TRUE(std::isnan(to_double(floatformat_i387_ext, x87_qnan)));
}

TEST(Floatformat, NegativeZeroKeepsOnlyTheSignBit) {
  for (const floatformat* f : {&floatformat_ieee_single_big, &floatformat_ieee_double_little,
                               &floatformat_i387_ext, &floatformat_i960_ext,
                               &floatformat_arm_ext_big, &floatformat_ia64_spill_little}) {
    Bytes b = from_double(*f, -0.0);
    Bytes sign_only(b.size(), 0);
    unsigned q = f->totalsize - 1 - f->sign_start;  // the sign bit, from the bottom
    unsigned byte = f->byteorder == floatformat_little ? q / 8 : b.size() - 1 - q / 8;
    sign_only[byte] = static_cast<unsigned char>(1u << (q % 8));
    EXPECT_EQ(b, sign_only) << f->name;
    double back = to_double(*f, b);
    EXPECT_TRUE(back == 0.0 && std::signbit(back)) << f->name;
  }
}

TEST(Floatformat, RoundTripsOfOrdinaryValuesInEveryFormat) {
  const floatformat* all[] = {
      &floatformat_ieee_single_big,     &floatformat_ieee_single_little,
      &floatformat_ieee_double_big,     &floatformat_ieee_double_little,
      &floatformat_ieee_double_littlebyte_bigword, &floatformat_vax_f,
      &floatformat_vax_d,               &floatformat_vax_g,
      &floatformat_i387_ext,            &floatformat_m68881_ext,
      &floatformat_i960_ext,            &floatformat_m88110_ext,
      &floatformat_m88110_harris_ext,   &floatformat_arm_ext_big,
      &floatformat_arm_ext_littlebyte_bigword, &floatformat_ia64_spill_big,
      &floatformat_ia64_spill_little,   &floatformat_ia64_quad_big,
      &floatformat_ia64_quad_little,    &floatformat_ibm_long_double};
  for (const floatformat* f : all) {
    // Values with few mantissa bits survive every format, the single ones included.
    for (double v : {1.0, -0.75, 1234.5, 3.0e-10, 6.5e20}) {
      double back = to_double(*f, from_double(*f, v));
      double tolerance = f->man_len < 30 ? std::fabs(v) * 1e-6 : 0.0;
      EXPECT_NEAR(back, v, tolerance) << f->name << " " << v;
    }
  }
  EXPECT_STREQ(floatformat_m88110_harris_ext.name, "floatformat_m88110_ext_harris");
  EXPECT_EQ(floatformat_ibm_long_double.split_half, &floatformat_ieee_double_big);
}

TEST(Floatformat, I387Validity) {
  Bytes one = from_double(floatformat_i387_ext, 1.0);
  EXPECT_EQ(floatformat_is_valid(&floatformat_i387_ext, one.data()), 1);
  one[7] &= 0x7f;  // integer bit cleared with a nonzero exponent: an unnormal
  EXPECT_EQ(floatformat_is_valid(&floatformat_i387_ext, one.data()), 0);
  Bytes pseudo_denormal = {0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0};
  EXPECT_EQ(floatformat_is_valid(&floatformat_i387_ext, pseudo_denormal.data()), 0);
  Bytes zero(10, 0);
  EXPECT_EQ(floatformat_is_valid(&floatformat_i387_ext, zero.data()), 1);
  EXPECT_EQ(floatformat_is_valid(&floatformat_ieee_double_big, zero.data()), 1);
}

Bytes ibm(double hi, double lo) {
  Bytes h = from_double(floatformat_ieee_double_big, hi);
  Bytes l = from_double(floatformat_ieee_double_big, lo);
  h.insert(h.end(), l.begin(), l.end());
  return h;
}

Bytes ibm_bits(uint64_t hi, uint64_t lo) {
  Bytes b(16);
  for (int i = 0; i < 8; ++i) {
    b[i] = static_cast<unsigned char>(hi >> (56 - 8 * i));
    b[8 + i] = static_cast<unsigned char>(lo >> (56 - 8 * i));
  }
  return b;
}

TEST(Floatformat, IbmLongDoubleValidity) {
  const floatformat* f = &floatformat_ibm_long_double;
  struct Case {
    Bytes value;
    int valid;
  };
  const Case cases[] = {
      {ibm(1.0, 0.0), 1},
      {ibm(1.0, -0.0), 1},
      {ibm(0.0, 1.0), 0},                 // a zero high part needs a zero low part
      {ibm(INFINITY, 0.0), 1},
      {ibm(INFINITY, 1.0), 0},
      {ibm(NAN, 123.0), 1},               // a NaN takes any low part
      {ibm(1.0, std::ldexp(1.0, -60)), 1},  // well below half an ulp
      {ibm(1.0, std::ldexp(1.0, -40)), 0},  // overlaps the high part
      // Exactly half an ulp: valid only when the high part's last bit is 0 and the low
      // part is a power of two.
      {ibm(1.0, std::ldexp(1.0, -53)), 1},
      {ibm(1.0 + std::ldexp(1.0, -52), std::ldexp(1.0, -53)), 0},
      {ibm(1.0, std::ldexp(1.5, -53)), 0},
      // A denormal low part under a small high part (raw exponent 50, limit -3): the first
      // set bit at index 2 stands for exponent -2, above the limit; at index 5, below it.
      {ibm_bits(0x0320000000000000ull, 0x0002000000000000ull), 0},
      {ibm_bits(0x0320000000000000ull, 0x0000400000000000ull), 1},
      // At index 3 it sits on the limit: valid only without a second bit.
      {ibm_bits(0x0320000000000000ull, 0x0001000000000000ull), 1},
      {ibm_bits(0x0320000000000000ull, 0x0001000000000001ull), 0},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    EXPECT_EQ(floatformat_is_valid(f, cases[i].value.data()), cases[i].valid) << "case " << i;
}

}  // namespace
