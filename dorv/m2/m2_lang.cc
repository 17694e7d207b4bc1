// The Modula-2 descriptor: its evaluator (open-array subscripts and HIGH), operator table,
// builtin types, and its character and string printers.
#include "dorv/m2/m2_lang.h"

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/lang/language.h"
#include "dorv/lang/quoted_string.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/c_print.h"
#include "dorv/shell/interps.h"
#include "dorv/print/valprint.h"
#include "dorv/symtab/completion.h"
#include "dorv/symtab/lookup.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/members.h"
#include "dorv/value/valarith.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace {

// An open array's member NAME, cast to the type of its field FIELDNO when it differs.
value* open_array_member(value* array, type* array_type, const char* name, int fieldno, const char* missing) {
  value* member = value_struct_elt(&array, nullptr, name, nullptr, missing);
  type* field_type = TYPE_FIELD_TYPE(array_type, fieldno);
  if (value_type(member) != field_type) member = value_cast(field_type, member);
  return member;
}

// Takes over just two opcodes, BINOP_SUBSCRIPT and UNOP_HIGH, since both must recognise an open
// array, which reaches the debugger as a record. Any other opcode goes to evaluate_subexp_standard
// with *pos still on the opcode, because that evaluator reads it again for itself.
value* evaluate_subexp_modula2(type* expect_type, expression* exp, int* pos, enum noside noside) {
  int pc = *pos;
  switch (exp->elts[pc].opcode) {
    case BINOP_SUBSCRIPT: {
      (*pos)++;
      // Both operands are evaluated even under EVAL_SKIP, because evaluating them is what moves
      // *pos past them. Returning earlier would leave *pos inside this subexpression and the
      // caller would read an operand as the next operator.
      value* array = evaluate_subexp_with_coercion(exp, pos, noside);
      value* index = evaluate_subexp_with_coercion(exp, pos, noside);
      // Nothing uses the value of a skipped expression, so a LONG 1 serves as a placeholder.
      if (noside == EVAL_SKIP) return value_from_longest(builtin_type(current_dorvarch)->builtin_long, 1);
      // A VAR parameter arrives as a reference and a named array type as a typedef; both layers
      // must come off before the shape can be tested.
      array = coerce_ref(array);
      type* array_type = check_typedef(value_type(array));
      // This test has to come before the TYPE_CODE_ARRAY one: an open array has code
      // TYPE_CODE_STRUCT and would be rejected there as something that cannot be subscripted.
      if (m2_is_unbounded_array(array_type)) {
        if (TYPE_CODE(TYPE_FIELD_TYPE(array_type, 0)) != TYPE_CODE_PTR) {
          warning(_("internal error: unbounded array structure is unknown"));
          *pos = pc;
          return evaluate_subexp_standard(expect_type, exp, pos, noside);
        }
        // The elements live behind the pointer in field 0, so a[3] is computed as the pointer plus
        // 3, then dereferenced. The index counts from zero, whatever bounds the actual array was
        // declared with.
        value* contents =
            open_array_member(array, array_type, "_m2_contents", 0, "unbounded structure missing _m2_contents field");
        return value_ind(value_add(contents, index));
      }
      if (TYPE_CODE(array_type) != TYPE_CODE_ARRAY) {
        if (TYPE_NAME(array_type) != nullptr)
          error(_("cannot subscript something of type `%s'"), TYPE_NAME(array_type));
        error(_("cannot subscript requested type"));
      }
      // When only the type is wanted, a zero of the element type answers without reading an
      // element. It keeps the array's lval kind, so that the result still counts as something in
      // memory or in a register if the array did.
      if (noside == EVAL_AVOID_SIDE_EFFECTS) return value_zero(TYPE_TARGET_TYPE(array_type), VALUE_LVAL(array));
      return value_subscript(array, index);
    }
    case UNOP_HIGH: {
      (*pos)++;
      value* arg = evaluate_subexp_with_coercion(exp, pos, noside);
      if (noside == EVAL_SKIP || noside == EVAL_AVOID_SIDE_EFFECTS) return arg;
      arg = coerce_ref(arg);
      type* arg_type = check_typedef(value_type(arg));
      if (!m2_is_unbounded_array(arg_type)) return arg;
      // HIGH is stored in the record, not computed. It is the last index and not the count: ten
      // elements give 9.
      return open_array_member(arg, arg_type, "_m2_high", 1, "unbounded structure missing _m2_high field");
    }
    default: return evaluate_subexp_standard(expect_type, exp, pos, noside);
  }
}

// Printing, operator lengths, names and dumping are the standard routines; the evaluator is the
// one slot that Modula-2 replaces.
const exp_descriptor exp_descriptor_modula2 = {print_subexp_standard, operator_length_standard, op_name_standard,
                                               dump_subexp_body_standard, evaluate_subexp_modula2};

// Pairs each operator's spelling with its opcode and precedence. "+" and "-" appear twice, as
// binary and prefix forms told apart by opcode. The last column is 1 only for ":=", which groups
// to the right. The row with the null name ends the table, so new rows go above it.
const op_print m2_op_print_tab[] = {
    {"+", BINOP_ADD, PREC_ADD, 0},
    {"+", UNOP_PLUS, PREC_PREFIX, 0},
    {"-", BINOP_SUB, PREC_ADD, 0},
    {"-", UNOP_NEG, PREC_PREFIX, 0},
    {"*", BINOP_MUL, PREC_MUL, 0},
    {"/", BINOP_DIV, PREC_MUL, 0},
    {"DIV", BINOP_INTDIV, PREC_MUL, 0},
    {"MOD", BINOP_REM, PREC_MUL, 0},
    {":=", BINOP_ASSIGN, PREC_ASSIGN, 1},
    {"OR", BINOP_LOGICAL_OR, PREC_LOGICAL_OR, 0},
    {"AND", BINOP_LOGICAL_AND, PREC_LOGICAL_AND, 0},
    {"NOT", UNOP_LOGICAL_NOT, PREC_PREFIX, 0},
    {"=", BINOP_EQUAL, PREC_EQUAL, 0},
    {"<>", BINOP_NOTEQUAL, PREC_EQUAL, 0},
    {"<=", BINOP_LEQ, PREC_ORDER, 0},
    {">=", BINOP_GEQ, PREC_ORDER, 0},
    {">", BINOP_GTR, PREC_ORDER, 0},
    {"<", BINOP_LESS, PREC_ORDER, 0},
    {"^", UNOP_IND, PREC_PREFIX, 0},
    {"@", BINOP_REPEAT, PREC_REPEAT, 0},
    {"CAP", UNOP_CAP, PREC_BUILTIN_FUNCTION, 0},
    {"CHR", UNOP_CHR, PREC_BUILTIN_FUNCTION, 0},
    {"ORD", UNOP_ORD, PREC_BUILTIN_FUNCTION, 0},
    {"FLOAT", UNOP_FLOAT, PREC_BUILTIN_FUNCTION, 0},
    {"HIGH", UNOP_HIGH, PREC_BUILTIN_FUNCTION, 0},
    {"MAX", UNOP_MAX, PREC_BUILTIN_FUNCTION, 0},
    {"MIN", UNOP_MIN, PREC_BUILTIN_FUNCTION, 0},
    {"ODD", UNOP_ODD, PREC_BUILTIN_FUNCTION, 0},
    {"TRUNC", UNOP_TRUNC, PREC_BUILTIN_FUNCTION, 0},
    {nullptr, OP_NULL, PREC_NULL, 0},
};

// Key to the per-architecture type set. _initialize_m2_language sets it, and builtin_m2_type must
// not be called before that.
dorvarch_data_key* m2_type_data;

// Builds one architecture's set of types. The set is allocated on the architecture's own obstack,
// so it is not freed separately. INTEGER, CARDINAL and BOOLEAN all take the target's int size: 32
// bits at 8 bits a byte makes each 4 bytes long. CHAR is one unsigned byte on any target.
void* build_m2_types(dorvarch* arch) {
  auto* types = static_cast<builtin_m2_type_set*>(dorvarch_obstack_zalloc(arch, sizeof(builtin_m2_type_set)));
  int int_length = dorvarch_int_bit(arch) / TARGET_CHAR_BIT;
  types->builtin_char = init_type(TYPE_CODE_CHAR, 1, TYPE_FLAG_UNSIGNED, "CHAR", nullptr);
  types->builtin_int = init_type(TYPE_CODE_INT, int_length, 0, "INTEGER", nullptr);
  types->builtin_card = init_type(TYPE_CODE_INT, int_length, TYPE_FLAG_UNSIGNED, "CARDINAL", nullptr);
  types->builtin_real = build_flt(dorvarch_float_bit(arch), "REAL", dorvarch_float_format(arch));
  types->builtin_bool = init_type(TYPE_CODE_BOOL, int_length, TYPE_FLAG_UNSIGNED, "BOOLEAN", nullptr);
  return types;
}

void m2_language_arch_info(dorvarch* arch, language_arch_info* lai) {
  const builtin_m2_type_set* types = builtin_m2_type(arch);
  // Six slots for five types: the zeroed allocation leaves vec[5] null, which marks the end of the
  // vector. Adding a type means raising the 6 as well.
  auto** vec = static_cast<type**>(dorvarch_obstack_zalloc(arch, 6 * sizeof(type*)));
  vec[0] = types->builtin_char;
  vec[1] = types->builtin_int;
  vec[2] = types->builtin_card;
  vec[3] = types->builtin_real;
  vec[4] = types->builtin_bool;
  lai->primitive_type_vector = vec;
  lai->string_char_type = types->builtin_char;
}


// The entries are positional, so their order must match the fields of language_defn. Types and
// values print through Modula-2's own routines, while the top-level value printer is C's.
const language_defn m2_language_defn = {
    "modula-2", language_m2, range_check_on, type_check_on, case_sensitive_on, array_row_major,
    &exp_descriptor_modula2, m2_parse_expression, m2_error, null_post_parser, m2_printchar, m2_printstr,
    m2_emit_char, m2_print_type, m2_val_print, c_value_print, nullptr, value_of_this, basic_nonlocal,
    basic_lookup_transparent_type, nullptr, nullptr, m2_op_print_tab, 0, 0, default_word_break_characters,
    default_make_symbol_completion_list, m2_language_arch_info, default_print_array_index, default_pass_by_reference,
    LANG_MAGIC};

}  // namespace

const builtin_m2_type_set* builtin_m2_type(dorvarch* arch) {
  return static_cast<const builtin_m2_type_set*>(dorvarch_data(arch, m2_type_data));
}

void m2_emit_char(int c, ui_file* stream, int quoter) { emit_char_with_escapes(c, stream, quoter); }

// LA_EMIT_CHAR goes through the current language, not straight to m2_emit_char. The quote
// character is passed along so that a quote inside the literal can be escaped.
void m2_printchar(int c, ui_file* stream) {
  fputs_filtered("'", stream);
  LA_EMIT_CHAR(c, stream, '\'');
  fputs_filtered("'", stream);
}

void m2_printstr(ui_file* stream, const unsigned char* string, unsigned length, int, int force_ellipses) {
  // An empty string is written out here as a pair of quotes and never reaches print_quoted_string.
  if (length == 0) {
    fputs_filtered("\"\"", stream);
    return;
  }
  // The opening quote, its escaped form, and the printer for a single character, which puts it in
  // single quotes.
  static const string_quotes quotes = {"\"", "\\\"", m2_printchar};
  print_quoted_string(stream, string, length, force_ellipses, quotes);
}

// The key is registered before the language is added, so that m2_language_arch_info, which fetches
// the types through that key, cannot be reached while it is unset.
void _initialize_m2_language() {
  m2_type_data = dorvarch_data_register_post_init(build_m2_types);
  add_language(&m2_language_defn);
}
