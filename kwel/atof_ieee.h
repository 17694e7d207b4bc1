// The IEEE encoder: a multi-precision number rounded into the 16-bit words of a single,
// double or x87 extended precision number, most significant word first.
#pragma once

#include "kwel/atof_generic.h"

// The words of the invalid number (0x7fff, then 0xffff), with the error "cannot create
// floating-point number"; callers provide room for six words.
void make_invalid_float(mp_digit* words);
// Converts the float buffer into `precision` words with an exponent of that many bits:
// 0, or 1 after the invalid pattern.
int gen_to_words(mp_digit* words, int precision, long exponent_bits);
// Converts the text for a type letter (f, d, x and kin) into words; the text after the
// number, or null (the words are then the invalid pattern).
char* atof_ieee(char* text, int type_letter, mp_digit* words);
