// The Scheme descriptor: the SCM type and the decoding of its words as integers, names
// looked up and texts evaluated by the interpreter inside the program, its evaluator, and
// the character and string printers.
#include "dorv/scheme/scm_lang.h"

#include <cstring>
#include <string>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/expr/c_parse.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/lang/language.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/c_print.h"
#include "dorv/print/valprint.h"
#include "dorv/infrun/infrun.h"
#include "dorv/value/valarith.h"
#include "dorv/symtab/completion.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/source.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/memory.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/findvar.h"
#include "dorv/value/members.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

type* builtin_type_scm;

int is_scmvalue_type(type* t) { return t != nullptr && TYPE_NAME(t) != nullptr && strcmp(TYPE_NAME(t), "SCM") == 0; }

LONGEST scm_get_field(LONGEST address, int index) {
  int size = TYPE_LENGTH(builtin_type_scm);
  unsigned char buf[8];
  read_memory(static_cast<CORE_ADDR>(address + static_cast<LONGEST>(index) * size), buf, size);
  return extract_signed_integer(buf, size);
}

LONGEST scm_unpack(type* t, const unsigned char* valaddr, int context) {
  if (!is_scmvalue_type(t)) return unpack_long(t, valaddr);
  LONGEST svalue = extract_signed_integer(valaddr, TYPE_LENGTH(check_typedef(t)));
  if (context == TYPE_CODE_BOOL) return svalue != SCM_BOOL_F;
  switch (svalue & 7) {
    case 0: case 1: case 3: case 5: case 7:
      return svalue;
    case 2: case 6:
      return svalue >> 2;
    default:  // 4: other immediates
      if ((svalue & 0xFF) == 0xF4) return (svalue >> 8) & 0xFF;
      if (svalue == SCM_BOOL_F) return 0;
      if (svalue == SCM_BOOL_T) return 1;
      error(_("Value can't be converted to integer."));
  }
}

namespace {

// The interpreter's current environment: "env" of its evaluator's frame when the current
// source file is its evaluator, else the empty list. It is passed as the bare word: the
// call's conversion of an SCM value to the parameter's type would decode it.
value* current_environment() {
  type* word_type = builtin_type(current_dorvarch)->builtin_long;
  symtab_and_line cursal = get_current_source_symtab_and_line();
  const char* filename = cursal.symtab != nullptr ? cursal.symtab->filename : nullptr;
  size_t len = filename != nullptr ? strlen(filename) : 0;
  if (len >= 6 && strcmp(filename + len - 6, "eval.c") == 0) {
    symbol* env = lookup_symbol("env", expression_context_block, VAR_DOMAIN, nullptr, nullptr);
    if (env == nullptr) error(_("No symbol \"%s\" in current context."), "env");
    value* val = value_of_variable(env, expression_context_block);
    return value_from_longest(word_type, extract_signed_integer(value_contents(val), TYPE_LENGTH(value_type(val))));
  }
  return value_from_longest(word_type, SCM_BOOL_F);
}

// Length bytes of text copied into the program's memory (with a NUL when asked).
value* copy_to_program(const char* text, int length, bool terminate) {
  int room = length + (terminate ? 1 : 0);
  value* where = value_allocate_space_in_inferior(room);
  std::string bytes(text, length);
  write_memory(value_as_address(where), reinterpret_cast<const unsigned char*>(bytes.c_str()), room);
  return where;
}

}  // namespace

value* scm_lookup_name(const char* name) {
  int len = static_cast<int>(strlen(name));
  value* args[3];
  args[0] = copy_to_program(name, len, false);
  args[1] = value_from_longest(builtin_type(current_dorvarch)->builtin_int, len);
  args[2] = current_environment();
  value* lookup = find_function_in_inferior("scm_lookup_cstr");
  value* cell = call_function_by_hand(lookup, 3, args);
  if (!value_logical_not(cell)) return value_ind(cell);
  symbol* sym = lookup_symbol(name, expression_context_block, VAR_DOMAIN, nullptr, nullptr);
  if (sym != nullptr) return value_of_variable(sym, nullptr);
  error(_("No symbol \"%s\" in current context."), name);
}

value* scm_evaluate_string(const char* text, int length) {
  value* where = copy_to_program(text, length, true);
  value* eval = find_function_in_inferior("scm_evstr");
  value* result = call_function_by_hand(eval, 1, &where);
  // The call answers in the resolved type of the function's result: an integer of SCM's
  // size is the SCM word the interpreter returns.
  type* t = check_typedef(value_type(result));
  if (!is_scmvalue_type(value_type(result)) && TYPE_CODE(t) == TYPE_CODE_INT &&
      TYPE_LENGTH(t) == TYPE_LENGTH(builtin_type_scm))
    result = value_from_longest(builtin_type_scm, value_as_long(result));
  return result;
}

void scm_printchar(int c, ui_file* stream) { fprintf_filtered(stream, "#\\%c", c); }

void scm_printstr(ui_file* stream, const unsigned char* string, unsigned length, int, int) {
  unsigned end = 0;
  while (end < length && string[end] != '\0') end++;
  // Filtered, like the quotes around it, so that the text keeps its place among the
  // output held back at a wrap point (a string inside a structure, say).
  std::string text(reinterpret_cast<const char*>(string), end);
  fprintf_filtered(stream, "\"%s\"", text.c_str());
}

namespace {

value* evaluate_exp(type* expect_type, expression* exp, int* pos, enum noside noside) {
  int pc = *pos;
  if (exp->elts[pc].opcode != OP_NAME) return evaluate_subexp_standard(expect_type, exp, pos, noside);
  int len = longest_to_int(exp->elts[pc + 1].longconst);
  // The group: the opcode, the length, the characters, the length and the opcode.
  (*pos) += 4 + BYTES_TO_EXP_ELEM(len + 1);
  if (noside == EVAL_SKIP) return value_from_longest(builtin_type(current_dorvarch)->builtin_long, 1);
  return scm_lookup_name(&exp->elts[pc + 2].string[0]);
}

const exp_descriptor exp_descriptor_scm = {print_subexp_standard, operator_length_standard, op_name_standard,
                                           dump_subexp_body_standard, evaluate_exp};

const op_print scm_op_print_tab[] = {
    {nullptr, OP_NULL, PREC_NULL, 0},
};


const language_defn scm_language_defn = {
    "scheme", language_scm, range_check_off, type_check_off, case_sensitive_off, array_row_major,
    &exp_descriptor_scm, scm_parse, c_error, null_post_parser, scm_printchar,
    scm_printstr, c_emit_char, c_print_type, scm_val_print, scm_value_print, nullptr, value_of_this, basic_nonlocal,
    basic_lookup_transparent_type, nullptr, nullptr, scm_op_print_tab, 1, 0, default_word_break_characters,
    default_make_symbol_completion_list, c_language_arch_info, default_print_array_index,
    default_pass_by_reference, LANG_MAGIC};

}  // namespace

void _initialize_scheme_language() {
  add_language(&scm_language_defn);
  builtin_type_scm = init_type(TYPE_CODE_INT, dorvarch_long_bit(current_dorvarch) / TARGET_CHAR_BIT, 0, "SCM",
                               nullptr);
}
