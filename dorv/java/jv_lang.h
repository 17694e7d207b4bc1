// Java: the parser, the primitive types, type signatures, the classes read from the
// program's run time, and the value and type printers.
#pragma once

#include "dorv/shell/defs.h"
#include "dorv/expr/expression.h"

struct type;
struct value;
struct ui_file;
struct objfile;
struct symtab;
struct obstack;
struct expression;

// The grammar's entry (generated), and the descriptor's parser around it.
int java_parse();
int java_parse_expression();
void java_error(const char* msg);

// The primitive types, made once at start-up.
extern type* java_int_type;
extern type* java_byte_type;
extern type* java_short_type;
extern type* java_long_type;
extern type* java_boolean_type;
extern type* java_char_type;
extern type* java_float_type;
extern type* java_double_type;
extern type* java_void_type;

// The primitive type of a signature character; an error for others.
type* java_primitive_type(int signature);
// The primitive type whose name is exactly the text, or null.
type* java_primitive_type_from_name(const char* name, int namelen);
// Signatures ([I, [Ljava/lang/String;) as Java type names.
int java_demangled_signature_length(const char* signature);
void java_demangled_signature_copy(char* result, const char* signature);
char* java_demangle_type_signature(const char* signature);
// element wrapped in dims array types.
type* java_array_type(type* element, int dims);
char* java_demangle(const char* mangled, int options);
char* java_class_name_from_physname(const char* physname);
const char* java_find_last_component(const char* name);
value* evaluate_subexp_java(type* expect_type, expression* exp, int* pos, enum noside noside);
void java_emit_char(int c, ui_file* stream, int quoter);
value* java_value_string(char* ptr, int len);

// Classes of the program, made into types on demand and kept under their names in the
// symbol table "<java-classes>" of an object file without a file.
objfile* get_dynamics_objfile();
// Discards the classes once the symbol tables are cleared (objfile null).
void java_forget_classes(objfile* objfile);
symtab* get_java_class_symtab();
type* java_lookup_class(const char* name);
char* get_java_utf8_name(obstack* obstack, value* name);
value* java_class_from_object(value* obj_val);
int java_class_is_primitive(value* clas);
type* type_from_class(value* clas);
type* java_link_class_type(type* type, value* clas);
type* get_java_object_type();
int get_java_object_header_size();
int is_object_type(type* type);

// The printers.
int java_value_print(value* val, ui_file* stream, int format, int pretty);
int java_val_print(type* type, const unsigned char* valaddr, int embedded_offset, CORE_ADDR address, ui_file* stream,
                   int format, int deref_ref, int recurse, int pretty);
void java_print_type(type* type, const char* varstring, ui_file* stream, int show, int level);
