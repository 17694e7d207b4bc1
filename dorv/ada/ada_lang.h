// Ada: decoded names, lookup, the expression grammar, overload resolution, evaluation,
// scalar encodings and the type and value printers, and the array, record and variant
// services they use.
#pragma once

#include "dorv/expr/expression.h"
#include "dorv/shell/defs.h"

struct block;
struct symbol;
struct symtab;
struct type;
struct value;
struct ui_file;
struct dorvarch;
struct minimal_symbol;
struct partial_symbol;
struct partial_symtab;
struct general_symbol_info;
struct language_arch_info;
struct language_defn;
struct objfile;

// The opcodes only Ada uses, after the last standard one.
enum ada_operator {
  BINOP_IN_BOUNDS = OP_DECFLOAT + 1,
  TERNOP_IN_RANGE,
  OP_ATR_FIRST,
  OP_ATR_LAST,
  OP_ATR_LENGTH,
  OP_ATR_IMAGE,
  OP_ATR_MAX,
  OP_ATR_MIN,
  OP_ATR_MODULUS,
  OP_ATR_POS,
  OP_ATR_SIZE,
  OP_ATR_TAG,
  OP_ATR_VAL,
  UNOP_QUAL,
  UNOP_IN_RANGE,
  OP_AGGREGATE,
  OP_OTHERS,
  OP_CHOICES,
  OP_POSITIONAL,
  OP_DISCRETE_RANGE,
  OP_ADA_LAST
};
static_assert(BINOP_IN_BOUNDS == 99 && OP_DISCRETE_RANGE == 118);
constexpr exp_opcode ada_op(ada_operator op) { return static_cast<exp_opcode>(op); }

// ---- Names: encoding, decoding, matching.
struct ada_opname_map {
  const char* encoded;
  const char* decoded;
  exp_opcode op;
};
// 21 rows and an all-null end row.
extern const ada_opname_map ada_opname_table[];
constexpr const char* ADA_MAIN_PROGRAM_SYMBOL_NAME = "__kemb_ada_main_program_name";
// The same string as the machine's Ada binder (gnatbind) exports it; looked for when the
// program has no symbol of the name above.
constexpr const char* ADA_BINDER_MAIN_PROGRAM_SYMBOL_NAME = "__gnat_ada_main_program_name";

const char* ada_encode(const char* decoded);
char* ada_fold_name(const char* name);
const char* ada_decode(const char* encoded);
char* ada_la_decode(const char* encoded, int options);
const char* ada_decode_symbol(const general_symbol_info* gsymbol);
int ada_match_name(const char* sym_name, const char* name, int wild);
int wild_match(const char* name0, int name_len, const char* sym_name);
int is_name_suffix(const char* str);
const char* ada_decoded_op_name(exp_opcode op);
const char* ada_unqualified_name(const char* decoded);
char* add_angle_brackets(const char* str);
int ada_name_prefix_len(const char* name);
int is_suffix(const char* str, const char* suffix);
int field_name_match(const char* field_name, const char* target);
int ada_suppress_symbol_printing(symbol* sym);
int is_suppressed_name(const char* name);
const char* ada_main_name();
enum language ada_update_initial_language(enum language lang);
// Start-up: the decoded-name store.
void ada_names_initialize();

// ---- Symbol lookup.
struct ada_symbol_candidate {
  symbol* sym;
  const struct block* block;
  struct symtab* symtab;
};
int ada_lookup_symbol_list(const char* name, const struct block* block, int domain, ada_symbol_candidate** results);
symbol* ada_lookup_encoded_symbol(const char* name, const struct block* block, int domain,
                                  const struct block** block_found, struct symtab** symtab);
symbol* ada_lookup_symbol(const char* name, const struct block* block, int domain, int* is_a_field_of_this,
                          struct symtab** symtab);
symbol* ada_lookup_symbol_nonlocal(const char* name, const char* linkage_name, const struct block* block, int domain,
                                   struct symtab** symtab);
symbol* standard_lookup(const char* name, const struct block* block, int domain);
minimal_symbol* ada_lookup_simple_minsym(const char* name);
// Renaming kinds.
enum ada_renaming_category {
  ADA_NOT_RENAMING,
  ADA_OBJECT_RENAMING,
  ADA_EXCEPTION_RENAMING,
  ADA_PACKAGE_RENAMING,
  ADA_SUBPROGRAM_RENAMING
};
int ada_parse_renaming(symbol* sym, const char** renamed_entity, int* len, const char** renaming_expr);
symtab* symtab_for_sym(symbol* sym);
// An error when the value in memory runs past the end of the data object that holds it,
// by the symbol table's size of that object; NAME names the object, or null for the
// symbol table's name.
void check_object_extent(struct value* val, const char* name);
int is_nonfunction(ada_symbol_candidate* syms, int n);
// The first partial symbol of the domain in the global or static list of the table whose
// name matches (wild, or the name, or "_ada_" and the name, then a name suffix).
partial_symbol* ada_lookup_partial_symbol(partial_symtab* pst, const char* name, int global, int domain, int wild);
void ada_lookup_initialize();

// ---- Grammar and scanner.
int ada_parse();
void ada_error(const char* msg);
// The scanner over lexptr (the grammar's yylex).
int ada_lex();
// An operator symbol without its quotes ("mod", "+", any case) rewritten in place as the
// decoded operator name with them ("\"mod\""); the buffer has room for the two quotes.
// Error "Invalid operator symbol `%s'" for no operator.
stoken string_to_operator(stoken string);
void lexer_init();
type* type_int();
type* type_long();
type* type_long_long();
type* type_float();
type* type_double();
type* type_long_double();
type* type_char();
type* type_system_address();
// The parse-lifetime space for names and strings.
char* ada_parse_save(const char* text, int len);
// A zeroed block of SIZE bytes with the same lifetime.
void* ada_parse_alloc(size_t size);

// ---- Names in the parser.
type* write_var_or_type(const struct block* block, stoken name);
void write_var_from_sym(const block* orig_left_context, const struct block* block, symbol* sym);
void write_name_assoc(stoken name);
const block* block_lookup(const block* context, char* raw_name);
type* find_primitive_type(const char* name);
int ada_get_field_index(type* type, const char* field_name, int maybe_missing);
int ada_nget_field_index(type* type, const char* field_name0, int field_name_len, int maybe_missing);
int chop_selector(const char* name, int end);
const char* chop_separator(const char* name);

// ---- Overload resolution and menus.
void ada_resolve(expression** expp, int void_context_p);
int ada_resolve_function(ada_symbol_candidate* syms, int nsyms, value** args, int nargs, const char* name,
                         type* context_type);
int user_select_syms(ada_symbol_candidate* syms, int nsyms, int max_results);
int get_selections(int* choices, int n_choices, int max_results, int is_all_choice, const char* annotation_suffix);
int encoded_ordered_before(const char* n1, const char* n2);
void sort_choices(ada_symbol_candidate* syms, int nsyms);
int numeric_type_p(type* t);
int integer_type_p(type* t);
int scalar_type_p(type* t);
int discrete_type_p(type* t);

// ---- Evaluation.
extern const exp_descriptor ada_exp_descriptor;
value* ada_evaluate_subexp(type* expect_type, expression* exp, int* pos, enum noside noside);
void ada_operator_length(expression* exp, int pc, int* oplenp, int* argsp);
void ada_forward_operator_length(expression* exp, int pc, int* oplenp, int* argsp);
const char* ada_op_name(exp_opcode opcode);
void ada_print_subexp(expression* exp, int* pos, ui_file* stream, int prec);
int ada_dump_subexp_body(expression* exp, ui_file* stream, int elt);
value* ada_value_binop(value* arg1, value* arg2, exp_opcode op);
int ada_value_equal(value* arg1, value* arg2);
value* ada_value_cast(type* t, value* arg2, enum noside noside);
value* cast_to_fixed(type* t, value* arg);
value* cast_from_fixed_to_double(value* arg);
value* coerce_for_assign(type* t, value* val);
LONGEST pos_atr(value* arg);
value* value_pos_atr(value* arg);
value* value_val_atr(type* t, value* arg);
const char* ada_attribute_name(exp_opcode op);
// Assigns the aggregate at *POS into TARGET's host copy; the caller writes it back.
value* ada_assign_aggregate(value* target, expression* exp, int* pos, enum noside noside);
// The type of a subexpression, evaluated without side effects.
value* evaluate_subexp_type(expression* exp, int* pos);

// ---- Completion and exception catchpoints (defined by their own module).
const char* ada_get_dorv_completer_word_break_characters();
char** ada_make_symbol_completion_list(char* text, char* word);
void ada_executable_changed_observer(void* unused);

// ---- The descriptor.
extern const language_defn ada_language_defn;
void ada_language_arch_info(dorvarch* arch, language_arch_info* lai);

// ---- Scalar encodings.
const char* fixed_type_info(type* t);
int ada_is_fixed_point_type(type* t);
long double ada_delta(type* t);
long double scaling_factor(type* t);
long double ada_fixed_to_float(type* t, LONGEST x);
LONGEST ada_float_to_fixed(type* t, long double x);
int ada_is_vax_floating_type(type* t);
int ada_vax_float_type_suffix(type* t);
value* ada_vax_float_print_function(type* t);
int ada_is_modular_type(type* t);
ULONGEST ada_modulus(type* t);
int ada_is_range_type_name(const char* name);
int ada_is_system_address_type(type* t);
int ada_is_character_type(type* t);
int ada_is_string_type(type* t);
const char* ada_enum_name(const char* name);

// ---- Printing.
void ada_print_type(type* t, const char* varstring, ui_file* stream, int show, int level);
int ada_val_print(type* t, const unsigned char* valaddr, int embedded_offset, CORE_ADDR address, ui_file* stream,
                  int format, int deref_ref, int recurse, int pretty);
int ada_value_print(value* val, ui_file* stream, int format, int pretty);
void ada_printchar(int c, ui_file* stream);
void ada_printstr(ui_file* stream, const unsigned char* string, unsigned length, int width, int force_ellipses);
void ada_emit_char(int c, ui_file* stream, int quoter, int type_len);
void ada_print_scalar(type* t, LONGEST val, ui_file* stream);
int print_optional_low_bound(ui_file* stream, type* t);

// ---- Arrays, descriptors and packed arrays; records, variants, tagged and fixed types.
extern int varsize_limit;
extern int warnings_issued;
void lim_warning(const char* format, ...) ATTRIBUTE_PRINTF(1, 2);
type* desc_base_type(type* t);
int ada_is_direct_array_type(type* t);
int ada_is_array_type(type* t);
int ada_is_simple_array_type(type* t);
int ada_is_array_descriptor_type(type* t);
int ada_is_bogus_array_descriptor(type* t);
int ada_is_packed_array_type(type* t);
type* ada_type_of_array(value* arr, int bounds);
value* ada_coerce_to_simple_array_ptr(value* arr);
value* ada_coerce_to_simple_array(value* arr);
type* ada_coerce_to_simple_array_type(type* t);
type* decode_packed_array_type(type* t);
value* decode_packed_array(value* arr);
value* ada_value_primitive_packed_val(value* obj, const unsigned char* valaddr, long offset, int bit_offset,
                                      int bit_size, type* t);
value* ada_value_subscript(value* arr, int arity, value** ind);
value* ada_value_ptr_subscript(value* arr, type* t, int arity, value** ind);
value* ada_value_slice(value* array, int low, int high);
value* ada_value_slice_ptr(value* array_ptr, type* t, int low, int high);
int ada_array_arity(type* t);
type* ada_array_element_type(type* t, int nindices);
type* ada_index_type(type* t, int n);
LONGEST ada_array_bound_from_type(type* arr_type, int n, int which, type** typep);
value* ada_array_bound(value* arr, int n, int which);
value* ada_array_length(value* arr, int n);
value* empty_array(type* arr_type, int low);
LONGEST discrete_type_high_bound(type* t);
LONGEST discrete_type_low_bound(type* t);
type* base_type(type* t);
value* ada_value_assign(value* toval, value* fromval);
void value_assign_to_component(value* container, value* component, value* val);
void check_size(type* t);
void ada_print_array_index(value* index_value, ui_file* stream, int format, int pretty);

const char* ada_type_name(type* t);
symbol* ada_find_any_symbol(const char* name);
type* ada_find_any_type(const char* name);
type* ada_check_typedef(type* t);
int ada_prefer_type(type* type0, type* type1);
symbol* ada_find_renaming_symbol(const char* name, const struct block* block);
int ada_is_tagged_type(type* t, int refok);
int ada_is_tag_type(type* t);
type* ada_tag_type(value* val);
value* ada_value_tag(value* val);
const char* ada_tag_name(value* tag);
type* ada_parent_type(type* t);
int ada_is_parent_field(type* t, int field_num);
int ada_is_wrapper_field(type* t, int field_num);
int ada_is_variant_part(type* t, int field_num);
int ada_is_others_clause(type* t, int field_num);
int ada_is_ignored_field(type* t, int field_num);
const char* ada_variant_discrim_name(type* type0);
type* ada_variant_discrim_type(type* var_type, type* outer_type);
type* ada_find_parallel_type(type* t, const char* suffix);
int ada_which_variant_applies(type* var_type, type* outer_type, const unsigned char* outer_valaddr);
int ada_scan_number(const char* str, int k, LONGEST* r, int* new_k);
int find_struct_field(const char* name, type* t, int offset, type** field_type_p, int* byte_offset_p, int* bit_offset_p,
                      int* bit_size_p, int* index_p);
int num_visible_fields(type* t);
value* ada_index_struct_field(int index, value* arg, int offset, type* t);
value* ada_value_struct_elt(value* arg, const char* name, int no_err);
type* ada_lookup_struct_elt_type(type* t, const char* name, int refok, int noerr, int* dispp);
type* ada_to_fixed_type(type* t, const unsigned char* valaddr, CORE_ADDR address, value* dval, int check_tag);
type* to_static_fixed_type(type* t);
type* static_unwrap_type(type* t);
type* to_fixed_range_type(const char* name, value* dval, objfile* objfile);
int ada_is_aligner_type(type* t);
type* ada_aligned_type(type* t);
const unsigned char* ada_aligned_value_addr(type* t, const unsigned char* valaddr);
value* unwrap_value(value* val);
value* ada_to_fixed_value(value* val);
value* ada_value_ind(value* val);
value* ada_coerce_ref(value* val);
value* value_from_contents_and_address(type* t, const unsigned char* valaddr, CORE_ADDR address);
value* get_var_value(const char* name, const char* err_msg);
