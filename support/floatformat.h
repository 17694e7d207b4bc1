// Descriptions of binary floating-point layouts, with conversion to and from the host's
// double. Bit numbers count from the most significant bit of the value as a whole. Only
// floatformat_little is read least significant byte first; the other orders are read as
// big-endian (callers holding data in another arrangement put it in that order first).
#pragma once

enum floatformat_byteorders {
  floatformat_little = 0,
  floatformat_big = 1,
  floatformat_littlebyte_bigword = 2,
  floatformat_vax = 3,
};

enum floatformat_intbit {
  floatformat_intbit_yes = 0,  // the integer bit is stored in the mantissa
  floatformat_intbit_no = 1,   // the integer bit is implicit
};

struct floatformat {
  enum floatformat_byteorders byteorder;
  unsigned int totalsize;  // in bits
  unsigned int sign_start;
  unsigned int exp_start;
  unsigned int exp_len;
  int exp_bias;
  unsigned int exp_nan;  // exponent of infinities and NaNs
  unsigned int man_start;
  unsigned int man_len;
  enum floatformat_intbit intbit;
  const char* name;
  int (*is_valid)(const struct floatformat* fmt, const void* from);
  const struct floatformat* split_half;  // one half of a two-part format, else null
};

extern const struct floatformat floatformat_ieee_single_big;
extern const struct floatformat floatformat_ieee_single_little;
extern const struct floatformat floatformat_ieee_double_big;
extern const struct floatformat floatformat_ieee_double_little;
extern const struct floatformat floatformat_ieee_double_littlebyte_bigword;
extern const struct floatformat floatformat_vax_f;
extern const struct floatformat floatformat_vax_d;
extern const struct floatformat floatformat_vax_g;
extern const struct floatformat floatformat_i387_ext;
extern const struct floatformat floatformat_m68881_ext;
extern const struct floatformat floatformat_i960_ext;
extern const struct floatformat floatformat_m88110_ext;
extern const struct floatformat floatformat_m88110_harris_ext;
extern const struct floatformat floatformat_arm_ext_big;
extern const struct floatformat floatformat_arm_ext_littlebyte_bigword;
extern const struct floatformat floatformat_ia64_spill_big;
extern const struct floatformat floatformat_ia64_spill_little;
extern const struct floatformat floatformat_ia64_quad_big;
extern const struct floatformat floatformat_ia64_quad_little;
extern const struct floatformat floatformat_ibm_long_double;

// Converts the value at from (totalsize / 8 bytes) to a double; values out of the
// double's range overflow to infinity or underflow to zero.
void floatformat_to_double(const struct floatformat* fmt, const void* from, double* to);
// Writes all totalsize / 8 bytes of to. The mantissa is truncated, not rounded.
void floatformat_from_double(const struct floatformat* fmt, const double* from, void* to);

// The descriptor's validity check: 1 valid, 0 invalid.
int floatformat_is_valid(const struct floatformat* fmt, const void* from);
int floatformat_always_valid(const struct floatformat* fmt, const void* from);
// Valid when the exponent is 0 exactly when the explicit integer bit is 0.
int floatformat_i387_ext_is_valid(const struct floatformat* fmt, const void* from);
// Two big-endian doubles, the high part first: checks that the low part adds less than
// half a unit in the last place of the high part.
int floatformat_ibm_long_double_is_valid(const struct floatformat* fmt, const void* from);
