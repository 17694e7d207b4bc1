// The Fortran descriptor: its operator table, builtin types, character and string
// printers, and the array bounds that adjustable arrays keep in the frame.
#include "dorv/fortran/f_lang.h"

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/expr/expression.h"
#include "dorv/frame/frame.h"
#include "dorv/lang/language.h"
#include "dorv/lang/quoted_string.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/c_print.h"
#include "dorv/print/valprint.h"
#include "dorv/shell/interps.h"
#include "dorv/symtab/completion.h"
#include "dorv/symtab/lookup.h"
#include "dorv/target/memory.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/members.h"

namespace {

// Connects Fortran to the debugger's language support. _initialize_f_language registers a builder
// for the per-architecture types and then the descriptor, whose tables and function pointers lead
// to the parser, the printers and the operator names. build_fortran_types fills the type set,
// builtin_f_type fetches it, and f_language_arch_info passes a selection on to the language code.
// The two bound functions work apart from this: they turn an array type's bound into a number,
// reading the selected frame if the bound is kept there.
const op_print f_op_print_tab[] = {
    {"+", BINOP_ADD, PREC_ADD, 0},
    {"+", UNOP_PLUS, PREC_PREFIX, 0},
    {"-", BINOP_SUB, PREC_ADD, 0},
    {"-", UNOP_NEG, PREC_PREFIX, 0},
    {"*", BINOP_MUL, PREC_MUL, 0},
    {"/", BINOP_DIV, PREC_MUL, 0},
    {"DIV", BINOP_INTDIV, PREC_MUL, 0},
    {"MOD", BINOP_REM, PREC_MUL, 0},
    {"=", BINOP_ASSIGN, PREC_ASSIGN, 1},
    {".OR.", BINOP_LOGICAL_OR, PREC_LOGICAL_OR, 0},
    {".AND.", BINOP_LOGICAL_AND, PREC_LOGICAL_AND, 0},
    {".NOT.", UNOP_LOGICAL_NOT, PREC_PREFIX, 0},
    {".EQ.", BINOP_EQUAL, PREC_EQUAL, 0},
    {".NE.", BINOP_NOTEQUAL, PREC_EQUAL, 0},
    {".LE.", BINOP_LEQ, PREC_ORDER, 0},
    {".GE.", BINOP_GEQ, PREC_ORDER, 0},
    {".GT.", BINOP_GTR, PREC_ORDER, 0},
    {".LT.", BINOP_LESS, PREC_ORDER, 0},
    {"**", UNOP_IND, PREC_PREFIX, 0},
    {"@", BINOP_REPEAT, PREC_REPEAT, 0},
    {nullptr, OP_NULL, PREC_NULL, 0},
};

// The key under which an architecture keeps its type set. It is null until _initialize_f_language
// runs, so builtin_f_type must not be called earlier.
dorvarch_data_key* f_type_data;

void* build_fortran_types(dorvarch* arch) {
  // The set is allocated on the architecture's obstack, so it is not freed separately and lives as
  // long as the architecture does.
  auto* t = static_cast<builtin_f_type_set*>(dorvarch_obstack_zalloc(arch, sizeof(builtin_f_type_set)));
  // init_type takes its length in bytes, hence the division: a 32-bit int gives 4. The float and
  // complex builders below take bits instead.
  int int_length = dorvarch_int_bit(arch) / TARGET_CHAR_BIT;
  int short_length = dorvarch_short_bit(arch) / TARGET_CHAR_BIT;
  t->builtin_character = init_type(TYPE_CODE_INT, 1, 0, "character", nullptr);
  t->builtin_integer = init_type(TYPE_CODE_INT, int_length, 0, "integer", nullptr);
  t->builtin_integer_s2 = init_type(TYPE_CODE_INT, short_length, 0, "integer*2", nullptr);
  t->builtin_logical = init_type(TYPE_CODE_BOOL, int_length, TYPE_FLAG_UNSIGNED, "logical*4", nullptr);
  t->builtin_logical_s1 = init_type(TYPE_CODE_BOOL, 1, TYPE_FLAG_UNSIGNED, "logical*1", nullptr);
  t->builtin_logical_s2 = init_type(TYPE_CODE_BOOL, short_length, TYPE_FLAG_UNSIGNED, "logical*2", nullptr);
  t->builtin_real = build_flt(dorvarch_float_bit(arch), "real", dorvarch_float_format(arch));
  t->builtin_real_s8 = build_flt(dorvarch_double_bit(arch), "real*8", dorvarch_double_format(arch));
  t->builtin_real_s16 = build_flt(dorvarch_long_double_bit(arch), "real*16", dorvarch_long_double_format(arch));
  // The complex types use the real types as their components, so those must be built first. The
  // width passed is that of one component: with a 32-bit float, two parts of 4 bytes make the 8 in
  // the name.
  t->builtin_complex_s8 = build_complex(dorvarch_float_bit(arch), "complex*8", t->builtin_real);
  t->builtin_complex_s16 = build_complex(dorvarch_double_bit(arch), "complex*16", t->builtin_real_s8);
  t->builtin_complex_s32 = build_complex(dorvarch_long_double_bit(arch), "complex*32", t->builtin_real_s16);
  t->builtin_void = init_type(TYPE_CODE_VOID, 1, 0, "VOID", nullptr);
  return t;
}

void f_language_arch_info(dorvarch* arch, language_arch_info* lai) {
  const builtin_f_type_set* t = builtin_f_type(arch);
  type* list[] = {t->builtin_character,  t->builtin_logical,    t->builtin_logical_s1, t->builtin_logical_s2,
                  t->builtin_real,       t->builtin_real_s8,    t->builtin_real_s16,   t->builtin_complex_s8,
                  t->builtin_complex_s16, t->builtin_void};
  constexpr int n = sizeof list / sizeof list[0];
  // One slot more than the list has, left null by the zeroed allocation, marks the end: 10 types
  // take 11 slots. No count is handed over, so that null must stay.
  auto** vec = static_cast<type**>(dorvarch_obstack_zalloc(arch, (n + 1) * sizeof(type*)));
  for (int i = 0; i < n; i++) vec[i] = list[i];
  lai->primitive_type_vector = vec;
  lai->string_char_type = t->builtin_character;
}


// The initialisers match the fields of language_defn by position, so a field added or moved there
// needs the same change here. Whole values go through the C printer, while types and contents have
// Fortran ones.
const language_defn f_language_defn = {
    "fortran", language_fortran, range_check_on, type_check_on, case_sensitive_off, array_column_major,
    &exp_descriptor_standard, f_parse_expression, f_error, null_post_parser, f_printchar, f_printstr, f_emit_char,
    f_print_type, f_val_print, c_value_print, nullptr, value_of_this, basic_nonlocal, basic_lookup_transparent_type,
    nullptr, nullptr, f_op_print_tab, 0, 1, default_word_break_characters, default_make_symbol_completion_list,
    f_language_arch_info, default_print_array_index, default_pass_by_reference, LANG_MAGIC};

// A bound the compiler keeps in the frame: at the frame's base plus OFFSET, the 4-byte
// bound itself or its address.
int bound_on_stack(int offset, bool by_reference, int missing, int* bound) {
  frame_info* frame = deprecated_safe_get_selected_frame();
  CORE_ADDR base = frame != nullptr ? get_frame_base(frame) : 0;
  // No selected frame and a frame base of 0 are treated alike: the caller's substitute is stored,
  // so the bound is set even when BOUND_FETCH_ERROR is returned.
  if (base == 0) {
    *bound = missing;
    return BOUND_FETCH_ERROR;
  }
  CORE_ADDR at = base + offset;
  // By reference, the frame slot holds a pointer, so one extra read is needed to reach the bound.
  // With base 0x1000 and offset 8, a bound by value is read at 0x1008; by reference, the address
  // found at 0x1008 is where it is read.
  if (by_reference) at = read_memory_typed_address(at, builtin_type(current_dorvarch)->builtin_data_ptr);
  *bound = static_cast<int>(read_memory_integer(at, 4));
  return 1;
}

}  // namespace

const builtin_f_type_set* builtin_f_type(dorvarch* arch) {
  return static_cast<const builtin_f_type_set*>(dorvarch_data(arch, f_type_data));
}

int f77_get_dynamic_lowerbound(type* array_type, int* lower_bound) {
  type* range = TYPE_INDEX_TYPE(array_type);
  switch (TYPE_ARRAY_LOWER_BOUND_TYPE(array_type)) {
    case BOUND_SIMPLE: *lower_bound = static_cast<int>(TYPE_LOW_BOUND(range)); return 1;
    case BOUND_BY_VALUE_ON_STACK:
      // For the stack kinds the range's low field holds an offset in the frame, not the bound
      // itself. Without a frame the caller sees -999999.
      return bound_on_stack(static_cast<int>(TYPE_LOW_BOUND(range)), false, -999999, lower_bound);
    case BOUND_BY_REF_ON_STACK:
      return bound_on_stack(static_cast<int>(TYPE_LOW_BOUND(range)), true, -999999, lower_bound);
    // error does not return, so the bound stays unset here.
    case BOUND_CANNOT_BE_DETERMINED: error(_("Lower bound may not be '*' in F77"));
    default: error(_("??? unhandled dynamic array bound type ???"));
  }
}

int f77_get_dynamic_upperbound(type* array_type, int* upper_bound) {
  type* range = TYPE_INDEX_TYPE(array_type);
  switch (TYPE_ARRAY_UPPER_BOUND_TYPE(array_type)) {
    case BOUND_SIMPLE: *upper_bound = static_cast<int>(TYPE_HIGH_BOUND(range)); return 1;
    case BOUND_BY_VALUE_ON_STACK:
      // The high field is again a frame offset, and the substitute is now a large positive number,
      // 999999.
      return bound_on_stack(static_cast<int>(TYPE_HIGH_BOUND(range)), false, 999999, upper_bound);
    case BOUND_BY_REF_ON_STACK:
      return bound_on_stack(static_cast<int>(TYPE_HIGH_BOUND(range)), true, 999999, upper_bound);
    case BOUND_CANNOT_BE_DETERMINED:
      // An assumed-size dimension shows one element.
      f77_get_dynamic_lowerbound(array_type, upper_bound);
      // The lower bound was stored as the upper one, so a dimension starting at 1 reads as 1 to 1.
      return 1;
    default: error(_("??? unhandled dynamic array bound type ???"));
  }
}

void f_emit_char(int c, ui_file* stream, int quoter) { emit_char_with_escapes(c, stream, quoter); }

void f_printchar(int c, ui_file* stream) {
  fputs_filtered("'", stream);
  // Passes on the same quote that is written on both sides, so the emitter knows which character
  // delimits the literal.
  LA_EMIT_CHAR(c, stream, '\'');
  fputs_filtered("'", stream);
}

void f_printstr(ui_file* stream, const unsigned char* string, unsigned length, int, int force_ellipses) {
  // An empty string is written as a bare pair of quotes and never reaches the general printer. The
  // unnamed int parameter has no effect in either case.
  if (length == 0) {
    fputs_filtered("''", stream);
    return;
  }
  static const string_quotes quotes = {"'", "\\'", f_printchar};
  print_quoted_string(stream, string, length, force_ellipses, quotes);
}

void _initialize_f_language() {
  // The key comes first because the descriptor's f_language_arch_info looks the types up through
  // it.
  f_type_data = dorvarch_data_register_post_init(build_fortran_types);
  add_language(&f_language_defn);
}
