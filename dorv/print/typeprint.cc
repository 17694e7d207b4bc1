// "whatis" and "ptype", a type in the current language, typedef declarations for the
// symbol listings, and scalars printed as their type shows them.
#include <cstring>

#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/lang/language.h"
#include "dorv/output/pager.h"
#include "dorv/print/c_print.h"
#include "dorv/print/valprint.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/cp_abi.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/types/type_rank.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

// Types are written in the syntax of the current language, mostly by handing them to that
// language's own printer. The commands that show an expression's type share one routine, which
// takes the type from a parsed expression or from the value history and may first report the
// run-time type of the object. Typedef declarations and scalars shown as their type suggests are
// separate entry points, and a maintenance command dumps the raw type structure.
extern int objectprint;

void type_print(type* t, const char* varstring, ui_file* stream, int show) {
  LA_PRINT_TYPE(t, varstring, stream, show, 0);
}

// Takes the resolved type in t and the name from sym. The text before and after the type depends
// on the language, and a language with no case here ends in an error before anything is printed.
void typedef_print(type* t, symbol* sym, ui_file* stream) {
  CHECK_TYPEDEF(t);
  switch (current_language->la_language) {
    case language_c:
    case language_cplus: {
      fprintf_filtered(stream, "typedef ");
      type_print(t, "", stream, 0);
      type* symtype = sym->type;
      // The symbol's own type is examined, not the resolved t. If it already bears the symbol's
      // name, the name is not added after the type.
      if (TYPE_NAME(symtype) == nullptr || strcmp(TYPE_NAME(symtype), SYMBOL_LINKAGE_NAME(sym)) != 0) {
        fputs_filtered(" ", stream);
        fputs_object_name(SYMBOL_PRINT_NAME(sym), stream);
      }
      break;
    }
    case language_m2:
      fprintf_filtered(stream, "TYPE ");
      // The same name comparison decides the left-hand side here: a type that bears the symbol's
      // own name is shown as <builtin>.
      if (TYPE_NAME(sym->type) == nullptr || strcmp(TYPE_NAME(sym->type), SYMBOL_LINKAGE_NAME(sym)) != 0)
        fprintf_filtered(stream, "%s = ", SYMBOL_PRINT_NAME(sym));
      else
        fprintf_filtered(stream, "<builtin> = ");
      type_print(t, "", stream, 0);
      break;
    case language_pascal:
      fprintf_filtered(stream, "type ");
      fprintf_filtered(stream, "%s = ", SYMBOL_PRINT_NAME(sym));
      type_print(t, "", stream, 0);
      break;
    default: error(_("Language not supported."));
  }
  fprintf_filtered(stream, ";\n");
}

// Prints val as a constant of type t, looking through typedefs first. Types that have no scalar
// form raise an error instead of printing a number.
void print_type_scalar(type* t, LONGEST val, ui_file* stream) {
  t = check_typedef(t);
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_ENUM: {
      // An enumerator's value is kept in the bit position of its field, so the search compares val
      // with that. The first match wins when several enumerators share a value, and a value with
      // no enumerator is printed as a signed decimal.
      int i = 0;
      while (i < TYPE_NFIELDS(t) && TYPE_FIELD_BITPOS(t, i) != val) i++;
      if (i < TYPE_NFIELDS(t))
        fputs_object_name(TYPE_FIELD_NAME(t, i), stream);
      else
        print_longest(stream, 'd', 0, val);
      break;
    }
    case TYPE_CODE_INT: print_longest(stream, TYPE_UNSIGNED(t) ? 'u' : 'd', 0, val); break;
    // Only the low byte is kept, so 0x141 prints as the character 0x41.
    case TYPE_CODE_CHAR: LA_PRINT_CHAR(static_cast<unsigned char>(val), stream); break;
    case TYPE_CODE_BOOL: fprintf_filtered(stream, val ? "TRUE" : "FALSE"); break;
    // A range prints like the type it is a range of; the recursive call has already flushed the
    // stream, hence the return instead of a break.
    case TYPE_CODE_RANGE: print_type_scalar(TYPE_TARGET_TYPE(t), val, stream); return;
    case TYPE_CODE_UNDEF:
    case TYPE_CODE_PTR:
    case TYPE_CODE_ARRAY:
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION:
    case TYPE_CODE_FUNC:
    case TYPE_CODE_FLT:
    case TYPE_CODE_VOID:
    case TYPE_CODE_SET:
    case TYPE_CODE_STRING:
    case TYPE_CODE_ERROR:
    case TYPE_CODE_METHODPTR:
    case TYPE_CODE_MEMBERPTR:
    case TYPE_CODE_METHOD:
    case TYPE_CODE_REF:
    case TYPE_CODE_NAMESPACE: error(_("internal error: unhandled type in print_type_scalar")); break;
    default: error(_("Invalid type code in symbol table."));
  }
  dorv_flush(stream);
}

namespace {

// The run-time type of the object a value is or points to, for "set print object".
type* run_time_type(value* val, int* full, int* top, int* using_enc) {
  type* t = value_type(val);
  type* real = check_typedef(t);
  bool indirect = TYPE_CODE(real) == TYPE_CODE_PTR || TYPE_CODE(real) == TYPE_CODE_REF;
  if (indirect && TYPE_CODE(TYPE_TARGET_TYPE(real)) != TYPE_CODE_STRUCT) return nullptr;
  if (!indirect && TYPE_CODE(real) != TYPE_CODE_STRUCT) return nullptr;
  type* found = nullptr;
  // Following the pointer may fail, for instance on unreadable memory. The error is caught so that
  // found stays null and the caller can still print the declared type.
  try_catch(RETURN_MASK_ERROR, [&] {
    value* object = indirect ? value_ind(val) : val;
    found = value_rtti_type(object, full, top, using_enc);
  });
  if (found == nullptr || !indirect) return found;
  // The lookup describes the object pointed to, so the pointer or reference is put back to match
  // the form of the original value.
  return TYPE_CODE(real) == TYPE_CODE_PTR ? lookup_pointer_type(found) : lookup_reference_type(found);
}

}  // namespace

void whatis_exp(char* exp, int show) {
  // This empty entry marks the start of the cleanup chain, so the single do_cleanups at the end
  // works whether or not an expression was parsed and registered for freeing.
  struct cleanup* old_chain = make_cleanup(null_cleanup, nullptr);
  value* val;
  if (exp != nullptr) {
    expression* expr = parse_expression(exp);
    make_cleanup_free_expression(expr);
    val = evaluate_type(expr);
  } else {
    val = access_value_history(0);
  }
  int full = 0, top = -1, using_enc = 0;
  // The run-time type is worked out before any output, and only when objectprint is on; otherwise
  // the defaults above go unused.
  type* real_type = objectprint ? run_time_type(val, &full, &top, &using_enc) : nullptr;
  printf_filtered("type = ");
  if (real_type != nullptr) {
    printf_filtered("/* real type = ");
    // The real type is always shown by name, with a show value of -1, even when the declared type
    // below is to be expanded.
    type_print(real_type, "", dorv_stdout, -1);
    if (!full) printf_filtered(" (incomplete object)");
    printf_filtered(" */\n");
  }
  LA_PRINT_TYPE(value_type(val), "", dorv_stdout, show, 0);
  printf_filtered("\n");
  do_cleanups(old_chain);
}

void maintenance_print_type(char* text, int) {
  // A missing or empty argument is quietly ignored, before the parser is called.
  if (text == nullptr || *text == '\0') return;
  expression* expr = parse_expression(text);
  // Registered before the type is evaluated, so that an error raised there does not leave the
  // expression unfreed.
  struct cleanup* old_chain = make_cleanup_free_expression(expr);
  // A bare type name is that type; anything else the type of the expression.
  type* t = expr->elts[0].opcode == OP_TYPE ? expr->elts[1].type : value_type(evaluate_type(expr));
  recursive_dump_type(t, 0);
  do_cleanups(old_chain);
}

namespace {

// The two commands differ only in the show value: -1 asks for the type's name, 1 for its
// definition expanded by one level.
void whatis_command(char* exp, int) { whatis_exp(exp, -1); }
void ptype_command(char* exp, int) { whatis_exp(exp, 1); }

}  // namespace

void _initialize_typeprint() {
  add_com("ptype", class_vars, ptype_command,
          _("Print definition of type TYPE.\n"
            "Argument may be a type name defined by typedef, or \"struct STRUCT-TAG\"\n"
            "or \"class CLASS-NAME\" or \"union UNION-TAG\" or \"enum ENUM-TAG\".\n"
            "The selected stack frame's lexical context is used to look up the name."));
  add_com("whatis", class_vars, whatis_command, _("Print data type of expression EXP."));
  add_cmd("type", class_maintenance, maintenance_print_type, _("Print a type chain for a given symbol."),
          &maintenanceprintlist);
}
