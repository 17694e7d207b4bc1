// Target integers in the current architecture's byte order, typed addresses, and the
// values of registers and of symbols in a frame.
#pragma once

#include "dorv/shell/defs.h"

struct type;
struct value;
struct frame_info;
struct symbol;

// Integers of 1 to 8 bytes (0 reads nothing and gives 0); more than 8 is an error.
LONGEST extract_signed_integer(const void* addr, int len);
ULONGEST extract_unsigned_integer(const void* addr, int len);
// Wider integers: 1 with the value in *pval when the bytes above the low 8 are all zero.
int extract_long_unsigned_integer(const void* addr, int orig_len, LONGEST* pval);
// Any length: past 8 bytes the signed form repeats the sign, the unsigned one stores zeros.
void store_signed_integer(void* addr, int len, LONGEST val);
void store_unsigned_integer(void* addr, int len, ULONGEST val);

CORE_ADDR extract_typed_address(const void* buf, type* type);
void store_typed_address(void* buf, type* type, CORE_ADDR addr);
CORE_ADDR unsigned_pointer_to_address(type* type, const unsigned char* buf);
CORE_ADDR signed_pointer_to_address(type* type, const unsigned char* buf);
void unsigned_address_to_pointer(type* type, unsigned char* buf, CORE_ADDR addr);
void address_to_signed_pointer(type* type, unsigned char* buf, CORE_ADDR addr);

value* value_of_register(int regnum, frame_info* frame);
value* value_from_register(type* type, int regnum, frame_info* frame);
value* default_value_from_register(type* type, int regnum, frame_info* frame);
CORE_ADDR address_from_register(type* type, int regnum, frame_info* frame);

int symbol_read_needs_frame(symbol* sym);
value* read_var_value(symbol* var, frame_info* frame);
value* locate_var_value(symbol* var, frame_info* frame);
