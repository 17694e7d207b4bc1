// Modula-2: the parser, the builtin types, the character and string printers, and the
// type and value printers, with the two record shapes a Modula-2 compiler writes for
// what the debugging information cannot say (long sets and open arrays).
#pragma once

#include "dorv/shell/defs.h"

struct type;
struct ui_file;
struct dorvarch;

// The grammar's entry (generated), and the descriptor's parser around it: each parse
// starts with fresh state and frees what an error leaves behind.
int m2_parse();
int m2_parse_expression();
void m2_error(const char* msg);

struct builtin_m2_type_set {
  type* builtin_char;
  type* builtin_int;
  type* builtin_card;
  type* builtin_real;
  type* builtin_bool;
};
const builtin_m2_type_set* builtin_m2_type(dorvarch* arch);

void m2_printchar(int c, ui_file* stream);
void m2_emit_char(int c, ui_file* stream, int quoter);
void m2_printstr(ui_file* stream, const unsigned char* string, unsigned length, int width, int force_ellipses);

void m2_print_type(type* type, const char* varstring, ui_file* stream, int show, int level);
int m2_val_print(type* type, const unsigned char* valaddr, int embedded_offset, CORE_ADDR address, ui_file* stream,
                 int format, int deref_ref, int recurse, int pretty);

// The index range of a set or an array, or none.
type* m2_index_type(type* type);

// The record shapes.
int m2_is_long_set(type* type);
int m2_is_long_set_of_type(type* type, struct type** of_type);
int m2_is_unbounded_array(type* type);
int m2_get_discrete_bounds(type* type, LONGEST* lowp, LONGEST* highp);
int get_long_set_bounds(type* type, LONGEST* low, LONGEST* high);
