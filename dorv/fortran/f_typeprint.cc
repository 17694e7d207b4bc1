// Fortran types as "ptype" and "whatis" print them: the base type, then the array
// dimensions in declaration order, pointers and references spelled out, derived types as
// a Type ... End Type block.
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/fortran/f_lang.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/types/dorvtypes.h"

namespace {

// How deep the suffix printer is inside nested array types: the outermost prints the
// parentheses, the inner ones the commas between dimensions.
int arrayprint_recurse_level;

void f_type_print_base(type* t, ui_file* stream, int show, int level);

// A named type prints as its bare name once show has dropped to zero or below. The base, prefix
// and suffix printers share this test, so that none of them expands a type whose name already
// stands for it.
bool named_and_short(type* t, int show) { return TYPE_NAME(t) != nullptr && show <= 0; }

// Recurses into the target first; the one thing it writes is the "(" for a function reached
// through a pointer. A pointer p to an integer function prints as "PTR TO -> ( integer (p)())":
// the base writes the first "(", this method the second, and the suffix printer all that follows
// p.
void f_type_print_varspec_prefix(type* t, ui_file* stream, int show, int passed_a_ptr) {
  if (t == nullptr || named_and_short(t, show)) return;
  QUIT;
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_PTR: f_type_print_varspec_prefix(TYPE_TARGET_TYPE(t), stream, 0, 1); break;
    case TYPE_CODE_ARRAY: f_type_print_varspec_prefix(TYPE_TARGET_TYPE(t), stream, 0, 0); break;
    case TYPE_CODE_FUNC:
      f_type_print_varspec_prefix(TYPE_TARGET_TYPE(t), stream, 0, 0);
      if (passed_a_ptr) fputs_filtered("(", stream);
      break;
    default: break;
  }
}

void print_dimension(type* t, ui_file* stream) {
  int lower;
  if (f77_get_dynamic_lowerbound(t, &lower) == BOUND_FETCH_ERROR)
    fputs_filtered("???:", stream);
  else if (lower != 1)
    fprintf_filtered(stream, "%d:", lower);
  int upper;
  if (TYPE_ARRAY_UPPER_BOUND_TYPE(t) == BOUND_CANNOT_BE_DETERMINED)
    fputs_filtered("*", stream);
  else if (f77_get_dynamic_upperbound(t, &upper) == BOUND_FETCH_ERROR)
    fputs_filtered("???", stream);
  else
    fprintf_filtered(stream, "%d", upper);
}

void f_type_print_varspec_suffix(type* t, ui_file* stream, int show, int passed_a_ptr) {
  if (t == nullptr || named_and_short(t, show)) return;
  QUIT;
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_ARRAY: {
      arrayprint_recurse_level++;
      if (arrayprint_recurse_level == 1) fputs_filtered("(", stream);
      type* element = TYPE_TARGET_TYPE(t);
      bool nested = element != nullptr && TYPE_CODE(element) == TYPE_CODE_ARRAY;
      // The outermost array type holds the last dimension, so a nested array has to print first.
      // For a(2,3), level 1 writes "(", level 2 writes "2" and ",", then level 1 writes "3" and
      // ")".
      if (nested) f_type_print_varspec_suffix(element, stream, 0, 0);
      print_dimension(t, stream);
      if (!nested) f_type_print_varspec_suffix(element, stream, 0, 0);
      fputs_filtered(arrayprint_recurse_level == 1 ? ")" : ",", stream);
      arrayprint_recurse_level--;
      break;
    }
    case TYPE_CODE_PTR:
    case TYPE_CODE_REF:
      f_type_print_varspec_suffix(TYPE_TARGET_TYPE(t), stream, 0, 1);
      // Closes the "( " that the base printer opened after "PTR TO ->" or "REF TO ->".
      fputs_filtered(")", stream);
      break;
    case TYPE_CODE_FUNC:
      f_type_print_varspec_suffix(TYPE_TARGET_TYPE(t), stream, 0, passed_a_ptr);
      if (passed_a_ptr) fputs_filtered(")", stream);
      fputs_filtered("()", stream);
      break;
    default: break;
  }
}

void indented(const char* text, ui_file* stream, int level) {
  print_spaces_filtered(level, stream);
  fputs_filtered(text, stream);
}

// Writes the part that stands left of the variable name. Arrays and functions add nothing of their
// own here and pass show on unchanged, since their dimensions and parentheses come from the suffix
// printer.
void f_type_print_base(type* t, ui_file* stream, int show, int level) {
  QUIT;
  wrap_here("    ");
  if (t == nullptr) {
    fputs_filtered(_("<type unknown>"), stream);
    return;
  }
  if (named_and_short(t, show)) {
    fputs_filtered(TYPE_NAME(t), stream);
    return;
  }
  // A typedef must keep its own code to reach its case below, which prints the target with show 0
  // and so by name if it has one.
  if (TYPE_CODE(t) != TYPE_CODE_TYPEDEF) CHECK_TYPEDEF(t);
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_TYPEDEF: f_type_print_base(TYPE_TARGET_TYPE(t), stream, 0, level); break;
    case TYPE_CODE_ARRAY:
    case TYPE_CODE_FUNC: f_type_print_base(TYPE_TARGET_TYPE(t), stream, show, level); break;
    case TYPE_CODE_PTR:
      fputs_filtered("PTR TO -> ( ", stream);
      f_type_print_base(TYPE_TARGET_TYPE(t), stream, 0, level);
      break;
    case TYPE_CODE_REF:
      fputs_filtered("REF TO -> ( ", stream);
      f_type_print_base(TYPE_TARGET_TYPE(t), stream, 0, level);
      break;
    case TYPE_CODE_VOID: indented("VOID", stream, level); break;
    case TYPE_CODE_UNDEF: indented("struct <unknown>", stream, level); break;
    case TYPE_CODE_ERROR: indented("<unknown type>", stream, level); break;
    case TYPE_CODE_RANGE: indented("<range type>", stream, level); break;
    case TYPE_CODE_CHAR: indented("character", stream, level); break;
    case TYPE_CODE_STRING: {
      int upper;
      // The upper bound serves as the declared length, so an upper bound of 10 prints as
      // "character*10".
      if (TYPE_ARRAY_UPPER_BOUND_TYPE(t) == BOUND_CANNOT_BE_DETERMINED)
        indented("character*(*)", stream, level);
      else if (f77_get_dynamic_upperbound(t, &upper) == BOUND_FETCH_ERROR)
        indented("character*???", stream, level);
      else {
        print_spaces_filtered(level, stream);
        fprintf_filtered(stream, "character*%d", upper);
      }
      break;
    }
    case TYPE_CODE_STRUCT: {
      indented("Type ", stream, level);
      if (TYPE_TAG_NAME(t) != nullptr) fputs_filtered(TYPE_TAG_NAME(t), stream);
      fputs_filtered("\n", stream);
      for (int i = 0; i < TYPE_NFIELDS(t); i++) {
        // The empty name puts a field's dimensions before the "::", as in "integer (3) :: x". This
        // nested call resets the dimension counter, which does no harm because the base part is
        // finished before the outer suffix starts counting.
        f_print_type(TYPE_FIELD_TYPE(t, i), "", stream, show, level + 4);
        fputs_filtered(" :: ", stream);
        fputs_filtered(TYPE_FIELD_NAME(t, i), stream);
        fputs_filtered("\n", stream);
      }
      indented("End Type ", stream, level);
      if (TYPE_TAG_NAME(t) != nullptr) fputs_filtered(TYPE_TAG_NAME(t), stream);
      break;
    }
    case TYPE_CODE_INT:
      // A one-word "char" integer type is shown under the Fortran name for characters.
      if (TYPE_NAME(t) != nullptr && strcmp(TYPE_NAME(t), "char") == 0) {
        indented("character", stream, level);
        break;
      }
      [[fallthrough]];
    default:
      // Codes without a case of their own can only be shown by name, so an unnamed one is an
      // error.
      if (TYPE_NAME(t) == nullptr) error(_("Invalid type code (%d) in symbol table."), TYPE_CODE(t));
      indented(TYPE_NAME(t), stream, level);
      break;
  }
}

}  // namespace

void f_print_type(type* t, const char* varstring, ui_file* stream, int show, int level) {
  f_type_print_base(t, stream, show, level);
  bool named = varstring != nullptr && *varstring != '\0';
  // Without a variable name, a type that still has a suffix to come gets the separating space too,
  // as in "integer (2,3)"; a plain "integer" ends without a trailing blank.
  if (t != nullptr && !named && (show > 0 || TYPE_NAME(t) == nullptr)) {
    switch (TYPE_CODE(t)) {
      case TYPE_CODE_PTR: case TYPE_CODE_FUNC: case TYPE_CODE_METHOD: case TYPE_CODE_ARRAY: case TYPE_CODE_REF:
        named = true;
        break;
      default: break;
    }
  }
  if (named) fputs_filtered(" ", stream);
  f_type_print_varspec_prefix(t, stream, show, 0);
  if (varstring != nullptr) fputs_filtered(varstring, stream);
  // An error inside leaves the dimension counter where it was for the next type.
  arrayprint_recurse_level = 0;
  f_type_print_varspec_suffix(t, stream, show, 0);
}
