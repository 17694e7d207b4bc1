// Modula-2 types as "ptype" and "whatis" print them, and the two record shapes that stand
// for long sets and open arrays.
#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/m2/m2_lang.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/c_print.h"
#include "dorv/shell/defs.h"
#include "dorv/types/dorvtypes.h"

// Prints a type in Modula-2 syntax by choosing a printer on the type code and recursing into
// element, target and field types. A record is first tried as a long set, then as an open array,
// and only then printed as a RECORD; the tests for those two shapes also serve the evaluator and
// the value printer. The show argument controls depth: positive values spell out a record's
// fields, zero stops at its name, and negative values abbreviate further. The level argument
// carries the indentation of nested lines. Bounds come from the index type, which is null for a
// type without fields, so callers must allow for null.
type* m2_index_type(type* t) { return TYPE_NFIELDS(t) > 0 ? TYPE_INDEX_TYPE(t) : nullptr; }

namespace {

// Prints one end of a range in the notation of the range's target type, so that a range over CHAR
// or an enumeration shows its values rather than numbers. Without a target type the bound prints
// as an int, and without a range nothing is printed.
void m2_print_bounds(type* range, ui_file* stream, bool print_high) {
  if (range == nullptr || TYPE_NFIELDS(range) == 0) return;
  type* target = TYPE_TARGET_TYPE(range);
  if (target == nullptr) target = builtin_type(current_dorvarch)->builtin_int;
  print_type_scalar(target, print_high ? TYPE_HIGH_BOUND(range) : TYPE_LOW_BOUND(range), stream);
}

void m2_range(type* t, ui_file* stream, int show, int level) {
  if (TYPE_HIGH_BOUND(t) == TYPE_LOW_BOUND(t)) {
    // A range with one value stands for its domain.
    m2_print_type(TYPE_DOMAIN_TYPE(t), "", stream, show, level);
    return;
  }
  type* target = TYPE_TARGET_TYPE(t);
  fputs_filtered("[", stream);
  print_type_scalar(target, TYPE_LOW_BOUND(t), stream);
  fputs_filtered("..", stream);
  print_type_scalar(target, TYPE_HIGH_BOUND(t), stream);
  fputs_filtered("]", stream);
}

void m2_typedef(type* t, ui_file* stream, int show, int level) {
  if (TYPE_NAME(t) != nullptr) {
    fputs_filtered(TYPE_NAME(t), stream);
    fputs_filtered(" = ", stream);
  }
  m2_print_type(TYPE_TARGET_TYPE(t), "", stream, show, level);
}

void m2_array(type* t, ui_file* stream, int show, int level) {
  fputs_filtered("ARRAY [", stream);
  type* element = TYPE_TARGET_TYPE(t);
  // An element of length zero must be excluded before the division below. In that case, or when
  // the upper bound cannot be determined, the brackets stay empty: "ARRAY [] OF ".
  if (TYPE_LENGTH(element) > 0 && TYPE_ARRAY_UPPER_BOUND_TYPE(t) != BOUND_CANNOT_BE_DETERMINED) {
    if (type* index = m2_index_type(t)) {
      m2_print_bounds(index, stream, false);
      fputs_filtered("..", stream);
      m2_print_bounds(index, stream, true);
    } else {
      // With no index type the number of elements stands in for the bounds: 40 bytes of 4-byte
      // elements print as "ARRAY [10] OF ".
      fprintf_filtered(stream, "%d", static_cast<int>(TYPE_LENGTH(t) / TYPE_LENGTH(element)));
    }
  }
  fputs_filtered("] OF ", stream);
  m2_print_type(element, "", stream, show, level);
}

void m2_pointer(type* t, ui_file* stream, int show, int level) {
  // A const pointer stands for a variable at a fixed address, not for a pointer the program
  // handles. m2_val_print makes the same distinction and prints the variable itself after its
  // address.
  fputs_filtered(TYPE_CONST(t) ? "[...] : " : "POINTER TO ", stream);
  m2_print_type(TYPE_TARGET_TYPE(t), "", stream, show, level);
}

void m2_ref(type* t, ui_file* stream, int show, int level) {
  fputs_filtered("VAR", stream);
  m2_print_type(TYPE_TARGET_TYPE(t), "", stream, show, level);
}

void m2_procedure(type* t, ui_file* stream, int, int) {
  fputs_filtered("PROCEDURE ", stream);
  if (TYPE_NAME(t) != nullptr) fputs_filtered(TYPE_NAME(t), stream);
  type* result = TYPE_TARGET_TYPE(t);
  if (result == nullptr || TYPE_CODE(result) == TYPE_CODE_VOID) return;
  fputs_filtered(" (", stream);
  for (int i = 0; i < TYPE_NFIELDS(t); i++) {
    if (i > 0) {
      fputs_filtered(", ", stream);
      wrap_here("    ");
    }
    // Parameters print with show -1, which keeps a record parameter to its tag instead of listing
    // its fields inside the parentheses.
    m2_print_type(TYPE_FIELD_TYPE(t, i), "", stream, -1, 0);
  }
  fputs_filtered(") : ", stream);
  m2_print_type(result, "", stream, 0, 0);
}

void m2_short_set(type* t, ui_file* stream, int, int) {
  fputs_filtered("SET [", stream);
  m2_print_bounds(m2_index_type(t), stream, false);
  fputs_filtered("..", stream);
  m2_print_bounds(m2_index_type(t), stream, true);
  fputs_filtered("]", stream);
}

// Returns false, with nothing printed, when the record is not a long set, so that the caller can
// try the next shape. True means the type has been dealt with.
bool m2_long_set(type* t, ui_file* stream, int show, int level) {
  if (!m2_is_long_set(t)) return false;
  const char* name = TYPE_TAG_NAME(t) != nullptr ? TYPE_TAG_NAME(t) : TYPE_NAME(t);
  if (name != nullptr) {
    fputs_filtered(name, stream);
    // At show 0 the name alone is enough; a nameless set goes on to be spelled out, as there is
    // nothing else to show for it.
    if (show == 0) return true;
    fputs_filtered(" = ", stream);
  }
  LONGEST low, high;
  // m2_is_long_set compares index types only between neighbours, so a record with a single set
  // member can pass it with no index type. This is where that case is caught.
  if (!get_long_set_bounds(t, &low, &high)) {
    fputs_filtered("SET OF <unknown>", stream);
    return true;
  }
  fputs_filtered("SET OF ", stream);
  int first = TYPE_N_BASECLASSES(t);
  int last = TYPE_NFIELDS(t) - 1;
  type* of_type;
  // A set that covers its whole element type prints by that type's name, as in "SET OF CHAR".
  // Otherwise the range runs from the first member's low bound to the last member's high bound:
  // members 0..31 and 32..63 give "SET OF [0..63]".
  if (m2_is_long_set_of_type(t, &of_type)) {
    m2_print_type(of_type, "", stream, show - 1, level);
  } else {
    fputs_filtered("[", stream);
    m2_print_bounds(m2_index_type(TYPE_FIELD_TYPE(t, first)), stream, false);
    fputs_filtered("..", stream);
    m2_print_bounds(m2_index_type(TYPE_FIELD_TYPE(t, last)), stream, true);
    fputs_filtered("]", stream);
  }
  return true;
}

bool m2_unbounded_array(type* t, ui_file* stream, int show, int level) {
  if (!m2_is_unbounded_array(t)) return false;
  if (show > 0) {
    fputs_filtered("ARRAY OF ", stream);
    // Field 0 is the pointer to the elements, so its target is the element type that follows
    // "ARRAY OF".
    m2_print_type(TYPE_TARGET_TYPE(TYPE_FIELD_TYPE(t, 0)), "", stream, 0, level);
  }
  // An open array is claimed at any show level, which keeps its two internal fields from being
  // listed as a RECORD.
  return true;
}

void m2_record_fields(type* t, ui_file* stream, int show, int level) {
  const char* tag = TYPE_TAG_NAME(t);
  // Tags that begin with "$$" are not shown, so such a record prints as if it had no name.
  if (tag != nullptr && strncmp(tag, "$$", 2) != 0) {
    fputs_filtered(tag, stream);
    if (show > 0) fputs_filtered(" = ", stream);
  }
  wrap_here("    ");
  if (show < 0) {
    if (HAVE_CPLUS_STRUCT(t) && TYPE_DECLARED_TYPE(t) == 1) fputs_filtered("CASE ... END ", stream);
    return;
  }
  if (show == 0) return;
  fputs_filtered("RECORD\n", stream);
  // Base classes occupy the first field slots and are passed over.
  for (int i = TYPE_N_BASECLASSES(t); i < TYPE_NFIELDS(t); i++) {
    QUIT;
    print_spaces_filtered(level + 4, stream);
    fputs_filtered(TYPE_FIELD_NAME(t, i), stream);
    fputs_filtered(" : ", stream);
    // Fields print with show 0, so a record inside this one appears by its tag and its own fields
    // are not expanded.
    m2_print_type(TYPE_FIELD_TYPE(t, i), "", stream, 0, level + 4);
    // A nonzero bit size marks a packed field, and its width follows the type, as in " : 3".
    if (TYPE_FIELD_BITSIZE(t, i) != 0) fprintf_filtered(stream, " : %d", TYPE_FIELD_BITSIZE(t, i));
    fputs_filtered(";\n", stream);
  }
  // The empty string padded to a width of level puts END under the column where the record began,
  // four to the left of its fields.
  fprintf_filtered(stream, "%*sEND ", level, "");
}

void m2_enum(type* t, ui_file* stream, int show, int) {
  if (show < 0) {
    if (TYPE_TAG_NAME(t) == nullptr) fputs_filtered("(...)", stream);
    return;
  }
  if (show == 0 && TYPE_TAG_NAME(t) != nullptr) return;
  fputs_filtered("(", stream);
  // A value is written only where it departs from counting up by one from zero. Enumerators with
  // the values 0, 1, 5, 6 print as "(a, b, c = 5, d)": at c the expected value 2 is reset to 5,
  // and the increment then makes 6 the expected value for d.
  LONGEST expected = 0;
  for (int i = 0; i < TYPE_NFIELDS(t); i++) {
    QUIT;
    if (i > 0) fputs_filtered(", ", stream);
    wrap_here("    ");
    fputs_filtered(TYPE_FIELD_NAME(t, i), stream);
    LONGEST value = TYPE_FIELD_BITPOS(t, i);
    if (value != expected) {
      fprintf_filtered(stream, " = %d", static_cast<int>(value));
      expected = value;
    }
    expected++;
  }
  fputs_filtered(")", stream);
}

void m2_unknown(const char* kind, ui_file* stream) { fprintf_filtered(stream, "%s %s", kind, _("is unknown")); }

}  // namespace

void m2_print_type(type* t, const char*, ui_file* stream, int show, int level) {
  CHECK_TYPEDEF(t);
  QUIT;
  wrap_here("    ");
  if (t == nullptr) {
    fputs_filtered(_("<type unknown>"), stream);
    return;
  }
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_SET: m2_short_set(t, stream, show, level); break;
    case TYPE_CODE_STRUCT:
      if (!m2_long_set(t, stream, show, level) && !m2_unbounded_array(t, stream, show, level))
        m2_record_fields(t, stream, show, level);
      break;
    case TYPE_CODE_TYPEDEF: m2_typedef(t, stream, show, level); break;
    case TYPE_CODE_ARRAY: m2_array(t, stream, show, level); break;
    case TYPE_CODE_PTR: m2_pointer(t, stream, show, level); break;
    case TYPE_CODE_REF: m2_ref(t, stream, show, level); break;
    case TYPE_CODE_METHOD: m2_unknown(_("method"), stream); break;
    case TYPE_CODE_FUNC: m2_procedure(t, stream, show, level); break;
    case TYPE_CODE_UNION: fputs_filtered("union", stream); break;
    case TYPE_CODE_ENUM: m2_enum(t, stream, show, level); break;
    case TYPE_CODE_VOID: case TYPE_CODE_TEMPLATE: break;
    case TYPE_CODE_UNDEF: m2_unknown(_("undef"), stream); break;
    case TYPE_CODE_ERROR: m2_unknown(_("error"), stream); break;
    case TYPE_CODE_RANGE: m2_range(t, stream, show, level); break;
    default:
      if (TYPE_NAME(t) != nullptr) fputs_filtered(TYPE_NAME(t), stream);
      break;
  }
}

int m2_is_long_set(type* t) {
  if (t == nullptr || TYPE_CODE(t) != TYPE_CODE_STRUCT) return 0;
  int first = TYPE_N_BASECLASSES(t);
  int len = TYPE_NFIELDS(t);
  if (first >= len) return 0;
  for (int i = first; i < len; i++) {
    type* field = TYPE_FIELD_TYPE(t, i);
    if (field == nullptr || TYPE_CODE(field) != TYPE_CODE_SET) return 0;
    if (TYPE_FIELD_NAME(t, i) != nullptr && TYPE_FIELD_NAME(t, i)[0] != '\0') return 0;
    if (i > first) {
      type* previous = m2_index_type(TYPE_FIELD_TYPE(t, i - 1));
      type* index = m2_index_type(field);
      if (previous == nullptr || index == nullptr || TYPE_HIGH_BOUND(previous) + 1 != TYPE_LOW_BOUND(index))
        return 0;
    }
  }
  return 1;
}

// Gives a signed character type its negative range: one byte yields -128..127. Other types go to
// get_discrete_bounds. The length test keeps the shift narrower than LONGEST. A negative result
// means that no bounds were found.
int m2_get_discrete_bounds(type* t, LONGEST* lowp, LONGEST* highp) {
  CHECK_TYPEDEF(t);
  if (TYPE_CODE(t) == TYPE_CODE_CHAR && !TYPE_UNSIGNED(t) && TYPE_LENGTH(t) < static_cast<int>(sizeof(LONGEST))) {
    int bits = TYPE_LENGTH(t) * TARGET_CHAR_BIT;
    *lowp = -(static_cast<LONGEST>(1) << (bits - 1));
    *highp = (static_cast<LONGEST>(1) << (bits - 1)) - 1;
    return 0;
  }
  return get_discrete_bounds(t, lowp, highp);
}

int m2_is_long_set_of_type(type* t, type** of_type) {
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT) error(_("expecting long_set"));
  int first = TYPE_N_BASECLASSES(t);
  if (first >= TYPE_NFIELDS(t)) return 0;
  type* range = m2_index_type(TYPE_FIELD_TYPE(t, first));
  type* element = range != nullptr ? TYPE_TARGET_TYPE(range) : nullptr;
  if (element == nullptr) element = builtin_type(current_dorvarch)->builtin_int;
  *of_type = element;
  LONGEST set_low, set_high, low, high;
  get_long_set_bounds(t, &set_low, &set_high);
  if (m2_get_discrete_bounds(element, &low, &high) < 0)
    error(_("long_set failed to find discrete bounds for its subtype"));
  return low == set_low && high == set_high;
}

// The shape is recognised by exact names and order: "_m2_contents", which must be a pointer, then
// "_m2_high", and nothing else. The order matters because the evaluator and both printers
// afterwards use fields 0 and 1 by number.
int m2_is_unbounded_array(type* t) {
  if (t == nullptr || TYPE_CODE(t) != TYPE_CODE_STRUCT || TYPE_NFIELDS(t) != 2) return 0;
  const char* contents = TYPE_FIELD_NAME(t, 0);
  const char* high = TYPE_FIELD_NAME(t, 1);
  if (contents == nullptr || high == nullptr || strcmp(contents, "_m2_contents") != 0 ||
      strcmp(high, "_m2_high") != 0)
    return 0;
  type* pointer = TYPE_FIELD_TYPE(t, 0);
  return pointer != nullptr && TYPE_CODE(pointer) == TYPE_CODE_PTR;
}
