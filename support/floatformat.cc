#include "support/floatformat.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Byte and bit of the value's bit that lies q bits above its least significant bit.
struct bit_place {
  unsigned byte, bit;
};

bit_place place(const floatformat* f, unsigned q) {
  unsigned bytes = f->totalsize / 8;
  unsigned from_low = q / 8;
  unsigned byte = f->byteorder == floatformat_little ? from_low : bytes - 1 - from_low;
  return {byte, q % 8};
}

// The field of len bits (at most 32) starting at bit start, counted from the top.
uint32_t get_field(const floatformat* f, const unsigned char* data, unsigned start,
                   unsigned len) {
  uint32_t v = 0;
  unsigned low = f->totalsize - start - len;  // the field's lowest bit, from the bottom
  for (unsigned i = 0; i < len; ++i) {
    bit_place p = place(f, low + i);
    v |= static_cast<uint32_t>((data[p.byte] >> p.bit) & 1) << i;
  }
  return v;
}

void put_field(const floatformat* f, unsigned char* data, unsigned start, unsigned len,
               uint32_t v) {
  unsigned low = f->totalsize - start - len;
  for (unsigned i = 0; i < len; ++i) {
    bit_place p = place(f, low + i);
    unsigned char mask = static_cast<unsigned char>(1u << p.bit);
    if ((v >> i) & 1)
      data[p.byte] |= mask;
    else
      data[p.byte] &= static_cast<unsigned char>(~mask);
  }
}

bool explicit_intbit(const floatformat* f) { return f->intbit == floatformat_intbit_yes; }

// Whether any mantissa bit from bit `skip` of the mantissa on is set.
bool mantissa_bits_set(const floatformat* f, const unsigned char* data, unsigned skip) {
  for (unsigned off = skip; off < f->man_len;) {
    unsigned b = f->man_len - off < 32 ? f->man_len - off : 32;
    if (get_field(f, data, f->man_start + off, b)) return true;
    off += b;
  }
  return false;
}

}  // namespace

void floatformat_to_double(const floatformat* f, const void* from, double* to) {
  const auto* data = static_cast<const unsigned char*>(from);
  bool negative = get_field(f, data, f->sign_start, 1) != 0;
  uint32_t raw_exp = get_field(f, data, f->exp_start, f->exp_len);

  if (raw_exp == f->exp_nan) {
    // A stored integer bit is not part of the fraction: x87 infinity has it set.
    double v = mantissa_bits_set(f, data, explicit_intbit(f) ? 1 : 0) ? NAN : INFINITY;
    *to = negative ? -v : v;
    return;
  }

  // The value is the mantissa bits read as a binary fraction, scaled so that the
  // integer-bit position weighs 2^exponent. A zero exponent field (zero or denormal)
  // weighs as the smallest normal exponent, 1 - bias, with no implicit leading 1.
  bool special = raw_exp == 0;
  int exponent = special ? 1 - f->exp_bias : static_cast<int>(raw_exp) - f->exp_bias;
  double result = 0.0;
  if (explicit_intbit(f))
    exponent += 1;
  else if (!special)
    result = ldexp(1.0, exponent);

  for (unsigned off = 0; off < f->man_len;) {
    unsigned b = f->man_len - off < 32 ? f->man_len - off : 32;
    uint32_t m = get_field(f, data, f->man_start + off, b);
    exponent -= static_cast<int>(b);
    if (m) result += ldexp(static_cast<double>(m), exponent);
    off += b;
  }
  *to = negative ? -result : result;
}

void floatformat_from_double(const floatformat* f, const double* from, void* to) {
  auto* data = static_cast<unsigned char*>(to);
  memset(data, 0, f->totalsize / 8);
  double v = *from;
  if (std::signbit(v)) {
    put_field(f, data, f->sign_start, 1, 1);
    v = -v;
  }
  if (v == 0.0) return;

  if (std::isnan(v) || std::isinf(v)) {
    put_field(f, data, f->exp_start, f->exp_len, f->exp_nan);
    // With a stored integer bit, infinities and NaNs carry it set, as the x87 requires.
    unsigned skip = explicit_intbit(f) ? 1 : 0;
    if (skip) put_field(f, data, f->man_start, 1, 1);
    if (std::isnan(v)) {
      // A nonzero mantissa, so that it does not read back as an infinity.
      unsigned len = f->man_len < 32 ? f->man_len : 32;
      put_field(f, data, f->man_start, len, (skip ? 0x80000000u : 0) | 1u);
    }
    return;
  }

  int e;
  double frac = frexp(v, &e);  // v = frac * 2^e, frac in [0.5, 1)
  int biased = e + f->exp_bias - 1;
  bool normal = biased > 0;
  if (normal) {
    put_field(f, data, f->exp_start, f->exp_len, static_cast<uint32_t>(biased));
  } else {
    // A denormal: the fraction is rescaled to the smallest normal exponent; with a stored
    // integer bit the first mantissa bit weighs one more binary place.
    frac = ldexp(frac, biased - (explicit_intbit(f) ? 1 : 0));
  }

  unsigned off = 0;
  bool first = true;
  while (off < f->man_len) {
    frac = ldexp(frac, 32);
    double whole = floor(frac);
    frac -= whole;
    uint32_t word = static_cast<uint32_t>(whole);
    unsigned left = f->man_len - off;
    unsigned b = left < 32 ? left : 32;
    if (first && normal && !explicit_intbit(f)) {
      word <<= 1;  // the implicit leading 1 is not stored
      b = left < 31 ? left : 31;
    }
    if (b < 32) word >>= 32 - b;
    put_field(f, data, f->man_start + off, b, word);
    off += b;
    first = false;
  }
}

int floatformat_is_valid(const floatformat* f, const void* from) { return f->is_valid(f, from); }

int floatformat_always_valid(const floatformat*, const void*) { return 1; }

int floatformat_i387_ext_is_valid(const floatformat* f, const void* from) {
  const auto* data = static_cast<const unsigned char*>(from);
  bool zero_exp = get_field(f, data, f->exp_start, f->exp_len) == 0;
  bool int_bit = get_field(f, data, f->man_start, 1) != 0;
  return zero_exp == !int_bit;
}

int floatformat_ibm_long_double_is_valid(const floatformat* f, const void* from) {
  const floatformat* hf = f->split_half;
  const auto* hi = static_cast<const unsigned char*>(from);
  const unsigned char* lo = hi + hf->totalsize / 8;
  int te = static_cast<int>(get_field(hf, hi, hf->exp_start, hf->exp_len));
  if (te == static_cast<int>(hf->exp_nan) && mantissa_bits_set(hf, hi, 0)) return 1;  // NaN

  auto low_is_zero = [&] {
    return get_field(hf, lo, hf->exp_start, hf->exp_len) == 0 && !mantissa_bits_set(hf, lo, 0);
  };
  if (te == static_cast<int>(hf->exp_nan) || te == 0) return low_is_zero();

  int be = static_cast<int>(get_field(hf, lo, hf->exp_start, hf->exp_len));
  bool high_last_bit = get_field(hf, hi, hf->man_start + hf->man_len - 1, 1) != 0;
  int limit = te - 53;
  if (be < limit) return 1;
  if (be > limit && be != 0) return 0;
  if (be == 0) {
    if (low_is_zero()) return 1;
    // A denormal low part: its first set mantissa bit f (from the top, counting from 0)
    // stands for the exponent -f.
    int first = -1;
    for (unsigned i = 0; i < hf->man_len; ++i)
      if (get_field(hf, lo, hf->man_start + i, 1)) {
        first = static_cast<int>(i);
        break;
      }
    if (-first < limit) return 1;
    if (-first > limit) return 0;
    bool second = mantissa_bits_set(hf, lo, static_cast<unsigned>(first) + 1);
    return !second && !high_last_bit;
  }
  // be == limit
  return !high_last_bit && !mantissa_bits_set(hf, lo, 0);
}
