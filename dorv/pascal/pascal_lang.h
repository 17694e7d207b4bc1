// Pascal: the parser, the string records Pascal compilers write, the character and string
// printers, the type and value printers, and the name of a Pascal main program.
#pragma once

#include "dorv/shell/defs.h"

struct type;
struct ui_file;
struct value;

// The grammar's entry (generated), and the descriptor's parser around it: each parse
// starts with fresh state and frees what an error leaves behind.
int pascal_parse();
int pascal_parse_expression();
void pascal_error(const char* msg);

// The Pascal run time's marker and its two names for the main program.
constexpr const char* WRL_P_INITIALIZE = "_p_initialize";
constexpr const char* WRL_MAIN_PROGRAM_NAME_1 = "_p__M0_main_program";
constexpr const char* WRL_MAIN_PROGRAM_NAME_2 = "pascal_main_program";
const char* pascal_main_name();

// 2 for a short string record { length; st }, 3 for a schema string { Capacity; length;
// chars }, else 0 with the out-parameters (each may be null) left as they were.
int is_pascal_string_type(type* type, int* length_pos, int* length_size, int* string_pos, int* char_size,
                          const char** arrayname);

// One character as a literal piece: quoted when printable (the apostrophe doubled), else
// "#" and its code; *in_quotes tells whether a quote is open before and after.
void pascal_one_char(int c, ui_file* stream, int* in_quotes);
void pascal_printchar(int c, ui_file* stream);
void pascal_emit_char(int c, ui_file* stream, int quoter);
void pascal_printstr(ui_file* stream, const unsigned char* string, unsigned length, int width, int force_ellipses);

void pascal_print_type(type* type, const char* varstring, ui_file* stream, int show, int level);
void pascal_type_print_base(type* type, ui_file* stream, int show, int level);
void pascal_type_print_varspec_prefix(type* type, ui_file* stream, int show, int passed_a_ptr);
void pascal_type_print_varspec_suffix(type* type, ui_file* stream, int show, int passed_a_ptr, int demangled_args);
void pascal_type_print_method_args(const char* physname, const char* methodname, ui_file* stream);

extern int pascal_static_field_print;
int pascal_val_print(type* type, const unsigned char* valaddr, int embedded_offset, CORE_ADDR address,
                     ui_file* stream, int format, int deref_ref, int recurse, int pretty);
int pascal_value_print(value* val, ui_file* stream, int format, int pretty);
void pascal_object_print_value_fields(type* type, const unsigned char* valaddr, CORE_ADDR address, ui_file* stream,
                                      int format, int recurse, int pretty, struct type** dont_print_vb,
                                      int dont_print_statmem);
int pascal_object_is_vtbl_ptr_type(type* type);
int pascal_object_is_vtbl_member(type* type);
