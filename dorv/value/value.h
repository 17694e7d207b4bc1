// The debugger's values: a datum of the program or of the debugger with its type, its
// bytes in target order and where those bytes live; the chain of the current command's
// values, the value history, numbers in and out of target bytes, fields and bitfields,
// and the standard coercions.
#pragma once

#include "dorv/shell/defs.h"
#include "dorv/frame/frame_id.h"

struct type;
struct value;
struct internalvar;
struct ui_file;
struct objfile;
struct frame_info;
struct fn_field;
struct member_function;
struct symbol;

enum lval_type {
  not_lval = 0,
  lval_memory = 1,
  lval_register = 2,
  lval_internalvar = 3,
  lval_internalvar_component = 4,
};

// Values bigger than this are refused before anything is allocated.
constexpr unsigned MAX_VALUE_CONTENTS = 64u * 1024 * 1024;

// Allocation and copies. Every constructor pushes the new value on the chain.
value* allocate_value(type* type);
value* allocate_repeat_value(type* type, int count);
value* value_copy(value* v);
// Grows the contents when the new type is longer; the value itself stays where it is.
value* value_change_enclosing_type(value* v, type* new_type);
// Frees a value that was released from the chain.
void value_free(value* v);

// Accessors.
type* value_type(value* v);
void deprecated_set_value_type(value* v, type* type);
type* value_enclosing_type(value* v);
int value_offset(value* v);
void set_value_offset(value* v, int offset);
int value_bitpos(value* v);
void set_value_bitpos(value* v, int bitpos);
int value_bitsize(value* v);
void set_value_bitsize(value* v, int bitsize);
int value_embedded_offset(value* v);
void set_value_embedded_offset(value* v, int offset);
int value_pointed_to_offset(value* v);
void set_value_pointed_to_offset(value* v, int offset);
int value_lazy(value* v);
void set_value_lazy(value* v, int lazy);
int value_optimized_out(value* v);
void set_value_optimized_out(value* v, int optimized_out);
// Fetches a lazy value; an optimized-out one (its contents only zeros) is the error
// "value has been optimized out". For callers that follow a pointer's value or compute
// with it.
void error_if_optimized_out(value* v);
int value_initialized(value* v);
void set_value_initialized(value* v, int initialized);
int deprecated_value_modifiable(value* v);
void deprecated_set_value_modifiable(value* v, int modifiable);
value* value_next(value* v);
lval_type* deprecated_value_lval_hack(value* v);
CORE_ADDR* deprecated_value_address_hack(value* v);
internalvar** deprecated_value_internalvar_hack(value* v);
frame_id* deprecated_value_frame_id_hack(value* v);
short* deprecated_value_regnum_hack(value* v);
#define VALUE_LVAL(v) (*deprecated_value_lval_hack(v))
#define VALUE_ADDRESS(v) (*deprecated_value_address_hack(v))
#define VALUE_INTERNALVAR(v) (*deprecated_value_internalvar_hack(v))
#define VALUE_FRAME_ID(v) (*deprecated_value_frame_id_hack(v))
#define VALUE_REGNUM(v) (*deprecated_value_regnum_hack(v))

// Contents: the raw forms never fetch; the others fetch a lazy value first.
unsigned char* value_contents_raw(value* v);
unsigned char* value_contents_all_raw(value* v);
const unsigned char* value_contents(value* v);
// The contents of an operand that is converted, computed with or compared: as
// `value_contents`, but an optimized-out value is the error of `error_if_optimized_out`,
// so that no result is made up from its zeros.
const unsigned char* value_operand_contents(value* v);
unsigned char* value_contents_writeable(value* v);
const unsigned char* value_contents_all(value* v);
int value_contents_equal(value* a, value* b);

// The chain.
value* value_mark();
void value_free_to_mark(value* mark);
void free_all_values();
void release_value(value* v);
value* value_release_to_mark(value* mark);

// History.
int record_latest_value(value* v);
value* access_value_history(int num);
void preserve_values(objfile* objfile);
// The count of recorded values, and the recorded value itself (1 to the count), for walks
// over the whole history.
int value_history_length();
value* value_history_entry(int absnum);
void show_values(char* num_exp, int from_tty);

// Numbers out of values and values out of numbers.
LONGEST value_as_long(value* v);
long double value_as_double(value* v);
CORE_ADDR value_as_address(value* v);
LONGEST unpack_long(type* type, const unsigned char* valaddr);
long double unpack_double(type* type, const unsigned char* valaddr, int* invalid);
CORE_ADDR unpack_pointer(type* type, const unsigned char* valaddr);
void pack_long(unsigned char* buf, type* type, LONGEST num);
value* value_from_longest(type* type, LONGEST num);
value* value_from_pointer(type* type, CORE_ADDR addr);
value* value_from_double(type* type, long double num);
value* value_from_decfloat(type* type, const unsigned char* decbytes);
value* value_from_string(const char* text);

// Structure members.
value* value_primitive_field(value* arg1, int offset, int fieldno, type* arg_type);
value* value_field(value* arg1, int fieldno);
value* value_static_field(type* type, int fieldno);
value* value_fn_field(value** arg1p, member_function* f, int j, type* type, int offset);
LONGEST unpack_field_as_long(type* type, const unsigned char* valaddr, int fieldno);
void modify_field(unsigned char* addr, LONGEST fieldval, int bitpos, int bitsize);

// Coercions.
value* coerce_ref(value* v);
value* coerce_array(value* v);
value* coerce_enum(value* v);
value* coerce_number(value* v);
int using_struct_return(type* value_type);

// Printing a value whole, as the print commands do (replaced by the value printers).
enum val_prettyprint { Val_no_prettyprint = 0, Val_prettyprint = 1, Val_pretty_default = 2 };
int value_print(value* val, ui_file* stream, int format, val_prettyprint pretty);

// Convenience variables.
internalvar* lookup_only_internalvar(const char* name);
internalvar* create_internalvar(const char* name);
internalvar* lookup_internalvar(const char* name);
value* value_of_internalvar(internalvar* var);
void set_internalvar(internalvar* var, value* val);
void set_internalvar_component(internalvar* var, int offset, int bitpos, int bitsize, value* newvalue);
char* internalvar_name(internalvar* var);
// Whether the variable holds a value (its type is not void).
int internalvar_is_set(internalvar* var);
// Every variable, newest first, for walks such as preserve_values.
internalvar* internalvar_list();
internalvar* internalvar_next(internalvar* var);
// The variable's own value (not a copy): for walks that fix its types up.
value* internalvar_value(internalvar* var);
void show_convenience(char* ignore, int from_tty);
void init_if_undefined_command(char* args, int from_tty);

// Setting an integer convenience variable, and an integer value of the history or of a
// convenience variable as a line number (false when it is not an integer).
void set_internalvar_integer(const char* name, LONGEST value);
bool history_value_as_line(int index, LONGEST* value);
bool convenience_value_as_line(const char* name, LONGEST* value);
