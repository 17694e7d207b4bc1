// The Objective-C descriptor: C's printers and evaluator with the Objective-C grammar,
// the method-name demangler and the message-send trampoline skipper; its character and
// string printers; "print-object".
#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/lang/language.h"
#include "dorv/lang/quoted_string.h"
#include "dorv/objc/objc_lang.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/c_print.h"
#include "dorv/print/valprint.h"
#include "dorv/target/memory.h"
#include "dorv/infrun/infrun.h"
#include "dorv/symtab/completion.h"
#include "dorv/symtab/lookup.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/members.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace {

// Printing expressions back to text only; the grammar has its own precedences.
const op_print objc_op_print_tab[] = {
    {",", BINOP_COMMA, PREC_COMMA, 0},
    {"=", BINOP_ASSIGN, PREC_ASSIGN, 1},
    {"||", BINOP_LOGICAL_OR, PREC_LOGICAL_OR, 0},
    {"&&", BINOP_LOGICAL_AND, PREC_LOGICAL_AND, 0},
    {"|", BINOP_BITWISE_IOR, PREC_BITWISE_IOR, 0},
    {"^", BINOP_BITWISE_XOR, PREC_BITWISE_XOR, 0},
    {"&", BINOP_BITWISE_AND, PREC_BITWISE_AND, 0},
    {"==", BINOP_EQUAL, PREC_EQUAL, 0},
    {"!=", BINOP_NOTEQUAL, PREC_EQUAL, 0},
    {"<=", BINOP_LEQ, PREC_ORDER, 0},
    {">=", BINOP_GEQ, PREC_ORDER, 0},
    {">", BINOP_GTR, PREC_ORDER, 0},
    {"<", BINOP_LESS, PREC_ORDER, 0},
    {">>", BINOP_RSH, PREC_SHIFT, 0},
    {"<<", BINOP_LSH, PREC_SHIFT, 0},
    {"+", BINOP_ADD, PREC_ADD, 0},
    {"-", BINOP_SUB, PREC_ADD, 0},
    {"*", BINOP_MUL, PREC_MUL, 0},
    {"/", BINOP_DIV, PREC_MUL, 0},
    {"%", BINOP_REM, PREC_MUL, 0},
    {"@", BINOP_REPEAT, PREC_REPEAT, 0},
    {"-", UNOP_NEG, PREC_PREFIX, 0},
    {"!", UNOP_LOGICAL_NOT, PREC_PREFIX, 0},
    {"~", UNOP_COMPLEMENT, PREC_PREFIX, 0},
    {"*", UNOP_IND, PREC_PREFIX, 0},
    {"&", UNOP_ADDR, PREC_PREFIX, 0},
    {"sizeof ", UNOP_SIZEOF, PREC_PREFIX, 0},
    {"++", UNOP_PREINCREMENT, PREC_PREFIX, 0},
    {"--", UNOP_PREDECREMENT, PREC_PREFIX, 0},
    {nullptr, OP_NULL, PREC_NULL, 0},
};


// The initializers are positional, so each entry has to stay in the place of its field in
// language_defn. Parsing, characters, strings, demangling and trampolines go to objc_ functions,
// while types and values are printed by the C ones.
const language_defn objc_language_defn = {
    "objective-c", language_objc, range_check_off, type_check_off, case_sensitive_on, array_row_major,
    &exp_descriptor_standard, objc_parse_expression, objc_error, null_post_parser, objc_printchar, objc_printstr,
    objc_emit_char, c_print_type, c_val_print, c_value_print, objc_skip_trampoline, value_of_this, basic_nonlocal,
    basic_lookup_transparent_type, objc_demangle, nullptr, objc_op_print_tab, 1, 0, default_word_break_characters,
    default_make_symbol_completion_list, c_language_arch_info, default_print_array_index,
    default_pass_by_reference, LANG_MAGIC};

}  // namespace

void objc_emit_char(int c, ui_file* stream, int quoter) { emit_char_with_escapes(c, stream, quoter); }

// The quote written on both sides is also passed on as quoter, so a quote character comes out as
// '\''.
void objc_printchar(int c, ui_file* stream) {
  fputs_filtered("'", stream);
  objc_emit_char(c, stream, '\'');
  fputs_filtered("'", stream);
}

void objc_printstr(ui_file* stream, const unsigned char* string, unsigned length, int, int force_ellipses) {
  // Only one trailing NUL is dropped, as the terminator: the three bytes a, b, NUL print as "ab".
  // With force_ellipses the last byte is kept as data, even when it is NUL.
  if (!force_ellipses && length > 0 && string[length - 1] == '\0') length--;
  // Tested after the drop, so a lone NUL also prints as "". No dots follow on this path, even with
  // force_ellipses.
  if (length == 0) {
    fputs_filtered("\"\"", stream);
    return;
  }
  // objc_printchar serves for repeated bytes, which are shown in single quotes outside the string,
  // as in 'a' <repeats 25 times>.
  static const string_quotes quotes = {"\"", "\\\"", objc_printchar};
  print_quoted_string(stream, string, length, force_ellipses, quotes);
}

// Evaluates args to an object address, passes it to _NSPrintForDebugger in the program, and prints
// the NUL-terminated text found at the address that call returns.
void print_object_command(char* args, int) {
  if (args == nullptr || *args == '\0')
    error(_("The 'print-object' command requires an argument (an Objective-C object)"));
  value* object;
  {
    expression* expr = parse_expression(args);
    // The cleanup frees the expression when evaluation raises an error; otherwise do_cleanups
    // below runs it. object is used after that point, so it must not depend on expr.
    struct cleanup* old_chain = make_cleanup_free_expression(expr);
    int pc = 0;
    object = expr->language_defn->la_exp_desc->evaluate_exp(builtin_type(current_dorvarch)->builtin_data_ptr, expr,
                                                            &pc, EVAL_NORMAL);
    do_cleanups(old_chain);
  }
  // The object must be readable before anything is called.
  unsigned char first;
  // The byte read is not used: the read is there for the error it raises on a bad address, which
  // ends the command before the call.
  read_memory(static_cast<CORE_ADDR>(value_as_long(object)), &first, 1);
  value* function = find_function_in_inferior("_NSPrintForDebugger");
  CORE_ADDR description = static_cast<CORE_ADDR>(value_as_long(call_function_by_hand(function, 1, &object)));
  // Address 0 is an error, while an address that holds a NUL is an empty description and gets its
  // own message.
  if (description == 0) error(_("object returns null description"));
  unsigned char c;
  read_memory(description, &c, 1);
  if (c == '\0') printf_filtered(_("<object returns empty description>"));
  // c is always the byte at the current address, not yet printed. For "hi" the loop prints h,
  // reads i, prints it, reads the NUL and stops; an empty description skips the loop.
  for (CORE_ADDR at = description; c != '\0';) {
    QUIT;
    printf_filtered("%c", c);
    read_memory(++at, &c, 1);
  }
  printf_filtered("\n");
}

void _initialize_objc_language() {
  add_language(&objc_language_defn);
  add_info("selectors", selectors_info, _("All Objective-C selectors, or those matching REGEXP."));
  add_info("classes", classes_info, _("All Objective-C classes, or those matching REGEXP."));
  add_com("print-object", class_data, print_object_command, _("Ask an Objective-C object to print itself."));
  // The alias refers to its command by name, so print-object is registered first.
  add_com_alias("po", "print-object", class_data, 1);
}
