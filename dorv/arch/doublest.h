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
