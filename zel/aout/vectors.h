// The a.out target vector.
#pragma once

#include "zel/zel.h"

extern const zel_target i386linux_vec;
