// Types in Pascal declaration syntax: a prefix (pointers, arrays, procedure and function
// heads), the base (names, records, classes with their sections and methods, enumerations,
// sets and ranges) and a suffix (parameter lists and result types).
#include <cstdlib>
#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/cplus/demangle_style.h"
#include "dorv/errors/errors.h"
#include "dorv/lang/language.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/pascal/pascal_lang.h"
#include "dorv/print/c_print.h"
#include "dorv/print/type_nesting.h"
#include "dorv/print/valprint.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"

namespace {

// Writes a type in up to three steps over the same type, prefix, base and suffix, with
// pascal_print_type() placing the variable's name among them. Prefix and suffix follow pointers
// and references to their target and must agree on parentheses; the base prints a name or expands
// a body. show sets the depth: above 0 a named type is opened up, at 0 or below its name is
// enough, and below 0 unnamed bodies shrink to "{...}" or "(...)". level is the indentation of
// nested members. A null result type counts as void.
bool is_void(type* t) { return t == nullptr || TYPE_CODE(t) == TYPE_CODE_VOID; }

// These codes are written by the base alone, so prefix and suffix have nothing to add for them. A
// code that is neither listed here nor handled in those two switches raises an error, so a new
// type code needs a place in one or the other.
bool plain_code(type* t) {
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_UNDEF: case TYPE_CODE_STRUCT: case TYPE_CODE_UNION: case TYPE_CODE_ENUM: case TYPE_CODE_INT:
    case TYPE_CODE_FLT: case TYPE_CODE_VOID: case TYPE_CODE_SET: case TYPE_CODE_RANGE: case TYPE_CODE_STRING:
    case TYPE_CODE_BITSTRING: case TYPE_CODE_ERROR: case TYPE_CODE_CHAR: case TYPE_CODE_BOOL:
    case TYPE_CODE_COMPLEX: case TYPE_CODE_TYPEDEF: case TYPE_CODE_TEMPLATE:
      return true;
    default: return false;
  }
}

void print_func_args(type* t, ui_file* stream) {
  int len = TYPE_NFIELDS(t);
  // A routine without parameters gets no parentheses at all.
  if (len == 0) return;
  fprintf_filtered(stream, "(");
  for (int i = 0; i < len; i++) {
    if (i > 0) {
      fputs_filtered(", ", stream);
      wrap_here("    ");
    }
    // The empty name suppresses the " : " separator, and show -1 keeps each parameter short: an
    // unnamed record appears as "record {...}".
    pascal_print_type(TYPE_FIELD_TYPE(t, i), "", stream, -1, 0);
  }
  fprintf_filtered(stream, ")");
}

void print_result(type* t, ui_file* stream, int show, int passed_a_ptr) {
  type* result = TYPE_TARGET_TYPE(t);
  // Without a result the routine is a procedure, and its heading ends after the parameters.
  if (is_void(result)) return;
  fprintf_filtered(stream, " : ");
  pascal_type_print_varspec_prefix(result, stream, 0, 0);
  pascal_type_print_base(result, stream, show, 0);
  pascal_type_print_varspec_suffix(result, stream, 0, passed_a_ptr, 0);
}

const char* name_or_null(type* t) {
  const char* name = type_name_no_tag(t);
  return name != nullptr ? name : "(null)";
}

void print_derivation_info(ui_file* stream, type* t) {
  for (int i = 0; i < TYPE_N_BASECLASSES(t); i++) {
    const unsigned char* priv = TYPE_CPLUS_SPECIFIC(t)->private_field_bits;
    const unsigned char* prot = TYPE_CPLUS_SPECIFIC(t)->protected_field_bits;
    // Base classes occupy the first field indexes, so base i is looked up at bit i of the field
    // masks. Protected derivation is shown as private too.
    bool hidden = (priv != nullptr && B_TST(priv, i)) || (prot != nullptr && B_TST(prot, i));
    fputs_filtered(i == 0 ? ": " : ", ", stream);
    fprintf_filtered(stream, "%s%s ", hidden ? "private" : "public", BASETYPE_VIA_VIRTUAL(t, i) ? " virtual" : "");
    fputs_object_name(name_or_null(TYPE_BASECLASS(t, i)), stream);
  }
  if (TYPE_N_BASECLASSES(t) > 0) fputs_filtered(" ", stream);
}

enum section { s_none, s_public, s_private, s_protected };

void print_section(section* current, section wanted, int level, ui_file* stream) {
  // A heading is written only when the access changes. print_members() starts with s_none, so the
  // first member gets one, and passes the same variable to print_methods(), so methods that
  // continue the last field's section do not repeat it.
  if (*current == wanted) return;
  *current = wanted;
  print_spaces_filtered(level + 2, stream);
  fputs_filtered(wanted == s_protected ? "protected\n" : wanted == s_private ? "private\n" : "public\n", stream);
}

bool field_bit(const unsigned char* bits, int i) { return bits != nullptr && B_TST(bits, i); }

void print_methods(type* t, ui_file* stream, int level, section* current, bool labels) {
  for (int i = 0; i < TYPE_NFN_FIELDS(t); i++) {
    member_function* f = TYPE_FN_FIELDLIST1(t, i);
    const char* method_name = TYPE_FN_FIELDLIST_NAME(t, i);
    for (int j = 0; j < TYPE_FN_FIELDLIST_LENGTH(t, i); j++) {
      QUIT;
      // An absent physical name becomes an empty string, so the prefix tests and the argument
      // printer below need no null check.
      const char* physname = TYPE_FN_FIELD_PHYSNAME(f, j) != nullptr ? TYPE_FN_FIELD_PHYSNAME(f, j) : "";
      bool is_constructor = strncmp(physname, "__ct__", 6) == 0;
      bool is_destructor = strncmp(physname, "__dt__", 6) == 0;
      if (labels)
        print_section(current, f[j].is_protected ? s_protected : f[j].is_private ? s_private : s_public, level,
                      stream);
      print_spaces_filtered(level + 4, stream);
      if (TYPE_FN_FIELD_STATIC_P(f, j)) fprintf_filtered(stream, "static ");
      type* method_type = TYPE_FN_FIELD_TYPE(f, j);
      type* result = method_type != nullptr ? TYPE_TARGET_TYPE(method_type) : nullptr;
      // Without a result type it cannot be decided between procedure and function, so the physical
      // name is shown instead of a heading.
      if (result == nullptr) {
        fprintf_filtered(stream, "<undefined type> %s;\n", physname);
        break;
      }
      if (is_constructor)
        fprintf_filtered(stream, "constructor ");
      else if (is_destructor)
        fprintf_filtered(stream, "destructor  ");
      else if (TYPE_CODE(result) == TYPE_CODE_VOID)
        fprintf_filtered(stream, "procedure ");
      else
        fprintf_filtered(stream, "function  ");
      // The parameters are taken from the physical name rather than from the method's type; an
      // empty one yields just the method name.
      pascal_type_print_method_args(physname, method_name, stream);
      if (TYPE_CODE(result) != TYPE_CODE_VOID) {
        fputs_filtered(" : ", stream);
        type_print(result, "", stream, -1);
      }
      // Offsets 0 and 1 do not mark a virtual method; only larger ones do.
      if (f[j].voffset > 1) fprintf_filtered(stream, "; virtual");
      fprintf_filtered(stream, ";\n");
    }
  }
}

void print_members(type* t, ui_file* stream, int show, int level) {
  // A tagged type has already been identified by its tag, so just an unnamed one needs the "{...}"
  // mark.
  if (show < 0) {
    if (TYPE_TAG_NAME(t) == nullptr) fprintf_filtered(stream, "{...}");
    return;
  }
  // At 0 the tag is enough. An untagged type is expanded even then, since nothing else would
  // describe it.
  if (show == 0 && TYPE_TAG_NAME(t) != nullptr) return;
  bool cplus = HAVE_CPLUS_STRUCT(t);
  if (cplus) print_derivation_info(stream, t);
  fprintf_filtered(stream, "\n");
  int n_base = cplus ? TYPE_N_BASECLASSES(t) : 0;
  int n_methods = cplus ? TYPE_NFN_FIELDS(t) : 0;
  if (TYPE_NFIELDS(t) == 0 && n_methods == 0) {
    print_spaces_filtered(level + 4, stream);
    fprintf_filtered(stream, TYPE_STUB(t) ? "<incomplete type>\n" : "<no data fields>\n");
  }
  section current = s_none;
  // The fields before n_base are the base classes, which print_derivation_info() has already
  // written.
  for (int i = n_base; i < TYPE_NFIELDS(t); i++) {
    QUIT;
    const char* name = TYPE_FIELD_NAME(t, i) != nullptr ? TYPE_FIELD_NAME(t, i) : "";
    // The virtual table pointer is no member of the source class and is left out. Reading name[5]
    // is within bounds, because five matching characters put it at the terminator at the latest.
    if (strncmp(name, "_vptr", 5) == 0 && is_cplus_marker(static_cast<unsigned char>(name[5]))) continue;
    if (cplus) {
      section wanted = field_bit(TYPE_CPLUS_SPECIFIC(t)->protected_field_bits, i)  ? s_protected
                       : field_bit(TYPE_CPLUS_SPECIFIC(t)->private_field_bits, i) ? s_private
                                                                                   : s_public;
      print_section(&current, wanted, level, stream);
    }
    print_spaces_filtered(level + 4, stream);
    if (TYPE_FIELD_STATIC(t, i)) fprintf_filtered(stream, "static ");
    // Lowering show stops the expansion one level down: with show 1, a field of a named record
    // type is printed with show 0 and appears by name.
    pascal_print_type(TYPE_FIELD_TYPE(t, i), name, stream, show - 1, level + 4);
    // The width follows the type of a packed instance field: a 3-bit field ends in " : 3".
    if (!TYPE_FIELD_STATIC(t, i) && TYPE_FIELD_PACKED(t, i))
      fprintf_filtered(stream, " : %d", static_cast<int>(TYPE_FIELD_BITSIZE(t, i)));
    fprintf_filtered(stream, ";\n");
  }
  if (n_methods > 0 && current != s_none) fprintf_filtered(stream, "\n");
  if (n_methods > 0) print_methods(t, stream, level, &current, cplus);
  print_spaces_filtered(level, stream);
  fprintf_filtered(stream, "end");
}

void print_enum(type* t, ui_file* stream, int show) {
  const char* tag = TYPE_TAG_NAME(t);
  if (tag != nullptr) {
    fputs_object_name(tag, stream);
    if (show > 0) fputs_filtered(" ", stream);
  }
  // An enumeration is declared as "name = (a, b, ...)".
  fprintf_filtered(stream, " = ");
  wrap_here("    ");
  if (show < 0) {
    if (tag == nullptr) fprintf_filtered(stream, "(...)");
    return;
  }
  if (show == 0 && tag != nullptr) return;
  fprintf_filtered(stream, "(");
  // A value is written only where it breaks the run of consecutive numbers. Enumerators a, b, c, d
  // with values 0, 1, 5, 6 print as (a, b, c := 5, d): at c the expected value is 2, so 5 is
  // written and counting goes on from there. The value is held in the field's bit position.
  LONGEST expected = 0;
  for (int i = 0; i < TYPE_NFIELDS(t); i++) {
    QUIT;
    if (i > 0) fprintf_filtered(stream, ", ");
    wrap_here("    ");
    fputs_object_name(TYPE_FIELD_NAME(t, i) != nullptr ? TYPE_FIELD_NAME(t, i) : "", stream);
    LONGEST value = TYPE_FIELD_BITPOS(t, i);
    if (value != expected) {
      fprintf_filtered(stream, " := %d", static_cast<int>(value));
      expected = value;
    }
    expected++;
  }
  fprintf_filtered(stream, ")");
}

}  // namespace

void pascal_print_type(type* t, const char* varstring, ui_file* stream, int show, int level) {
  nesting_guard guard;
  // The code is read before typedefs are resolved, so a typedef for a routine is laid out like a
  // variable: name, " : ", then the type.
  int code = TYPE_CODE(t);
  if (show > 0) t = check_typedef(t);
  bool routine = code == TYPE_CODE_FUNC || code == TYPE_CODE_METHOD;
  // A routine's keyword goes before its name and a variable's type after it: "function  f(integer)
  // : integer", but "x : ^integer".
  if (routine) pascal_type_print_varspec_prefix(t, stream, show, 0);
  if (varstring != nullptr) fputs_filtered(varstring, stream);
  if (!routine) {
    if (varstring != nullptr && *varstring != '\0') fputs_filtered(" : ", stream);
    pascal_type_print_varspec_prefix(t, stream, show, 0);
  }
  pascal_type_print_base(t, stream, show, level);
  // A parenthesis in the name means that it already carries its parameters, so the suffix must not
  // list them again.
  bool demangled_args = varstring != nullptr && strchr(varstring, '(') != nullptr;
  pascal_type_print_varspec_suffix(t, stream, show, 0, demangled_args);
}

void pascal_type_print_method_args(const char* physname, const char* methodname, ui_file* stream) {
  // The constructor or destructor marker is no part of the argument list and has to be skipped
  // before the counts are read.
  if (strncmp(physname, "__ct__", 6) == 0 || strncmp(physname, "__dt__", 6) == 0) physname += 6;
  fputs_filtered(methodname != nullptr ? methodname : "", stream);
  if (*physname == '\0') return;
  fputs_filtered(" (", stream);
  const char* p = physname;
  while (*p != '\0') {
    // Each entry is a character count and that many characters; the text ends at an entry
    // without a count or with one larger than what is left.
    if (*p < '0' || *p > '9') break;
    char* end = nullptr;
    long count = strtol(p, &end, 0);
    // The text "3int4char" gives count 3 and "int", then count 4 and "char", written as " (int,
    // char)". Since at least one digit is consumed each time, the loop also moves on for a count
    // of 0.
    if (end == p || count < 0 || static_cast<size_t>(count) > strlen(end)) break;
    fprintf_filtered(stream, "%.*s", static_cast<int>(count), end);
    p = end + count;
    if (*p != '\0') fputs_filtered(", ", stream);
  }
  fputs_filtered(")", stream);
}

void pascal_type_print_varspec_prefix(type* t, ui_file* stream, int show, int passed_a_ptr) {
  if (t == nullptr) return;
  // The base will print this type by name, so nothing may be put in front of it. The suffix makes
  // the same test, which keeps the parentheses paired.
  if (TYPE_NAME(t) != nullptr && show <= 0) return;
  nesting_guard guard;
  QUIT;
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_PTR:
      // An untyped pointer is named whole by the base ("pointer").
      if (TYPE_TARGET_TYPE(t) != nullptr && TYPE_CODE(TYPE_TARGET_TYPE(t)) == TYPE_CODE_VOID) break;
      fprintf_filtered(stream, "^");
      // The 1 tells an array or routine underneath to open a parenthesis, which the suffix closes:
      // "^(array [1..10] of integer)".
      pascal_type_print_varspec_prefix(TYPE_TARGET_TYPE(t), stream, 0, 1);
      break;
    case TYPE_CODE_REF:
      pascal_type_print_varspec_prefix(TYPE_TARGET_TYPE(t), stream, 0, 1);
      fprintf_filtered(stream, "&");
      break;
    case TYPE_CODE_METHOD:
    case TYPE_CODE_FUNC:
      // Without the parenthesis the pointer sign would seem to belong to the result instead of the
      // routine.
      if (passed_a_ptr) fprintf_filtered(stream, "(");
      fprintf_filtered(stream, is_void(TYPE_TARGET_TYPE(t)) ? "procedure " : "function  ");
      if (TYPE_CODE(t) == TYPE_CODE_METHOD && passed_a_ptr) {
        fprintf_filtered(stream, " ");
        pascal_type_print_base(TYPE_DOMAIN_TYPE(t), stream, 0, passed_a_ptr);
        fprintf_filtered(stream, "::");
      }
      break;
    case TYPE_CODE_ARRAY:
      if (passed_a_ptr) fprintf_filtered(stream, "(");
      fprintf_filtered(stream, "array ");
      // Bounds are shown only when the element has a size and the upper bound is known; otherwise
      // the text is just "array of ". The element type is left to the base.
      if (TYPE_TARGET_TYPE(t) != nullptr && TYPE_LENGTH(TYPE_TARGET_TYPE(t)) > 0 &&
          TYPE_ARRAY_UPPER_BOUND_TYPE(t) != BOUND_CANNOT_BE_DETERMINED)
        fprintf_filtered(stream, "[%d..%d] ", static_cast<int>(TYPE_ARRAY_LOW_BOUND(t)),
                         static_cast<int>(TYPE_ARRAY_HIGH_BOUND(t)));
      fprintf_filtered(stream, "of ");
      break;
    default:
      if (!plain_code(t)) error(_("type not handled in pascal_type_print_varspec_prefix()"));
      break;
  }
}

void pascal_type_print_varspec_suffix(type* t, ui_file* stream, int show, int passed_a_ptr, int demangled_args) {
  if (t == nullptr) return;
  // This must stay the same test as in the prefix; if only one of them returned early, a
  // parenthesis would be left unmatched.
  if (TYPE_NAME(t) != nullptr && show <= 0) return;
  nesting_guard guard;
  QUIT;
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_ARRAY:
      if (passed_a_ptr) fprintf_filtered(stream, ")");
      break;
    case TYPE_CODE_PTR:
    case TYPE_CODE_REF:
      // The target is visited with the same passed_a_ptr of 1 as in the prefix, so what was opened
      // there is closed here.
      pascal_type_print_varspec_suffix(TYPE_TARGET_TYPE(t), stream, 0, 1, 0);
      break;
    case TYPE_CODE_METHOD:
      if (passed_a_ptr) fprintf_filtered(stream, ")");
      print_result(t, stream, show, passed_a_ptr);
      break;
    case TYPE_CODE_FUNC:
      if (passed_a_ptr) fprintf_filtered(stream, ")");
      if (!demangled_args) print_func_args(t, stream);
      print_result(t, stream, show, passed_a_ptr);
      break;
    default:
      if (!plain_code(t)) error(_("type not handled in pascal_type_print_varspec_suffix()"));
      break;
  }
}

void pascal_type_print_base(type* t, ui_file* stream, int show, int level) {
  nesting_guard guard;
  QUIT;
  wrap_here("    ");
  if (t == nullptr) {
    fputs_filtered("<type unknown>", stream);
    return;
  }
  // This test comes before the one for names because an untyped pointer has no target worth
  // printing: it is written by its own name or as "pointer", and the prefix adds no "^" for it.
  if (TYPE_CODE(t) == TYPE_CODE_PTR && TYPE_TARGET_TYPE(t) != nullptr &&
      TYPE_CODE(TYPE_TARGET_TYPE(t)) == TYPE_CODE_VOID) {
    fputs_object_name(TYPE_NAME(t) != nullptr ? TYPE_NAME(t) : "pointer", stream);
    return;
  }
  if (show <= 0 && TYPE_NAME(t) != nullptr) {
    fputs_object_name(TYPE_NAME(t), stream);
    return;
  }
  // Typedefs are resolved only after the name test, so a typedef prints under its own name unless
  // show asks for expansion.
  t = check_typedef(t);
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_TYPEDEF:
    case TYPE_CODE_PTR:
    case TYPE_CODE_REF:
      pascal_type_print_base(TYPE_TARGET_TYPE(t), stream, show, level);
      break;
    case TYPE_CODE_ARRAY:
      // The whole element type is printed here, with its own prefix and suffix, so nested arrays
      // read from left to right. The null name leaves out both name and separator.
      pascal_print_type(TYPE_TARGET_TYPE(t), nullptr, stream, 0, 0);
      break;
    case TYPE_CODE_FUNC:
    // Keyword, parameters and result come from prefix and suffix, so the base has nothing to
    // write.
    case TYPE_CODE_METHOD:
      break;
    case TYPE_CODE_STRUCT:
      if (TYPE_TAG_NAME(t) != nullptr) {
        fputs_object_name(TYPE_TAG_NAME(t), stream);
        fputs_filtered(" = ", stream);
      }
      fprintf_filtered(stream, HAVE_CPLUS_STRUCT(t) ? "class " : "record ");
      print_members(t, stream, show, level);
      break;
    case TYPE_CODE_UNION:
      if (TYPE_TAG_NAME(t) != nullptr) {
        fputs_object_name(TYPE_TAG_NAME(t), stream);
        fputs_filtered(" = ", stream);
      }
      fprintf_filtered(stream, "case <?> of ");
      print_members(t, stream, show, level);
      break;
    case TYPE_CODE_ENUM:
      print_enum(t, stream, show);
      break;
    case TYPE_CODE_VOID:
      fprintf_filtered(stream, "void");
      break;
    case TYPE_CODE_UNDEF:
      fprintf_filtered(stream, "record <unknown>");
      break;
    case TYPE_CODE_ERROR:
      fprintf_filtered(stream, "<unknown type>");
      break;
    case TYPE_CODE_RANGE: {
      // Bounds are printed as values of the target type, so a subrange of an enumeration can show
      // names; without a target they are taken as long integers.
      type* target = TYPE_TARGET_TYPE(t) != nullptr ? TYPE_TARGET_TYPE(t) : builtin_type(current_dorvarch)->builtin_long;
      print_type_scalar(target, TYPE_LOW_BOUND(t), stream);
      fputs_filtered("..", stream);
      print_type_scalar(target, TYPE_HIGH_BOUND(t), stream);
      break;
    }
    case TYPE_CODE_SET:
      fputs_filtered("set of ", stream);
      pascal_print_type(TYPE_INDEX_TYPE(t), "", stream, show - 1, level);
      break;
    case TYPE_CODE_BITSTRING:
      fputs_filtered("BitString", stream);
      break;
    case TYPE_CODE_STRING:
      fputs_filtered("String", stream);
      break;
    default:
      // Scalars such as integers have no body to expand, so their name is printed even when show
      // is above 0.
      if (TYPE_NAME(t) != nullptr)
        fputs_object_name(TYPE_NAME(t), stream);
      else
        fprintf_filtered(stream, "<invalid unnamed pascal type code %d>", TYPE_CODE(t));
      break;
  }
}
