// Target floating-point formats as pairs indexed by byte order (0 big, 1 little), and the
// conversions between target bytes and the host's extended type.
#pragma once

#include "support/floatformat.h"

extern const floatformat* floatformats_ieee_single[2];
extern const floatformat* floatformats_ieee_double[2];
extern const floatformat* floatformats_ieee_double_littlebyte_bigword[2];
extern const floatformat* floatformats_i387_ext[2];
extern const floatformat* floatformats_m68881_ext[2];
extern const floatformat* floatformats_arm_ext[2];
extern const floatformat* floatformats_ia64_spill[2];
extern const floatformat* floatformats_ia64_quad[2];
extern const floatformat* floatformats_vax_f[2];
extern const floatformat* floatformats_vax_d[2];
extern const floatformat* floatformats_ibm_long_double[2];

struct type;

// Classification of a value.
enum float_kind { float_nan = 0, float_infinite = 1, float_zero = 2, float_normal = 3, float_subnormal = 4 };

void floatformat_to_doublest(const floatformat* fmt, const void* in, long double* out);
void floatformat_from_doublest(const floatformat* fmt, const long double* in, void* out);
int floatformat_is_negative(const floatformat* fmt, const void* in);
int floatformat_classify(const floatformat* fmt, const void* in);
// Hexadecimal text of the mantissa (integer bit included) in a static buffer; null for a
// format without a NaN exponent.
const char* floatformat_mantissa(const floatformat* fmt, const void* val);
const floatformat* floatformat_from_type(type* type);
const floatformat* floatformat_from_length(int len);
long double extract_typed_floating(const void* addr, type* type);
void store_typed_floating(void* addr, type* type, long double val);
long double extract_floating_by_length(const void* addr, int len);
void store_floating_by_length(void* addr, int len, long double val);
long double deprecated_extract_floating(const void* addr, int len);
void deprecated_store_floating(void* addr, int len, long double val);
void convert_typed_floating(const void* from, type* from_type, void* to, type* to_type);
