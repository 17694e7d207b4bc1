// Printing Java values: objects by their run-time class, arrays with their length and
// runs of equal elements folded, java.lang.String as text, and the fields of a class.
#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/java/jv_lang.h"
#include "dorv/lang/language.h"
#include "dorv/output/annotate.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/c_print.h"
#include "dorv/print/printcmd.h"
#include "dorv/print/valprint.h"
#include "dorv/value/valarith.h"
#include "dorv/target/memory.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/members.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"
#include "support/demangle.h"

namespace {

// An array's length is read from the program: runs of equal elements are looked for in
// at most this many, so that a corrupt length cannot make the printing endless.
constexpr LONGEST kMaxElementsRead = 1 << 20;

// Array classes are recognised by the last character of their name: "int[]" passes. An empty or
// null name does not, so a true result also promises a non-null name.
bool ends_in_brackets(const char* name) {
  size_t len = name != nullptr ? strlen(name) : 0;
  return len > 0 && name[len - 1] == ']';
}

// Prints the array object at address straight from target memory, expecting an object header, a
// 4-byte length and then the elements. The type needs a tag name, which java_value_print ensures
// through ends_in_brackets.
void print_array_elements(value* val, type* t, CORE_ADDR address, ui_file* stream, int format, int pretty) {
  const char* name = TYPE_TAG_NAME(t);
  size_t name_len = strlen(name);
  // Without its two bracket characters "int[]" leaves the 3-character name "int". A null result,
  // as for "int[][]" or "java.lang.String[]", means the elements are references.
  type* el_type = name_len >= 2 ? java_primitive_type_from_name(name, static_cast<int>(name_len) - 2) : nullptr;
  CORE_ADDR data = address + get_java_object_header_size();
  // The length is signed: a negative one is printed as it is, neither loop runs and no "..."
  // follows.
  LONGEST length = static_cast<int32_t>(read_memory_integer(data, 4));
  fprintf_filtered(stream, "{length: %ld", static_cast<long>(length));
  data += 4;
  LONGEST end = length < kMaxElementsRead ? length : kMaxElementsRead;
  LONGEST i = 0;
  // Counts runs, not elements: a run of 1000 equal elements uses up one entry of print_max.
  unsigned things_printed = 0;
  if (el_type == nullptr) {
    int ptr_size = dorvarch_ptr_bit(current_dorvarch) / 8;
    CORE_ADDR next_element = 0;
    bool have_next = false;
    while (i < end && things_printed < print_max) {
      fputs_filtered(", ", stream);
      wrap_here(n_spaces(2));
      CORE_ADDR element;
      if (have_next) {
        element = next_element;
        have_next = false;
      } else {
        element = static_cast<CORE_ADDR>(read_memory_unsigned_integer(data + i * ptr_size, ptr_size));
      }
      // Looks for the end of the run. References A, A, B print "0..1: " for A; B, already fetched
      // to end that run, is kept in next_element and opens the next one without a second read.
      LONGEST reps = 1;
      for (; i + reps < end; reps++) {
        next_element = static_cast<CORE_ADDR>(read_memory_unsigned_integer(data + (i + reps) * ptr_size, ptr_size));
        if (next_element != element) {
          have_next = true;
          break;
        }
      }
      if (reps == 1)
        fprintf_filtered(stream, "%d: ", static_cast<int>(i));
      else
        fprintf_filtered(stream, "%d..%d: ", static_cast<int>(i), static_cast<int>(i + reps - 1));
      if (element == 0)
        fputs_filtered("null", stream);
      else
        fprintf_filtered(stream, "@%s", paddr_nz(element));
      things_printed++;
      i += reps;
    }
  } else {
    int el_len = TYPE_LENGTH(el_type);
    while (i < end && things_printed < print_max) {
      fputs_filtered(", ", stream);
      wrap_here(n_spaces(2));
      value* v = value_at(el_type, data + i * el_len);
      LONGEST reps = 1;
      for (; i + reps < end; reps++) {
        value* next = value_at(el_type, data + (i + reps) * el_len);
        // Bytes are compared, so floating-point 0.0 and -0.0 land in separate runs.
        if (memcmp(value_contents(v), value_contents(next), el_len) != 0) break;
      }
      if (reps == 1)
        fprintf_filtered(stream, "%d: ", static_cast<int>(i));
      else
        fprintf_filtered(stream, "%d..%d: ", static_cast<int>(i), static_cast<int>(i + reps - 1));
      common_val_print(v, stream, format, 2, 1, static_cast<val_prettyprint>(pretty));
      things_printed++;
      i += reps;
    }
  }
  // Elements remain when print_max stopped the loop or the length exceeds kMaxElementsRead: two
  // million zero ints print as the run 0..1048575 and then the dots.
  if (i < length) fputs_filtered("...", stream);
  fputs_filtered("}", stream);
  (void)val;
}

// Prints an object's contents in braces: superclasses first, by recursion, then the fields t
// declares itself. valaddr holds the object's bytes, address says where they lie in the target,
// and recurse sets the indentation.
void java_print_value_fields(type* t, const unsigned char* valaddr, CORE_ADDR address, ui_file* stream, int format,
                             int recurse, int pretty) {
  fprintf_filtered(stream, "{");
  int n_baseclasses = TYPE_N_BASECLASSES(t);
  for (int i = 0; i < n_baseclasses; i++) {
    type* baseclass = check_typedef(TYPE_BASECLASS(t, i));
    const char* basename = TYPE_NAME(baseclass) != nullptr ? TYPE_NAME(baseclass) : TYPE_TAG_NAME(baseclass);
    if (BASETYPE_VIA_VIRTUAL(t, i)) continue;
    if (basename != nullptr && strcmp(basename, "java.lang.Object") == 0) continue;
    if (pretty) {
      fprintf_filtered(stream, "\n");
      print_spaces_filtered(2 * (recurse + 1), stream);
    }
    fputs_filtered("<", stream);
    fputs_filtered(basename != nullptr ? basename : "", stream);
    fputs_filtered("> = ", stream);
    // The superclass gets the same valaddr and address with no offset added, so its field
    // positions must count from the start of the whole object.
    java_print_value_fields(baseclass, valaddr, address, stream, format, recurse + 1, pretty);
    fputs_filtered(", ", stream);
  }
  int len = TYPE_NFIELDS(t);
  if (len == n_baseclasses && n_baseclasses == 1) {
    fprintf_filtered(stream, "<No data fields>");
  } else {
    bool fields_seen = false;
    // Indexes below n_baseclasses stand for the bases handled above, so the type's own fields
    // start here. Both skips come before fields_seen is set, so a hidden field leaves no stray
    // separator.
    for (int i = n_baseclasses; i < len; i++) {
      bool is_static = TYPE_FIELD_STATIC(t, i);
      if (is_static && !static_field_print) continue;
      const char* name = TYPE_FIELD_NAME(t, i);
      if (name != nullptr && strcmp(name, "class") == 0) continue;
      if (fields_seen) {
        fputs_filtered(", ", stream);
      } else if (n_baseclasses > 0 && pretty) {
        fprintf_filtered(stream, "\n");
        print_spaces_filtered(2 + 2 * recurse, stream);
        fputs_filtered("members of ", stream);
        fputs_filtered(type_name_no_tag(t) != nullptr ? type_name_no_tag(t) : "", stream);
        fputs_filtered(": ", stream);
      }
      fields_seen = true;
      if (pretty) {
        fprintf_filtered(stream, "\n");
        print_spaces_filtered(2 + 2 * recurse, stream);
      } else {
        wrap_here(n_spaces(2 + 2 * recurse));
      }
      if (inspect_it) {
        fputs_filtered("\"", stream);
        fputs_filtered(TYPE_CODE(TYPE_FIELD_TYPE(t, i)) == TYPE_CODE_PTR ? "( ptr " : "( nodef ", stream);
        fputs_filtered("\"", stream);
        if (is_static) fputs_filtered("static ", stream);
        fprintf_symbol_filtered(stream, name, language_cplus, DEMANGLE_PARAMS | DEMANGLE_ANSI);
        fputs_filtered("\" \"", stream);
        fprintf_symbol_filtered(stream, name, language_cplus, DEMANGLE_PARAMS | DEMANGLE_ANSI);
        fputs_filtered("\") \"", stream);
      } else {
        annotate_field_begin(TYPE_FIELD_TYPE(t, i));
        if (is_static) fputs_filtered("static ", stream);
        fprintf_symbol_filtered(stream, name, language_cplus, DEMANGLE_PARAMS | DEMANGLE_ANSI);
        annotate_field_name_end();
        fputs_filtered(": ", stream);
        annotate_field_value();
      }
      cplus_struct_type* cplus = TYPE_CPLUS_SPECIFIC(t);
      if (!is_static && cplus->ignore_field_bits != nullptr && B_TST(cplus->ignore_field_bits, i)) {
        fputs_filtered("<optimized out or zero length>", stream);
      } else if (!is_static && TYPE_FIELD_PACKED(t, i)) {
        // A packed field need not start on a byte boundary, so its bits are extracted into an
        // integer and wrapped in a new value.
        value* v = value_from_longest(TYPE_FIELD_TYPE(t, i), unpack_field_as_long(t, valaddr, i));
        common_val_print(v, stream, format, 0, recurse + 1, static_cast<val_prettyprint>(pretty));
      } else if (is_static) {
        value* v = value_static_field(t, i);
        if (v == nullptr) {
          fputs_filtered("<optimized out>", stream);
        } else {
          type* vt = check_typedef(value_type(v));
          // A static object is printed as a pointer to it. Expanding it would print its own
          // statics in turn, without end for a class that holds a static instance of itself.
          if (TYPE_CODE(vt) == TYPE_CODE_STRUCT) v = value_addr(v);
          common_val_print(v, stream, format, 0, recurse + 1, static_cast<val_prettyprint>(pretty));
        }
      } else if (TYPE_FIELD_TYPE(t, i) == nullptr) {
        fputs_filtered("<unknown type>", stream);
      } else {
        // Bit position 96 becomes byte offset 12. The contents pointer and the target address move
        // together so that both still refer to the same field.
        int offset = TYPE_FIELD_BITPOS(t, i) / 8;
        val_print(TYPE_FIELD_TYPE(t, i), valaddr + offset, 0, address + offset, stream, format, 0, recurse + 1,
                  static_cast<val_prettyprint>(pretty));
      }
      annotate_field_end();
    }
    if (pretty) {
      fprintf_filtered(stream, "\n");
      print_spaces_filtered(2 * recurse, stream);
    }
  }
  fprintf_filtered(stream, "}");
}

}  // namespace

// Prints a whole value. A non-null object reference is first given the run-time class of its
// object, and a non-null pointer gets its type name in front; then array objects and strings take
// their own form, and the rest goes to common_val_print.
int java_value_print(value* val, ui_file* stream, int format, int pretty) {
  type* t = value_type(val);
  CORE_ADDR address = VALUE_ADDRESS(val) + value_offset(val);
  if (is_object_type(t)) {
    CORE_ADDR obj_addr = unpack_pointer(t, value_contents(val));
    if (obj_addr != 0) {
      type* class_type = type_from_class(java_class_from_object(val));
      if (class_type != nullptr) {
        // A reference that is not in memory (the result of a cast) is retyped instead.
        t = lookup_pointer_type(class_type);
        val = VALUE_LVAL(val) == lval_memory ? value_at(t, address) : value_cast(t, val);
      }
    }
  }
  // java_val_print writes "@" and the address after this name, giving for example Foo@0x8a0. A
  // null pointer gets no type name.
  if (TYPE_CODE(t) == TYPE_CODE_PTR && !value_logical_not(val)) type_print(TYPE_TARGET_TYPE(t), "", stream, -1);
  const char* name = TYPE_TAG_NAME(t);
  // This catches an array object itself, not a reference to one, so address is the start of its
  // header, as print_array_elements needs.
  if (TYPE_CODE(t) == TYPE_CODE_STRUCT && ends_in_brackets(name)) {
    print_array_elements(val, t, address, stream, format, pretty);
    return 0;
  }
  if (TYPE_CODE(t) == TYPE_CODE_PTR && TYPE_TARGET_TYPE(t) != nullptr) {
    type* target = TYPE_TARGET_TYPE(t);
    // Text is shown for the default and 's' formats; with another, such as 'x', the reference
    // falls through to the ordinary printing below. A null reference has no fields to read.
    if (TYPE_CODE(target) == TYPE_CODE_STRUCT && TYPE_TAG_NAME(target) != nullptr &&
        strcmp(TYPE_TAG_NAME(target), "java.lang.String") == 0 && (format == 0 || format == 's') && address != 0 &&
        !value_logical_not(val)) {
      // The lookups below create temporary values; three numbers are kept from them, so the rest
      // is released before printing.
      value* mark = value_mark();
      value* object = val;
      CORE_ADDR data = value_as_address(value_struct_elt(&object, nullptr, "data", nullptr, "structure"));
      // value_struct_elt receives the address of object and may replace what it holds, so the next
      // lookup starts again from val.
      object = val;
      CORE_ADDR boffset = value_as_address(value_struct_elt(&object, nullptr, "boffset", nullptr, "structure"));
      object = val;
      CORE_ADDR count = value_as_address(value_struct_elt(&object, nullptr, "count", nullptr, "structure"));
      value_free_to_mark(mark);
      // The text starts boffset bytes past data, and count is in 2-byte characters: data 0x1000,
      // boffset 16 and count 5 mean the 10 bytes at 0x1010.
      val_print_string(data + boffset, static_cast<int>(count), 2, stream);
      return 0;
    }
  }
  return common_val_print(val, stream, format, 1, 0, static_cast<val_prettyprint>(pretty));
}

// Prints one value according to its type code. A reference is shown as an address and not
// followed, so cyclic object graphs cannot make the printing endless.
int java_val_print(type* t, const unsigned char* valaddr, int embedded_offset, CORE_ADDR address, ui_file* stream,
                   int format, int deref_ref, int recurse, int pretty) {
  t = check_typedef(t);
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_PTR: {
      if (format != 0 && format != 's') {
        print_scalar_formatted(valaddr + embedded_offset, t, format, 0, stream);
        break;
      }
      CORE_ADDR addr = unpack_pointer(t, valaddr + embedded_offset);
      if (addr == 0) {
        fputs_filtered("null", stream);
        return 0;
      }
      type* target = check_typedef(TYPE_TARGET_TYPE(t));
      if (TYPE_CODE(target) == TYPE_CODE_FUNC) {
        print_address_demangle(addr, stream, demangle);
        break;
      }
      if (addressprint && format != 's') {
        fputs_filtered("@", stream);
        print_longest(stream, 'x', 0, static_cast<ULONGEST>(addr));
      }
      return 0;
    }
    case TYPE_CODE_CHAR:
    case TYPE_CODE_INT: {
      int fmt = format != 0 ? format : output_format;
      if (fmt != 0) {
        print_scalar_formatted(valaddr + embedded_offset, t, fmt, 0, stream);
      } else if (TYPE_CODE(t) == TYPE_CODE_CHAR ||
                 (TYPE_CODE(t) == TYPE_CODE_INT && TYPE_LENGTH(t) == 2 && TYPE_NAME(t) != nullptr &&
                  strcmp(TYPE_NAME(t), "char") == 0)) {
        // A 2-byte integer type can be a short or a char, so its name settles which; "char" prints
        // as a character.
        LA_PRINT_CHAR(static_cast<int>(unpack_long(t, valaddr + embedded_offset)), stream);
      } else {
        val_print_type_code_int(t, valaddr + embedded_offset, stream);
      }
      break;
    }
    case TYPE_CODE_STRUCT:
      java_print_value_fields(t, valaddr + embedded_offset, address, stream, format, recurse, pretty);
      break;
    default:
      // Other types, floating-point and boolean among them, print as in C. valaddr goes on
      // unshifted because embedded_offset is passed separately.
      return c_val_print(t, valaddr, embedded_offset, address, stream, format, deref_ref, recurse, pretty);
  }
  return 0;
}
