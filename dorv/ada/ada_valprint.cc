// Printing Ada values in Ada syntax: characters and strings with bracket codes and
// repeat counts, enumeration literals, fixed-point values, floats with a ".0", arrays with
// their low bound, records as named associations.
#include <cstdio>
#include <cstring>
#include <string>

#include "dorv/ada/ada_lang.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/lang/language.h"
#include "dorv/output/annotate.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/c_print.h"
#include "dorv/print/printcmd.h"
#include "dorv/print/valprint.h"
#include "dorv/infrun/infrun.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/findvar.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"
#include "support/xmalloc.h"

namespace {

// Declared ahead because printing is mutually recursive: this function prints records through
// print_record and print_field_values, which reach it again for a nested component through
// ada_val_print. It takes apart descriptors, references and ranges by calling a printer again on
// what lies beneath, with recurse counting the depth used for indentation.
int ada_val_print_1(type* t, const unsigned char* valaddr0, int embedded_offset, CORE_ADDR address, ui_file* stream,
                    int format, int deref_ref, int recurse, int pretty);

// The index i counts characters, not bytes, so a two-byte string reads its character i from byte 2
// * i. Any width other than 2 is read as single bytes.
unsigned char_at(const unsigned char* string, unsigned i, int width) {
  if (width == 2) return static_cast<unsigned>(extract_unsigned_integer(string + 2 * i, 2));
  return string[i];
}

// Turns a string into quoted stretches and repeat groups joined by commas. With a repeat threshold
// of 10, twelve a's followed by "bc" print as 'a' <repeats 12 times>, "bc". An empty string prints
// as a bare pair of quotes, before force_ellipses is looked at.
void printstr(ui_file* stream, const unsigned char* string, unsigned length, int force_ellipses, int type_len) {
  // Widths other than 2 fall back to one byte, so that char_at and ada_emit_char agree on the size
  // of a character.
  if (type_len != 2) type_len = 1;
  if (length == 0) {
    fputs_filtered("\"\"", stream);
    return;
  }
  unsigned things_printed = 0;
  bool in_quotes = false;
  bool need_comma = false;
  unsigned i = 0;
  for (; i < length && things_printed < print_max; i++) {
    QUIT;
    // The comma after a repeat group is held back until another character is known to follow, so a
    // string that ends in a group has no trailing comma.
    if (need_comma) {
      fputs_filtered(", ", stream);
      need_comma = false;
    }
    unsigned rep1 = i + 1;
    unsigned reps = 1;
    while (rep1 < length && char_at(string, rep1, type_len) == char_at(string, i, type_len)) {
      rep1++;
      reps++;
    }
    // A run at or below the threshold is not consumed here: one character is emitted, and the next
    // pass counts what remains of the run again.
    if (reps > repeat_count_threshold) {
      if (in_quotes) {
        // An open quoted stretch must be closed before the group. With inspect_it set the quote
        // carries a backslash, because the output itself sits inside a quoted string.
        fputs_filtered(inspect_it ? "\\\", " : "\", ", stream);
        in_quotes = false;
      }
      fputs_filtered("'", stream);
      ada_emit_char(static_cast<int>(char_at(string, i, type_len)), stream, '\'', type_len);
      fputs_filtered("'", stream);
      fprintf_filtered(stream, _(" <repeats %u times>"), reps);
      // Stops on the last character of the run, since the loop's own increment moves on to the one
      // after it.
      i = rep1 - 1;
      // A whole group is charged against print_max as if it were threshold characters long,
      // however long the run really is.
      things_printed += repeat_count_threshold;
      need_comma = true;
    } else {
      if (!in_quotes) {
        fputs_filtered(inspect_it ? "\\\"" : "\"", stream);
        in_quotes = true;
      }
      ada_emit_char(static_cast<int>(char_at(string, i, type_len)), stream, '"', type_len);
      things_printed += 1;
    }
  }
  if (in_quotes) fputs_filtered(inspect_it ? "\\\"" : "\"", stream);
  // If the loop stopped at print_max, i is still below length and the dots mark the cut. A
  // print_max of 0 therefore gives just the dots.
  if (force_ellipses || i < length) fputs_filtered("...", stream);
}

// Formats the number into a memory file first, because the text has to be corrected before it
// reaches the stream. The copy returned by ui_file_xstrdup belongs to this function and is freed
// once it is in the std::string.
void ada_print_floating(const unsigned char* valaddr, type* t, ui_file* stream) {
  ui_file* tmp = mem_fileopen();
  print_floating(valaddr, t, tmp);
  long length;
  char* text = ui_file_xstrdup(tmp, &length);
  ui_file_delete(tmp);
  std::string s = text;
  xfree(text);
  size_t at;
  if ((at = s.find("inf")) != std::string::npos || (at = s.find("Inf")) != std::string::npos ||
      (at = s.find("INF")) != std::string::npos) {
    // Keeps whatever precedes the match, so a minus sign survives, and drops what follows: "-inf"
    // becomes "-Inf".
    s = s.substr(0, at) + "Inf";
  } else if ((at = s.find("nan")) != std::string::npos || (at = s.find("NaN")) != std::string::npos ||
             (at = s.find("Nan")) != std::string::npos) {
    // Only the outer letters are changed, as the middle one is already lower case in the spellings
    // searched for. The sign is dropped but any payload stays: "-nan(0x1)" becomes "NaN(0x1)".
    s[at] = 'N';
    s[at + 2] = 'N';
    if (s[0] == '-') s.erase(0, 1);
  } else if (s.find('.') == std::string::npos) {
    // An Ada real literal needs a point with a digit on each side, and it must come before the
    // exponent: "5" becomes "5.0" and "3e+20" becomes "3.0e+20".
    size_t e = s.find('e');
    if (e == std::string::npos)
      s += ".0";
    else
      s.insert(e, ".0");
  }
  fputs_filtered(s.c_str(), stream);
}

// The separator before every element but the first.
void element_separator(ui_file* stream, int recurse) {
  if (prettyprint_arrays) {
    fprintf_filtered(stream, ",\n");
    print_spaces_filtered(2 + 2 * recurse, stream);
  } else {
    fprintf_filtered(stream, ", ");
  }
}

// Elements of a packed array, each unpacked at its bit position, with runs of equal
// elements shown once with their count.
void val_print_packed_array_elements(type* t, const unsigned char* valaddr, ui_file* stream, int format, int recurse,
                                     int pretty) {
  type* elttype = TYPE_TARGET_TYPE(t);
  unsigned eltlen = TYPE_LENGTH(ada_check_typedef(elttype));
  // The element width in bits is kept on field 0 of the array type. The caller comes here only
  // when it is greater than zero.
  int bitsize = TYPE_FIELD_BITSIZE(t, 0);
  LONGEST low = 0, high = 0;
  // If the bounds can't be found, one element is printed. An empty range such as 1 .. 0 gives a
  // length of 0, and the loop doesn't run.
  unsigned len = get_discrete_bounds(TYPE_INDEX_TYPE(t), &low, &high) < 0 ? 1 : static_cast<unsigned>(high - low + 1);
  // Each element is unpacked into a new value, so the mark lets the whole batch be released at the
  // end instead of piling up for a large array.
  value* mark = value_mark();
  annotate_array_section_begin(0, elttype);
  unsigned things_printed = 0;
  unsigned i = 0;
  for (; i < len && things_printed < print_max; i++) {
    if (i != 0) element_separator(stream, recurse);
    wrap_here(n_spaces(2 + 2 * recurse));
    // The position is split into a whole byte and a bit within it. With 3-bit elements, element 5
    // starts at bit 15, which is byte 1, bit 7.
    value* v0 =
        ada_value_primitive_packed_val(nullptr, valaddr, (i * bitsize) / 8, (i * bitsize) % 8, bitsize, elttype);
    unsigned i0 = i;
    // Moves i forward to the first element whose unpacked bytes differ from v0, or to len. The
    // run's length is then i - i0.
    for (;;) {
      i += 1;
      if (i >= len) break;
      value* v1 =
          ada_value_primitive_packed_val(nullptr, valaddr, (i * bitsize) / 8, (i * bitsize) % 8, bitsize, elttype);
      if (memcmp(value_contents(v0), value_contents(v1), eltlen) != 0) break;
    }
    unsigned reps = i - i0;
    if (reps > repeat_count_threshold) {
      val_print(elttype, value_contents(v0), 0, 0, stream, format, 0, recurse + 1,
                static_cast<val_prettyprint>(pretty));
      annotate_elt_rep(reps);
      fprintf_filtered(stream, " <repeats %u times>", reps);
      annotate_elt_rep_end();
      things_printed += repeat_count_threshold;
    } else {
      // The elements of a short run are equal byte for byte, so v0 is printed again for each. The
      // run is written out in full, even when that takes the total past print_max.
      for (unsigned k = 0; k < reps; k++) {
        if (k != 0) {
          element_separator(stream, recurse);
          wrap_here(n_spaces(2 + 2 * recurse));
        }
        val_print(elttype, value_contents(v0), 0, 0, stream, format, 0, recurse + 1,
                  static_cast<val_prettyprint>(pretty));
        annotate_elt();
      }
      things_printed += reps;
    }
    // The scan left i on the first element after the run, and the loop header is about to
    // increment it again.
    i -= 1;
  }
  annotate_array_section_end();
  if (i < len) fprintf_filtered(stream, "...");
  value_free_to_mark(mark);
}

// Prints the components of t as one flat list. comma_needed goes in and comes back out so that
// separators stay right across nested calls; it turns 1 once something has been printed.
// outer_type and outer_valaddr name the record whose discriminants choose the branch of a variant
// part.
int print_field_values(type* t, const unsigned char* valaddr, ui_file* stream, int format, int recurse, int pretty,
                       int comma_needed, type* outer_type, const unsigned char* outer_valaddr) {
  for (int i = 0; i < TYPE_NFIELDS(t); i++) {
    if (ada_is_ignored_field(t, i)) continue;
    if (ada_is_wrapper_field(t, i)) {
      // The wrapper's components appear as if they belonged to the enclosing record, without a
      // name or parentheses of their own. The record t now becomes the outer one, so a variant
      // part inside the wrapper is resolved against t's contents.
      comma_needed = print_field_values(TYPE_FIELD_TYPE(t, i), valaddr + TYPE_FIELD_BITPOS(t, i) / 8, stream, format,
                                        recurse, pretty, comma_needed, t, valaddr);
      continue;
    }
    if (ada_is_variant_part(t, i)) {
      type* var_type = TYPE_FIELD_TYPE(t, i);
      // The choice is made from the outer record's contents, not from valaddr. A negative result
      // means no branch applies, and the variant part then adds nothing to the output.
      int which = ada_which_variant_applies(var_type, outer_type, outer_valaddr);
      if (which < 0) continue;
      // The branch's address adds the offset of the variant part in the record to that of the
      // branch in the variant part. The outer record is passed on unchanged, so variant parts
      // nested in the branch are still chosen from it.
      comma_needed = print_field_values(TYPE_FIELD_TYPE(var_type, which),
                                        valaddr + TYPE_FIELD_BITPOS(t, i) / 8 + TYPE_FIELD_BITPOS(var_type, which) / 8,
                                        stream, format, recurse, pretty, comma_needed, outer_type, outer_valaddr);
      continue;
    }
    if (comma_needed) fputs_filtered(", ", stream);
    comma_needed = 1;
    if (pretty) {
      fputs_filtered("\n", stream);
      print_spaces_filtered(2 + 2 * recurse, stream);
    } else {
      wrap_here(n_spaces(2 + 2 * recurse));
    }
    // Prints just the leading part of the field name that ada_name_prefix_len counts, leaving off
    // any encoding suffix.
    fprintf_filtered(stream, "%.*s", ada_name_prefix_len(TYPE_FIELD_NAME(t, i)), TYPE_FIELD_NAME(t, i));
    fputs_filtered(" => ", stream);
    if (TYPE_FIELD_PACKED(t, i)) {
      int bit_pos = static_cast<int>(TYPE_FIELD_BITPOS(t, i));
      // A packed component may start in the middle of a byte, so it is first unpacked into a value
      // of its own. Bit position 13, for example, is byte 1, bit 5.
      value* v = ada_value_primitive_packed_val(nullptr, valaddr, bit_pos / 8, bit_pos % 8, TYPE_FIELD_BITSIZE(t, i),
                                                TYPE_FIELD_TYPE(t, i));
      val_print(TYPE_FIELD_TYPE(t, i), value_contents(v), 0, 0, stream, format, 0, recurse + 1,
                static_cast<val_prettyprint>(pretty));
    } else if (TYPE_LENGTH(t) > 0 &&
               TYPE_FIELD_BITPOS(t, i) / 8 + TYPE_LENGTH(ada_check_typedef(TYPE_FIELD_TYPE(t, i))) > TYPE_LENGTH(t)) {
      // A component described longer than the record leaves room for (GNAT's default
      // encodings give a packed array whole-byte elements) is not read past the record.
      fputs_filtered(_("<value optimized out>"), stream);
    } else {
      ada_val_print(TYPE_FIELD_TYPE(t, i), valaddr + TYPE_FIELD_BITPOS(t, i) / 8, 0, 0, stream, format, 0, recurse + 1,
                    pretty);
    }
  }
  return comma_needed;
}

void print_record(type* t, const unsigned char* valaddr, ui_file* stream, int format, int recurse, int pretty) {
  t = ada_check_typedef(t);
  fputs_filtered("(", stream);
  // The record serves as its own outer record at this level. A zero result means no component was
  // printed, so an empty record stays "()" on one line even when pretty is set.
  if (print_field_values(t, valaddr, stream, format, recurse, pretty, 0, t, valaddr) != 0 && pretty) {
    fputs_filtered("\n", stream);
    print_spaces_filtered(2 * recurse, stream);
  }
  fputs_filtered(")", stream);
}

int ada_val_print_1(type* t, const unsigned char* valaddr0, int embedded_offset, CORE_ADDR address, ui_file* stream,
                    int format, int deref_ref, int recurse, int pretty) {
  t = ada_check_typedef(t);
  if (ada_is_array_descriptor_type(t) || ada_is_packed_array_type(t)) {
    value* mark = value_mark();
    // Descriptors and packed arrays are not printed from their raw bytes: they are turned into an
    // ordinary array, which then goes through this function again.
    value* val = value_from_contents_and_address(t, valaddr0 + embedded_offset, address);
    val = ada_coerce_to_simple_array_ptr(val);
    int result = 0;
    if (val == nullptr) {
      fputs_filtered("(null)", stream);
    } else {
      // A descriptor gives a pointer to its array; a packed array is unpacked in place.
      value* arr = TYPE_CODE(ada_check_typedef(value_type(val))) == TYPE_CODE_PTR ? value_ind(val) : val;
      // The recursive call reads the contents of arr, so it must finish before value_free_to_mark
      // releases the values made here.
      result = ada_val_print_1(value_type(arr), value_contents(arr), 0, VALUE_ADDRESS(arr) + value_offset(arr), stream,
                               format, deref_ref, recurse, pretty);
    }
    value_free_to_mark(mark);
    return result;
  }
  const unsigned char* valaddr = ada_aligned_value_addr(t, valaddr0 + embedded_offset);
  embedded_offset -= static_cast<int>(valaddr - valaddr0 - embedded_offset);
  // Sizes and offsets that depend on the object's own contents are settled here, before the
  // switch, so the cases below can rely on the type's length and field positions.
  t = ada_to_fixed_type(ada_aligned_type(t), valaddr, 0, nullptr, 1);
  t = ada_check_typedef(t);

  switch (TYPE_CODE(t)) {
    default:
      return c_val_print(t, valaddr0, embedded_offset, address, stream, format, deref_ref, recurse, pretty);
    case TYPE_CODE_PTR: {
      // The tag's name is an addition to the ordinary pointer output. When no name is found, the
      // pointer stands alone.
      int ret = c_val_print(t, valaddr0, embedded_offset, address, stream, format, deref_ref, recurse, pretty);
      if (ada_is_tag_type(t)) {
        value* val = value_from_contents_and_address(t, valaddr, address);
        const char* name = ada_tag_name(val);
        if (name != nullptr) fprintf_filtered(stream, " (%s)", name);
        return 0;
      }
      return ret;
    }
    case TYPE_CODE_INT:
    case TYPE_CODE_RANGE:
      if (ada_is_fixed_point_type(t)) {
        // The stored integer is scaled to its real value. Types shorter than 4 bytes print up to
        // 11 significant digits and longer ones up to 17. This comes before any look at format.
        long double v = ada_fixed_to_float(t, unpack_long(t, valaddr));
        fprintf_filtered(stream, TYPE_LENGTH(t) < 4 ? "%.11g" : "%.17g", static_cast<double>(v));
        return 0;
      }
      if (ada_is_vax_floating_type(t)) {
        value* func = ada_vax_float_print_function(t);
        if (func != nullptr) {
          value* arg = value_from_contents_and_address(t, valaddr, address);
          // The text is produced by a function in the program being debugged, so printing such a
          // value runs that program. Its result is taken as a pointer to characters 0 .. 32.
          // Without such a function, the value prints as a plain integer below.
          value* result = call_function_by_hand(func, 1, &arg);
          type* char_array = lookup_pointer_type(
              create_array_type(nullptr, builtin_type(current_dorvarch)->builtin_char,
                                create_range_type(nullptr, builtin_type(current_dorvarch)->builtin_int, 0, 32)));
          value* text = value_ind(value_cast(char_array, result));
          fprintf_filtered(stream, "%s", reinterpret_cast<const char*>(value_contents(text)));
          return 0;
        }
      } else if (TYPE_CODE(t) == TYPE_CODE_RANGE) {
        type* target = TYPE_TARGET_TYPE(t);
        // A range may be stored in fewer bytes than its base type. Reading a 1-byte range as a
        // 4-byte integer would take in neighbouring bytes, so the value is converted first and the
        // converted copy is printed.
        if (target != nullptr && TYPE_LENGTH(t) != TYPE_LENGTH(target)) {
          value* v = value_cast(target, value_from_contents_and_address(t, valaddr, 0));
          return ada_val_print_1(target, value_contents(v), 0, 0, stream, format, 0, recurse + 1, pretty);
        }
        // With equal sizes the same bytes can be read as the base type. The test against t keeps a
        // range that is its own target from recursing forever.
        if (target != nullptr && target != t)
          return ada_val_print_1(target, valaddr0, embedded_offset, address, stream, format, deref_ref, recurse,
                                 pretty);
      }
      {
        // A format given by the caller wins over the global output_format. Zero in both means the
        // natural form for the type.
        int fmt = format != 0 ? format : output_format;
        if (fmt != 0) {
          print_scalar_formatted(valaddr, t, fmt, 0, stream);
        } else if (ada_is_system_address_type(t)) {
          fputs_filtered("(", stream);
          type_print(t, "", stream, -1);
          fputs_filtered(") ", stream);
          fputs_filtered(paddress(extract_typed_address(valaddr, builtin_type(current_dorvarch)->builtin_data_ptr)),
                         stream);
        } else {
          val_print_type_code_int(t, valaddr, stream);
          // Character types show the code and then the literal, so 97 prints as 97 'a'.
          if (ada_is_character_type(t)) {
            fputs_filtered(" ", stream);
            ada_printchar(static_cast<int>(unpack_long(t, valaddr) & 0xff), stream);
          }
        }
      }
      return 0;
    case TYPE_CODE_ENUM: {
      if (format != 0) {
        print_scalar_formatted(valaddr, t, format, 0, stream);
        break;
      }
      int len = TYPE_NFIELDS(t);
      LONGEST val = unpack_long(t, valaddr);
      int i = 0;
      for (; i < len; i++) {
        QUIT;
        // For an enumeration type, the field's bit position holds the literal's value, which need
        // not equal its index i.
        if (val == TYPE_FIELD_BITPOS(t, i)) break;
      }
      if (i < len) {
        const char* name = ada_enum_name(TYPE_FIELD_NAME(t, i));
        // A name that starts with a quote is a character literal and is shown with its code.
        // Values that match no literal print as plain numbers.
        if (name[0] == '\'')
          fprintf_filtered(stream, "%ld %s", static_cast<long>(val), name);
        else
          fputs_filtered(name, stream);
      } else {
        print_longest(stream, 'd', 0, val);
      }
      break;
    }
    case TYPE_CODE_FLAGS:
      if (format != 0)
        print_scalar_formatted(valaddr, t, format, 0, stream);
      else
        val_print_type_code_flags(t, valaddr, stream);
      break;
    case TYPE_CODE_FLT:
      if (format != 0)
        return c_val_print(t, valaddr0, embedded_offset, address, stream, format, deref_ref, recurse, pretty);
      ada_print_floating(valaddr0 + embedded_offset, t, stream);
      break;
    case TYPE_CODE_UNION:
    case TYPE_CODE_STRUCT:
      if (ada_is_bogus_array_descriptor(t)) {
        fputs_filtered("(...?)", stream);
        return 0;
      }
      print_record(t, valaddr, stream, format, recurse, pretty);
      return 0;
    case TYPE_CODE_ARRAY: {
      type* elttype = TYPE_TARGET_TYPE(t);
      unsigned eltlen = elttype != nullptr ? TYPE_LENGTH(ada_check_typedef(elttype)) : 0;
      // Zero-sized or unknown elements give a length of 0 rather than a division by zero.
      unsigned len = eltlen == 0 ? 0 : TYPE_LENGTH(t) / eltlen;
      // Any format other than 's' makes a string print element by element, like other arrays.
      if (ada_is_string_type(t) && (format == 0 || format == 's')) {
        if (prettyprint_arrays) print_spaces_filtered(2 + 2 * recurse, stream);
        // Cuts the string at its first null character, searching no further than print_max. The
        // shortened length is also what the function returns.
        if (stop_print_at_null) {
          unsigned k = 0;
          while (k < len && k < print_max && char_at(valaddr, k, static_cast<int>(eltlen)) != 0) k++;
          len = k;
        }
        printstr(stream, valaddr, len, 0, static_cast<int>(eltlen));
        return static_cast<int>(len);
      }
      fputs_filtered("(", stream);
      print_optional_low_bound(stream, t);
      // A non-zero bit size on field 0 marks elements that are not laid out on byte boundaries,
      // which the general element printer's byte addresses can't reach.
      if (TYPE_NFIELDS(t) > 0 && TYPE_FIELD_BITSIZE(t, 0) > 0)
        val_print_packed_array_elements(t, valaddr, stream, format, recurse, pretty);
      else
        val_print_array_elements(t, valaddr, address, stream, format, deref_ref, recurse,
                                 static_cast<val_prettyprint>(pretty), 0);
      fputs_filtered(")", stream);
      dorv_flush(stream);
      return 0;
    }
    case TYPE_CODE_REF: {
      type* target = ada_check_typedef(TYPE_TARGET_TYPE(t));
      if (TYPE_CODE(target) == TYPE_CODE_UNDEF) {
        fputs_filtered("???", stream);
        break;
      }
      CORE_ADDR deref = extract_typed_address(valaddr, builtin_type(current_dorvarch)->builtin_data_ptr);
      // A null reference is reported here, before the target would be read through it.
      if (deref == 0) {
        fputs_filtered("(null)", stream);
        break;
      }
      value* v = ada_value_ind(value_from_pointer(lookup_pointer_type(TYPE_TARGET_TYPE(t)), deref));
      val_print(value_type(v), value_contents(v), 0, VALUE_ADDRESS(v), stream, format, deref_ref, recurse + 1,
                static_cast<val_prettyprint>(pretty));
      break;
    }
  }
  dorv_flush(stream);
  return 0;
}

}  // namespace

// Printable ASCII goes out as is and everything else as a bracket code with two hex digits per
// byte: 0xe9 gives ["e9"], and the two-byte 0x3b1 gives ["03b1"].
void ada_emit_char(int c, ui_file* stream, int quoter, int type_len) {
  if (type_len != 2) type_len = 1;
  // Clears sign-extended high bits, so a one-byte character that arrives as -23 is shown as e9.
  c &= (1 << (type_len * TARGET_CHAR_BIT)) - 1;
  if (c >= 0x20 && c < 0x7f) {
    // Inside a string, Ada writes a double quote as two. A character literal needs no such
    // doubling, so ''' is left as it is.
    if (c == quoter && c == '"')
      fputs_filtered("\"\"", stream);
    else
      fprintf_filtered(stream, "%c", c);
  } else {
    fprintf_filtered(stream, "[\"%0*x\"]", type_len * 2, c);
  }
}

// Works on one-byte characters: ada_emit_char keeps just the low 8 bits of c.
void ada_printchar(int c, ui_file* stream) {
  fputs_filtered("'", stream);
  ada_emit_char(c, stream, '\'', 1);
  fputs_filtered("'", stream);
}

// Here width is the number of bytes per character, and it becomes printstr's last argument.
void ada_printstr(ui_file* stream, const unsigned char* string, unsigned length, int width, int force_ellipses) {
  printstr(stream, string, length, force_ellipses, width);
}

// Prints a value already held as a number, such as an array bound, with no bytes in the program's
// memory behind it. A range prints as its target type. Types that aren't scalar here give a
// warning and no value, while an unknown type code raises an error.
void ada_print_scalar(type* t, LONGEST val, ui_file* stream) {
  t = ada_check_typedef(t);
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_ENUM: {
      int i = 0;
      for (; i < TYPE_NFIELDS(t); i++)
        if (TYPE_FIELD_BITPOS(t, i) == val) break;
      if (i < TYPE_NFIELDS(t))
        fputs_filtered(ada_enum_name(TYPE_FIELD_NAME(t, i)), stream);
      else
        print_longest(stream, 'd', 0, val);
      break;
    }
    case TYPE_CODE_INT:
      print_longest(stream, TYPE_UNSIGNED(t) ? 'u' : 'd', 0, val);
      break;
    case TYPE_CODE_CHAR:
      LA_PRINT_CHAR(static_cast<int>(val & 0xff), stream);
      break;
    case TYPE_CODE_BOOL:
      fputs_filtered(val != 0 ? "true" : "false", stream);
      break;
    case TYPE_CODE_RANGE:
      ada_print_scalar(TYPE_TARGET_TYPE(t), val, stream);
      // The recursive call has already flushed the stream.
      return;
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
    case TYPE_CODE_METHOD:
    case TYPE_CODE_MEMBERPTR:
    case TYPE_CODE_METHODPTR:
    case TYPE_CODE_REF:
      warning(_("internal error: unhandled type in ada_print_scalar"));
      break;
    default:
      error(_("Invalid type code in symbol table."));
  }
  dorv_flush(stream);
}

// Writes a prefix such as "3 => " when an array doesn't start where a reader would assume, and
// returns 1 if it did. An array 3 .. 5 shows as (3 => 10, 20, 30), while one that starts at 1 has
// no prefix. Nothing is written when array indexes are being printed or when the bounds can't be
// found.
int print_optional_low_bound(ui_file* stream, type* t) {
  if (print_array_indexes_p()) return 0;
  LONGEST low_bound, high_bound;
  if (get_discrete_bounds(TYPE_INDEX_TYPE(t), &low_bound, &high_bound) < 0) return 0;
  type* index_type = TYPE_INDEX_TYPE(t);
  // Looks through one level of range, so that a subrange of an enumeration is judged and printed
  // by its literals.
  if (index_type != nullptr && TYPE_CODE(index_type) == TYPE_CODE_RANGE && TYPE_TARGET_TYPE(index_type) != nullptr)
    index_type = TYPE_TARGET_TYPE(index_type);
  if (index_type != nullptr && TYPE_CODE(index_type) == TYPE_CODE_ENUM) {
    // For an enumeration index the expected start is the first literal's value, not 1.
    if (low_bound == TYPE_FIELD_BITPOS(index_type, 0)) return 0;
  } else if (index_type == nullptr || TYPE_CODE(index_type) == TYPE_CODE_UNDEF) {
    if (low_bound == 1) return 0;
    index_type = builtin_type(current_dorvarch)->builtin_long;
  } else if (low_bound == 1) {
    return 0;
  }
  ada_print_scalar(index_type, low_bound, stream);
  fputs_filtered(" => ", stream);
  return 1;
}

// Keeps an error local to the value being printed: the message goes to dorv_stderr and 0 is
// returned. As print_field_values calls this for ordinary components, one unreadable component
// doesn't stop the rest of the record. Exceptions for other reasons, such as a user's interrupt,
// pass through.
int ada_val_print(type* t, const unsigned char* valaddr, int embedded_offset, CORE_ADDR address, ui_file* stream,
                  int format, int deref_ref, int recurse, int pretty) {
  try {
    return ada_val_print_1(t, valaddr, embedded_offset, address, stream, format, deref_ref, recurse,
                           static_cast<val_prettyprint>(pretty));
  } catch (const dorv_exception& e) {
    if (e.reason != REASON_ERROR) throw;
    exception_print(dorv_stderr, e);
    return 0;
  }
}

// Prints a whole value at top level, putting its type in parentheses before pointers and array
// descriptors. Nested components don't come through here, so they get no such prefix from it.
int ada_value_print(value* val0, ui_file* stream, int format, int pretty) {
  const unsigned char* valaddr = value_contents(val0);
  CORE_ADDR address = VALUE_ADDRESS(val0) + value_offset(val0);
  type* t = ada_to_fixed_type(value_type(val0), valaddr, address, nullptr, 1);
  value* val = value_from_contents_and_address(t, valaddr, address);
  t = ada_check_typedef(t);
  if (TYPE_CODE(t) == TYPE_CODE_PTR || ada_is_array_descriptor_type(t)) {
    type* target = TYPE_CODE(t) == TYPE_CODE_PTR ? ada_check_typedef(TYPE_TARGET_TYPE(t)) : nullptr;
    // A pointer to signed one-byte integers is taken for a C-style string and printed without the
    // type. A descriptor that isn't a pointer leaves target null and so keeps its prefix.
    bool char_string =
        target != nullptr && TYPE_CODE(target) == TYPE_CODE_INT && TYPE_LENGTH(target) == 1 && !TYPE_UNSIGNED(target);
    if (!char_string) {
      fputs_filtered("(", stream);
      type_print(value_type(val), "", stream, -1);
      fputs_filtered(") ", stream);
    }
  } else if (ada_is_bogus_array_descriptor(t)) {
    fputs_filtered("(", stream);
    type_print(t, "", stream, -1);
    fputs_filtered(") (...?)", stream);
    return 0;
  }
  // Elements of size zero have no contents to show, so the bounds stand in for them: an array 1 ..
  // 5 prints as (1 .. 5 => ()).
  if (TYPE_CODE(t) == TYPE_CODE_ARRAY && TYPE_TARGET_TYPE(t) != nullptr &&
      TYPE_LENGTH(ada_check_typedef(TYPE_TARGET_TYPE(t))) == 0 && TYPE_CODE(TYPE_INDEX_TYPE(t)) == TYPE_CODE_RANGE) {
    fprintf_filtered(stream, "(%d .. %d => ())", static_cast<int>(TYPE_LOW_BOUND(TYPE_INDEX_TYPE(t))),
                     static_cast<int>(TYPE_HIGH_BOUND(TYPE_INDEX_TYPE(t))));
    return 0;
  }
  return val_print(value_type(val), value_contents(val), 0, address, stream, format, 1, 0,
                   static_cast<val_prettyprint>(pretty));
}
