// The decimal floating-point numbers of IEEE 754-2008 in the binary-integer encoding
// (decimal32, decimal64, decimal128, as the i386 ABI stores them), with exact numbers of
// any length in between: text conversions, the four operations, integer powers, comparison,
// rounding half to even to the format's precision. Conditions are collected in a status
// word instead of being raised.
#pragma once

#include <cstdint>
#include <string>

namespace ixo::dec {

// Status flags (the invalid-operation ones together are kInvalidMask).
enum : unsigned {
  kConversionSyntax = 0x1,
  kDivisionByZero = 0x2,
  kDivisionImpossible = 0x4,
  kDivisionUndefined = 0x8,
  kInsufficientStorage = 0x10,
  kInexact = 0x20,
  kInvalidContext = 0x40,
  kInvalidOperation = 0x80,
  kOverflow = 0x200,
  kUnderflow = 0x2000,
  kInvalidMask = 0xDD,
};

struct Number {
  enum Kind { kFinite, kInfinite, kQuietNan, kSignalingNan } kind = kFinite;
  bool negative = false;
  std::string digits = "0";  // coefficient, most significant first, no leading zeros
  int exponent = 0;
};

// The three interchange formats, by their length in bytes (4, 8, 16).
struct Format {
  int bytes;
  int precision;
  int bias;
  int exponent_bits;
};
const Format* format_of_length(int bytes);

Number decode(const Format& f, const uint8_t* in);  // bytes in host (little-endian) order
void encode(const Format& f, Number n, uint8_t* out, unsigned* status);

Number from_string(const char* text, unsigned* status);
std::string to_string(const Number& n);
Number from_int(int64_t v);

Number add(const Number& a, const Number& b, bool subtract, const Format& f, unsigned* status);
Number multiply(const Number& a, const Number& b, const Format& f, unsigned* status);
Number divide(const Number& a, const Number& b, const Format& f, unsigned* status);
Number power(const Number& a, const Number& b, const Format& f, unsigned* status);
// -1, 0 or 1; a NaN operand gives a NaN result through *is_nan.
int compare(const Number& a, const Number& b, bool* is_nan);
bool is_zero(const Number& n);

// The library's text for a status word of one condition, "Multiple status" for several.
const char* status_to_string(unsigned status);

}  // namespace ixo::dec
