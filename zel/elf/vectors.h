// The ELF target vectors.
#pragma once

#include "zel/zel.h"

extern const zel_target zel_elf32_i386_vec;
extern const zel_target zel_elf32_little_vec;
extern const zel_target zel_elf32_big_vec;
// Not in the vector list: reached only from the ELF back end.
extern const zel_target zel_elf32_i386_freebsd_vec;
extern const zel_target zel_elf32_i386_vxworks_vec;
