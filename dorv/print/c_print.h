// The C family's printers: characters and strings, values, and types.
#pragma once

#include "dorv/defs.h"

struct type;
struct ui_file;
struct value;

void c_emit_char(int c, ui_file* stream, int quoter);
void c_printchar(int c, ui_file* stream);
void c_printstr(ui_file* stream, const unsigned char* string, unsigned length, int width, int force_ellipses);
int c_val_print(type* type, const unsigned char* valaddr, int embedded_offset, CORE_ADDR address, ui_file* stream,
                int format, int deref_ref, int recurse, int pretty);
int c_value_print(value* val, ui_file* stream, int format, int pretty);
void c_print_type(type* type, const char* varstring, ui_file* stream, int show, int level);
