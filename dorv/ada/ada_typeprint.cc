// Printing Ada types in Ada syntax: decoded names, ranges (also those written in type
// names), fixed-point deltas, modular types, enumerations with their representation
// values, arrays with their index ranges, records and subprogram profiles. What is not
// recognised is printed in C syntax between angle brackets.
#include <cstring>
#include <string>

#include "dorv/ada/ada_lang.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/lang/language.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/c_print.h"
#include "dorv/value/value.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"

namespace {

// Writes a type as Ada source text. ada_print_type is both the entry and the point of recursion:
// with show at 0 or less it prints a decodable name and stops, otherwise it picks a helper by type
// code, and the helpers come back to it for element, field, parameter and result types. level is
// the indentation that records and variants build on. Ranges take their bounds from the type, from
// its encoded name or from variables named after it. name_buffer holds the last decoded name and
// is overwritten by the next decoding, so a caller that goes on to print other types must copy the
// name first.
std::string name_buffer;

// The source name of a type, or null when it has none that decodes.
const char* decoded_type_name(type* t) {
  const char* name = ada_type_name(t);
  if (name == nullptr) return nullptr;
  name_buffer = name;
  size_t cut = name_buffer.find("___");
  if (cut != std::string::npos) name_buffer.resize(cut);
  size_t last = name_buffer.rfind("__");
  if (last == std::string::npos) return name_buffer.c_str();
  char after = name_buffer[last + 2];
  // Only a lower-case letter after the last double underscore counts as a source name:
  // pkg__rec___XVE is cut to pkg__rec and becomes pkg.rec, whereas pkg__2 gives null.
  if (!(after >= 'a' && after <= 'z')) return nullptr;
  std::string out;
  for (size_t i = 0; i < name_buffer.size(); i++) {
    if (name_buffer[i] == '_' && i + 1 < name_buffer.size() && name_buffer[i + 1] == '_') {
      out += '.';
      i++;
    } else {
      out += name_buffer[i];
    }
  }
  name_buffer = out;
  return name_buffer.c_str();
}

// Chooses the type in which bounds are printed. A range over an enumeration gives the enumeration,
// so that its bounds appear as literals; a type that is not discrete falls back on the built-in
// integer.
type* bound_type(type* t) {
  type* target = TYPE_CODE(t) == TYPE_CODE_RANGE && TYPE_TARGET_TYPE(t) != nullptr ? TYPE_TARGET_TYPE(t) : t;
  switch (TYPE_CODE(target)) {
    case TYPE_CODE_RANGE:
    case TYPE_CODE_INT:
    case TYPE_CODE_BOOL:
    case TYPE_CODE_CHAR:
    case TYPE_CODE_ENUM:
      return target;
    default:
      return builtin_type(current_dorvarch)->builtin_int;
  }
}

// The bounds are the positions of the first and last field, which also works for an enumeration
// used as an index: red, green, blue prints red .. blue. With fewer than two fields the name is
// printed, if there is one.
void print_range(type* t, ui_file* stream) {
  type* target = bound_type(t);
  if (TYPE_NFIELDS(t) < 2) {
    const char* name = TYPE_NAME(t);
    if (name != nullptr) fprintf_filtered(stream, "%.*s", ada_name_prefix_len(name), name);
    return;
  }
  ada_print_scalar(target, TYPE_FIELD_BITPOS(t, 0), stream);
  fputs_filtered(" .. ", stream);
  ada_print_scalar(target, TYPE_FIELD_BITPOS(t, TYPE_NFIELDS(t) - 1), stream);
}

// One bound written in a "___XD" name: a number, or a discriminant's name.
void print_range_bound(type* t, const char* bounds, int* n, ui_file* stream) {
  LONGEST b;
  // On return *n stands at the next bound. With bounds _1__10 and *n at 1, reading 1 leaves *n at
  // 2, and skipping two underscores gives 4, where 10 begins. A discriminant's name runs to the
  // next double underscore or to the end.
  if (ada_scan_number(bounds, *n, &b, n)) {
    if (b < 0 && TYPE_CODE(t) == TYPE_CODE_INT) t = builtin_type(current_dorvarch)->builtin_long;
    ada_print_scalar(t, b, stream);
    if (bounds[*n] == '_') *n += 2;
    return;
  }
  const char* bound = bounds + *n;
  const char* end = strstr(bound, "__");
  int len = end == nullptr ? static_cast<int>(strlen(bound)) : static_cast<int>(end - bound);
  fprintf_filtered(stream, "%.*s", len, bound);
  *n += len + (end != nullptr ? 2 : 0);
}

// The bound is the current value of a variable named by the first name_len characters of name and
// suffix; a ? stands for one that is not found.
void print_dynamic_range_bound(type* t, const char* name, int name_len, const char* suffix, ui_file* stream) {
  std::string var = std::string(name, static_cast<size_t>(name_len)) + suffix;
  value* v = get_var_value(var.c_str(), nullptr);
  if (v == nullptr)
    fputs_filtered("?", stream);
  else
    ada_print_scalar(t, value_as_long(v), stream);
}

// Without ___XD the type found under the name gives the bounds, or ? .. ? if there is none. After
// ___XD, an L or U says that the bound is written in the name, and a missing letter that it is
// held in a variable: t___XDLU_1__10 prints 1 .. 10, while t___XDU_10 reads its lower bound from
// t___L.
void print_range_type_named(const char* name, ui_file* stream) {
  type* raw = ada_find_any_type(name);
  type* base = raw;
  if (base != nullptr && TYPE_CODE(base) == TYPE_CODE_RANGE && TYPE_TARGET_TYPE(base) != nullptr)
    base = TYPE_TARGET_TYPE(base);
  if (base == nullptr) base = builtin_type(current_dorvarch)->builtin_int;
  const char* subtype_info = strstr(name, "___XD");
  if (subtype_info == nullptr) {
    if (raw == nullptr)
      fputs_filtered("? .. ?", stream);
    else
      print_range(raw, stream);
    return;
  }
  int prefix_len = static_cast<int>(subtype_info - name);
  subtype_info += 5;
  const char* bounds_str = strchr(subtype_info, '_');
  int n = 1;
  if (*subtype_info == 'L' && bounds_str != nullptr) {
    print_range_bound(base, bounds_str, &n, stream);
    subtype_info += 1;
  } else {
    print_dynamic_range_bound(base, name, prefix_len, "___L", stream);
  }
  fputs_filtered(" .. ", stream);
  if (*subtype_info == 'U' && bounds_str != nullptr)
    print_range_bound(base, bounds_str, &n, stream);
  else
    print_dynamic_range_bound(base, name, prefix_len, "___U", stream);
}

void print_enum_type(type* t, ui_file* stream) {
  fputs_filtered("(", stream);
  wrap_here(" ");
  // lastval is the value the next literal would have by counting on from the one before, and a
  // value is printed when it differs. Literals A, B, C with values 0, 5, 6 print as (A, B => 5,
  // C).
  LONGEST lastval = 0;
  for (int i = 0; i < TYPE_NFIELDS(t); i++) {
    QUIT;
    if (i > 0) fputs_filtered(", ", stream);
    wrap_here("    ");
    fputs_filtered(ada_enum_name(TYPE_FIELD_NAME(t, i)), stream);
    if (lastval != TYPE_FIELD_BITPOS(t, i)) {
      fprintf_filtered(stream, " => %d", static_cast<int>(TYPE_FIELD_BITPOS(t, i)));
      lastval = TYPE_FIELD_BITPOS(t, i);
    }
    lastval += 1;
  }
  fputs_filtered(")", stream);
}

void print_fixed_point_type(type* t, ui_file* stream) {
  long double delta = ada_delta(t);
  // The stored value 1 converts to the smallest step, which is shown beside the delta when the two
  // differ. A negative delta is how ada_delta reports an encoding it cannot read.
  long double small = ada_fixed_to_float(t, 1);
  if (delta < 0.0L) {
    fputs_filtered("delta ??", stream);
    return;
  }
  fprintf_filtered(stream, "delta %g", static_cast<double>(delta));
  if (delta != small) fprintf_filtered(stream, " <'small = %g>", static_cast<double>(small));
}

void print_array_type(type* t, ui_file* stream, int show, int level) {
  if (ada_is_packed_array_type(t)) t = ada_coerce_to_simple_array_type(t);
  fputs_filtered("array (", stream);
  if (t == nullptr) {
    fputs_filtered("<undecipherable array type>", stream);
    return;
  }
  // Stays -1 unless an ___XA type tells the number of dimensions.
  int n_indices = -1;
  int bitsize = 0;
  if (show < 0) {
    fputs_filtered("...", stream);
  } else if (type* parallel = ada_is_simple_array_type(t) ? ada_find_parallel_type(t, "___XA") : nullptr;
             parallel != nullptr) {
    // One field per dimension, named for the index range type.
    n_indices = TYPE_NFIELDS(parallel);
    for (int k = 0; k < n_indices; k++) {
      if (k > 0) fputs_filtered(", ", stream);
      print_range_type_named(TYPE_FIELD_NAME(parallel, k), stream);
    }
    type* arr = ada_check_typedef(t);
    // Stopping after n_indices dimensions keeps an element type that is itself an array from
    // supplying its own bit size.
    for (int k = 0; k < n_indices && TYPE_CODE(arr) == TYPE_CODE_ARRAY; k++) {
      if (TYPE_FIELD_BITSIZE(arr, 0) > 0) bitsize = TYPE_FIELD_BITSIZE(arr, 0);
      arr = ada_check_typedef(TYPE_TARGET_TYPE(arr));
    }
  } else if (ada_is_simple_array_type(t)) {
    type* arr = ada_check_typedef(t);
    if (TYPE_CODE(arr) == TYPE_CODE_PTR) arr = ada_check_typedef(TYPE_TARGET_TYPE(arr));
    for (int k = 0; TYPE_CODE(arr) == TYPE_CODE_ARRAY; k++) {
      if (k > 0) fputs_filtered(", ", stream);
      print_range(TYPE_INDEX_TYPE(arr), stream);
      if (TYPE_FIELD_BITSIZE(arr, 0) > 0) bitsize = TYPE_FIELD_BITSIZE(arr, 0);
      arr = ada_check_typedef(TYPE_TARGET_TYPE(arr));
    }
  } else {
    // The bounds are not in the type here, so each dimension prints as a box: two of them give <>,
    // <>.
    for (int k = ada_array_arity(t); k > 0; k--) fputs_filtered(k == ada_array_arity(t) ? "<>" : ", <>", stream);
  }
  fputs_filtered(") of ", stream);
  wrap_here("");
  // show drops by one for the elements but stays at 0 once there, so elements with a decodable
  // name appear by name.
  ada_print_type(ada_array_element_type(t, n_indices), "", stream, show == 0 ? 0 : show - 1, level + 1);
  if (bitsize > 0) fprintf_filtered(stream, " <packed: %d-bit elements>", bitsize);
}

int print_record_field_types(type* t, type* outer_type, ui_file* stream, int show, int level);

// The discriminant values that select a branch: 'S' one value, 'R' a range ('T' before
// its high end), 'O' others; a leading 'V' and its number are skipped.
void print_choices(type* t, int field_num, ui_file* stream, type* val_type) {
  const char* name = TYPE_FIELD_NAME(t, field_num);
  int p = 0;
  if (name[0] == 'V' && !ada_scan_number(name, 1, nullptr, &p)) {
    fputs_filtered("??", stream);
    return;
  }
  bool have_output = false;
  for (;;) {
    char c = name[p];
    if (c != 'S' && c != 'R' && c != 'O') return;
    if (have_output) fputs_filtered(" | ", stream);
    have_output = true;
    if (c == 'O') {
      fputs_filtered("others", stream);
      p += 1;
      continue;
    }
    LONGEST low;
    if (!ada_scan_number(name, p + 1, &low, &p)) {
      fputs_filtered("??", stream);
      return;
    }
    ada_print_scalar(val_type, low, stream);
    if (c == 'R') {
      LONGEST high;
      if (name[p] != 'T' || !ada_scan_number(name, p + 1, &high, &p)) {
        fputs_filtered("??", stream);
        return;
      }
      fputs_filtered(" .. ", stream);
      ada_print_scalar(val_type, high, stream);
    }
  }
}

// The discriminant's type comes from outer_type, the enclosing record, so that choices can print
// as literals of that type. The union may sit behind a pointer, and a parallel ___XVU type takes
// its place. A branch whose field count is 0 or negative prints null.
void print_variant_part(type* t, int field_num, type* outer_type, ui_file* stream, int show, int level) {
  type* var_type = TYPE_FIELD_TYPE(t, field_num);
  fprintf_filtered(stream, "\n%*scase %s is", level + 4, "", ada_variant_discrim_name(var_type));
  type* discr_type = ada_variant_discrim_type(var_type, outer_type);
  if (TYPE_CODE(var_type) == TYPE_CODE_PTR) var_type = TYPE_TARGET_TYPE(var_type);
  if (var_type != nullptr && TYPE_CODE(var_type) == TYPE_CODE_UNION) {
    type* parallel = ada_find_parallel_type(var_type, "___XVU");
    if (parallel != nullptr) var_type = parallel;
    for (int i = 0; i < TYPE_NFIELDS(var_type); i++) {
      fprintf_filtered(stream, "\n%*swhen ", level + 8, "");
      print_choices(var_type, i, stream, discr_type);
      fputs_filtered(" =>", stream);
      if (print_record_field_types(TYPE_FIELD_TYPE(var_type, i), outer_type, stream, show, level + 8) <= 0)
        fputs_filtered(" null;", stream);
    }
  }
  fprintf_filtered(stream, "\n%*send case;", level + 4, "");
}

// Prints one field per line and returns a count, or -1 for a stub without fields.
// print_record_type uses the sign: above 0 the record closes on a line of its own, 0 prints null
// and below 0 marks an incomplete type. Parent and ignored fields are left out.
int print_record_field_types(type* t, type* outer_type, ui_file* stream, int show, int level) {
  int flds = 0;
  if (TYPE_NFIELDS(t) == 0 && TYPE_STUB(t)) return -1;
  for (int i = 0; i < TYPE_NFIELDS(t); i++) {
    QUIT;
    if (ada_is_parent_field(t, i) || ada_is_ignored_field(t, i)) continue;
    if (ada_is_wrapper_field(t, i)) {
      // The wrapper's own fields appear in its place at the same level, and t becomes the record
      // in which their discriminants are sought.
      flds += print_record_field_types(TYPE_FIELD_TYPE(t, i), t, stream, show, level);
      continue;
    }
    if (ada_is_variant_part(t, i)) {
      print_variant_part(t, i, outer_type, stream, show, level);
      // A variant part makes the count positive whatever its branches hold, and the callers test
      // no more than the sign.
      flds = 1;
      continue;
    }
    fprintf_filtered(stream, "\n%*s", level + 4, "");
    ada_print_type(TYPE_FIELD_TYPE(t, i), TYPE_FIELD_NAME(t, i), stream, show - 1, level + 4);
    fputs_filtered(";", stream);
    flds += 1;
  }
  return flds;
}

// A parallel ___XVE type replaces t before anything else is examined. A named parent appears in
// the heading and its fields are not repeated; an unnamed parent cannot be referred to, so its
// fields are printed ahead of those of t. With show below 0 neither set is printed.
void print_record_type(type* t, ui_file* stream, int show, int level) {
  if (type* parallel = ada_find_parallel_type(t, "___XVE"); parallel != nullptr) t = parallel;
  type* parent = ada_parent_type(t);
  if (parent != nullptr && ada_type_name(parent) != nullptr)
    fprintf_filtered(stream, "new %s with record", decoded_type_name(parent));
  else if (parent == nullptr && ada_is_tagged_type(t, 0))
    fputs_filtered("tagged record", stream);
  else
    fputs_filtered("record", stream);
  if (show < 0) {
    fputs_filtered(" ... end record", stream);
    return;
  }
  int flds = 0;
  if (parent != nullptr && ada_type_name(parent) == nullptr)
    flds += print_record_field_types(parent, parent, stream, show, level);
  flds += print_record_field_types(t, t, stream, show, level);
  if (flds > 0)
    fprintf_filtered(stream, "\n%*send record", level, "");
  else if (flds < 0)
    fputs_filtered(" <incomplete type> end record", stream);
  else
    fputs_filtered(" null; end record", stream);
}

// No discriminant is consulted, so each member becomes a branch under a question mark.
void print_unchecked_union_type(type* t, ui_file* stream, int show, int level) {
  if (show < 0) {
    fputs_filtered("record (?) is ... end record", stream);
    return;
  }
  if (TYPE_NFIELDS(t) == 0) {
    fputs_filtered("record (?) is null; end record", stream);
    return;
  }
  fprintf_filtered(stream, "record (?) is\n%*scase ? is", level + 4, "");
  for (int i = 0; i < TYPE_NFIELDS(t); i++) {
    fprintf_filtered(stream, "\n%*swhen ? =>\n%*s", level + 8, "", level + 12, "");
    ada_print_type(TYPE_FIELD_TYPE(t, i), TYPE_FIELD_NAME(t, i), stream, show - 1, level + 12);
    fputs_filtered(";", stream);
  }
  fprintf_filtered(stream, "\n%*send case;\n%*send record", level + 4, "", level, "");
}

// A missing or void result type makes it a procedure. Parameters are called a1, a2 and so on by
// position, and show is -1 for their types so that unnamed ones stay short.
void print_func_type(type* t, ui_file* stream, const char* name) {
  type* return_type = TYPE_TARGET_TYPE(t);
  bool procedure = return_type == nullptr || TYPE_CODE(return_type) == TYPE_CODE_VOID;
  fputs_filtered(procedure ? "procedure" : "function", stream);
  if (name != nullptr && name[0] != '\0') fprintf_filtered(stream, " %s", name);
  if (TYPE_NFIELDS(t) > 0) {
    fputs_filtered(" (", stream);
    for (int i = 0; i < TYPE_NFIELDS(t); i++) {
      if (i > 0) {
        fputs_filtered("; ", stream);
        wrap_here("    ");
      }
      fprintf_filtered(stream, "a%d: ", i + 1);
      ada_print_type(TYPE_FIELD_TYPE(t, i), "", stream, -1, 0);
    }
    fputs_filtered(")", stream);
  }
  if (!procedure) {
    fputs_filtered(" return ", stream);
    ada_print_type(return_type, "", stream, 0, 0);
  }
}

}  // namespace

// varstring is the name being declared, printed with a colon ahead of the type, except for a
// subprogram, whose name follows the word procedure or function. The name is decoded from type0,
// before typedefs are resolved, so a typedef prints under its own name. With show above 0, or a
// name that does not decode, the structure is printed instead.
void ada_print_type(type* type0, const char* varstring, ui_file* stream, int show, int level) {
  type* t = ada_check_typedef(type0);
  const char* decoded = type0 != nullptr ? decoded_type_name(type0) : nullptr;
  // Copied because decoded points into name_buffer; after this, decoded itself is tested for null
  // and not read.
  std::string type_name = decoded != nullptr ? decoded : "";
  bool is_var_decl = varstring != nullptr && varstring[0] != '\0';
  if (t == nullptr) {
    if (is_var_decl) fprintf_filtered(stream, "%.*s: ", ada_name_prefix_len(varstring), varstring);
    fputs_filtered("<null type?>", stream);
    return;
  }
  if (show > 0) t = ada_check_typedef(t);
  if (is_var_decl && TYPE_CODE(t) != TYPE_CODE_FUNC)
    fprintf_filtered(stream, "%.*s: ", ada_name_prefix_len(varstring), varstring);
  if (decoded != nullptr && show <= 0) {
    fprintf_filtered(stream, "%.*s", ada_name_prefix_len(type_name.c_str()), type_name.c_str());
    return;
  }
  if (ada_is_aligner_type(t)) {
    // The variable's name is already out, so the type inside the wrapper is printed with an empty
    // one.
    ada_print_type(ada_aligned_type(t), "", stream, show, level);
    return;
  }
  if (ada_is_packed_array_type(t)) {
    if (TYPE_CODE(t) == TYPE_CODE_PTR) {
      fputs_filtered("access ", stream);
      print_array_type(TYPE_TARGET_TYPE(t), stream, show, level);
    } else {
      print_array_type(t, stream, show, level);
    }
    return;
  }
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_PTR:
      fputs_filtered("access ", stream);
      ada_print_type(TYPE_TARGET_TYPE(t), "", stream, show, level);
      break;
    case TYPE_CODE_REF:
      fputs_filtered("<ref> ", stream);
      ada_print_type(TYPE_TARGET_TYPE(t), "", stream, show, level);
      break;
    case TYPE_CODE_ARRAY:
      print_array_type(t, stream, show, level);
      break;
    case TYPE_CODE_INT:
      // The encoded forms are tested first, because by type code they are ordinary integers and
      // would otherwise print as a byte count.
      if (ada_is_fixed_point_type(t))
        print_fixed_point_type(t, stream);
      else if (ada_is_vax_floating_type(t))
        fprintf_filtered(stream, "<float format %c>", ada_vax_float_type_suffix(t));
      else if (ada_is_range_type_name(ada_type_name(t))) {
        fputs_filtered("range ", stream);
        print_range_type_named(ada_type_name(t), stream);
      } else {
        fprintf_filtered(stream, "<%d-byte integer>", TYPE_LENGTH(t));
      }
      break;
    case TYPE_CODE_RANGE:
      if (ada_is_fixed_point_type(t)) {
        print_fixed_point_type(t, stream);
      } else if (ada_is_vax_floating_type(t)) {
        fprintf_filtered(stream, "<float format %c>", ada_vax_float_type_suffix(t));
      } else if (ada_is_modular_type(t)) {
        fprintf_filtered(stream, "mod %s", int_string(static_cast<LONGEST>(ada_modulus(t)), 10, 0, 0, 1));
      } else {
        fputs_filtered("range ", stream);
        if (ada_is_range_type_name(ada_type_name(t)))
          print_range_type_named(ada_type_name(t), stream);
        else
          print_range(t, stream);
      }
      break;
    case TYPE_CODE_FLT:
      fprintf_filtered(stream, "<%d-byte float>", TYPE_LENGTH(t));
      break;
    case TYPE_CODE_ENUM:
      if (show < 0)
        fputs_filtered("(...)", stream);
      else
        print_enum_type(t, stream);
      break;
    case TYPE_CODE_STRUCT:
      if (ada_is_array_descriptor_type(t))
        print_array_type(t, stream, show, level);
      else if (ada_is_bogus_array_descriptor(t))
        fputs_filtered("array (?) of ? (<mal-formed descriptor>)", stream);
      else
        print_record_type(t, stream, show, level);
      break;
    case TYPE_CODE_UNION:
      print_unchecked_union_type(t, stream, show, level);
      break;
    case TYPE_CODE_FUNC:
      print_func_type(t, stream, varstring);
      break;
    default:
      fputs_filtered("<", stream);
      c_print_type(t, "", stream, show, level);
      fputs_filtered(">", stream);
      break;
  }
}
