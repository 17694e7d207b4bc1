// Values in Pascal notation: strings (character arrays and the string records of Pascal
// compilers), pointers with their type, booleans, characters, sets, records and Object
// Pascal classes member by member (a virtual base once, a static member record once), and
// the setting "print pascal_static-members".
#include <cstring>
#include <vector>

#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/cplus/demangle_style.h"
#include "dorv/errors/errors.h"
#include "dorv/lang/language.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/output/annotate.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/pascal/pascal_lang.h"
#include "dorv/print/c_print.h"
#include "dorv/print/printcmd.h"
#include "dorv/print/valprint.h"
#include "dorv/print/walk_stack.h"
#include "dorv/value/valarith.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/memory.h"
#include "dorv/text/utils.h"
#include "dorv/types/cp_abi.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/findvar.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

// Prints a value by switching on its resolved type: scalars directly, pointers through
// print_pointer(), and records through pascal_object_print_value_fields(), which returns to the
// general printer for each ordinary field. recurse counts the depth along the way and sets the
// indentation. Two lists shared by nested calls remember the virtual bases and static members
// already shown, so an outermost call has to start them anew and inner calls have to extend them.
// Bytes come from the value's buffer where possible, and from the program for pointed-to data and
// bases outside the object.
int pascal_static_field_print = 1;

namespace {

constexpr int kMaxNesting = 1000;

frame_stack<type*> virtual_bases;
frame_stack<CORE_ADDR> static_members;
// Only the address of this variable matters: passed as dont_print_vb, it is non-null and tells a
// nested call to go on with the current list of virtual bases. Its content is not read.
type* shared_virtual_bases = nullptr;

void formatted(const unsigned char* valaddr, type* t, int format, ui_file* stream) {
  print_scalar_formatted(valaddr, t, format, 0, stream);
}

// One-byte integers count as text in every language, character types only while Pascal is the
// current one. The size of a character type is not tested here; the caller has already required
// one byte.
bool textual(type* elttype) {
  return (TYPE_CODE(elttype) == TYPE_CODE_INT && TYPE_LENGTH(elttype) == 1) ||
         (current_language->la_language == language_pascal && TYPE_CODE(elttype) == TYPE_CODE_CHAR);
}

// The characters of a string record at valaddr.
void print_string_record(type* t, const unsigned char* valaddr, ui_file* stream) {
  int length_pos = 0, length_size = 0, string_pos = 0, char_size = 0;
  is_pascal_string_type(t, &length_pos, &length_size, &string_pos, &char_size, nullptr);
  LONGEST length = extract_unsigned_integer(valaddr + length_pos, length_size);
  // The characters the record itself holds at most.
  LONGEST room = TYPE_LENGTH(t) > string_pos ? TYPE_LENGTH(t) - string_pos : 0;
  // An uninitialised record may claim more characters than it holds. With 84 bytes in all and text
  // at offset 4, a length of 1000 is cut to 80, so printing stays within the value's bytes.
  if (length > room) length = room;
  LA_PRINT_STRING(stream, valaddr + string_pos, static_cast<unsigned>(length), char_size, 0);
}

// The record a pointer points at, when it is a string record: its characters read from
// the program.
int print_pointed_string_record(type* target, CORE_ADDR addr, const char* blank, ui_file* stream) {
  int length_pos = 0, length_size = 0, string_pos = 0, char_size = 0;
  // The result -1 means "not handled" and lets the caller try another form, whereas 0 is a valid
  // count for an empty string. The null address is ruled out before memory is read.
  if (is_pascal_string_type(target, &length_pos, &length_size, &string_pos, &char_size, nullptr) == 0 ||
      addr == 0)
    return -1;
  fputs_filtered(blank, stream);
  // Only the length field is fetched here; the characters are read by val_print_string() once
  // their number is known.
  std::vector<unsigned char> buf(static_cast<size_t>(length_size));
  read_memory(addr + length_pos, buf.data(), length_size);
  LONGEST length = extract_unsigned_integer(buf.data(), length_size);
  return val_print_string(addr + string_pos, static_cast<int>(length), char_size, stream);
}

void print_vtbl_member(type* t, CORE_ADDR addr, ui_file* stream, int format, int deref_ref, int recurse,
                       int pretty) {
  // The symbol is used only when it starts exactly at addr. Otherwise msym is cleared, so that the
  // table's type is not looked up under the name of some other symbol.
  minimal_symbol* msym = lookup_minimal_symbol_by_pc(addr);
  if (msym != nullptr && SYMBOL_VALUE_ADDRESS(msym) == addr) {
    fputs_filtered(" <", stream);
    fputs_object_name(demangle ? SYMBOL_PRINT_NAME(msym) : SYMBOL_LINKAGE_NAME(msym), stream);
    fputs_filtered(">", stream);
  } else {
    msym = nullptr;
  }
  if (addr == 0 || !vtblprint) return;
  symbol* sym = msym != nullptr ? lookup_symbol(SYMBOL_LINKAGE_NAME(msym), nullptr, VAR_DOMAIN, nullptr, nullptr)
                                : nullptr;
  // The symbol's own type is preferred, since it can describe the actual table; the pointer's
  // target type serves when no symbol was found.
  value* table = value_at(sym != nullptr ? sym->type : TYPE_TARGET_TYPE(t), addr);
  common_val_print(table, stream, format, deref_ref, recurse + 1, static_cast<val_prettyprint>(pretty));
  if (pretty) {
    fprintf_filtered(stream, "\n");
    print_spaces_filtered(2 + 2 * recurse, stream);
  }
}

// t is the resolved type and supplies the target, while pointer_type is the type as the caller had
// it and is used for the virtual table test. The return value is the count reported by the string
// printer, or 0 where no text was printed.
int print_pointer(type* t, type* pointer_type, CORE_ADDR addr, ui_file* stream, int format, int deref_ref,
                  int recurse, int pretty) {
  type* elttype = check_typedef(TYPE_TARGET_TYPE(t));
  if (TYPE_CODE(elttype) == TYPE_CODE_FUNC) {
    print_address_demangle(addr, stream, demangle);
    return 0;
  }
  // Format 's' asks for the text alone, so the address and the blank after it are left out.
  bool address_shown = addressprint && format != 's';
  if (address_shown) fputs_filtered(paddress(addr), stream);
  // The text pointed to follows the address after a blank.
  const char* blank = address_shown ? " " : "";
  int printed = 0;
  // The forms are tried in order: one-byte characters, then a string record, then a virtual table.
  // A null pointer matches neither of the first two and shows no text.
  if ((TYPE_CODE(elttype) == TYPE_CODE_INT || TYPE_CODE(elttype) == TYPE_CODE_CHAR) && TYPE_LENGTH(elttype) == 1 &&
      (format == 0 || format == 's') && addr != 0) {
    fputs_filtered(blank, stream);
    printed = val_print_string(addr, -1, 1, stream);
  } else if (int n = print_pointed_string_record(elttype, addr, blank, stream); n >= 0) {
    printed = n;
  } else if (pascal_object_is_vtbl_member(pointer_type)) {
    print_vtbl_member(pointer_type, addr, stream, format, deref_ref, recurse, pretty);
  }
  return printed;
}

void print_set(type* t, const unsigned char* valaddr, ui_file* stream) {
  type* range = check_typedef(TYPE_INDEX_TYPE(t));
  bool bitstring = TYPE_CODE(t) == TYPE_CODE_BITSTRING;
  if (TYPE_STUB(range)) {
    fprintf_filtered(stream, "<incomplete type>");
    return;
  }
  // The closing mark is chosen before the bounds are known, so the error path can close what it
  // opened.
  const char* close = bitstring ? "'" : "]";
  fputs_filtered(bitstring ? "B'" : "[", stream);
  LONGEST low = 0, high = 0;
  if (get_discrete_bounds(range, &low, &high) < 0) {
    fputs_filtered("<error value>", stream);
    fputs_filtered(close, stream);
    return;
  }
  bool need_comma = false;
  for (LONGEST i = low; i <= high; i++) {
    QUIT;
    int element = value_bit_index(t, valaddr, static_cast<int>(i));
    if (element < 0) {
      fputs_filtered("<error value>", stream);
      break;
    }
    // A bit string shows each position as a digit, including zeros, while a set names just its
    // members.
    if (bitstring) {
      fprintf_filtered(stream, "%d", element);
      continue;
    }
    if (!element) continue;
    if (need_comma) fputs_filtered(", ", stream);
    need_comma = true;
    print_type_scalar(range, i, stream);
    // Neighbouring members are joined into a range. With bounds 0..7 and members 1, 2, 3 and 5,
    // the inner loop moves i from 1 to 3 and writes "1..3"; the outer loop then finds 5, giving
    // "[1..3, 5]". Testing i + 1 against high first keeps the lookup within the bounds.
    if (i + 1 <= high && value_bit_index(t, valaddr, static_cast<int>(i + 1)) > 0) {
      fputs_filtered("..", stream);
      while (i + 1 <= high && value_bit_index(t, valaddr, static_cast<int>(i + 1)) > 0) i++;
      print_type_scalar(range, i, stream);
    }
  }
  fputs_filtered(close, stream);
}

void print_static_field(value* val, ui_file* stream, int format, int recurse, int pretty) {
  type* t = value_type(val);
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT) {
    common_val_print(val, stream, format, 0, recurse, static_cast<val_prettyprint>(pretty));
    return;
  }
  CORE_ADDR addr = VALUE_ADDRESS(val) + value_offset(val);
  // A class may have a static member of its own type, which would otherwise be printed inside
  // itself without end. The address identifies the member, as its type alone would not tell two of
  // them apart.
  if (static_members.contains(addr)) {
    fputs_filtered("<same as static member of an already seen type>", stream);
    return;
  }
  // The address must be recorded before the fields are printed, so that a nested occurrence finds
  // it.
  static_members.items.push_back(addr);
  // The final 1 keeps the current list of static members in use, while the null starts a new list
  // of virtual bases for this separate object.
  pascal_object_print_value_fields(check_typedef(t), value_contents(val), addr, stream, format, recurse, pretty,
                                   nullptr, 1);
}

// The base classes of a class, each as "<name> = " and its fields.
void print_base_classes(type* t, const unsigned char* valaddr, CORE_ADDR address, ui_file* stream, int format,
                        int recurse, int pretty, type** dont_print_vb) {
  // The flag is true for an outermost object, whose caller passes null; nested bases pass an
  // address and share the list.
  stack_frame<type*> frame(virtual_bases, dont_print_vb == nullptr);
  for (int i = 0; i < TYPE_N_BASECLASSES(t); i++) {
    type* baseclass = check_typedef(TYPE_BASECLASS(t, i));
    if (BASETYPE_VIA_VIRTUAL(t, i)) {
      // A virtual base reached along several paths exists once in the object, so later paths skip
      // it, name included.
      if (virtual_bases.contains(baseclass)) continue;
      virtual_bases.items.push_back(baseclass);
    }
    int boffset = baseclass_offset(t, i, valaddr, address);
    if (pretty) {
      fprintf_filtered(stream, "\n");
      print_spaces_filtered(2 * recurse, stream);
    }
    fputs_filtered("<", stream);
    const char* basename = type_name_no_tag(baseclass);
    fputs_object_name(basename != nullptr ? basename : "", stream);
    fputs_filtered("> = ", stream);
    const unsigned char* base_valaddr = valaddr;
    std::vector<unsigned char> outside;
    // An offset of -1 is the failure mark and must be sorted out before the range test, which
    // would take it for a base lying in front of the object.
    bool invalid = boffset == -1;
    // For an object of 16 bytes, a base of 8 bytes at offset 12 would end at 20 and is therefore
    // read from memory. The vector belongs to this loop turn, so its bytes stay valid during the
    // nested print below.
    if (!invalid && (boffset < 0 || boffset + TYPE_LENGTH(baseclass) > TYPE_LENGTH(t))) {
      // The base lies outside the derived object's bytes: read it from the program.
      outside.resize(static_cast<size_t>(TYPE_LENGTH(baseclass)));
      if (target_read_memory(address + boffset, outside.data(), TYPE_LENGTH(baseclass)) != 0) invalid = true;
      base_valaddr = outside.data();
    } else if (!invalid) {
      base_valaddr = valaddr + boffset;
    }
    if (invalid)
      fputs_filtered("<invalid address>", stream);
    else
      pascal_object_print_value_fields(baseclass, base_valaddr, address + boffset, stream, format, recurse, pretty,
                                       &shared_virtual_bases, 0);
    fputs_filtered(", ", stream);
  }
}

bool ignored_field(type* t, int i) {
  return HAVE_CPLUS_STRUCT(t) && TYPE_CPLUS_SPECIFIC(t)->ignore_field_bits != nullptr &&
         B_TST(TYPE_CPLUS_SPECIFIC(t)->ignore_field_bits, i);
}

}  // namespace

int pascal_object_is_vtbl_ptr_type(type* t) {
  const char* name = type_name_no_tag(t);
  return name != nullptr && strcmp(name, "__vtbl_ptr_type") == 0;
}

// A virtual table member has the shape pointer to array of entries, where the entry is a struct or
// pointer with the name tested above; any other shape gives 0.
int pascal_object_is_vtbl_member(type* t) {
  if (TYPE_CODE(t) != TYPE_CODE_PTR) return 0;
  t = TYPE_TARGET_TYPE(t);
  if (TYPE_CODE(t) != TYPE_CODE_ARRAY) return 0;
  t = TYPE_TARGET_TYPE(t);
  if (TYPE_CODE(t) == TYPE_CODE_STRUCT) return pascal_object_is_vtbl_ptr_type(t);
  if (TYPE_CODE(t) == TYPE_CODE_PTR) return pascal_object_is_vtbl_ptr_type(t);
  return 0;
}

void pascal_object_print_value_fields(type* t, const unsigned char* valaddr, CORE_ADDR address, ui_file* stream,
                                      int format, int recurse, int pretty, type** dont_print_vb,
                                      int dont_print_statmem) {
  // Nesting is bounded because each level uses the program's own stack: level 1000 still prints,
  // level 1001 raises an error.
  if (recurse > kMaxNesting) error(_("Value nesting exceeds 1000 levels."));
  t = check_typedef(t);
  fprintf_filtered(stream, "{");
  int len = TYPE_NFIELDS(t);
  int n_baseclasses = TYPE_N_BASECLASSES(t);
  if (n_baseclasses > 0)
    print_base_classes(t, valaddr, address, stream, format, recurse + 1, pretty, dont_print_vb);
  if (len == 0 && n_baseclasses == 1) {
    fprintf_filtered(stream, "<No data fields>");
  } else {
    // The flag is true unless a static member is being printed, in which case the addresses seen
    // so far have to stay visible.
    stack_frame<CORE_ADDR> frame(static_members, dont_print_statmem == 0);
    // Tracks whether a field has really been printed. The loop index would not do, since hidden
    // static members are skipped and the first label is treated differently.
    bool fields_seen = false;
    for (int i = n_baseclasses; i < len; i++) {
      bool is_static = TYPE_FIELD_STATIC(t, i);
      if (!pascal_static_field_print && is_static) continue;
      print_field_label(t, i, !fields_seen, recurse, pretty, 1, stream);
      fields_seen = true;
      type* ftype = TYPE_FIELD_TYPE(t, i);
      // The order of these tests matters: an ignored field has no usable contents, and a static
      // member lives outside the object, so both must be dealt with before an offset into valaddr
      // is used.
      if (ignored_field(t, i)) {
        fputs_filtered("<optimized out or zero length>", stream);
      } else if (is_static) {
        value* v = value_static_field(t, i);
        if (v == nullptr)
          fputs_filtered("<optimized out>", stream);
        else
          print_static_field(v, stream, format, recurse + 1, pretty);
      } else if (!field_inside(t, i)) {
        fputs_filtered("<value optimized out>", stream);
      } else if (TYPE_FIELD_PACKED(t, i)) {
        // A packed field need not begin on a byte boundary, so it is extracted as a number and
        // wrapped in a value of the field's type.
        value* v = value_from_longest(ftype, unpack_field_as_long(t, valaddr, i));
        common_val_print(v, stream, format, 0, recurse + 1, static_cast<val_prettyprint>(pretty));
      } else {
        int bytepos = TYPE_FIELD_BITPOS(t, i) / 8;
        // valaddr stays at the start of the record and bytepos is passed beside it, but the
        // address already includes bytepos. A field at bit 64 is thus read from valaddr + 8 and
        // has the address address + 8.
        val_print(ftype, valaddr, bytepos, address + bytepos, stream, format, 0, recurse + 1,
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

int pascal_val_print(type* t, const unsigned char* valaddr, int embedded_offset, CORE_ADDR address,
                     ui_file* stream, int format, int deref_ref, int recurse, int pretty) {
  if (recurse > kMaxNesting) error(_("Value nesting exceeds 1000 levels."));
  type* real = check_typedef(t);
  // address already belongs to the embedded value, so embedded_offset is added to the buffer
  // pointer alone.
  const unsigned char* bytes = valaddr + embedded_offset;
  int printed = 0;
  switch (TYPE_CODE(real)) {
    case TYPE_CODE_UNDEF:
      fprintf_filtered(stream, "<incomplete type>");
      break;
    case TYPE_CODE_ARRAY: {
      type* elttype = check_typedef(TYPE_TARGET_TYPE(real));
      unsigned eltlen = TYPE_LENGTH(elttype);
      if (TYPE_LENGTH(real) > 0 && eltlen > 0) {
        unsigned len = TYPE_LENGTH(real) / eltlen;
        if (prettyprint_arrays) print_spaces_filtered(2 + 2 * recurse, stream);
        if (eltlen == 1 && textual(elttype) && (format == 0 || format == 's')) {
          unsigned print_len = len;
          if (stop_print_at_null) {
            // With stop_print_at_null the text ends at the first NUL or after print_max elements,
            // whichever comes first: for the bytes a, b, NUL, x and a larger print_max, print_len
            // becomes 2.
            unsigned limit = print_max < len ? print_max : len;
            for (print_len = 0; print_len < limit && bytes[print_len] != 0; print_len++) {
            }
          }
          LA_PRINT_STRING(stream, bytes, print_len, 1, 0);
        } else {
          fprintf_filtered(stream, "{");
          unsigned first = 0;
          if (pascal_object_is_vtbl_ptr_type(elttype)) {
            // The first element is not counted as an entry and not printed, so an array of 5
            // reports 4 entries and starts at index 1.
            fprintf_filtered(stream, "%d vtable entries", static_cast<int>(len) - 1);
            first = 1;
          }
          val_print_array_elements(t, bytes, address, stream, format, deref_ref, recurse,
                                   static_cast<val_prettyprint>(pretty), first);
          fprintf_filtered(stream, "}");
        }
        break;
      }
      // An array of unknown length is a pointer to its first element.
      printed = print_pointer(real, real, address, stream, format, deref_ref, recurse, pretty);
      break;
    }
    case TYPE_CODE_PTR: {
      // Any other format applies to the pointer itself, so its bits are shown and nothing it
      // points at is read.
      if (format != 0 && format != 's') {
        formatted(bytes, t, format, stream);
        break;
      }
      if (vtblprint && pascal_object_is_vtbl_ptr_type(t)) {
        CORE_ADDR addr = extract_unsigned_integer(bytes, TYPE_LENGTH(t));
        print_address_demangle(addr, stream, demangle);
        break;
      }
      printed = print_pointer(real, t, unpack_pointer(t, bytes), stream, format, deref_ref, recurse, pretty);
      break;
    }
    case TYPE_CODE_REF: {
      type* elttype = check_typedef(TYPE_TARGET_TYPE(real));
      CORE_ADDR addr = extract_typed_address(bytes, real);
      if (addressprint) {
        fprintf_filtered(stream, "@%s", paddress(addr));
        if (deref_ref) fputs_filtered(": ", stream);
      }
      // Without deref_ref just the address is wanted. Fields are printed this way, which keeps
      // references between objects from being followed.
      if (!deref_ref) break;
      if (TYPE_CODE(elttype) != TYPE_CODE_UNDEF) {
        value* deref = value_at(TYPE_TARGET_TYPE(real), addr);
        common_val_print(deref, stream, format, deref_ref, recurse + 1, static_cast<val_prettyprint>(pretty));
      } else {
        // An undefined target has no known size or layout, so no value can be read from it.
        fputs_filtered("???", stream);
      }
      break;
    }
    case TYPE_CODE_UNION:
      // The setting affects just nested unions; one printed at the top level is expanded
      // regardless, and then shares the path for records.
      if (recurse && !unionprint) {
        fprintf_filtered(stream, "{...}");
        break;
      }
      [[fallthrough]];
    case TYPE_CODE_STRUCT:
      if (vtblprint && pascal_object_is_vtbl_ptr_type(real)) {
        int byte = TYPE_FIELD_BITPOS(real, 2) / 8;
        type* field = TYPE_FIELD_TYPE(real, 2);
        print_address_demangle(extract_unsigned_integer(bytes + byte, TYPE_LENGTH(field)), stream, demangle);
        break;
      }
      // This has to come before the general record printer, which would show the length and the
      // character array as separate fields.
      if (is_pascal_string_type(real, nullptr, nullptr, nullptr, nullptr, nullptr) != 0) {
        print_string_record(real, bytes, stream);
        break;
      }
      // The null and the 0 mark this record as an outermost object, with new lists of virtual
      // bases and static members.
      pascal_object_print_value_fields(real, bytes, address, stream, format, recurse, pretty, nullptr, 0);
      break;
    case TYPE_CODE_ENUM: {
      if (format) {
        formatted(bytes, t, format, stream);
        break;
      }
      LONGEST val = unpack_long(real, bytes);
      int i = 0;
      // An enumerator's value is kept in its field's bit position. If several share a value, the
      // first declared is shown; a value without a name is printed as a decimal number.
      for (; i < TYPE_NFIELDS(real); i++)
        if (val == TYPE_FIELD_BITPOS(real, i)) break;
      if (i < TYPE_NFIELDS(real))
        fputs_object_name(TYPE_FIELD_NAME(real, i), stream);
      else
        print_longest(stream, 'd', 0, val);
      break;
    }
    case TYPE_CODE_FLAGS:
      if (format)
        formatted(bytes, t, format, stream);
      else
        val_print_type_code_flags(real, bytes, stream);
      break;
    case TYPE_CODE_FUNC:
      if (format) {
        formatted(bytes, t, format, stream);
        break;
      }
      val_print_function(t, address, stream);
      break;
    case TYPE_CODE_BOOL: {
      // The format given with the command wins, and the general output format applies only in its
      // absence.
      int f = format != 0 ? format : output_format;
      if (f) {
        formatted(bytes, t, f, stream);
        break;
      }
      LONGEST val = unpack_long(real, bytes);
      if (val == 0)
        fputs_filtered("false", stream);
      else if (val == 1)
        fputs_filtered("true", stream);
      else
        fprintf_filtered(stream, "true (%ld)", static_cast<long>(val));
      break;
    }
    case TYPE_CODE_RANGE:
    case TYPE_CODE_INT: {
      int f = format != 0 ? format : output_format;
      if (f)
        formatted(bytes, t, f, stream);
      else
        val_print_type_code_int(t, bytes, stream);
      break;
    }
    case TYPE_CODE_CHAR: {
      int f = format != 0 ? format : output_format;
      if (f) {
        formatted(bytes, t, f, stream);
        break;
      }
      LONGEST val = unpack_long(t, bytes);
      // The number comes first and then the character, so under Pascal the byte 65 prints as "65
      // 'A'".
      if (TYPE_UNSIGNED(real))
        fprintf_filtered(stream, "%u", static_cast<unsigned>(val));
      else
        fprintf_filtered(stream, "%d", static_cast<int>(val));
      fputs_filtered(" ", stream);
      LA_PRINT_CHAR(static_cast<unsigned char>(val), stream);
      break;
    }
    case TYPE_CODE_FLT:
      if (format)
        formatted(bytes, t, format, stream);
      else
        print_floating(bytes, t, stream);
      break;
    case TYPE_CODE_VOID:
      fprintf_filtered(stream, "void");
      break;
    case TYPE_CODE_ERROR:
      fprintf_filtered(stream, "<error type>");
      break;
    case TYPE_CODE_BITSTRING:
    case TYPE_CODE_SET:
      print_set(real, bytes, stream);
      break;
    default: error(_("Invalid pascal type code %d in symbol table."), TYPE_CODE(real));
  }
  dorv_flush(stream);
  return printed;
}

int pascal_value_print(value* val, ui_file* stream, int format, int pretty) {
  type* t = value_type(val);
  // References and pointers are preceded by their type, as in "(^integer) ". An unnamed pointer to
  // char is exempt, since its text speaks for itself. The target's name is checked for null before
  // strcmp() sees it.
  if (TYPE_CODE(t) == TYPE_CODE_REF ||
      (TYPE_CODE(t) == TYPE_CODE_PTR &&
       !(TYPE_NAME(t) == nullptr && TYPE_NAME(TYPE_TARGET_TYPE(t)) != nullptr &&
         strcmp(TYPE_NAME(TYPE_TARGET_TYPE(t)), "char") == 0))) {
    fprintf_filtered(stream, "(");
    type_print(t, "", stream, -1);
    fprintf_filtered(stream, ") ");
  }
  // deref_ref is 1 here, so a reference given directly is followed, unlike one found in a record's
  // fields.
  return common_val_print(val, stream, format, 1, 0, static_cast<val_prettyprint>(pretty));
}

namespace {

void show_pascal_static_field_print(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Printing of pascal static members is %s.\n"), value);
}

}  // namespace

void _initialize_pascal_valprint() {
  // The command is tied to the variable by its address, and the field loop tests that variable
  // each time, so a change applies from the next print on.
  add_setshow_boolean_cmd("pascal_static-members", class_support, &pascal_static_field_print,
                          _("Set printing of pascal static members."), _("Show printing of pascal static members."),
                          nullptr, nullptr, show_pascal_static_field_print, &setprintlist, &showprintlist);
  pascal_static_field_print = 1;
}
