// The float-format pairs, indexed by byte order (0 big, 1 little).
#include "dorv/arch/doublest.h"

const floatformat* floatformats_ieee_single[2] = {&floatformat_ieee_single_big, &floatformat_ieee_single_little};
const floatformat* floatformats_ieee_double[2] = {&floatformat_ieee_double_big, &floatformat_ieee_double_little};
const floatformat* floatformats_ieee_double_littlebyte_bigword[2] = {&floatformat_ieee_double_big,
                                                                     &floatformat_ieee_double_littlebyte_bigword};
const floatformat* floatformats_i387_ext[2] = {&floatformat_i387_ext, &floatformat_i387_ext};
const floatformat* floatformats_m68881_ext[2] = {&floatformat_m68881_ext, &floatformat_m68881_ext};
const floatformat* floatformats_arm_ext[2] = {&floatformat_arm_ext_big, &floatformat_arm_ext_littlebyte_bigword};
const floatformat* floatformats_ia64_spill[2] = {&floatformat_ia64_spill_big, &floatformat_ia64_spill_little};
const floatformat* floatformats_ia64_quad[2] = {&floatformat_ia64_quad_big, &floatformat_ia64_quad_little};
const floatformat* floatformats_vax_f[2] = {&floatformat_vax_f, &floatformat_vax_f};
const floatformat* floatformats_vax_d[2] = {&floatformat_vax_d, &floatformat_vax_d};
const floatformat* floatformats_ibm_long_double[2] = {&floatformat_ibm_long_double, &floatformat_ibm_long_double};
