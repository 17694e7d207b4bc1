#include "kwel/atof_ieee.h"

#include <cstring>
#include <vector>

#include "kwel/messages.h"
#include "support/hex_value.h"
#include "support/safe_ctype.h"

namespace {

// The bits of a number from its leader downwards, 16 per digit, zeros after the low end;
// `zeros` bits of 0 come first (the shift of a denormal).
struct bit_source {
  const mp_float* f;
  const mp_digit* digit;
  int left;  // bits not yet taken from *digit
  long zeros = 0;

  explicit bit_source(const mp_float* number) : f(number), digit(number->leader), left(16) {}
  unsigned next_bit() {
    if (zeros) {
      --zeros;
      return 0;
    }
    if (digit < f->low) return 0;
    unsigned bit = (*digit >> --left) & 1;
    if (left == 0) --digit, left = 16;
    return bit;
  }
  void unget_bit() {
    if (left == 16) ++digit, left = 0;
    ++left;
  }
};

// Words filled from the most significant bit down.
struct bit_sink {
  mp_digit* words;
  long position = 0;  // bits written
  void put(unsigned value, int bits) {
    for (int i = bits - 1; i >= 0; --i, ++position)
      if ((value >> i) & 1) words[position / 16] |= static_cast<mp_digit>(0x8000 >> (position % 16));
  }
};

// Adds one to the last word, the carry moving up; whether it reached the first word.
bool round_up(mp_digit* words, int precision) {
  for (int i = precision - 1; i >= 0; --i) {
    if (++words[i] != 0) return i == 0;
  }
  return true;
}

// A hexadecimal literal ([+-]0xH.HpE) into mp, exactly as far as its precision holds:
// the value is the digits times a power of two, moved to a multiple of 16 bits.
int read_hex_float(char** text, mp_float* mp) {
  char* p = *text;
  mp->sign = '+';
  if (*p == '+' || *p == '-') mp->sign = *p++;
  p += 2;
  std::vector<unsigned> nibbles;  // most significant first, leading zeros left out
  long binary_exponent = 0;
  for (; ISXDIGIT(*p); ++p)
    if (!nibbles.empty() || *p != '0') nibbles.push_back(hex_value(*p));
  if (*p == '.') {
    for (++p; ISXDIGIT(*p); ++p) {
      binary_exponent -= 4;
      if (!nibbles.empty() || *p != '0') nibbles.push_back(hex_value(*p));
    }
  }
  if ((*p | 0x20) == 'p') {
    char* q = p + 1;
    bool negative = false;
    if (*q == '+' || *q == '-') negative = *q++ == '-';
    if (ISDIGIT(*q)) {
      long value = 0;
      for (; ISDIGIT(*q); ++q)
        if (value < 1000000000L) value = value * 10 + (*q - '0');
      binary_exponent += negative ? -value : value;
      p = q;
    }
  }
  *text = p;
  if (nibbles.empty()) {
    mp->leader = mp->low - 1;
    mp->exponent = 0;
    return 0;
  }
  // value = nibbles * 2^binary_exponent = (nibbles << r) * 65536^q, 0 <= r < 16.
  long q = binary_exponent >= 0 ? binary_exponent / 16 : -((-binary_exponent + 15) / 16);
  long r = binary_exponent - 16 * q;
  std::vector<mp_digit> digits;  // least significant first
  uint32_t accumulator = 0;
  int filled = static_cast<int>(r);
  for (size_t i = nibbles.size(); i-- > 0;) {
    accumulator |= nibbles[i] << filled;
    filled += 4;
    if (filled >= 16) {
      digits.push_back(static_cast<mp_digit>(accumulator));
      accumulator >>= 16;
      filled -= 16;
    }
  }
  if (accumulator) digits.push_back(static_cast<mp_digit>(accumulator));
  while (!digits.empty() && digits.back() == 0) digits.pop_back();
  // The leading digits, as many as mp holds.
  mp_float exact{digits.data(), digits.data() + digits.size() - 1, digits.data() + digits.size() - 1, q, mp->sign};
  mp_copy(&exact, mp);
  return 0;
}

}  // namespace

void make_invalid_float(mp_digit* words) {
  report_error("cannot create floating-point number");
  words[0] = 0x7fff;
  for (int i = 1; i < 6; ++i) words[i] = 0xffff;
}

int gen_to_words(mp_digit* words, int precision, long exponent_bits) {
  const mp_float* f = &generic_floating_point_number;
  bool extended = precision == 5 && exponent_bits == 15;
  memset(words, 0, static_cast<size_t>(precision) * sizeof(mp_digit));
  if (f->sign == 0) {
    static const mp_digit kNan2[] = {0x7fff, 0xffff}, kNan4[] = {0x7fff, 0xffff, 0xffff, 0xffff},
                          kNan5[] = {0xffff, 0xc000, 0, 0, 0};
    memcpy(words, precision == 2 ? kNan2 : precision == 4 ? kNan4 : kNan5,
           static_cast<size_t>(precision) * sizeof(mp_digit));
    return 0;
  }
  if (f->sign == 'P' || f->sign == 'N') {
    mp_digit top = f->sign == 'P' ? 0 : 0x8000;
    if (precision == 2) words[0] = top | 0x7f80;
    else if (precision == 4) words[0] = top | 0x7ff0;
    else words[0] = top | 0x7fff, words[1] = 0x8000;
    return 0;
  }
  mp_digit sign = f->sign == '+' ? 0 : 0x8000;
  if (f->leader < f->low) {
    words[0] = sign;
    return 0;
  }
  bit_source bits(f);
  long leading_zeros = 0;
  while (bits.next_bit() == 0) ++leading_zeros;
  long exponent = 16 * (f->exponent + (f->leader - f->low) + 1) - leading_zeros + (1L << (exponent_bits - 1)) - 2;
  bit_sink out{words};
  long total = 16L * precision;
  if (exponent > 0) {
    if (exponent >= (1L << exponent_bits) - 1) {
      make_invalid_float(words);
      return 1;
    }
    out.put(sign ? 1 : 0, 1);
    out.put(static_cast<unsigned>(exponent), static_cast<int>(exponent_bits));
    if (extended) out.put(1, 1);  // the explicit integer bit
    while (out.position < total) out.put(bits.next_bit(), 1);
    if (bits.next_bit()) {
      mp_digit before = words[0];
      if (round_up(words, precision) && extended) words[1] |= 0x8000;
      if ((before ^ words[0]) & 0x8000) words[0] &= 0x7fff;
    }
    return 0;
  }
  // A denormal: the one bit goes back, and the bits start `shift` places down.
  bits.unget_bit();
  long shift = -exponent + (extended ? 1 : 0);
  long first_word_bits = 15 - exponent_bits;
  if (shift >= first_word_bits && shift - first_word_bits + exponent_bits + 1 > total) {
    make_invalid_float(words);
    return 1;
  }
  out.put(sign ? 1 : 0, 1);
  out.put(0, static_cast<int>(exponent_bits));
  bits.zeros = shift;
  while (out.position < total) out.put(bits.next_bit(), 1);
  if (bits.next_bit()) round_up(words, precision);
  return 0;
}

char* atof_ieee(char* text, int type_letter, mp_digit* words) {
  int precision;
  long exponent_bits;
  switch (type_letter) {
    case 'f': case 'F': case 's': case 'S': precision = 2, exponent_bits = 8; break;
    case 'd': case 'D': case 'r': case 'R': precision = 4, exponent_bits = 11; break;
    case 'x': case 'X': case 'e': case 'E': precision = 5, exponent_bits = 15; break;
    default:  // p and P among them: no format is given for them
      make_invalid_float(words);
      return nullptr;
  }
  mp_float saved = generic_floating_point_number;
  std::vector<mp_digit> storage(static_cast<size_t>(precision) + 3);
  mp_float& f = generic_floating_point_number;
  f.low = storage.data() + 1;
  f.high = f.low + precision + 1;
  f.leader = f.low - 1;
  f.exponent = 0;
  f.sign = '+';
  char* end = text;
  char* result = nullptr;
  bool hex = end[end[0] == '+' || end[0] == '-'] == '0' && (end[(end[0] == '+' || end[0] == '-') + 1] | 0x20) == 'x';
  if ((hex ? read_hex_float(&end, &f) : atof_generic(&end, ".", "eE", &f)) != 0) {
    make_invalid_float(words);
  } else {
    gen_to_words(words, precision, exponent_bits);
    result = end;
  }
  generic_floating_point_number = saved;
  return result;
}
