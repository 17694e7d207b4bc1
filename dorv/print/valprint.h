// Generic value printing: the print settings and radixes, the guarded val_print and
// value_print entries, integers in a format letter, floats, and strings from memory.
#pragma once

#include <string>

#include "dorv/shell/defs.h"
#include "dorv/value/value.h"

struct type;
struct ui_file;

extern unsigned input_radix;
extern unsigned output_radix;
extern int output_format;
extern unsigned print_max;
extern unsigned repeat_count_threshold;
extern int stop_print_at_null;
extern int prettyprint_structs;
extern int prettyprint_arrays;
extern int unionprint;
extern int addressprint;
extern int inspect_it;

int val_print(type* type, const unsigned char* valaddr, int embedded_offset, CORE_ADDR address, ui_file* stream,
              int format, int deref_ref, int recurse, val_prettyprint pretty);
int common_val_print(value* val, ui_file* stream, int format, int deref_ref, int recurse, val_prettyprint pretty);
void print_longest(ui_file* stream, int format, int use_c_format, LONGEST val_long);
void print_floating(const unsigned char* valaddr, type* type, ui_file* stream);
void print_decimal_floating(const unsigned char* valaddr, type* type, ui_file* stream);
void val_print_type_code_int(type* type, const unsigned char* valaddr, ui_file* stream);
// A flag set: "[ ", the name (or "#BIT") of each set bit that has a field, "]".
void val_print_type_code_flags(type* type, const unsigned char* valaddr, ui_file* stream);
// A function: "{TYPE} " and its address, with the symbol there when it has one.
void val_print_function(type* type, CORE_ADDR address, ui_file* stream);
// A reference value: "@ADDRESS" (with addressprint), then with DEREF_REF ": " and the
// value referred to, or "???" when its type is not known.
void val_print_reference(type* type, const unsigned char* valaddr, ui_file* stream, int format, int deref_ref,
                         int recurse, val_prettyprint pretty);
// Integers of any byte length in the target byte order: "0x" and every byte in two hex
// digits; every bit; "0" and octal digits; unsigned decimal; the bytes from the most
// significant non-zero one as characters of the current language. Leading zeros are
// printed except by the decimal and character forms.
void print_hex_chars(ui_file* stream, const unsigned char* valaddr, unsigned len);
void print_binary_chars(ui_file* stream, const unsigned char* valaddr, unsigned len);
void print_octal_chars(ui_file* stream, const unsigned char* valaddr, unsigned len);
void print_decimal_chars(ui_file* stream, const unsigned char* valaddr, unsigned len);
void print_char_chars(ui_file* stream, const unsigned char* valaddr, unsigned len);
int val_print_string(CORE_ADDR addr, int len, int width, ui_file* stream);
void val_print_array_elements(type* type, const unsigned char* valaddr, CORE_ADDR address, ui_file* stream,
                              int format, int deref_ref, int recurse, val_prettyprint pretty, unsigned i);
int longest_to_int(LONGEST arg);
// Whether "set print array-indexes" is on.
int print_array_indexes_p();
// A name read from an object file, with control bytes written as "\\%03o" escapes.
std::string object_name_text(const char* name);
void fputs_object_name(const char* name, ui_file* stream);
// A text placed inside a quoted string of the inspect (epoch) forms: backslash and double
// quote escaped.
std::string inspect_quoted(const char* text);
