// The C family: the descriptors of C, C++, assembler and minimal (linker symbols only),
// their character and string printers, the parse entry with its macro-expansion switch,
// the primitive type tables and the C operator table.
#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/text/charset.h"
#include "dorv/cplus/cp_namespace.h"
#include "dorv/cplus/cp_support.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/c_parse.h"
#include "dorv/expr/expression.h"
#include "dorv/lang/language.h"
#include "dorv/macro/macroscope.h"
#include "dorv/output/pager.h"
#include "dorv/print/c_print.h"
#include "dorv/print/valprint.h"
#include "dorv/symtab/completion.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/cp_abi.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/findvar.h"
#include "dorv/value/members.h"
#include "support/demangle.h"

namespace {

// While the lexer reads a macro expansion, this holds the place in the original text to return to
// and macro_expanded_text the buffer being read, which is owned here. Both are set or both are
// null, so one expansion can be active at a time.
char* macro_original_text;
char* macro_expanded_text;

}  // namespace

// c_preprocess_and_parse sets this hook and its baton for one parse, and a cleanup resets both to
// null. The baton points into that function's stack frame and must not be used afterwards.
macro_lookup_ftype* expression_macro_lookup_func;
void* expression_macro_lookup_baton;

// Writes one character without surrounding quotes, using its low eight bits. A named escape is
// tried first, then the character itself if the host can print it, then octal.
void c_emit_char(int c, ui_file* stream, int quoter) {
  c &= 0xFF;
  if (const char* escape = c_target_char_has_backslash_escape(c)) {
    // Inside a string a digit may follow the NUL: "\0" and then "1" would read back as the single
    // escape \01, so all three octal digits are written.
    if (quoter == '"' && strcmp(escape, "0") == 0)
      fprintf_filtered(stream, "\\000");
    else
      fprintf_filtered(stream, "\\%s", escape);
    return;
  }
  int host_c;
  if (target_char_to_host(c, &host_c) && host_char_print_literally(host_c)) {
    if (host_c == '\\' || host_c == quoter) fputs_filtered("\\", stream);
    fprintf_filtered(stream, "%c", host_c);
    return;
  }
  // The width is fixed at three digits for the same reason: 1 becomes \001.
  fprintf_filtered(stream, "\\%.3o", static_cast<unsigned>(c));
}

void c_printchar(int c, ui_file* stream) {
  fputc_filtered('\'', stream);
  LA_EMIT_CHAR(c, stream, '\'');
  fputc_filtered('\'', stream);
}

void c_printstr(ui_file* stream, const unsigned char* string, unsigned length, int width, int force_ellipses) {
  auto char_at = [&](unsigned i) { return static_cast<int>(extract_unsigned_integer(string + i * width, width)); };
  // Drops a single trailing NUL, so the 4 characters of "abc" with its terminator print as "abc".
  // With force_ellipses the text is cut short anyway, and the NUL is kept.
  if (!force_ellipses && length > 0 && char_at(length - 1) == 0) length--;
  if (length == 0) {
    fputs_filtered("\"\"", stream);
    return;
  }
  unsigned things_printed = 0;
  bool in_quotes = false;
  bool need_comma = false;
  unsigned i = 0;
  auto close_quotes = [&] {
    if (in_quotes) {
      fputs_filtered(inspect_it ? "\\\", " : "\", ", stream);
      in_quotes = false;
    }
  };
  for (; i < length && things_printed < print_max; ++i) {
    QUIT;
    if (need_comma) {
      fputs_filtered(", ", stream);
      need_comma = false;
    }
    int current = char_at(i);
    unsigned rep1 = i + 1;
    unsigned reps = 1;
    // Measures the run of equal characters starting at i. With a threshold of 10, a "b" followed
    // by twelve "a" prints as "b", 'a' <repeats 12 times>, while shorter runs are written out one
    // character at a time.
    while (rep1 < length && char_at(rep1) == current) {
      ++rep1;
      ++reps;
    }
    if (reps > repeat_count_threshold) {
      if (in_quotes) {
        fputs_filtered(inspect_it ? "\\\", " : "\", ", stream);
        in_quotes = false;
      }
      LA_PRINT_CHAR(current, stream);
      fprintf_filtered(stream, _(" <repeats %u times>"), reps);
      // Stops on the last character of the run because the loop's own increment steps past it.
      i = rep1 - 1;
      // A folded run is charged to print_max as repeat_count_threshold characters, however long it
      // is.
      things_printed += repeat_count_threshold;
      need_comma = true;
    } else {
      if (!in_quotes) {
        fputs_filtered(inspect_it ? "\\\"" : "\"", stream);
        in_quotes = true;
      }
      LA_EMIT_CHAR(current, stream, '"');
      ++things_printed;
    }
  }
  if (in_quotes) fputs_filtered(inspect_it ? "\\\"" : "\"", stream);
  (void)close_quotes;
  if (force_ellipses || i < length) fputs_filtered("...", stream);
}

// Makes the lexer read expansion in place of the current input. The buffer must come from the heap
// and now belongs to this code; the previous expansion has to be finished first.
void scan_macro_expansion(char* expansion) {
  dorv_assert(!macro_original_text);
  dorv_assert(!macro_expanded_text);
  macro_expanded_text = expansion;
  macro_original_text = lexptr;
  lexptr = expansion;
}

int scanning_macro_expansion() { return macro_original_text != nullptr; }

// Resumes the original text where it was left. lexptr is moved back before the buffer is freed,
// since it may still point into it.
void finished_macro_expansion() {
  dorv_assert(macro_original_text);
  dorv_assert(macro_expanded_text);
  lexptr = macro_original_text;
  macro_original_text = nullptr;
  xfree(macro_expanded_text);
  macro_expanded_text = nullptr;
}

namespace {

// Covers a parse that stops in the middle of an expansion. After a normal end the pointer is
// already null and there is nothing to do.
void scan_macro_cleanup(void*) {
  if (macro_original_text != nullptr) finished_macro_expansion();
}

void release_parser(void*) { c_parse_release_stacks(); }

// Passed as the lookup baton. looked is separate from scope because a search may find no scope,
// and a null pointer alone would make it start over for the next name.
struct macro_scope_request {
  bool looked = false;
  macro_scope* scope = nullptr;
};

void free_macro_scope_request(void* arg) {
  auto* request = static_cast<macro_scope_request*>(arg);
  xfree(request->scope);
  request->scope = nullptr;
  expression_macro_lookup_func = nullptr;
  expression_macro_lookup_baton = nullptr;
}

// Finds the scope on the first name and reuses it after that: the line of expression_context_pc
// when a context block is set, else the default scope. Without a scope no name is a macro.
macro_definition* lookup_in_requested_scope(const char* name, void* baton) {
  auto* request = static_cast<macro_scope_request*>(baton);
  if (!request->looked) {
    request->looked = true;
    request->scope = expression_context_block != nullptr ? sal_macro_scope(find_pc_line(expression_context_pc, 0))
                                                         : default_macro_scope();
  }
  return request->scope != nullptr ? standard_macro_lookup(name, request->scope) : nullptr;
}

}  // namespace

int c_preprocess_and_parse() {
  // The macros in force where the expression is evaluated, found when the lexer meets its
  // first name: an expression without names never looks for a scope.
  macro_scope_request request;
  // Registered before the hooks are set, so an error thrown during the parse also clears them. The
  // value returned marks the chain before this cleanup, which lets do_cleanups run this one and
  // the two added below.
  struct cleanup* back_to = make_cleanup(free_macro_scope_request, &request);
  expression_macro_lookup_func = lookup_in_requested_scope;
  expression_macro_lookup_baton = &request;
  if (macro_original_text != nullptr)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "c_preprocess_and_parse",
                   "! macro_original_text");
  make_cleanup(scan_macro_cleanup, nullptr);
  make_cleanup(release_parser, nullptr);
  int result = c_parse();
  // A failure is reported while the text of an expansion it may point into still lives.
  if (result != 0) c_error(nullptr);
  // Cleanups run in reverse order: the parser's stacks are released first, then an unfinished
  // expansion, and last the scope and the hooks.
  do_cleanups(back_to);
  return result;
}

// The C operator table. "&" binds tighter than "^" as the grammar groups them, and unary
// plus has a row, so printed expressions read back as they were parsed.
const op_print c_op_print_tab[] = {
    {",", BINOP_COMMA, PREC_COMMA, 0},
    {"=", BINOP_ASSIGN, PREC_ASSIGN, 1},
    {"||", BINOP_LOGICAL_OR, PREC_LOGICAL_OR, 0},
    {"&&", BINOP_LOGICAL_AND, PREC_LOGICAL_AND, 0},
    {"|", BINOP_BITWISE_IOR, PREC_BITWISE_IOR, 0},
    {"^", BINOP_BITWISE_XOR, PREC_BITWISE_AND, 0},
    {"&", BINOP_BITWISE_AND, PREC_BITWISE_XOR, 0},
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
    {"+", UNOP_PLUS, PREC_PREFIX, 0},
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

namespace {

// Builds the list of built-in types for one architecture; cplus adds bool. The array comes from
// the architecture's obstack, so it is not freed on its own.
void fill_primitives(dorvarch* dorvarch, language_arch_info* lai, bool cplus) {
  const builtin_type_set* bt = builtin_type(dorvarch);
  type* list[] = {bt->builtin_int,           bt->builtin_long,           bt->builtin_short,
                  bt->builtin_char,          bt->builtin_float,          bt->builtin_double,
                  bt->builtin_void,          bt->builtin_long_long,      bt->builtin_signed_char,
                  bt->builtin_unsigned_char, bt->builtin_unsigned_short, bt->builtin_unsigned_int,
                  bt->builtin_unsigned_long, bt->builtin_unsigned_long_long, bt->builtin_long_double,
                  bt->builtin_complex,       bt->builtin_double_complex};
  int n = sizeof list / sizeof list[0];
  // The 17 listed types, bool for C++, three decimal floats and one closing entry: 21 slots for C,
  // 22 for C++. The last slot is not written below; the zeroed allocation leaves it null as the
  // end mark.
  int total = n + (cplus ? 1 : 0) + 3 + 1;
  auto** vec = static_cast<type**>(dorvarch_obstack_zalloc(dorvarch, total * sizeof(type*)));
  int i = 0;
  for (type* t : list) vec[i++] = t;
  if (cplus) vec[i++] = bt->builtin_bool;
  vec[i++] = bt->builtin_decfloat;
  vec[i++] = bt->builtin_decdouble;
  vec[i++] = bt->builtin_declong;
  lai->primitive_type_vector = vec;
  lai->string_char_type = bt->builtin_char;
}

void cplus_language_arch_info(dorvarch* dorvarch, language_arch_info* lai) { fill_primitives(dorvarch, lai, true); }

// C++ looks names up through its namespaces.
symbol* cplus_nonlocal(const char* name, const char* linkage_name, const block* block, int domain, symtab** s) {
  return cp_lookup_symbol_nonlocal(name, linkage_name, block, static_cast<domain_enum>(domain), s);
}

// The initialiser is positional, so its order must match the fields of language_defn. Parser,
// printers and operator table are fixed for the whole family; the parameters carry what differs.
#define C_FAMILY_LANGUAGE_WITH(var, name, code, arch_info, demangler, trampoline, this_value, nonlocal,        \
                               transparent, physname, by_reference)                                        \
  const language_defn var = {name, code, range_check_off, type_check_off, case_sensitive_on, array_row_major, \
                             &exp_descriptor_standard, c_preprocess_and_parse, c_error, null_post_parser,           \
                             c_printchar, c_printstr, c_emit_char, c_print_type, c_val_print, c_value_print,  \
                             trampoline, this_value, nonlocal, transparent, demangler,                        \
                             physname, c_op_print_tab, 1, 0, default_word_break_characters,                  \
                             default_make_symbol_completion_list, arch_info, default_print_array_index,      \
                             by_reference, LANG_MAGIC}
// The plain form, without trampolines or a "this" value and with the basic symbol lookup.
#define C_FAMILY_LANGUAGE(var, name, code, arch_info, demangler)                                         \
  C_FAMILY_LANGUAGE_WITH(var, name, code, arch_info, demangler, nullptr, nullptr, basic_nonlocal,         \
                         basic_lookup_transparent_type, nullptr, default_pass_by_reference)

}  // namespace

// Serves C and also the assembler and minimal descriptors below, so a change to the list reaches
// those three.
void c_language_arch_info(dorvarch* dorvarch, language_arch_info* lai) { fill_primitives(dorvarch, lai, false); }

namespace {
C_FAMILY_LANGUAGE(c_language_defn, "c", language_c, c_language_arch_info, nullptr);
// C++ steps through the ABI's trampolines, has "this", and passes the classes its ABI says
// by invisible reference.
C_FAMILY_LANGUAGE_WITH(cplus_language_defn, "c++", language_cplus, cplus_language_arch_info, cplus_demangle,
                       cplus_skip_trampoline, value_of_this, cplus_nonlocal, cp_lookup_transparent_type,
                       cp_class_name_from_physname, cp_pass_by_reference);
// Assembler and minimal differ from C in name and language code alone; expressions are parsed and
// printed by C's rules.
C_FAMILY_LANGUAGE(asm_language_defn, "asm", language_asm, c_language_arch_info, nullptr);
C_FAMILY_LANGUAGE(minimal_language_defn, "minimal", language_minimal, c_language_arch_info, nullptr);
}  // namespace

// The descriptors have internal linkage: this hands out C's, and the others become reachable
// through add_language.
const language_defn* c_language_descriptor() { return &c_language_defn; }

// Registers pointers to the static descriptors, which stay valid for the life of the program.
void _initialize_c_language() {
  add_language(&c_language_defn);
  add_language(&cplus_language_defn);
  add_language(&asm_language_defn);
  add_language(&minimal_language_defn);
}
