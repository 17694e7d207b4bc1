// The C family's printers: characters and strings, values, and types.
#pragma once

#include "dorv/shell/defs.h"
#include "dorv/value/value.h"

struct type;
struct ui_file;
struct value;

void c_emit_char(int c, ui_file* stream, int quoter);
void c_printchar(int c, ui_file* stream);
void c_printstr(ui_file* stream, const unsigned char* string, unsigned length, int width, int force_ellipses);
int c_val_print(type* type, const unsigned char* valaddr, int embedded_offset, CORE_ADDR address, ui_file* stream,
                int format, int deref_ref, int recurse, int pretty);
int c_value_print(value* val, ui_file* stream, int format, int pretty);
// Whether values of a type print as characters and strings in a format (0 or 's'; no
// other letter makes a type textual).
int textual_element_type(type* t, int format);
// A function's address as a pointer to it gives it: its descriptor's address first when
// the architecture calls through descriptors, then the address and the function's name.
void print_function_pointer_address(CORE_ADDR addr, ui_file* stream);
void c_print_type(type* type, const char* varstring, ui_file* stream, int show, int level);
void c_type_print_base(type* type, ui_file* stream, int show, int level);
void c_type_print_varspec_prefix(type* type, ui_file* stream, int show, int passed_a_ptr, int need_post_space);
void c_type_print_varspec_suffix(type* type, ui_file* stream, int show, int passed_a_ptr, int demangled_args);
void c_type_print_modifier(type* type, ui_file* stream, int need_pre_space, int need_post_space);
void c_type_print_args(type* type, ui_file* stream);
int is_type_conversion_operator(const char* name);
void print_type_scalar(type* type, LONGEST val, ui_file* stream);
void whatis_exp(char* exp, int show);

// Structures and classes: the brace group of the fields and base classes, the vtable entry
// type, pointers to data members, and the settings that shape them.
extern int static_field_print;
extern int vtblprint;
extern int objectprint;
void cp_print_value_fields(struct type* type, struct type* real_type, const unsigned char* valaddr, int offset, CORE_ADDR address,
                           ui_file* stream, int format, int recurse, val_prettyprint pretty, struct type** dont_print_vb,
                           int dont_print_statmem);
// Whether the bytes of (non-static) field i of a structure lie inside it.
int field_inside(type* type, int i);
// What comes before the value of field i in a brace group: ", " unless it is the first,
// the "members of" heading after base classes when pretty, the indentation or a wrap
// point, and "static ", the name and " = " (the quoted forms under "inspect"). An unnamed
// field takes " = " only when asked.
void print_field_label(type* type, int i, int first, int recurse, int pretty, int equals_when_unnamed,
                       ui_file* stream);
int cp_is_vtbl_ptr_type(type* type);
int cp_is_vtbl_member(type* type);
void cp_print_class_member(const unsigned char* valaddr, struct type* domain, ui_file* stream, const char* prefix);

// Type printing in the current language.
struct symbol;
void type_print(type* type, const char* varstring, ui_file* stream, int show);
void typedef_print(type* type, symbol* newobj, ui_file* stream);
