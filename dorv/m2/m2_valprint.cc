// Modula-2 values: sets and long sets as ranges in braces, open arrays with their HIGH,
// BOOLEAN as TRUE and FALSE, pointers with what they point to.
#include <climits>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/lang/language.h"
#include "dorv/m2/m2_lang.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/c_print.h"
#include "dorv/print/printcmd.h"
#include "dorv/print/valprint.h"
#include "dorv/value/valarith.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/findvar.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace {

// Prints a value in Modula-2 notation by choosing a printer on the type code, after typedefs are
// resolved. Records are checked for the long set and open array shapes before being printed field
// by field. Sets are scanned bit by bit and their neighbouring members joined into ranges, while
// an open array's elements are fetched from the program through the pointer and HIGH held in its
// record. Arrays and pointers whose elements count as text print as strings unless another format
// is asked for. An explicit format sends most scalar types straight to the raw formatter used
// here.
void print_formatted(const unsigned char* bytes, type* t, int format, ui_file* stream) {
  print_scalar_formatted(bytes, t, format, 0, stream);
}

// A one-byte integer, or a character while Modula-2 is the language: printed as text.
bool textual(type* element) {
  return TYPE_LENGTH(element) == 1 &&
         (TYPE_CODE(element) == TYPE_CODE_INT ||
          (current_language->la_language == language_m2 && TYPE_CODE(element) == TYPE_CODE_CHAR));
}

void print_unpacked_pointer(type* t, CORE_ADDR address, int format, ui_file* stream) {
  type* target = check_typedef(TYPE_TARGET_TYPE(t));
  // A pointer to a procedure is shown as the function it leads to, whatever the addressprint
  // setting.
  if (TYPE_CODE(target) == TYPE_CODE_FUNC) {
    print_function_pointer_address(address, stream);
    return;
  }
  // Under the 's' format only the text is wanted, so the address is left out even when addresses
  // are switched on.
  if (addressprint && format != 's') fputs_filtered(paddress(address), stream);
  // A pointer to CHAR shows the text it points to, as an array of CHAR does.
  if (textual(target) && (format == 0 || format == 's') && address != 0) {
    if (addressprint && format != 's') fputs_filtered(" ", stream);
    // The -1 stands where m2_print_array_contents passes a count: a bare pointer carries no
    // length. The null address was ruled out above, so nothing is fetched from it.
    val_print_string(address, -1, 1, stream);
  }
}

void print_variable_at_address(type* t, const unsigned char* bytes, ui_file* stream, int format, int deref_ref,
                               int recurse, int pretty) {
  CORE_ADDR address = unpack_pointer(t, bytes);
  type* target = check_typedef(TYPE_TARGET_TYPE(t));
  fprintf_filtered(stream, "[%s] : ", paddress(address));
  if (TYPE_CODE(target) == TYPE_CODE_UNDEF) {
    fputs_filtered("???", stream);
    return;
  }
  common_val_print(value_at(target, address), stream, format, deref_ref, recurse,
                   static_cast<val_prettyprint>(pretty));
}

void m2_print_long_set(type* t, const unsigned char* valaddr, int embedded_offset, ui_file* stream) {
  CHECK_TYPEDEF(t);
  fputs_filtered("{", stream);
  LONGEST low_bound, high_bound;
  if (!get_long_set_bounds(t, &low_bound, &high_bound)) {
    fprintf_filtered(stream, " %s }", _("<unknown bounds of set>"));
    return;
  }
  int len = TYPE_NFIELDS(t);
  int field = TYPE_N_BASECLASSES(t);
  type* range = m2_index_type(TYPE_FIELD_TYPE(t, field));
  LONGEST field_low, field_high;
  if (range == nullptr || get_discrete_bounds(range, &field_low, &field_high) < 0) return;
  type* target = TYPE_TARGET_TYPE(range) != nullptr ? TYPE_TARGET_TYPE(range) : builtin_type(current_dorvarch)->builtin_int;
  // The state of the scan: first suppresses the comma before the first run, in_run says that a run
  // is open, and run_first and run_last are its ends. The low end is printed as soon as a run
  // opens, the high end only when it closes.
  bool first = true;
  bool in_run = false;
  LONGEST run_last = 0;
  LONGEST run_first = 0;
  // Completes the open run. A run of one element already had its only value printed, so ".." is
  // added only when the run grew: members 1, 2, 3 and 7 come out as "{1..3, 7}".
  auto close_run = [&] {
    if (in_run && run_last > run_first) {
      fputs_filtered("..", stream);
      print_type_scalar(target, run_last, stream);
    }
    in_run = false;
  };
  // i is the element's value across the whole set, not an offset within a member. The run state
  // outlives the change of member, so with members 0..31 and 32..63 the elements 30 to 33 print as
  // the single run "30..33".
  for (LONGEST i = low_bound; i <= high_bound; i++) {
    // Each member's bits start at its own byte offset in the record. value_bit_index is given that
    // member's type together with the full value of i, and the member's own range places the bit.
    const unsigned char* bytes = valaddr + embedded_offset + TYPE_FIELD_BITPOS(t, field) / TARGET_CHAR_BIT;
    int bit = value_bit_index(TYPE_FIELD_TYPE(t, field), bytes, static_cast<int>(i));
    if (bit < 0) error(_("bit test is out of range"));
    if (bit) {
      if (!in_run) {
        if (!first) fputs_filtered(", ", stream);
        first = false;
        print_type_scalar(target, i, stream);
        in_run = true;
        run_first = i;
      }
      run_last = i;
    } else {
      close_run();
    }
    // At the member's last element, move on to the next one before i grows: after 31 the next test
    // must use the member that starts at 32. The range, its bounds and the type used for printing
    // all change together.
    if (i == field_high) {
      if (++field >= len) break;
      range = m2_index_type(TYPE_FIELD_TYPE(t, field));
      if (range == nullptr || get_discrete_bounds(range, &field_low, &field_high) < 0) break;
      target = TYPE_TARGET_TYPE(range) != nullptr ? TYPE_TARGET_TYPE(range) : builtin_type(current_dorvarch)->builtin_int;
    }
  }
  // A run that reaches the last element meets no clear bit to close it, so it is closed here.
  close_run();
  fputs_filtered("}", stream);
}

// Serves both sets and bit strings. A bit string prints each bit as a digit, as in "B'0110'",
// while a set lists only the members present, with neighbours joined into ranges.
void m2_print_set(type* t, const unsigned char* bytes, ui_file* stream) {
  bool bitstring = TYPE_CODE(t) == TYPE_CODE_BITSTRING;
  type* range = m2_index_type(t);
  if (range == nullptr || TYPE_STUB(range)) {
    fputs_filtered(_("<incomplete type>"), stream);
    return;
  }
  fputs_filtered(bitstring ? "B'" : "{", stream);
  LONGEST low, high;
  if (get_discrete_bounds(range, &low, &high) < 0) {
    fputs_filtered(_("<error value>"), stream);
  } else {
    bool need_comma = false;
    for (LONGEST i = low; i <= high; i++) {
      int bit = value_bit_index(t, bytes, static_cast<int>(i));
      // A negative result means that the index could not be tested. The loop stops there, but the
      // closing brace or quote is still printed.
      if (bit < 0) {
        fputs_filtered(_("<error value>"), stream);
        break;
      }
      if (bitstring) {
        fprintf_filtered(stream, "%d", bit);
        continue;
      }
      if (!bit) continue;
      if (need_comma) fputs_filtered(", ", stream);
      print_type_scalar(range, i, stream);
      need_comma = true;
      // Looks ahead for the end of the run. Comparing with 1 rather than testing for nonzero makes
      // a negative error result end the run instead of extending it.
      LONGEST j = i;
      while (j + 1 <= high && value_bit_index(t, bytes, static_cast<int>(j + 1)) == 1) j++;
      if (j > i) {
        fputs_filtered("..", stream);
        print_type_scalar(range, j, stream);
        // Resumes after the run. With members 1, 2, 3 and 7, i goes from 1 to 3, the loop's own
        // increment makes it 4, and 2 and 3 are not printed again.
        i = j;
      }
    }
  }
  fputs_filtered(bitstring ? "'" : "}", stream);
}

void m2_print_array_contents(type* element, const unsigned char* valaddr, int embedded_offset, CORE_ADDR address,
                             ui_file* stream, int format, int deref_ref, int recurse, int pretty, LONGEST high) {
  CHECK_TYPEDEF(element);
  if (TYPE_LENGTH(element) == 0) return;
  if (prettyprint_arrays) print_spaces_filtered(2 + 2 * recurse, stream);
  // Text is printed directly from the address in the program, so no array value has to be built
  // for it.
  if (textual(element) && (format == 0 || format == 's')) {
    // A negative HIGH means an array with no elements, so there is nothing to fetch.
    if (high < 0) return;
    // HIGH is the last index, so the length is one more: HIGH = 4 prints 5 characters. The clamp
    // is applied before adding, so that a huge HIGH cannot overflow the int.
    val_print_string(address, high >= INT_MAX ? INT_MAX : static_cast<int>(high + 1), 1, stream);
    return;
  }
  // Other elements: the HIGH + 1 of them as an array of that many. HIGH comes from the
  // program's memory: no more than one past the print limit is read.
  if (high < 0) return;
  LONGEST shown = high;
  // The cap applies to the last index, which counts from zero: with a limit of 200, an array whose
  // HIGH is 5000 becomes 0..200, which is 201 elements. The extra one lets the element printer
  // meet its limit before it runs out of elements.
  if (print_max != 0 && shown > static_cast<LONGEST>(print_max)) shown = print_max;
  type* index = create_range_type(nullptr, builtin_type(current_dorvarch)->builtin_int, 0, static_cast<int>(shown));
  type* array = create_array_type(nullptr, element, index);
  // The elements are not in the buffer that holds the record, which contains only the pointer and
  // HIGH, so they are fetched from the program's memory.
  value* contents = value_at(array, address);
  val_print_array_elements(array, value_contents(contents), address, stream, format, deref_ref, recurse,
                           static_cast<val_prettyprint>(pretty), 0);
  (void)valaddr;
  (void)embedded_offset;
}

void m2_print_unbounded_array(type* t, const unsigned char* valaddr, int embedded_offset, ui_file* stream,
                              int format, int deref_ref, int recurse, int pretty) {
  CHECK_TYPEDEF(t);
  type* element = TYPE_TARGET_TYPE(TYPE_FIELD_TYPE(t, 0));
  const unsigned char* bytes = valaddr + embedded_offset;
  // Field 0 is the pointer and field 1 is HIGH, the order that m2_is_unbounded_array has checked.
  CORE_ADDR address = static_cast<CORE_ADDR>(unpack_field_as_long(t, bytes, 0));
  LONGEST high = unpack_field_as_long(t, bytes, 1);
  // Only the type of this value is used; the elements themselves are fetched in
  // m2_print_array_contents.
  value* first = value_at_lazy(element, address);
  fputs_filtered("{", stream);
  m2_print_array_contents(value_type(first), valaddr, embedded_offset, address, stream, format, deref_ref, recurse,
                          pretty, high);
  fprintf_filtered(stream, ", HIGH = %d}", static_cast<int>(high));
}

}  // namespace

int get_long_set_bounds(type* t, LONGEST* low, LONGEST* high) {
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT) error(_("expecting long_set"));
  int len = TYPE_NFIELDS(t);
  int first = TYPE_N_BASECLASSES(t);
  if (first >= len) return 0;
  type* first_range = m2_index_type(TYPE_FIELD_TYPE(t, first));
  type* last_range = m2_index_type(TYPE_FIELD_TYPE(t, len - 1));
  if (first_range == nullptr || last_range == nullptr) return 0;
  *low = TYPE_LOW_BOUND(first_range);
  *high = TYPE_HIGH_BOUND(last_range);
  return 1;
}

int m2_val_print(type* t, const unsigned char* valaddr, int embedded_offset, CORE_ADDR address, ui_file* stream,
                 int format, int deref_ref, int recurse, int pretty) {
  CHECK_TYPEDEF(t);
  const unsigned char* bytes = valaddr + embedded_offset;
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_UNDEF: fputs_filtered(_("<incomplete type>"), stream); break;
    case TYPE_CODE_PTR:
      // A const pointer marks a variable at a fixed address, so the variable is printed and an
      // explicit format applies to its value, not to the pointer.
      if (TYPE_CONST(t))
        print_variable_at_address(t, bytes, stream, format, deref_ref, recurse, pretty);
      else if (format != 0 && format != 's')
        print_formatted(bytes, t, format, stream);
      else
        print_unpacked_pointer(t, unpack_pointer(t, bytes), format, stream);
      break;
    case TYPE_CODE_ARRAY: {
      type* element = check_typedef(TYPE_TARGET_TYPE(t));
      if (TYPE_LENGTH(t) > 0 && TYPE_LENGTH(element) > 0) {
        // The length test above also protects this division. An array of 12 bytes with 4-byte
        // elements counts 3.
        unsigned count = TYPE_LENGTH(t) / TYPE_LENGTH(element);
        if (prettyprint_arrays) print_spaces_filtered(2 + 2 * recurse, stream);
        if (textual(element) && (format == 0 || format == 's')) {
          unsigned length = count;
          // With stop_print_at_null set, text ends at the first zero byte: "abc", a zero and three
          // more characters print as "abc". The scan stops at print_max, and never goes past the
          // array itself, so text without a zero byte ends there too.
          if (stop_print_at_null) {
            unsigned limit = count < print_max ? count : print_max;
            for (length = 0; length < limit && bytes[length] != 0; length++) {
            }
          }
          LA_PRINT_STRING(stream, bytes, length, 1, 0);
        } else {
          fputs_filtered("{", stream);
          val_print_array_elements(t, bytes, address, stream, format, deref_ref, recurse,
                                   static_cast<val_prettyprint>(pretty), 0);
          fputs_filtered("}", stream);
        }
      } else {
        // An array without a known size has no bytes to show, so it is treated as a pointer to its
        // first element. The array's own address takes the place of a pointer value, and the
        // target type of t is the element type in either case.
        print_unpacked_pointer(t, address, format, stream);
      }
      break;
    }
    case TYPE_CODE_UNION:
      // Only nested unions are shortened when unionprint is off; one that was asked for directly
      // is printed in full.
      if (recurse > 0 && !unionprint) {
        fputs_filtered("{...}", stream);
        break;
      }
      [[fallthrough]];
    case TYPE_CODE_STRUCT:
      // Both special shapes are records by type code, so they must be tested before the general
      // field printer, which would list their internal fields instead.
      if (m2_is_long_set(t))
        m2_print_long_set(t, valaddr, embedded_offset, stream);
      else if (m2_is_unbounded_array(t))
        m2_print_unbounded_array(t, valaddr, embedded_offset, stream, format, deref_ref, recurse, pretty);
      else
        cp_print_value_fields(t, t, valaddr, embedded_offset, address, stream, format, recurse,
                              static_cast<val_prettyprint>(pretty), nullptr, 0);
      break;
    case TYPE_CODE_ENUM: {
      if (format) {
        print_formatted(bytes, t, format, stream);
        break;
      }
      // An enumerator's value is kept in the field's bit position. The first enumerator that
      // matches gives the name, so of two with the same value the earlier one is shown; a value
      // with no enumerator prints as a decimal number.
      LONGEST val = unpack_long(t, bytes);
      int i = 0;
      while (i < TYPE_NFIELDS(t) && TYPE_FIELD_BITPOS(t, i) != val) i++;
      if (i < TYPE_NFIELDS(t))
        fputs_filtered(TYPE_FIELD_NAME(t, i), stream);
      else
        print_longest(stream, 'd', 0, val);
      break;
    }
    case TYPE_CODE_FUNC:
      if (format) {
        print_formatted(bytes, t, format, stream);
        break;
      }
      val_print_function(t, address, stream);
      break;
    case TYPE_CODE_BOOL: {
      // The format given with the command wins, and the session's output_format applies only when
      // there is none. INT and CHAR do the same, while enumerations and reals look at the explicit
      // format alone.
      int f = format ? format : output_format;
      if (f) {
        print_formatted(bytes, t, f, stream);
        break;
      }
      // Any nonzero value counts as true, but one other than 1 is shown beside the word: 5 prints
      // as "TRUE (5)".
      LONGEST val = unpack_long(t, bytes);
      if (val == 0)
        fputs_filtered("FALSE", stream);
      else if (val == 1)
        fputs_filtered("TRUE", stream);
      else
        fprintf_filtered(stream, "TRUE (%lld)", static_cast<long long>(val));
      break;
    }
    case TYPE_CODE_RANGE:
      // A subrange stored in as many bytes as its base type prints as that type, so a subrange of
      // CHAR shows characters. When the sizes differ, reading the bytes as the base type would
      // take the wrong number of them, so the value prints as an integer of the subrange's own
      // length.
      if (TYPE_LENGTH(t) == TYPE_LENGTH(TYPE_TARGET_TYPE(t)))
        return m2_val_print(TYPE_TARGET_TYPE(t), valaddr, embedded_offset, address, stream, format, deref_ref,
                            recurse, pretty);
      [[fallthrough]];
    case TYPE_CODE_INT: {
      int f = format ? format : output_format;
      if (f)
        print_formatted(bytes, t, f, stream);
      else
        val_print_type_code_int(t, bytes, stream);
      break;
    }
    case TYPE_CODE_CHAR: {
      int f = format ? format : output_format;
      if (f) {
        print_formatted(bytes, t, f, stream);
        break;
      }
      LONGEST val = unpack_long(t, bytes);
      // Prints the code and then the character, as in "65 'A'". For a signed type a byte of 200
      // shows the code -56, and the cast below turns it back into 200 before the character is
      // looked up.
      fprintf_filtered(stream, TYPE_UNSIGNED(t) ? "%u" : "%d", static_cast<int>(val));
      fputs_filtered(" ", stream);
      LA_PRINT_CHAR(static_cast<unsigned char>(val), stream);
      break;
    }
    case TYPE_CODE_FLT:
      if (format)
        print_formatted(bytes, t, format, stream);
      else
        print_floating(bytes, t, stream);
      break;
    case TYPE_CODE_METHOD: break;
    case TYPE_CODE_BITSTRING:
    case TYPE_CODE_SET: m2_print_set(t, bytes, stream); break;
    case TYPE_CODE_VOID: fputs_filtered("void", stream); break;
    case TYPE_CODE_ERROR: fputs_filtered(_("<error type>"), stream); break;
    case TYPE_CODE_REF:
      val_print_reference(t, bytes, stream, format, deref_ref, recurse, static_cast<val_prettyprint>(pretty));
      break;
    // A type code that no case covers means that the symbol table cannot be interpreted, so this
    // raises an error instead of printing a guess.
    default: error(_("Invalid m2 type code %d in symbol table."), TYPE_CODE(t));
  }
  dorv_flush(stream);
  return 0;
}
