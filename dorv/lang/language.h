// Source languages: the descriptor every language fills, the registry of descriptors, the
// current language with its automatic and manual modes, and the type and range checks.
#pragma once

#include "dorv/shell/defs.h"
#include "dorv/expr/expression.h"

struct dorvarch;
struct frame_info;
struct symtab;
struct ui_file;
struct value;

enum range_mode_t { range_mode_auto, range_mode_manual };
enum range_check_t { range_check_off, range_check_warn, range_check_on };
enum type_mode_t { type_mode_auto, type_mode_manual };
enum type_check_t { type_check_off, type_check_warn, type_check_on };
enum case_mode_t { case_mode_auto, case_mode_manual };
enum case_sensitivity_t { case_sensitive_on, case_sensitive_off };
enum array_ordering { array_row_major, array_column_major };
enum language_mode_t { language_mode_automatic, language_mode_manual };

// One row of a language's operator table, as the expression printer reads it.
enum precedence {
  PREC_NULL, PREC_COMMA, PREC_ABOVE_COMMA, PREC_ASSIGN, PREC_LOGICAL_OR, PREC_LOGICAL_AND,
  PREC_BITWISE_IOR, PREC_BITWISE_AND, PREC_BITWISE_XOR, PREC_EQUAL, PREC_ORDER, PREC_SHIFT,
  PREC_ADD, PREC_MUL, PREC_REPEAT, PREC_HYPER, PREC_PREFIX, PREC_SUFFIX, PREC_BUILTIN_FUNCTION
};
struct op_print {
  const char* string;
  exp_opcode opcode;
  int precedence;
  int right_assoc;
};

struct language_arch_info {
  type** primitive_type_vector;
  type* string_char_type;
};

struct language_defn {
  const char* la_name;
  enum language la_language;
  range_check_t la_range_check;
  type_check_t la_type_check;
  case_sensitivity_t la_case_sensitivity;
  array_ordering la_array_ordering;
  const exp_descriptor* la_exp_desc;
  int (*la_parser)();
  void (*la_error)(const char* msg);
  void (*la_post_parser)(expression** expp, int void_context_p);
  void (*la_printchar)(int ch, ui_file* stream);
  void (*la_printstr)(ui_file* stream, const unsigned char* string, unsigned length, int width, int force_ellipses);
  void (*la_emitchar)(int ch, ui_file* stream, int quoter);
  void (*la_print_type)(type* t, const char* varstring, ui_file* stream, int show, int level);
  int (*la_val_print)(type* t, const unsigned char* valaddr, int embedded_offset, CORE_ADDR address,
                      ui_file* stream, int format, int deref_ref, int recurse, int pretty);
  int (*la_value_print)(value* val, ui_file* stream, int format, int pretty);
  CORE_ADDR (*skip_trampoline)(frame_info* frame, CORE_ADDR pc);
  value* (*la_value_of_this)(int complain);
  symbol* (*la_lookup_symbol_nonlocal)(const char* name, const char* linkage_name, const block* block, int domain,
                                       symtab** symtab);
  type* (*la_lookup_transparent_type)(const char* name);
  char* (*la_demangle)(const char* mangled, int options);
  char* (*la_class_name_from_physname)(const char* physname);
  const op_print* la_op_print_tab;
  char c_style_arrays;
  char string_lower_bound;
  const char* (*la_word_break_characters)();
  char** (*la_make_symbol_completion_list)(char* text, char* word);
  void (*la_language_arch_info)(dorvarch* dorvarch, language_arch_info* info);
  void (*la_print_array_index)(value* index_value, ui_file* stream, int format, int pretty);
  int (*la_pass_by_reference)(type* t);
  long la_magic;
};
constexpr long LANG_MAGIC = 910823L;

extern const language_defn* current_language;
extern const language_defn* expected_language;
extern language_mode_t language_mode;
extern range_mode_t range_mode;
extern range_check_t range_check;
extern type_mode_t type_mode;
extern type_check_t type_check;
extern case_mode_t case_mode;
extern case_sensitivity_t case_sensitivity;

void add_language(const language_defn* lang);
// The C descriptor.
const language_defn* c_language_descriptor();
// The C primitive types, for every language whose expressions name no types of their own.
void c_language_arch_info(dorvarch* dorvarch, language_arch_info* lai);
// The descriptors' non-local lookup for languages without namespaces: the block's static
// block, then the global blocks.
symbol* basic_nonlocal(const char* name, const char* linkage_name, const block* block, int domain, symtab** s);
enum language language_enum(const char* name);
const language_defn* language_def(enum language lang);
const char* language_str(enum language lang);
enum language set_language(enum language lang);
void language_info(int quietly);

CORE_ADDR skip_language_trampoline(frame_info* frame, CORE_ADDR pc);
char* language_demangle(const language_defn* current_language, const char* mangled, int options);
char* language_class_name_from_physname(const language_defn* current_language, const char* physname);
int language_pass_by_reference(type* t);
int default_pass_by_reference(type* t);
const char* default_word_break_characters();
void default_print_array_index(value* index_value, ui_file* stream, int format, int pretty);
type* language_string_char_type(const language_defn* la, dorvarch* dorvarch);
type* language_lookup_primitive_type_by_name(const language_defn* la, dorvarch* dorvarch, const char* name);

void type_error(const char* fmt, ...) ATTRIBUTE_PRINTF(1, 2);
void range_error(const char* fmt, ...) ATTRIBUTE_PRINTF(1, 2);
type* lang_bool_type();
int value_true(value* val);

// Through the current language's descriptor.
#define LA_PRINT_TYPE(type, varstring, stream, show, level) \
  (current_language->la_print_type(type, varstring, stream, show, level))
#define LA_VAL_PRINT(type, valaddr, offset, addr, stream, fmt, deref, recurse, pretty) \
  (current_language->la_val_print(type, valaddr, offset, addr, stream, fmt, deref, recurse, pretty))
#define LA_VALUE_PRINT(val, stream, fmt, pretty) (current_language->la_value_print(val, stream, fmt, pretty))
#define LA_PRINT_CHAR(ch, stream) (current_language->la_printchar(ch, stream))
#define LA_PRINT_STRING(stream, string, length, width, force_ellipses) \
  (current_language->la_printstr(stream, string, length, width, force_ellipses))
#define LA_EMIT_CHAR(ch, stream, quoter) (current_language->la_emitchar(ch, stream, quoter))

// What the command loop and the other modules ask of the current language: the checks
// after every command (language changed, frame language) and C as the language at
// start-up; its word-break characters for completion, its code, whether names compare
// without case, its non-local and transparent-type lookups, its array flags (arrays decay
// to pointers; the first index of a string), and whether the language follows the
// selected frame (language mode "auto").
void check_language_after_command();
void set_language_c_at_startup();
const char* current_language_word_break_characters();
enum language current_language_enum();
bool case_sensitivity_is_off();
struct symbol;
struct symtab;
struct block;
// The non-local step of a lookup made in the language given (that language's hook).
symbol* language_lookup_symbol_nonlocal(enum language lang, const char* name, const char* linkage_name,
                                        const block* block, int domain, symtab** symtab);
type* language_lookup_transparent_type(const char* name);
int current_language_c_style_arrays();
int current_language_string_lower_bound();
bool language_mode_auto();
