// The instruction with which i386 code takes back the bytes a callee popped as it
// returned (`ret $N`), for the call-frame unwinder of the innermost frame.
#pragma once

#include "dorv/shell/defs.h"

struct dorvarch;

// The bytes that a `sub $N, %esp` at PC takes, when a call instruction ends at PC (its
// length in *LENGTH); 0 for any other instruction.
int i386_sp_decrement_after_call(dorvarch* arch, CORE_ADDR pc, int* length);
