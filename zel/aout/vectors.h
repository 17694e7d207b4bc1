// The a.out target vector.
#pragma once

#include "zel/zel.h"

extern const zel_target i386linux_vec;

struct zel_link_info;
// Sizes the ".linux-dynamic" fix-up table of an a.out-i386-linux link (nothing for other
// outputs); the linker calls it after entering the inputs and before the final link.
// False, after a message, when the output needs a shared library or the fix-ups have no
// dynamic object to go to.
bool zel_i386linux_size_dynamic_sections(zel* output, zel_link_info* info);
