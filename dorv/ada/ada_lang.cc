// The Ada language descriptor: which operation fills each slot, the operator table used
// to print expressions, the primitive types of each architecture, and start-up.
#include "dorv/ada/ada_lang.h"

#include "dorv/ada/ada_complete.h"
#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/lang/language.h"
#include "dorv/symtab/lookup.h"
#include "dorv/types/dorvtypes.h"

namespace {

// Connects the rest of the program to Ada through one descriptor, ada_language_defn, which gathers
// the parsing, lookup, evaluation and printing hooks. At start-up _initialize_ada_language
// registers it and starts the lookup and name modules; ada_language_arch_info, held in one of its
// slots, builds the primitive types for the architecture passed in. The operator table pairs
// printed spellings with opcodes and precedences and ends in a null row; "-", "+" and "not " occur
// twice because the same spelling serves two opcodes.
const op_print ada_op_print_tab[] = {
    {":=", BINOP_ASSIGN, PREC_ASSIGN, 1},
    {"or else", BINOP_LOGICAL_OR, PREC_LOGICAL_OR, 0},
    {"and then", BINOP_LOGICAL_AND, PREC_LOGICAL_AND, 0},
    {"or", BINOP_BITWISE_IOR, PREC_BITWISE_IOR, 0},
    {"xor", BINOP_BITWISE_XOR, PREC_BITWISE_XOR, 0},
    {"and", BINOP_BITWISE_AND, PREC_BITWISE_AND, 0},
    {"=", BINOP_EQUAL, PREC_EQUAL, 0},
    {"/=", BINOP_NOTEQUAL, PREC_EQUAL, 0},
    {"<=", BINOP_LEQ, PREC_ORDER, 0},
    {">=", BINOP_GEQ, PREC_ORDER, 0},
    {">", BINOP_GTR, PREC_ORDER, 0},
    {"<", BINOP_LESS, PREC_ORDER, 0},
    {">>", BINOP_RSH, PREC_SHIFT, 0},
    {"<<", BINOP_LSH, PREC_SHIFT, 0},
    {"+", BINOP_ADD, PREC_ADD, 0},
    {"-", BINOP_SUB, PREC_ADD, 0},
    {"&", BINOP_CONCAT, PREC_ADD, 0},
    {"*", BINOP_MUL, PREC_MUL, 0},
    {"/", BINOP_DIV, PREC_MUL, 0},
    {"rem", BINOP_REM, PREC_MUL, 0},
    {"mod", BINOP_MOD, PREC_MUL, 0},
    {"**", BINOP_EXP, PREC_REPEAT, 0},
    {"@", BINOP_REPEAT, PREC_REPEAT, 0},
    {"-", UNOP_NEG, PREC_PREFIX, 0},
    {"+", UNOP_PLUS, PREC_PREFIX, 0},
    {"not ", UNOP_LOGICAL_NOT, PREC_PREFIX, 0},
    {"not ", UNOP_COMPLEMENT, PREC_PREFIX, 0},
    {"abs ", UNOP_ABS, PREC_PREFIX, 0},
    {".all", UNOP_IND, PREC_SUFFIX, 1},
    {"'access", UNOP_ADDR, PREC_SUFFIX, 1},
    {"'size", ada_op(OP_ATR_SIZE), PREC_SUFFIX, 1},
    {nullptr, OP_NULL, PREC_NULL, 0},
};

// The parser hook: the limited warnings count afresh for each expression.
int parse() {
  warnings_issued = 0;
  return ada_parse();
}

// The hook's signature has no type length, so this adapter supplies a fixed length of 1.
void emit_char(int c, ui_file* stream, int quoter) { ada_emit_char(c, stream, quoter, 1); }

}  // namespace

// The entries are positional and must follow the field order of exp_descriptor.
const exp_descriptor ada_exp_descriptor = {ada_print_subexp, ada_operator_length, ada_op_name, ada_dump_subexp_body,
                                           ada_evaluate_subexp};

// Positional as well: a new slot in language_defn needs a value at the same place here, and a null
// fills a slot for which Ada supplies nothing. The parse and emit_char entries are the local
// wrappers above.
const language_defn ada_language_defn = {
    "ada", language_ada, range_check_off, type_check_off, case_sensitive_on, array_row_major, &ada_exp_descriptor,
    parse, ada_error, ada_resolve, ada_printchar, ada_printstr, emit_char, ada_print_type, ada_val_print,
    ada_value_print, nullptr, nullptr, ada_lookup_symbol_nonlocal, basic_lookup_transparent_type, ada_la_decode,
    nullptr, ada_op_print_tab, 0, 1, ada_get_dorv_completer_word_break_characters, ada_make_symbol_completion_list,
    ada_language_arch_info, ada_print_array_index, default_pass_by_reference, LANG_MAGIC};

void ada_language_arch_info(dorvarch* arch, language_arch_info* lai) {
  int int_length = dorvarch_int_bit(arch) / TARGET_CHAR_BIT;
  // Thirteen zeroed slots for twelve types: indexes 0 to 11 are filled and slot 12 stays null, so
  // adding a type means raising the count to keep a null at the end.
  auto** vec = static_cast<type**>(dorvarch_obstack_zalloc(arch, 13 * sizeof(type*)));
  vec[0] = init_type(TYPE_CODE_INT, int_length, 0, "integer", nullptr);
  vec[1] = init_type(TYPE_CODE_INT, dorvarch_long_bit(arch) / TARGET_CHAR_BIT, 0, "long_integer", nullptr);
  vec[2] = init_type(TYPE_CODE_INT, dorvarch_short_bit(arch) / TARGET_CHAR_BIT, 0, "short_integer", nullptr);
  vec[3] = init_type(TYPE_CODE_INT, 1, 0, "character", nullptr);
  vec[4] = build_flt(dorvarch_float_bit(arch), "float", dorvarch_float_format(arch));
  vec[5] = build_flt(dorvarch_double_bit(arch), "long_float", dorvarch_double_format(arch));
  vec[6] = builtin_type(arch)->builtin_void;
  vec[7] = init_type(TYPE_CODE_INT, dorvarch_long_long_bit(arch) / TARGET_CHAR_BIT, 0, "long_long_integer", nullptr);
  // Long_Long_Float is the 8-byte format, not the architecture's wider long double.
  vec[8] = build_flt(dorvarch_double_bit(arch), "long_long_float", dorvarch_double_format(arch));
  // These two share the code and length of "integer"; no lower bound is recorded in them.
  vec[9] = init_type(TYPE_CODE_INT, int_length, 0, "natural", nullptr);
  vec[10] = init_type(TYPE_CODE_INT, int_length, 0, "positive", nullptr);
  // The pointer gets a void target of its own, so naming it does not rename the pointer type that
  // belongs to builtin_void.
  type* address = lookup_pointer_type(init_type(TYPE_CODE_VOID, 1, 0, "system__address", nullptr));
  TYPE_NAME(address) = const_cast<char*>("system__address");
  vec[11] = address;
  lai->primitive_type_vector = vec;
  // Strings use the very type object listed as "character", not a second one-byte type.
  lai->string_char_type = vec[3];
}

void _initialize_ada_language() {
  add_language(&ada_language_defn);
  varsize_limit = 65536;
  ada_lookup_initialize();
  ada_names_initialize();
}
