// The floating-point layouts the toolchain knows.
#include "support/floatformat.h"

// Defines the constant layout tables that the conversion and validity routines take as their first
// argument. Each FF line fills one struct floatformat by position, so the macro's arguments must
// stay in the order of the struct's fields. The constants have external linkage only because the
// included header declares them extern first; a new layout without such a declaration would be
// private to this translation unit.
#define FF(name, order, total, sign, es, el, bias, nan, ms, ml, ib, text, check, half) \
  const struct floatformat name = {order, total, sign, es, el, bias, nan, ms, ml, ib, text, check, half}

namespace {
constexpr auto LE = floatformat_little;
constexpr auto BE = floatformat_big;
constexpr auto LBW = floatformat_littlebyte_bigword;
constexpr auto VAX = floatformat_vax;
constexpr auto IMPLICIT = floatformat_intbit_no;
constexpr auto STORED = floatformat_intbit_yes;
}  // namespace

// clang-format off
FF(floatformat_ieee_single_big, BE, 32, 0, 1, 8, 127, 0xff, 9, 23, IMPLICIT,
   "floatformat_ieee_single_big", floatformat_always_valid, nullptr);
// 1.5 is stored as exponent field 127 and fraction 0x400000, and reads back as 2^0 + 0x400000 *
// 2^-23.
FF(floatformat_ieee_single_little, LE, 32, 0, 1, 8, 127, 0xff, 9, 23, IMPLICIT,
   "floatformat_ieee_single_little", floatformat_always_valid, nullptr);
FF(floatformat_ieee_double_big, BE, 64, 0, 1, 11, 1023, 0x7ff, 12, 52, IMPLICIT,
   "floatformat_ieee_double_big", floatformat_always_valid, nullptr);
FF(floatformat_ieee_double_little, LE, 64, 0, 1, 11, 1023, 0x7ff, 12, 52, IMPLICIT,
   "floatformat_ieee_double_little", floatformat_always_valid, nullptr);
FF(floatformat_ieee_double_littlebyte_bigword, LBW, 64, 0, 1, 11, 1023, 0x7ff, 12, 52, IMPLICIT,
   "floatformat_ieee_double_littlebyte_bigword", floatformat_always_valid, nullptr);
FF(floatformat_vax_f, VAX, 32, 0, 1, 8, 129, 0, 9, 23, IMPLICIT,
   "floatformat_vax_f", floatformat_always_valid, nullptr);
FF(floatformat_vax_d, VAX, 64, 0, 1, 8, 129, 0, 9, 55, IMPLICIT,
   "floatformat_vax_d", floatformat_always_valid, nullptr);
FF(floatformat_vax_g, VAX, 64, 0, 1, 11, 1025, 0, 12, 52, IMPLICIT,
   "floatformat_vax_g", floatformat_always_valid, nullptr);
// The stored integer bit is the first of the 64 mantissa bits, so 1.0 has exponent field 16383 and
// mantissa 0x8000000000000000. In little-endian order the sign, bit 0 from the top, lands in bit 7
// of byte 9.
FF(floatformat_i387_ext, LE, 80, 0, 1, 15, 16383, 0x7fff, 16, 64, STORED,
   "floatformat_i387_ext", floatformat_i387_ext_is_valid, nullptr);
FF(floatformat_m68881_ext, BE, 96, 0, 1, 15, 16383, 0x7fff, 32, 64, STORED,
   "floatformat_m68881_ext", floatformat_always_valid, nullptr);
// The top 16 bits hold no field. Read little-endian they are bytes 10 and 11, so the first ten
// bytes are laid out as in floatformat_i387_ext.
FF(floatformat_i960_ext, LE, 96, 16, 17, 15, 16383, 0x7fff, 32, 64, STORED,
   "floatformat_i960_ext", floatformat_always_valid, nullptr);
FF(floatformat_m88110_ext, BE, 80, 0, 1, 15, 16383, 0x7fff, 16, 64, STORED,
   "floatformat_m88110_ext", floatformat_always_valid, nullptr);
// The fields fill only the first 8 bytes; the other 64 bits are ignored on reading and written as
// zero.
FF(floatformat_m88110_harris_ext, BE, 128, 0, 1, 11, 1023, 0x7ff, 12, 52, IMPLICIT,
   "floatformat_m88110_ext_harris", floatformat_always_valid, nullptr);
FF(floatformat_arm_ext_big, BE, 96, 0, 17, 15, 16383, 0x7fff, 32, 64, STORED,
   "floatformat_arm_ext_big", floatformat_always_valid, nullptr);
FF(floatformat_arm_ext_littlebyte_bigword, LBW, 96, 0, 17, 15, 16383, 0x7fff, 32, 64, STORED,
   "floatformat_arm_ext_littlebyte_bigword", floatformat_always_valid, nullptr);
FF(floatformat_ia64_spill_big, BE, 128, 0, 1, 17, 65535, 0x1ffff, 18, 64, STORED,
   "floatformat_ia64_spill_big", floatformat_always_valid, nullptr);
FF(floatformat_ia64_spill_little, LE, 128, 0, 1, 17, 65535, 0x1ffff, 18, 64, STORED,
   "floatformat_ia64_spill_little", floatformat_always_valid, nullptr);
FF(floatformat_ia64_quad_big, BE, 128, 0, 1, 15, 16383, 0x7fff, 16, 112, IMPLICIT,
   "floatformat_ia64_quad_big", floatformat_always_valid, nullptr);
FF(floatformat_ia64_quad_little, LE, 128, 0, 1, 15, 16383, 0x7fff, 16, 112, IMPLICIT,
   "floatformat_ia64_quad_little", floatformat_always_valid, nullptr);
// These fields cover the high double alone, so floatformat_to_double takes no account of the low
// half. The validity check reads both halves through split_half.
FF(floatformat_ibm_long_double, BE, 128, 0, 1, 11, 1023, 0x7ff, 12, 52, IMPLICIT,
   "floatformat_ibm_long_double", floatformat_ibm_long_double_is_valid,
   &floatformat_ieee_double_big);
// clang-format on
