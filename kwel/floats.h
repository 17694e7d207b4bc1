// Floating-point literals: decimal and hexadecimal text converted exactly, without the
// host's floating point, to the i386 single, double and 80-bit extended formats.
#pragma once

#include <cstddef>

// Scans a float literal at *p, moving *p past it; false when no digit was there.
bool float_literal_length(char** p);
// Reads a float literal at *p into the float buffer (the operand parser's `0d1.5`);
// 0 on success.
int parse_float_literal(char** p);
// Makes the literal in the float buffer negative.
void float_buffer_negate();
// Converts the literal at the input pointer for a type letter (f, d, x and kin) into
// little-endian bytes; null on success, else the message.
const char* md_atof(int type, unsigned char* buffer, int* size);
