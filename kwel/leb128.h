// LEB128 numbers as DWARF encodes them: 7 bits a byte, least significant first.
#pragma once

#include <cstdint>

unsigned leb128_size(uint32_t value, bool is_signed);
unsigned leb128_write_value(uint8_t* out, uint32_t value, bool is_signed);
// A big integer of 16-bit digits; out may be null to measure.
unsigned leb128_write_bignum(uint8_t* out, const uint16_t* digits, int count, bool is_signed);
