// i386 jumps that relaxation sizes, the relocation code of a field, and the NOP patterns
// of code alignment.
#pragma once

#include <cstdint>

#include "zel/reloc_codes.h"

struct asm_symbol;
struct frag;
struct zel_section;

// The relocation for a field of `size` bytes (pc-relative or not); a requested code
// (from an @ suffix) wins when the output knows it.
zel_reloc_code i386_reloc(unsigned size, bool pcrel, int sign, zel_reloc_code requested);
// Closes the current frag as a relaxable jump whose opcode byte is at `opcode`.
void i386_jump_frag(bool unconditional, uint8_t* opcode, asm_symbol* target, int32_t offset, zel_reloc_code reloc,
                    bool code16);
// The NOP pattern family for code alignment, from -mtune.
