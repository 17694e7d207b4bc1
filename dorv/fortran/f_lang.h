// Fortran: the parser, the builtin types, the character and string printers, the type and
// value printers, and the array bounds that may live in the selected frame.
#pragma once

#include "dorv/shell/defs.h"

struct type;
struct ui_file;
struct dorvarch;

// The grammar's entry (generated), and the descriptor's parser around it, which frees
// what an error leaves behind.
int f_parse();
int f_parse_expression();
void f_error(const char* msg);

struct builtin_f_type_set {
  type* builtin_character;
  type* builtin_integer;
  type* builtin_integer_s2;
  type* builtin_logical;
  type* builtin_logical_s1;
  type* builtin_logical_s2;
  type* builtin_real;
  type* builtin_real_s8;
  type* builtin_real_s16;
  type* builtin_complex_s8;
  type* builtin_complex_s16;
  type* builtin_complex_s32;
  type* builtin_void;
};
const builtin_f_type_set* builtin_f_type(dorvarch* arch);

void f_printchar(int c, ui_file* stream);
void f_emit_char(int c, ui_file* stream, int quoter);
void f_printstr(ui_file* stream, const unsigned char* string, unsigned length, int width, int force_ellipses);

void f_print_type(type* type, const char* varstring, ui_file* stream, int show, int level);
int f_val_print(type* type, const unsigned char* valaddr, int embedded_offset, CORE_ADDR address, ui_file* stream,
                int format, int deref_ref, int recurse, int pretty);

// An array's bounds: 1, or BOUND_FETCH_ERROR when they live in a frame and none is
// selected (the bound is then -999999 for a lower and 999999 for an upper one).
constexpr int BOUND_FETCH_ERROR = -999;
int f77_get_dynamic_upperbound(type* array_type, int* upper_bound);
int f77_get_dynamic_lowerbound(type* array_type, int* lower_bound);
