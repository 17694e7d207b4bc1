// Static call finding (-c): the scanners of each architecture and what they share,
// the code bytes of the executable's code section and their byte order.
#pragma once

#include "kalvo/kalvo.h"

// Byte order of the code bytes (set when they are loaded).
extern bool text_big_endian;

// An n-byte value (1, 2 or 4) of the code at `addr`; false when any byte of it lies
// outside the code section.
bool read_text(zel_vma addr, unsigned n, uint32_t& value);
// The table entry that starts exactly at `target` inside a histogram, or null.
profile_symbol* call_target(zel_vma target);

void i386_find_calls(profile_symbol* parent, zel_vma low, zel_vma high);
void vax_find_calls(profile_symbol* parent, zel_vma low, zel_vma high);
void tahoe_find_calls(profile_symbol* parent, zel_vma low, zel_vma high);
void sparc_find_calls(profile_symbol* parent, zel_vma low, zel_vma high);
void mips_find_calls(profile_symbol* parent, zel_vma low, zel_vma high);
void alpha_find_calls(profile_symbol* parent, zel_vma low, zel_vma high);

// VAX and Tahoe operand specifiers.
enum operand_mode {
  literal, indexed, reg, regdef, autodec, autoinc, autoincdef, bytedisp, bytedispdef, worddisp,
  worddispdef, longdisp, longdispdef, immediate, absolute, byterel, bytereldef, wordrel,
  wordreldef, longrel, longreldef
};
// `tahoe`: mode 8 is immediate with register 0xE instead of the program counter.
operand_mode vax_operand_mode(const uint8_t* modep, bool tahoe);
const char* vax_operand_mode_name(operand_mode mode);
// Length of the whole specifier at `modep`, reading at most `avail` bytes (0 when the
// specifier runs past them).
int vax_operand_length(const uint8_t* modep, size_t avail, bool tahoe);
