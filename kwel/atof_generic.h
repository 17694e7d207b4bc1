// Multi-precision binary numbers of 16-bit digits, and the exact reading of decimal
// float text into one, without the host's floating point.
#pragma once

#include <cstdint>

using mp_digit = uint16_t;

// value = (digits from low to leader) * 65536^exponent. A zero has its leader one below
// low, so every storage keeps one spare digit in front of low.
struct mp_float {
  mp_digit* low;
  mp_digit* high;  // last digit of the storage: precision = high - low + 1
  mp_digit* leader;
  long exponent;
  // '+', '-', 'P' (plus infinity), 'N' (minus infinity), or 0 (not a number).
  char sign;
};

// The float buffer of the expression module: the last float literal read.
extern mp_float generic_floating_point_number;

void mp_copy(const mp_float* from, mp_float* to);
void mp_multiply(const mp_float* a, const mp_float* b, mp_float* product);
// Reads the number at *text into mp (whose low and high must be set), leaving *text
// after it: 0, or 2 when the decimal exponent is too large for the power tables.
int atof_generic(char** text, const char* radix_point, const char* exponent_letters, mp_float* mp);
