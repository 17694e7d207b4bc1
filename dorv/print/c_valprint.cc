// C value printing: scalars by their type code, characters with their literal, pointers
// with their type at the top level, character arrays as strings, arrays and structures
// in braces; and C type names.
#include <cstring>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/lang/language.h"
#include "dorv/output/pager.h"
#include "dorv/print/c_print.h"
#include "dorv/print/valprint.h"
#include "dorv/print/printcmd.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/target.h"
#include "dorv/types/cp_abi.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/findvar.h"
#include "dorv/value/members.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace {

// Prints C and C++ values as text. c_value_print is the top-level step: it writes the type prefix
// of pointers and references, may swap the value for the whole object found from run-time type
// information, and hands the result to val_print or common_val_print. c_val_print renders one
// value by switching on its resolved type code, and gives structures and unions to
// cp_print_value_fields, which prints their fields one nesting level deeper. The display settings,
// such as addressprint, vtblprint and objectprint, are globals read at the moment of printing.
constexpr int kMaxNesting = 1000;

// The kinds that any given format letter renders in place of their natural form.
bool formatted_when_given(int code) {
  switch (code) {
    case TYPE_CODE_ENUM:
    case TYPE_CODE_FLAGS:
    case TYPE_CODE_FUNC:
    case TYPE_CODE_METHOD:
    case TYPE_CODE_BOOL:
    case TYPE_CODE_FLT:
    case TYPE_CODE_DECFLOAT:
    case TYPE_CODE_MEMBERPTR: return true;
    default: return false;
  }
}

}  // namespace

// With no format, a one-byte integer counts as text unless its type is marked as not text; 's'
// overrides that mark. Another letter such as 'x' gives 0, so an array of char is then printed
// element by element.
int textual_element_type(type* t, int format) {
  if (format != 0 && format != 's') return 0;
  type* true_type = check_typedef(t);
  if (TYPE_CODE(true_type) == TYPE_CODE_CHAR) return 1;
  return TYPE_CODE(true_type) == TYPE_CODE_INT && TYPE_LENGTH(true_type) == 1 &&
         (format == 's' || !TYPE_NOTTEXT(true_type));
}

// On targets where a function pointer holds the address of a descriptor, the conversion yields the
// code address. The two then differ and the raw pointer is shown first, as "@descriptor: ", before
// the function itself.
void print_function_pointer_address(CORE_ADDR addr, ui_file* stream) {
  CORE_ADDR func_addr = dorvarch_convert_from_func_ptr_addr(current_dorvarch, addr, &current_target);
  if (addressprint && func_addr != addr) {
    fputs_filtered("@", stream);
    fputs_filtered(paddress(addr), stream);
    fputs_filtered(": ", stream);
  }
  print_address_demangle(func_addr, stream, demangle);
}

namespace {

// A pointer into a virtual table: the symbol it points at and, with "set print vtbl",
// the table's contents.
void print_vtbl_member(type* t, CORE_ADDR addr, ui_file* stream, int format, int deref_ref, int recurse,
                       int pretty) {
  // Only a virtual table is named: under the version-3 ABI an object's pointer lands past
  // the start of its table, and whatever symbol starts there (a VTT, the next table) is
  // another object.
  minimal_symbol* msym = lookup_minimal_symbol_by_pc(addr);
  // A lookup by pc can return a symbol that starts before addr, so an exact start is required as
  // well as a vtable name.
  if (msym != nullptr && (SYMBOL_VALUE_ADDRESS(msym) != addr || !is_vtable_name(SYMBOL_LINKAGE_NAME(msym))))
    msym = nullptr;
  if (msym != nullptr) {
    fputs_filtered(" <", stream);
    fputs_object_name(demangle ? SYMBOL_PRINT_NAME(msym) : SYMBOL_LINKAGE_NAME(msym), stream);
    fputs_filtered(">", stream);
  }
  // A null pointer has no table to read, and without the setting the name alone is enough.
  if (addr == 0 || !vtblprint) return;
  // The table follows the pointer's own text after a blank.
  fputs_filtered(" ", stream);
  // The table's own symbol has a type that covers the whole table, while the pointer's target type
  // may describe less. The target type is the fallback when no symbol is found.
  symbol* sym = msym != nullptr ? lookup_symbol(SYMBOL_LINKAGE_NAME(msym), nullptr, VAR_DOMAIN, nullptr, nullptr)
                                : nullptr;
  type* table_type = sym != nullptr ? sym->type : TYPE_TARGET_TYPE(t);
  value* table = value_at(table_type, addr);
  common_val_print(table, stream, format, deref_ref, recurse + 1, static_cast<val_prettyprint>(pretty));
  if (pretty) {
    fprintf_filtered(stream, "\n");
    print_spaces_filtered(2 + 2 * recurse, stream);
  }
}

}  // namespace

// The value's bytes begin at valaddr + embedded_offset. Structures and unions receive both parts
// unmerged, because their base classes are located relative to the start of the buffer. The result
// is 0 except for a pointer printed as a string, which returns what val_print_string gives.
int c_val_print(type* t, const unsigned char* valaddr, int embedded_offset, CORE_ADDR address, ui_file* stream,
                int format, int deref_ref, int recurse, int pretty) {
  // Level 1000 still prints and level 1001 raises the error, which ends a runaway descent before
  // the stack does.
  if (recurse > kMaxNesting) error(_("Value nesting exceeds 1000 levels."));
  type* real = check_typedef(t);
  const unsigned char* bytes = valaddr + embedded_offset;
  // This test precedes the switch, so the enum, flags, function, bool, float and member-pointer
  // cases below run only when format is 0. Arrays and structures are left out because they pass
  // the letter on to their elements.
  if (format != 0 && formatted_when_given(TYPE_CODE(real))) {
    print_scalar_formatted(bytes, real, format, 0, stream);
    return 0;
  }
  switch (TYPE_CODE(real)) {
    case TYPE_CODE_ARRAY: {
      type* elttype = check_typedef(TYPE_TARGET_TYPE(real));
      unsigned eltlen = TYPE_LENGTH(elttype);
      // Both lengths must be positive: a zero element length would divide by zero below, and an
      // array without bytes shows its address instead. Twelve bytes of 4-byte elements give a len
      // of 3.
      if (eltlen > 0 && TYPE_LENGTH(real) > 0) {
        unsigned len = TYPE_LENGTH(real) / eltlen;
        if (textual_element_type(TYPE_TARGET_TYPE(real), format)) {
          // Trailing NULs after the string are not shown; with null-stop the string ends at
          // the first one.
          unsigned print_len = len;
          // For the eight bytes "ab", NUL, "cd", NUL, NUL, NUL the scan stops with n at 2, so "cd"
          // is not shown. It also stops at print_max when no NUL comes earlier.
          if (stop_print_at_null) {
            unsigned n = 0;
            while (n < print_len && n < print_max && extract_unsigned_integer(bytes + n * eltlen, eltlen) != 0) n++;
            print_len = n;
          }
          c_printstr(stream, bytes, print_len, eltlen, 0);
          return 0;
        }
        fprintf_filtered(stream, "{");
        val_print_array_elements(real, bytes, address, stream, format, deref_ref, recurse,
                                 static_cast<val_prettyprint>(pretty), 0);
        fprintf_filtered(stream, "}");
        return 0;
      }
      fprintf_filtered(stream, "0x%s", paddr_nz(address));
      return 0;
    }
    case TYPE_CODE_PTR: {
      // The letter 's' passes through because it asks for the pointed-to text, which is handled
      // further down; other letters treat the pointer as a plain number.
      if (format != 0 && format != 's') {
        print_scalar_formatted(bytes, real, format, 0, stream);
        return 0;
      }
      // The name test uses t and not real, since resolving a typedef would lose the name it looks
      // for.
      if (vtblprint && cp_is_vtbl_ptr_type(t)) {
        print_function_pointer_address(unpack_pointer(t, bytes), stream);
        return 0;
      }
      type* elttype = check_typedef(TYPE_TARGET_TYPE(real));
      CORE_ADDR addr = unpack_pointer(t, bytes);
      if (TYPE_CODE(elttype) == TYPE_CODE_FUNC) {
        print_function_pointer_address(addr, stream);
        return 0;
      }
      if (addressprint) fputs_filtered(paddress(addr), stream);
      // A null pointer prints as its address only, with no attempt to read a string from address
      // 0.
      if (textual_element_type(elttype, format) && addr != 0) {
        if (addressprint) fputs_filtered(" ", stream);
        return val_print_string(addr, -1, TYPE_LENGTH(elttype), stream);
      }
      if (cp_is_vtbl_member(t)) print_vtbl_member(t, addr, stream, format, deref_ref, recurse, pretty);
      return 0;
    }
    case TYPE_CODE_REF: {
      CORE_ADDR addr = extract_typed_address(bytes, real);
      if (addressprint) {
        fprintf_filtered(stream, "@%s", paddress(addr));
        // The colon is written only if a value follows. Structure fields are printed with
        // deref_ref 0, so a reference member shows just "@address", while c_value_print passes 1
        // and gets "@address: value".
        if (deref_ref) fputs_filtered(": ", stream);
      }
      if (deref_ref) {
        value* deref = value_at(TYPE_TARGET_TYPE(real), addr);
        common_val_print(deref, stream, format, deref_ref, recurse, static_cast<val_prettyprint>(pretty));
      }
      return 0;
    }
    case TYPE_CODE_UNION:
      // The setting hides only nested unions; one printed at level 0 is shown in full.
      if (recurse > 0 && !unionprint) {
        fprintf_filtered(stream, "{...}");
        return 0;
      }
      // The null list makes this walk open its own record of virtual bases, so a member object
      // prints its virtual bases even if the enclosing object has shown the same ones.
      cp_print_value_fields(t, t, valaddr, embedded_offset, address, stream, format, recurse,
                            static_cast<val_prettyprint>(pretty), nullptr, 0);
      return 0;
    case TYPE_CODE_STRUCT:
      cp_print_value_fields(t, t, valaddr, embedded_offset, address, stream, format, recurse,
                            static_cast<val_prettyprint>(pretty), nullptr, 0);
      return 0;
    case TYPE_CODE_ENUM: {
      LONGEST val = unpack_long(real, bytes);
      // An enumerator keeps its value in the field's bit position. The first match wins, so with A
      // = 1 and B = 1 the value 1 prints as A; a value without an enumerator prints in decimal.
      for (int i = 0; i < TYPE_NFIELDS(real); i++)
        if (TYPE_FIELD_BITPOS(real, i) == val) {
          fputs_filtered(TYPE_FIELD_NAME(real, i), stream);
          return 0;
        }
      print_longest(stream, 'd', 0, val);
      return 0;
    }
    case TYPE_CODE_METHODPTR: cplus_print_method_ptr(bytes, real, stream); return 0;
    case TYPE_CODE_MEMBERPTR:
      cp_print_class_member(bytes, TYPE_DOMAIN_TYPE(real), stream, "&");
      return 0;
    case TYPE_CODE_COMPLEX: {
      type* part = TYPE_TARGET_TYPE(real);
      // The two parts lie next to each other, real part first: with 8-byte parts the imaginary one
      // is read at offset 8. Any format letter applies to both parts.
      for (int i = 0; i < 2; i++) {
        if (i == 1) fputs_filtered(" + ", stream);
        const unsigned char* at = bytes + i * TYPE_LENGTH(part);
        if (format)
          print_scalar_formatted(at, part, format, 0, stream);
        else
          print_floating(at, part, stream);
      }
      fputs_filtered(" * I", stream);
      return 0;
    }
    case TYPE_CODE_METHOD:
    case TYPE_CODE_FUNC:
      // A function is identified by where it lives, so the address is passed and the bytes are not
      // used.
      val_print_function(t, address, stream);
      return 0;
    case TYPE_CODE_FLAGS: val_print_type_code_flags(real, bytes, stream); return 0;
    case TYPE_CODE_BOOL: {
      // A bool whose memory holds something other than 0 or 1 shows that number, for example 2, so
      // that odd contents stay visible.
      LONGEST val = unpack_long(real, bytes);
      if (val == 0)
        fputs_filtered("false", stream);
      else if (val == 1)
        fputs_filtered("true", stream);
      else
        print_longest(stream, 'd', 0, val);
      return 0;
    }
    case TYPE_CODE_RANGE:
    case TYPE_CODE_INT:
      // A letter given with the command wins over the output_format setting. Either one suppresses
      // the character literal that follows the number below.
      if (format || output_format) {
        print_scalar_formatted(bytes, real, format ? format : output_format, 0, stream);
        return 0;
      }
      val_print_type_code_int(real, bytes, stream);
      // A one-byte integer is also shown as its character.
      if (textual_element_type(real, 0)) {
        fputs_filtered(" ", stream);
        // The cast keeps the character code within 0 to 255: a signed byte of -1 is passed as 255.
        LA_PRINT_CHAR(static_cast<unsigned char>(unpack_long(real, bytes)), stream);
      }
      return 0;
    case TYPE_CODE_CHAR:
      if (format || output_format) {
        print_scalar_formatted(bytes, real, format ? format : output_format, 0, stream);
        return 0;
      }
      val_print_type_code_int(real, bytes, stream);
      fputs_filtered(" ", stream);
      LA_PRINT_CHAR(static_cast<unsigned char>(unpack_long(real, bytes)), stream);
      return 0;
    case TYPE_CODE_FLT: print_floating(bytes, real, stream); return 0;
    case TYPE_CODE_DECFLOAT: print_decimal_floating(bytes, real, stream); return 0;
    case TYPE_CODE_VOID: fputs_filtered("void", stream); return 0;
    case TYPE_CODE_ERROR: fputs_filtered("<error type>", stream); return 0;
    case TYPE_CODE_UNDEF: fputs_filtered("<incomplete type>", stream); return 0;
    default: error(_("Invalid C/C++ type code %d in symbol table."), TYPE_CODE(real));
  }
}

// The type prefix goes out before the value, so any change of val to the complete object must
// happen first. The printing itself starts at nesting level 0 with references followed.
int c_value_print(value* val, ui_file* stream, int format, int pretty) {
  type* t = value_type(val);
  type* real = check_typedef(t);
  // A pointer shows its type first, except a pointer to char, whose string says enough.
  if (TYPE_CODE(real) == TYPE_CODE_PTR || TYPE_CODE(real) == TYPE_CODE_REF) {
    type* target = check_typedef(TYPE_TARGET_TYPE(real));
    // TYPE_NAME(t) must be null, so a typedef for a char pointer still shows its name. The
    // comparison is exact, and a pointer to unsigned char keeps its prefix too.
    bool char_pointer = TYPE_CODE(real) == TYPE_CODE_PTR && TYPE_NAME(t) == nullptr &&
                        TYPE_NAME(target) != nullptr && strcmp(TYPE_NAME(target), "char") == 0;
    if (!char_pointer && objectprint && TYPE_CODE(TYPE_TARGET_TYPE(real)) == TYPE_CODE_STRUCT) {
      // With "set print object", a pointer to a base names the class its object really has.
      bool is_ref = TYPE_CODE(real) == TYPE_CODE_REF;
      value* pointer = val;
      if (is_ref) {
        // The run-time type lookup is given a pointer, so a reference is retyped as one. This is
        // done on a copy, because the caller's value must keep its reference type.
        pointer = value_copy(val);
        deprecated_set_value_type(pointer, lookup_pointer_type(TYPE_TARGET_TYPE(real)));
      }
      int full = 0, top = 0, using_enc = 0;
      type* real_target = value_rtti_target_type(pointer, &full, &top, &using_enc);
      type* shown = t;
      // Without run-time type information the declared type t is shown and val stays as it was.
      // Otherwise val moves back to the start of the object: a pointer of 0x1010 with top 16
      // becomes 0x1000.
      if (real_target != nullptr) {
        shown = is_ref ? lookup_reference_type(real_target) : lookup_pointer_type(real_target);
        // A reference, like a pointer, then reaches the whole object.
        val = value_from_pointer(shown, value_as_address(pointer) - top);
      }
      fprintf_filtered(stream, "(");
      type_print(shown, "", stream, -1);
      fprintf_filtered(stream, ") ");
    } else if (!char_pointer) {
      fprintf_filtered(stream, "(");
      type_print(t, "", stream, -1);
      fprintf_filtered(stream, ") ");
    }
  }
  if (!value_initialized(val)) fprintf_filtered(stream, " [uninitialized] ");
  // real is still the type of the value as passed in, so pointers and references adjusted above do
  // not enter this block.
  if (objectprint && TYPE_CODE(real) == TYPE_CODE_STRUCT) {
    int full = 0, top = 0, using_enc = 0;
    type* real_type = value_rtti_type(val, &full, &top, &using_enc);
    if (real_type != nullptr) {
      // The value is widened to the complete object, so the print below includes the derived
      // class's own fields.
      val = value_full_object(val, real_type, full, top, using_enc);
      fprintf_filtered(stream, "(%s%s) ", TYPE_NAME(real_type) != nullptr ? TYPE_NAME(real_type) : "",
                       full ? "" : _(" [incomplete object]"));
    } else if (check_typedef(value_enclosing_type(val)) != real) {
      // The enclosing type differs from the declared one but no run-time type confirms it, hence
      // the question mark.
      fprintf_filtered(stream, "(%s ?) ", TYPE_NAME(value_enclosing_type(val)));
    } else {
      return common_val_print(val, stream, format, 1, 0, static_cast<val_prettyprint>(pretty));
    }
    // Prints from offset 0 of the enclosing object, so the fields match the type name just written
    // and not merely the declared part.
    return val_print(value_enclosing_type(val), value_contents_all(val), 0, VALUE_ADDRESS(val), stream, format, 1, 0,
                     static_cast<val_prettyprint>(pretty));
  }
  return common_val_print(val, stream, format, 1, 0, static_cast<val_prettyprint>(pretty));
}

