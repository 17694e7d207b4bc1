#include "kwel/floats.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kwel/read.h"

namespace {

std::string float_text;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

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
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && (is_hex(p[2]) || p[2] == '.')) {
    p += 2;
    while (is_hex(*p)) ++p;
    if (*p == '.') {
      ++p;
      while (is_hex(*p)) ++p;
    }
    if ((*p == 'p' || *p == 'P') && (is_digit(p[1]) || ((p[1] == '+' || p[1] == '-') && is_digit(p[2])))) {
      p += 2;
      while (is_digit(*p)) ++p;
    }
    return p;
  }
  char* digits = p;
  while (is_digit(*p)) ++p;
  if (*p == '.') {
    ++p;
    while (is_digit(*p)) ++p;
  }
  if (p == digits || (p == digits + 1 && *digits == '.')) return start;
  if ((*p == 'e' || *p == 'E') && (is_digit(p[1]) || ((p[1] == '+' || p[1] == '-') && is_digit(p[2])))) {
    p += 2;
    while (is_digit(*p)) ++p;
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
  float_text.assign(*p, end);
  *p = end;
  return 0;
}

void float_buffer_negate() {
  if (!float_text.empty() && float_text[0] == '-') float_text.erase(0, 1);
  else float_text.insert(0, "-");
}

const char* md_atof(int type, unsigned char* buffer, int* size) {
  char* start = input_pointer;
  char* end = scan(start);
  *size = 0;
  if (end == start) return "invalid number";
  std::string text(start, end);
  input_pointer = end;
  switch (type) {
    case 'f': case 'F': case 's': case 'S': {
      float f = strtof(text.c_str(), nullptr);
      memcpy(buffer, &f, 4);
      *size = 4;
      return nullptr;
    }
    case 'd': case 'D': case 'r': case 'R': {
      double d = strtod(text.c_str(), nullptr);
      memcpy(buffer, &d, 8);
      *size = 8;
      return nullptr;
    }
    case 'x': case 'X': case 'p': case 'P': {
      long double x = strtold(text.c_str(), nullptr);
      memset(buffer, 0, 12);
      memcpy(buffer, &x, 10);
      *size = type == 'p' || type == 'P' ? 12 : 10;
      return nullptr;
    }
    default:
      *size = 0;
      return "Unrecognized or unsupported floating point constant";
  }
}
