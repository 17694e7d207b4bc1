// The program's decimal floating-point values as target bytes of 4, 8 or 16: text, the
// arithmetic of expressions, comparison and conversions.
#pragma once

#include "dorv/shell/defs.h"

struct value;

// The operations of the expression evaluator that decimal values take part in.
enum decimal_binop_code { DECIMAL_ADD, DECIMAL_SUB, DECIMAL_MUL, DECIMAL_DIV, DECIMAL_EXP, DECIMAL_OTHER };

void decimal_to_string(const unsigned char* decbytes, int len, char* s);
int decimal_from_string(unsigned char* decbytes, int len, const char* string);
void decimal_from_integral(value* from, unsigned char* to, int len);
void decimal_from_floating(value* from, unsigned char* to, int len);
long double decimal_to_doublest(const unsigned char* from, int len);
void decimal_binop(decimal_binop_code op, const unsigned char* x, int len_x, const unsigned char* y, int len_y,
                   unsigned char* result, int* len_result);
int decimal_is_zero(const unsigned char* x, int len);
int decimal_compare(const unsigned char* x, int len_x, const unsigned char* y, int len_y);
void decimal_convert(const unsigned char* from, int len_from, unsigned char* to, int len_to);
// The longest text of a decimal128 value, with its terminator.
constexpr int MAX_DECIMAL_STRING = 43;
