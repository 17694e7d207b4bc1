// Macros and repetition: .macro definitions expanded into text that is pushed as input,
// and .irp, .irpc and .rept bodies repeated the same way.
#pragma once

#include <string>

void asm_macro_init(bool alternate, bool mri);
void asm_macro_set_alternate(bool on);
void asm_macro_set_mri(bool on);
// The reader's hook: whether the statement starting at `name` was a macro call (its
// expansion is then pushed as input).
bool macro_try_call(char end_char, const char* name);
