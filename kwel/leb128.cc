#include "kwel/leb128.h"

unsigned leb128_write_value(uint8_t* out, uint32_t value, bool is_signed) {
  unsigned n = 0;
  if (is_signed) {
    int32_t v = static_cast<int32_t>(value);
    for (;;) {
      uint8_t byte = v & 0x7f;
      v >>= 7;
      bool more = !((v == 0 && !(byte & 0x40)) || (v == -1 && (byte & 0x40)));
      if (more) byte |= 0x80;
      if (out) out[n] = byte;
      ++n;
      if (!more) return n;
    }
  }
  do {
    uint8_t byte = value & 0x7f;
    value >>= 7;
    if (value) byte |= 0x80;
    if (out) out[n] = byte;
    ++n;
  } while (value);
  return n;
}

unsigned leb128_size(uint32_t value, bool is_signed) { return leb128_write_value(nullptr, value, is_signed); }

unsigned leb128_write_bignum(uint8_t* out, const uint16_t* digits, int count, bool is_signed) {
  // Drop the leading digits that carry no value.
  if (is_signed) {
    while (count > 1 && digits[count - 1] == 0xffff && (digits[count - 2] & 0x8000)) --count;
    while (count > 1 && digits[count - 1] == 0 && !(digits[count - 2] & 0x8000)) --count;
  } else {
    while (count > 1 && digits[count - 1] == 0) --count;
  }
  unsigned n = 0;
  uint32_t acc = 0;
  int bits = 0;
  int i = 0;
  bool negative = is_signed && (digits[count - 1] & 0x8000);
  for (;;) {
    while (bits < 7 && i < count) {
      acc |= static_cast<uint32_t>(digits[i++]) << bits;
      bits += 16;
    }
    if (i >= count && bits < 7 && negative) {
      acc |= ~0u << bits;
      bits = 32;
    }
    uint8_t byte = acc & 0x7f;
    acc >>= 7;
    bits -= 7;
    bool done;
    if (i >= count) {
      if (is_signed) {
        bool rest_ones = negative && (bits <= 0 || (acc & ((1u << bits) - 1)) == ((1u << bits) - 1));
        bool rest_zero = !negative && (bits <= 0 || acc == 0);
        done = (rest_zero && !(byte & 0x40)) || (rest_ones && (byte & 0x40));
      } else {
        done = bits <= 0 || acc == 0;
      }
    } else {
      done = false;
    }
    if (!done) byte |= 0x80;
    if (out) out[n] = byte;
    ++n;
    if (done) return n;
    if (negative && bits < 0) bits = 0;
  }
}
