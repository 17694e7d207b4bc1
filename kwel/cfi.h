// Call-frame information: the .cfi_* directives and the .eh_frame they become, with CIEs
// shared between FDEs whose initial instructions agree.
#pragma once

#include <cstdint>

#include "kwel/read.h"

struct frag;

extern const directive_entry cfi_directive_table[];

void cfi_finish();
// Advance frags: their size during relaxation and their final bytes.
uint32_t cfi_frag_size(frag* f);
void cfi_convert_frag(frag* f);
