#include "kwel/floats.h"

#include <strings.h>

#include <cstring>

#include "kwel/atof_ieee.h"
#include "kwel/read.h"
#include "support/safe_ctype.h"

namespace {

// The float buffer's precision: the extended format's five words and two guard digits.
constexpr long kLiteralDigits = 7;

// The extent of a literal: sign, digits, fraction, exponent; or 0x hex digits with a p
// exponent; or the words inf and nan.
char* scan(char* p) {
  char* start = p;
  if (*p == '+' || *p == '-') ++p;
  if (strncasecmp(p, "inf", 3) == 0 || strncasecmp(p, "nan", 3) == 0) {
    p += 3;
    if (strncasecmp(p - 3, "inf", 3) == 0 && strncasecmp(p, "inity", 5) == 0) p += 5;
    return p;
  }
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && (ISXDIGIT(p[2]) || p[2] == '.')) {
    p += 2;
    while (ISXDIGIT(*p)) ++p;
    if (*p == '.') {
      ++p;
      while (ISXDIGIT(*p)) ++p;
    }
    if ((*p == 'p' || *p == 'P') && (ISDIGIT(p[1]) || ((p[1] == '+' || p[1] == '-') && ISDIGIT(p[2])))) {
      p += 2;
      while (ISDIGIT(*p)) ++p;
    }
    return p;
  }
  char* digits = p;
  while (ISDIGIT(*p)) ++p;
  if (*p == '.') {
    ++p;
    while (ISDIGIT(*p)) ++p;
  }
  if (p == digits || (p == digits + 1 && *digits == '.')) return start;
  if ((*p == 'e' || *p == 'E') && (ISDIGIT(p[1]) || ((p[1] == '+' || p[1] == '-') && ISDIGIT(p[2])))) {
    p += 2;
    while (ISDIGIT(*p)) ++p;
  }
  return p;
}

}  // namespace

bool float_literal_length(char** p) {
  char* end = scan(*p);
  bool any = end != *p;
  *p = end;
  return any;
}

int parse_float_literal(char** p) {
  char* end = scan(*p);
  // The value in the float buffer, for its exponent check; hexadecimal literals are
  // read by the encoder only.
  static mp_digit storage[kLiteralDigits + 1];
  mp_float& f = generic_floating_point_number;
  f.low = storage + 1;
  f.high = f.low + kLiteralDigits - 1;
  char* text = *p;
  int code = (end - text > 1 && (text[1] | 0x20) == 'x') ? 0 : atof_generic(&text, ".", "eE", &f);
  *p = end;
  return code;
}

void float_buffer_negate() {
  char& sign = generic_floating_point_number.sign;
  sign = sign == '+' ? '-' : sign == '-' ? '+' : sign == 'P' ? 'N' : sign == 'N' ? 'P' : sign;
}

const char* md_atof(int type, unsigned char* buffer, int* size) {
  *size = 0;
  int precision;
  switch (type) {
    case 'f': case 'F': precision = 2; break;
    case 'd': case 'D': precision = 4; break;
    case 'x': case 'X': precision = 5; break;
    default: return "Bad call to md_atof ()";
  }
  char* start = input_pointer;
  char* end = scan(start);
  if (end == start) return "invalid number";
  mp_digit words[6];
  char* after = atof_ieee(start, type, words);
  // Past the number even when it could not be converted: its error is the only one.
  input_pointer = after ? after : end;
  // Least significant word first, each little-endian.
  for (int i = 0; i < precision; ++i) {
    mp_digit w = words[precision - 1 - i];
    buffer[2 * i] = static_cast<unsigned char>(w);
    buffer[2 * i + 1] = static_cast<unsigned char>(w >> 8);
  }
  *size = 2 * precision;
  return nullptr;
}
