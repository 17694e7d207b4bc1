// The Pascal descriptor: its operator table and primitive types, the string records of
// Pascal compilers, characters and strings in Pascal notation, and the main program's
// name.
#include "dorv/pascal/pascal_lang.h"

#include <cstring>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/expr/expression.h"
#include "dorv/lang/language.h"
#include "dorv/lang/quoted_string.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/valprint.h"
#include "dorv/shell/interps.h"
#include "dorv/symtab/completion.h"
#include "dorv/symtab/lookup.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/members.h"

// Gathers the callbacks and data of the Pascal language into one constant descriptor, which
// _initialize_pascal_language() registers. Text output rests on pascal_one_char(), which reads and
// updates a quote state owned by its caller; pascal_printchar() wraps it for one character, and
// pascal_printstr() passes both to the shared string printer. The main program is found through
// minimal symbols alone: without the run-time marker neither main name is tried, and null means
// that none was found.
const char* pascal_main_name() {
  if (lookup_minimal_symbol(WRL_P_INITIALIZE, nullptr, nullptr) == nullptr) return nullptr;
  if (lookup_minimal_symbol(WRL_MAIN_PROGRAM_NAME_1, nullptr, nullptr) != nullptr) return WRL_MAIN_PROGRAM_NAME_1;
  if (lookup_minimal_symbol(WRL_MAIN_PROGRAM_NAME_2, nullptr, nullptr) != nullptr) return WRL_MAIN_PROGRAM_NAME_2;
  return nullptr;
}

namespace {

bool field_named(type* t, int i, const char* name) {
  const char* n = TYPE_FIELD_NAME(t, i);
  return n != nullptr && strcmp(n, name) == 0;
}

}  // namespace

int is_pascal_string_type(type* t, int* length_pos, int* length_size, int* string_pos, int* char_size,
                          const char** arrayname) {
  // Recognition rests on the field count and the exact, case-sensitive field names. In the
  // three-field form the last name is not tested; arrayname reports it.
  if (t == nullptr || TYPE_CODE(t) != TYPE_CODE_STRUCT) return 0;
  int length_field;
  int result;
  if (TYPE_NFIELDS(t) == 2 && field_named(t, 0, "length") && field_named(t, 1, "st")) {
    length_field = 0;
    result = 2;
  } else if (TYPE_NFIELDS(t) == 3 && field_named(t, 0, "Capacity") && field_named(t, 1, "length")) {
    length_field = 1;
    result = 3;
  } else {
    return 0;
  }
  // The result doubles as the field count, so the characters sit in the last field: index 1 in the
  // short form, 2 in the schema form.
  int chars_field = result - 1;
  // Bit positions become byte offsets: with 8-bit characters, a one-byte length at bit 0 and text
  // at bit 8 give length_pos 0, length_size 1 and string_pos 1.
  if (length_pos != nullptr) *length_pos = TYPE_FIELD_BITPOS(t, length_field) / TARGET_CHAR_BIT;
  if (length_size != nullptr) *length_size = TYPE_LENGTH(TYPE_FIELD_TYPE(t, length_field));
  if (string_pos != nullptr) *string_pos = TYPE_FIELD_BITPOS(t, chars_field) / TARGET_CHAR_BIT;
  if (char_size != nullptr) *char_size = 1;
  if (arrayname != nullptr) *arrayname = TYPE_FIELD_NAME(t, chars_field);
  return result;
}

void pascal_one_char(int c, ui_file* stream, int* in_quotes) {
  // A negative value from a signed char is reduced to 0..255, so the code after "#" is never
  // negative.
  c &= 0xFF;
  if (c == '\'' || printable_byte(c)) {
    if (!*in_quotes) fputs_filtered("'", stream);
    *in_quotes = 1;
    if (c == '\'')
      fputs_filtered("''", stream);
    else
      fprintf_filtered(stream, "%c", c);
    return;
  }
  // An open quote must be closed first, since the "#" form stands outside quotes. For a, code 10
  // and b the three calls write 'a then '#10 then 'b, and the caller adds the last quote:
  // 'a'#10'b'.
  if (*in_quotes) fputs_filtered("'", stream);
  *in_quotes = 0;
  fprintf_filtered(stream, "#%d", c);
}

void pascal_printchar(int c, ui_file* stream) {
  int in_quotes = 0;
  pascal_one_char(c, stream, &in_quotes);
  // pascal_one_char() leaves its quote open for a following character, so it is closed here; a
  // lone apostrophe comes out as ''''.
  if (in_quotes) fputs_filtered("'", stream);
}

void pascal_emit_char(int c, ui_file* stream, int) { pascal_printchar(c, stream); }

void pascal_printstr(ui_file* stream, const unsigned char* string, unsigned length, int, int force_ellipses) {
  // One trailing NUL counts as a terminator and is dropped: hello plus a NUL, 6 bytes, prints as 5
  // characters. The length test must come before the index, which would wrap around at 0.
  if (!force_ellipses && length > 0 && string[length - 1] == '\0') length--;
  if (length == 0) {
    fputs_filtered("''", stream);
    return;
  }
  static const string_quotes quotes = {"'", "\\'", pascal_printchar, pascal_one_char};
  print_quoted_string(stream, string, length, force_ellipses, quotes);
}

namespace {

// One spelling may serve two operators, told apart by opcode: "-" subtracts or negates, "@"
// repeats or takes an address. The entry with the null name ends the table and must stay last.
const op_print pascal_op_print_tab[] = {
    {",", BINOP_COMMA, PREC_COMMA, 0},
    {":=", BINOP_ASSIGN, PREC_ASSIGN, 1},
    {"or", BINOP_BITWISE_IOR, PREC_BITWISE_IOR, 0},
    {"xor", BINOP_BITWISE_XOR, PREC_BITWISE_XOR, 0},
    {"and", BINOP_BITWISE_AND, PREC_BITWISE_AND, 0},
    {"=", BINOP_EQUAL, PREC_EQUAL, 0},
    {"<>", BINOP_NOTEQUAL, PREC_EQUAL, 0},
    {"<=", BINOP_LEQ, PREC_ORDER, 0},
    {">=", BINOP_GEQ, PREC_ORDER, 0},
    {">", BINOP_GTR, PREC_ORDER, 0},
    {"<", BINOP_LESS, PREC_ORDER, 0},
    {"shr", BINOP_RSH, PREC_SHIFT, 0},
    {"shl", BINOP_LSH, PREC_SHIFT, 0},
    {"+", BINOP_ADD, PREC_ADD, 0},
    {"-", BINOP_SUB, PREC_ADD, 0},
    {"*", BINOP_MUL, PREC_MUL, 0},
    {"/", BINOP_DIV, PREC_MUL, 0},
    {"div", BINOP_INTDIV, PREC_MUL, 0},
    {"mod", BINOP_REM, PREC_MUL, 0},
    {"@", BINOP_REPEAT, PREC_REPEAT, 0},
    {"-", UNOP_NEG, PREC_PREFIX, 0},
    {"not", UNOP_LOGICAL_NOT, PREC_PREFIX, 0},
    {"^", UNOP_IND, PREC_SUFFIX, 1},
    {"@", UNOP_ADDR, PREC_PREFIX, 0},
    {"sizeof", UNOP_SIZEOF, PREC_PREFIX, 0},
    {nullptr, OP_NULL, PREC_NULL, 0},
};

void pascal_language_arch_info(dorvarch* arch, language_arch_info* lai) {
  const builtin_type_set* bt = builtin_type(arch);
  type* const types[] = {
      bt->builtin_int,           bt->builtin_long,          bt->builtin_short,
      bt->builtin_char,          bt->builtin_float,         bt->builtin_double,
      bt->builtin_void,          bt->builtin_long_long,     bt->builtin_signed_char,
      bt->builtin_unsigned_char, bt->builtin_unsigned_short, bt->builtin_unsigned_int,
      bt->builtin_unsigned_long, bt->builtin_unsigned_long_long, bt->builtin_long_double,
      bt->builtin_complex,       bt->builtin_double_complex,
  };
  constexpr size_t count = sizeof types / sizeof types[0];
  // One slot more than the types is allocated, and the zeroed storage makes it the null that ends
  // the vector: 17 types take 18 slots.
  auto** vec = static_cast<type**>(dorvarch_obstack_zalloc(arch, (count + 1) * sizeof(type*)));
  for (size_t i = 0; i < count; i++) vec[i] = types[i];
  lai->primitive_type_vector = vec;
  lai->string_char_type = bt->builtin_char;
}


// The members are initialised by position, so entries must keep the order in which language_defn
// declares them.
const language_defn pascal_language_defn = {
    "pascal", language_pascal, range_check_on, type_check_on, case_sensitive_on, array_row_major,
    &exp_descriptor_standard, pascal_parse_expression, pascal_error, null_post_parser, pascal_printchar,
    pascal_printstr, pascal_emit_char, pascal_print_type, pascal_val_print, pascal_value_print, nullptr,
    value_of_this, basic_nonlocal, basic_lookup_transparent_type, nullptr, nullptr, pascal_op_print_tab, 1, 0,
    default_word_break_characters, default_make_symbol_completion_list, pascal_language_arch_info,
    default_print_array_index, default_pass_by_reference, LANG_MAGIC};

}  // namespace

void _initialize_pascal_language() { add_language(&pascal_language_defn); }
