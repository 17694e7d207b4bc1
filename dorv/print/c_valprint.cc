// C value printing: scalars by their type code, characters with their literal, pointers
// with their type at the top level, character arrays as strings, arrays and structures
// in braces; and C type names.
#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/errors.h"
#include "dorv/lang/language.h"
#include "dorv/pager.h"
#include "dorv/pending.h"
#include "dorv/print/c_print.h"
#include "dorv/print/valprint.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/ui_file.h"
#include "dorv/utils.h"
#include "dorv/value/findvar.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace {

constexpr int kMaxNesting = 1000;

bool textual_element_type(type* t) {
  type* true_type = check_typedef(t);
  return TYPE_CODE(true_type) == TYPE_CODE_CHAR ||
         (TYPE_CODE(true_type) == TYPE_CODE_INT && TYPE_LENGTH(true_type) == 1 && !TYPE_NOTTEXT(true_type));
}

void print_scalar_formatted_int(type* t, const unsigned char* valaddr, int format, ui_file* stream) {
  LONGEST val = unpack_long(t, valaddr);
  int len = TYPE_LENGTH(t);
  if (len < 8 && format != 'd') val &= (LONGEST{1} << (8 * len)) - 1;
  switch (format) {
    case 'x': print_longest(stream, 'x', 1, val); break;
    case 'o': print_longest(stream, 'o', 1, val); break;
    case 'd': print_longest(stream, 'd', 1, unpack_long(t, valaddr)); break;
    case 'u': print_longest(stream, 'u', 0, val); break;
    case 'c': {
      value_print(value_from_longest(builtin_type(current_dorvarch)->builtin_true_char, val), stream, 0,
                  Val_pretty_default);
      break;
    }
    case 't': {
      char bits[65];
      int width = 0;
      ULONGEST u = static_cast<ULONGEST>(val);
      if (u == 0) {
        fputs_filtered("0", stream);
        break;
      }
      for (int b = 63; b >= 0; b--)
        if (width > 0 || ((u >> b) & 1)) bits[width++] = ((u >> b) & 1) ? '1' : '0';
      bits[width] = '\0';
      fputs_filtered(bits, stream);
      break;
    }
    case 'a': print_address(static_cast<CORE_ADDR>(val), stream); break;
    case 'f': {
      type* ft = len == 4 ? builtin_type(current_dorvarch)->builtin_float
                          : len == 8 ? builtin_type(current_dorvarch)->builtin_double : nullptr;
      if (ft != nullptr)
        print_floating(valaddr, ft, stream);
      else
        print_longest(stream, 'd', 0, val);
      break;
    }
    default: error(_("Undefined output format \"%c\"."), format);
  }
}

}  // namespace

int c_val_print(type* t, const unsigned char* valaddr, int embedded_offset, CORE_ADDR address, ui_file* stream,
                int format, int deref_ref, int recurse, int pretty) {
  if (recurse > kMaxNesting) error(_("Value nesting exceeds 1000 levels."));
  type* real = check_typedef(t);
  const unsigned char* bytes = valaddr + embedded_offset;
  switch (TYPE_CODE(real)) {
    case TYPE_CODE_ARRAY: {
      type* elttype = check_typedef(TYPE_TARGET_TYPE(real));
      unsigned eltlen = TYPE_LENGTH(elttype);
      if (eltlen > 0 && TYPE_LENGTH(real) > 0) {
        unsigned len = TYPE_LENGTH(real) / eltlen;
        if (textual_element_type(elttype) && (format == 0 || format == 's')) {
          // Trailing NULs after the string are not shown; with null-stop the string ends at
          // the first one.
          unsigned print_len = len;
          if (stop_print_at_null) {
            unsigned n = 0;
            while (n < print_len && n < print_max && extract_unsigned_integer(bytes + n * eltlen, eltlen) != 0) n++;
            print_len = n;
          }
          c_printstr(stream, bytes, print_len, eltlen, 0);
          return 0;
        }
        fprintf_filtered(stream, "{");
        val_print_array_elements(t, bytes, address, stream, format, deref_ref, recurse,
                                 static_cast<val_prettyprint>(pretty), 0);
        fprintf_filtered(stream, "}");
        return 0;
      }
      fprintf_filtered(stream, "0x%s", paddr_nz(address));
      return 0;
    }
    case TYPE_CODE_PTR: {
      if (format != 0 && format != 's') {
        print_scalar_formatted_int(builtin_type(current_dorvarch)->builtin_unsigned_int, bytes, format, stream);
        return 0;
      }
      type* elttype = check_typedef(TYPE_TARGET_TYPE(real));
      CORE_ADDR addr = unpack_pointer(t, bytes);
      if (TYPE_CODE(elttype) == TYPE_CODE_FUNC) {
        print_address(addr, stream);
        return 0;
      }
      if (addressprint) fputs_filtered(paddress(addr), stream);
      if (textual_element_type(elttype) && addr != 0) {
        if (addressprint) fputs_filtered(" ", stream);
        return val_print_string(addr, -1, TYPE_LENGTH(elttype), stream);
      }
      return 0;
    }
    case TYPE_CODE_REF: {
      CORE_ADDR addr = extract_typed_address(bytes, real);
      if (addressprint) {
        fprintf_filtered(stream, "@%s", paddress(addr));
        if (deref_ref) fputs_filtered(": ", stream);
      }
      if (deref_ref) {
        value* deref = value_at(TYPE_TARGET_TYPE(real), addr);
        common_val_print(deref, stream, format, deref_ref, recurse, static_cast<val_prettyprint>(pretty));
      }
      return 0;
    }
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION: {
      if (recurse > 0 && TYPE_CODE(real) == TYPE_CODE_UNION && !unionprint) {
        fprintf_filtered(stream, "{...}");
        return 0;
      }
      fprintf_filtered(stream, "{");
      int n = TYPE_NFIELDS(real);
      bool first = true;
      for (int i = 0; i < n; i++) {
        if (TYPE_FIELD_STATIC(real, i)) continue;
        if (!first) fprintf_filtered(stream, pretty ? "," : ", ");
        if (pretty) {
          fprintf_filtered(stream, "\n");
          print_spaces_filtered(2 + 2 * recurse, stream);
        }
        first = false;
        fprintf_filtered(stream, "%s = ", TYPE_FIELD_NAME(real, i));
        type* ftype = TYPE_FIELD_TYPE(real, i);
        int bitpos = TYPE_FIELD_BITPOS(real, i);
        int bitsize = TYPE_FIELD_BITSIZE(real, i);
        int flen = TYPE_LENGTH(check_typedef(ftype));
        // A field whose bytes lie outside the value is shown as optimized out.
        if (bitpos / 8 + (bitsize != 0 ? 0 : flen) > static_cast<int>(TYPE_LENGTH(real))) {
          fprintf_filtered(stream, "<value optimized out>");
          continue;
        }
        if (bitsize != 0) {
          value* v = value_from_longest(ftype, unpack_field_as_long(real, bytes, i));
          common_val_print(v, stream, format, 0, recurse + 1, static_cast<val_prettyprint>(pretty));
        } else {
          val_print(ftype, bytes, bitpos / 8, address + bitpos / 8, stream, format, 0, recurse + 1,
                    static_cast<val_prettyprint>(pretty));
        }
      }
      if (pretty && !first) {
        fprintf_filtered(stream, "\n");
        print_spaces_filtered(2 * recurse, stream);
      }
      fprintf_filtered(stream, "}");
      return 0;
    }
    case TYPE_CODE_ENUM: {
      if (format) {
        print_scalar_formatted_int(real, bytes, format, stream);
        return 0;
      }
      LONGEST val = unpack_long(real, bytes);
      for (int i = 0; i < TYPE_NFIELDS(real); i++)
        if (TYPE_FIELD_BITPOS(real, i) == val) {
          fputs_filtered(TYPE_FIELD_NAME(real, i), stream);
          return 0;
        }
      print_longest(stream, 'd', 0, val);
      return 0;
    }
    case TYPE_CODE_FUNC:
      fprintf_filtered(stream, "{");
      type_print(t, "", stream, -1);
      fprintf_filtered(stream, "} ");
      print_address(address, stream);
      return 0;
    case TYPE_CODE_BOOL: {
      if (format) {
        print_scalar_formatted_int(real, bytes, format, stream);
        return 0;
      }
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
      if (format || output_format) {
        print_scalar_formatted_int(real, bytes, format ? format : output_format, stream);
        return 0;
      }
      val_print_type_code_int(real, bytes, stream);
      // A one-byte integer is also shown as its character.
      if (textual_element_type(real)) {
        fputs_filtered(" ", stream);
        LA_PRINT_CHAR(static_cast<unsigned char>(unpack_long(real, bytes)), stream);
      }
      return 0;
    case TYPE_CODE_CHAR:
      if (format || output_format) {
        print_scalar_formatted_int(real, bytes, format ? format : output_format, stream);
        return 0;
      }
      val_print_type_code_int(real, bytes, stream);
      fputs_filtered(" ", stream);
      LA_PRINT_CHAR(static_cast<unsigned char>(unpack_long(real, bytes)), stream);
      return 0;
    case TYPE_CODE_FLT:
      if (format && format != 'f')
        print_scalar_formatted_int(TYPE_LENGTH(real) == 8 ? builtin_type(current_dorvarch)->builtin_long_long
                                                          : builtin_type(current_dorvarch)->builtin_int,
                                   bytes, format, stream);
      else
        print_floating(bytes, real, stream);
      return 0;
    case TYPE_CODE_DECFLOAT: print_decimal_floating(bytes, real, stream); return 0;
    case TYPE_CODE_VOID: fputs_filtered("void", stream); return 0;
    case TYPE_CODE_ERROR: fputs_filtered("<error type>", stream); return 0;
    case TYPE_CODE_UNDEF: fputs_filtered("<incomplete type>", stream); return 0;
    default: error(_("Invalid C/C++ type code %d in symbol table."), TYPE_CODE(real));
  }
}

int c_value_print(value* val, ui_file* stream, int format, int pretty) {
  type* t = value_type(val);
  type* real = check_typedef(t);
  // A pointer shows its type first, except a pointer to char, whose string says enough.
  if (TYPE_CODE(real) == TYPE_CODE_PTR || TYPE_CODE(real) == TYPE_CODE_REF) {
    type* target = check_typedef(TYPE_TARGET_TYPE(real));
    bool char_pointer = TYPE_CODE(real) == TYPE_CODE_PTR && TYPE_NAME(t) == nullptr &&
                        TYPE_NAME(target) != nullptr && strcmp(TYPE_NAME(target), "char") == 0;
    if (!char_pointer && TYPE_CODE(real) == TYPE_CODE_PTR) {
      fprintf_filtered(stream, "(");
      type_print(t, "", stream, -1);
      fprintf_filtered(stream, ") ");
    }
  }
  return common_val_print(val, stream, format, 1, 0, static_cast<val_prettyprint>(pretty));
}

namespace {

void print_name_prefix(type* t, ui_file* stream) {
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_PTR:
    case TYPE_CODE_REF:
    case TYPE_CODE_ARRAY:
    case TYPE_CODE_FUNC:
      if (TYPE_NAME(t) == nullptr) {
        print_name_prefix(TYPE_TARGET_TYPE(t), stream);
        return;
      }
      break;
    default: break;
  }
  if (TYPE_NAME(t) != nullptr) {
    fputs_filtered(TYPE_NAME(t), stream);
    return;
  }
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_STRUCT: fprintf_filtered(stream, "struct %s", TYPE_TAG_NAME(t) ? TYPE_TAG_NAME(t) : "{...}"); break;
    case TYPE_CODE_UNION: fprintf_filtered(stream, "union %s", TYPE_TAG_NAME(t) ? TYPE_TAG_NAME(t) : "{...}"); break;
    case TYPE_CODE_ENUM: fprintf_filtered(stream, "enum %s", TYPE_TAG_NAME(t) ? TYPE_TAG_NAME(t) : "{...}"); break;
    case TYPE_CODE_VOID: fputs_filtered("void", stream); break;
    default: fputs_filtered("<unnamed type>", stream); break;
  }
}

std::string type_to_string(type* t) {
  ui_file* mem = mem_fileopen();
  c_print_type(t, "", mem, -1, 0);
  long length;
  char* text = ui_file_xstrdup(mem, &length);
  std::string result(text, length);
  xfree(text);
  ui_file_delete(mem);
  return result;
}

// The declarator around the name: pointers before it, arrays and functions after it.
std::string declarator(type* t, const std::string& inner) {
  if (TYPE_NAME(t) != nullptr) return inner;
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_PTR: {
      std::string star = "*" + inner;
      type* target = TYPE_TARGET_TYPE(t);
      if (TYPE_NAME(target) == nullptr &&
          (TYPE_CODE(target) == TYPE_CODE_ARRAY || TYPE_CODE(target) == TYPE_CODE_FUNC))
        star = "(" + star + ")";
      return declarator(target, star);
    }
    case TYPE_CODE_REF: return declarator(TYPE_TARGET_TYPE(t), "&" + inner);
    case TYPE_CODE_ARRAY: {
      LONGEST low, high;
      std::string bounds = "[]";
      if (get_discrete_bounds(TYPE_INDEX_TYPE(t), &low, &high) && high >= low &&
          TYPE_ARRAY_UPPER_BOUND_TYPE(t) != BOUND_CANNOT_BE_DETERMINED)
        bounds = "[" + std::to_string(high - low + 1) + "]";
      return declarator(TYPE_TARGET_TYPE(t), inner + bounds);
    }
    case TYPE_CODE_FUNC: {
      std::string params = "(";
      int n = TYPE_NFIELDS(t);
      for (int i = 0; i < n; i++) {
        if (i > 0) params += ", ";
        params += type_to_string(TYPE_FIELD_TYPE(t, i));
      }
      if (TYPE_VARARGS(t)) params += n > 0 ? ", ..." : "...";
      else if (n == 0 && TYPE_PROTOTYPED(t)) params += "void";
      params += ")";
      return declarator(TYPE_TARGET_TYPE(t), inner + params);
    }
    default: return inner;
  }
}

}  // namespace

void c_print_type(type* t, const char* varstring, ui_file* stream, int show, int level) {
  (void)show;
  (void)level;
  if (t == nullptr) {
    fputs_filtered("<type unknown>", stream);
    return;
  }
  print_name_prefix(t, stream);
  std::string name = varstring != nullptr ? varstring : "";
  std::string decl = declarator(t, name);
  if (!decl.empty()) {
    fputs_filtered(" ", stream);
    fputs_filtered(decl.c_str(), stream);
  }
}

void type_print(type* t, const char* varstring, ui_file* stream, int show) {
  LA_PRINT_TYPE(t, varstring, stream, show, 0);
}
