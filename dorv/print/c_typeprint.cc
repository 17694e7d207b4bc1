// C and C++ type printing: the base type ("struct tag {...}", "enum", a name), then the
// declarator around the variable name, whose pointer and reference marks come before it
// and whose array bounds and parameter lists follow it, with parentheses where a pointer
// binds to an array or a function.
#include <cstring>
#include <string>
#include <vector>

#include "dorv/cplus/cp_support.h"
#include "dorv/errors/errors.h"
#include "dorv/lang/language.h"
#include "dorv/output/pager.h"
#include "dorv/print/c_print.h"
#include "dorv/print/valprint.h"
#include "dorv/types/cp_abi.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/type_nesting.h"
#include "dorv/text/utils.h"
#include "support/demangle.h"

namespace {

// These values are compared with TYPE_DECLARED_TYPE, so they must keep matching the numbers stored
// in the type. Class is zero, and a template is handled like a class when the keyword and the
// access labels are chosen.
enum declared_kind { declared_class = 0, declared_union = 1, declared_struct = 2, declared_template = 3 };

// A null bit vector means that no field has the property, so callers can ask about a field without
// checking whether the vector exists.
bool field_bit(const unsigned char* bits, int i) { return bits != nullptr && B_TST(bits, i); }
// The index counts base classes first, so the same bits give a base's access in the derivation
// list and a data member's access in the body.
bool field_private(type* t, int i) { return field_bit(TYPE_CPLUS_SPECIFIC(t)->private_field_bits, i); }
bool field_protected(type* t, int i) { return field_bit(TYPE_CPLUS_SPECIFIC(t)->protected_field_bits, i); }

// The eight characters compared include the brace, so a tag such as "{unnamed union}" counts as
// unnamed while a real tag "unnamed" does not.
bool unnamed_tag(const char* tag) { return tag == nullptr || strncmp(tag, "{unnamed", 8) == 0; }

// The types whose spelling puts marks around the variable name. c_print_type asks this to decide
// on the blank after the base type when there is no name, as in "char *". Typedefs are absent, so
// an unresolved one gets no blank by itself.
bool takes_declarator(type* t) {
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_PTR:
    case TYPE_CODE_FUNC:
    case TYPE_CODE_METHOD:
    case TYPE_CODE_ARRAY:
    case TYPE_CODE_MEMBERPTR:
    case TYPE_CODE_METHODPTR:
    case TYPE_CODE_REF: return true;
    default: return false;
  }
}

// Codes for which the prefix and suffix printers raise an error instead of adding nothing. The
// last test depends on the order of the type codes: one added after TYPE_CODE_DECFLOAT is rejected
// until both switches have a case for it.
bool declarator_code_unhandled(type* t) {
  return TYPE_CODE(t) == TYPE_CODE_FLAGS || TYPE_CODE(t) == TYPE_CODE_TEMPLATE_ARG ||
         TYPE_CODE(t) > TYPE_CODE_DECFLOAT;
}

// The five characters are matched first, so name[5] exists, at worst as the terminator. "_vptr$A"
// and "_vptr.A" are markers; plain "_vptr" and "_vptrs" are ordinary members.
bool is_marker_vptr(const char* name) {
  return name != nullptr && strncmp(name, "_vptr", 5) == 0 && (name[5] == '$' || name[5] == '.');
}

}  // namespace

void c_type_print_base(type* type, ui_file* stream, int show, int level);
void c_type_print_varspec_prefix(type* type, ui_file* stream, int show, int passed_a_ptr, int need_post_space);
void c_type_print_varspec_suffix(type* type, ui_file* stream, int show, int passed_a_ptr, int demangled_args);

// Writes the qualifiers with single blanks between them, and adds the outer blanks only when there
// is a qualifier to set off. A const pointer asks for both and gives "* const p"; an unqualified
// one gives "*p", with no stray blank.
void c_type_print_modifier(type* type, ui_file* stream, int need_pre_space, int need_post_space) {
  bool did_print = false;
  auto word = [&](const char* text) {
    if (did_print || need_pre_space) fputs_filtered(" ", stream);
    fputs_filtered(text, stream);
    did_print = true;
  };
  // A reference cannot be rebound, so const on the reference itself says nothing and is left out.
  if (TYPE_CONST(type) && TYPE_CODE(type) != TYPE_CODE_REF) word("const");
  if (TYPE_VOLATILE(type)) word("volatile");
  const char* space = address_space_int_to_name(static_cast<int>(TYPE_INSTANCE_FLAGS(type)));
  if (space != nullptr) {
    if (did_print || need_pre_space) fputs_filtered(" ", stream);
    fprintf_filtered(stream, "@%s", space);
    did_print = true;
  }
  if (did_print && need_post_space) fputs_filtered(" ", stream);
}

void c_type_print_args(type* type, ui_file* stream) {
  fputs_filtered("(", stream);
  int n = TYPE_NFIELDS(type);
  for (int i = 0; i < n; i++) {
    if (i > 0) {
      fputs_filtered(", ", stream);
      wrap_here("    ");
    }
    // Show -1 keeps the list short: a parameter of untagged structure type prints as "{...}"
    // instead of its whole body.
    c_print_type(TYPE_FIELD_TYPE(type, i), "", stream, -1, 0);
  }
  if (n > 0 && TYPE_VARARGS(type)) {
    fputs_filtered(", ", stream);
    wrap_here("    ");
    fputs_filtered("...", stream);
  } else if (n == 0 && (TYPE_PROTOTYPED(type) || current_language->la_language == language_cplus)) {
    // An empty list is spelled "(void)" only when it is known to take nothing: the type is
    // prototyped, or the language is C++. An unprototyped C function stays "()".
    fputs_filtered("void", stream);
  }
  fputs_filtered(")", stream);
}

// Writes what stands before the variable name. It recurses into the target before writing its own
// mark, so the innermost marks come first. For a pointer to an array of 3 ints, the array is
// visited with passed_a_ptr set and writes "(", then the pointer writes "*"; with the base type
// and the suffix this makes "int (*p)[3]".
void c_type_print_varspec_prefix(type* type, ui_file* stream, int show, int passed_a_ptr, int need_post_space) {
  if (type == nullptr) return;
  // The base printer has already written this type's name, which stands for its whole declarator.
  // The suffix printer makes the same test, and the two must agree or parentheses would be left
  // unpaired.
  if (TYPE_NAME(type) != nullptr && show <= 0) return;
  nesting_guard guard;
  QUIT;
  switch (TYPE_CODE(type)) {
    case TYPE_CODE_PTR:
      // Passing 1 makes a function or array target open a parenthesis, since "[]" and "()" bind
      // tighter than "*". The second 1 separates an inner pointer's qualifier from the mark that
      // follows, as in "* const *".
      c_type_print_varspec_prefix(TYPE_TARGET_TYPE(type), stream, show, 1, 1);
      fputs_filtered("*", stream);
      c_type_print_modifier(type, stream, 1, need_post_space);
      break;
    case TYPE_CODE_REF:
      c_type_print_varspec_prefix(TYPE_TARGET_TYPE(type), stream, show, 1, 0);
      fputs_filtered("&", stream);
      c_type_print_modifier(type, stream, 1, need_post_space);
      break;
    case TYPE_CODE_MEMBERPTR:
    case TYPE_CODE_METHODPTR: {
      c_type_print_varspec_prefix(TYPE_TARGET_TYPE(type), stream, show, 0, 0);
      // The target was visited with passed_a_ptr 0 and opened nothing, so the method pointer opens
      // its own parenthesis; the suffix printer closes it before the parameter list.
      if (TYPE_CODE(type) == TYPE_CODE_METHODPTR) fputs_filtered("(", stream);
      struct type* domain = TYPE_DOMAIN_TYPE(type);
      const char* name = domain != nullptr ? type_name_no_tag(domain) : nullptr;
      if (name != nullptr)
        fputs_object_name(name, stream);
      else if (domain != nullptr)
        c_type_print_base(domain, stream, 0, 0);
      fputs_filtered("::*", stream);
      break;
    }
    case TYPE_CODE_METHOD:
    case TYPE_CODE_FUNC:
    case TYPE_CODE_ARRAY:
      c_type_print_varspec_prefix(TYPE_TARGET_TYPE(type), stream, show, 0, 0);
      if (passed_a_ptr) fputs_filtered("(", stream);
      break;
    case TYPE_CODE_TYPEDEF: c_type_print_varspec_prefix(TYPE_TARGET_TYPE(type), stream, show, 0, 0); break;
    default:
      if (declarator_code_unhandled(type)) error(_("type not handled in c_type_print_varspec_prefix()"));
      break;
  }
}

// Writes what stands after the variable name, in the reverse order of the prefix: this type's
// closing parenthesis and brackets first, then the target's. An array of 2 arrays of 3 four-byte
// ints has length 24 and element length 12, so it writes "[2]", and the recursion adds "[3]".
void c_type_print_varspec_suffix(type* type, ui_file* stream, int show, int passed_a_ptr, int demangled_args) {
  if (type == nullptr) return;
  if (TYPE_NAME(type) != nullptr && show <= 0) return;
  nesting_guard guard;
  QUIT;
  switch (TYPE_CODE(type)) {
    case TYPE_CODE_ARRAY: {
      if (passed_a_ptr) fputs_filtered(")", stream);
      fputs_filtered("[", stream);
      struct type* target = TYPE_TARGET_TYPE(type);
      // The element length comes from the resolved type, as the count is a division by it. A
      // missing target or a zero-sized element gives 0, which skips the division and leaves the
      // brackets empty, as an undetermined upper bound does.
      int eltlen = target != nullptr ? TYPE_LENGTH(check_typedef(target)) : 0;
      if (eltlen > 0 && TYPE_ARRAY_UPPER_BOUND_TYPE(type) != BOUND_CANNOT_BE_DETERMINED)
        fprintf_filtered(stream, "%d", TYPE_LENGTH(type) / eltlen);
      fputs_filtered("]", stream);
      c_type_print_varspec_suffix(target, stream, show, 0, 0);
      break;
    }
    case TYPE_CODE_MEMBERPTR: c_type_print_varspec_suffix(TYPE_TARGET_TYPE(type), stream, show, 0, 0); break;
    case TYPE_CODE_METHODPTR:
      fputs_filtered(")", stream);
      c_type_print_varspec_suffix(TYPE_TARGET_TYPE(type), stream, show, 0, 0);
      break;
    case TYPE_CODE_PTR:
    // The 1 mirrors the prefix printer's, so the parenthesis a function or array target opened
    // there is closed here.
    case TYPE_CODE_REF: c_type_print_varspec_suffix(TYPE_TARGET_TYPE(type), stream, show, 1, 0); break;
    case TYPE_CODE_METHOD:
    case TYPE_CODE_FUNC:
      if (passed_a_ptr) fputs_filtered(")", stream);
      // Only the outermost function can have its parameters in the printed name already. The
      // recursive calls pass 0, so the parameter lists of nested function types are still written.
      if (!demangled_args) c_type_print_args(type, stream);
      c_type_print_varspec_suffix(TYPE_TARGET_TYPE(type), stream, show, passed_a_ptr, 0);
      break;
    case TYPE_CODE_TYPEDEF:
      c_type_print_varspec_suffix(TYPE_TARGET_TYPE(type), stream, show, passed_a_ptr, 0);
      break;
    default:
      if (declarator_code_unhandled(type)) error(_("type not handled in c_type_print_varspec_suffix()"));
      break;
  }
}

// Prints a whole declaration in a fixed order: base type, prefix marks, name, suffix. A positive
// show resolves the typedef first, so that the declarator printers see the real type and not its
// name. A null type gives only the base printer's placeholder, without the name.
void c_print_type(type* type, const char* varstring, ui_file* stream, int show, int level) {
  if (show > 0 && type != nullptr) type = check_typedef(type);
  c_type_print_base(type, stream, show, level);
  if (type == nullptr) return;
  bool named_var = varstring != nullptr && varstring[0] != '\0';
  // A name needs the blank, and so does an unnamed declarator: "int" alone gets none, "char *"
  // gets one. A named type at show 0 or below writes no declarator and so needs no blank.
  if (named_var || (takes_declarator(type) && (show > 0 || TYPE_NAME(type) == nullptr)))
    fputs_filtered(" ", stream);
  c_type_print_varspec_prefix(type, stream, show, 0, named_var);
  // Null and empty differ here. An empty string still prints the suffix, as the abstract form "int
  // (*)[3]" needs, while null leaves the suffix out.
  if (varstring != nullptr) {
    fputs_object_name(varstring, stream);
    // A demangled function name already carries its parameters.
    int demangled_args = strchr(varstring, '(') != nullptr;
    c_type_print_varspec_suffix(type, stream, show, 0, demangled_args);
  }
}

// The text after the last "::" outside quotes and brackets: a method's own declaration.
std::string remove_qualifiers(const std::string& qualified) {
  // The closers still awaited, innermost last. A "::" counts only while this is empty, so
  // "A<B::C>::f(D::E)" gives "f(D::E)": the first pair lies inside "<>", the last inside "()".
  std::vector<char> expect;
  char quote = 0;
  size_t last = std::string::npos;
  for (size_t i = 0; i < qualified.size(); i++) {
    char c = qualified[i];
    if (quote != 0) {
      // Skipping the character after a backslash keeps an escaped quote from ending the quoted
      // text.
      if (c == '\\' && i + 1 < qualified.size())
        i++;
      else if (c == quote)
        quote = 0;
      continue;
    }
    switch (c) {
      case '\'':
      case '"': quote = c; break;
      case '(': expect.push_back(')'); break;
      case '[': expect.push_back(']'); break;
      case '<': expect.push_back('>'); break;
      case ')':
      case ']':
      case '>':
        // Pop to the most recent opener that this closes; a stray closer is ignored.
        for (size_t k = expect.size(); k-- > 0;)
          if (expect[k] == c) {
            // This also drops openers above the match that were never closed, such as the "<" in
            // "(a<b)", which would otherwise hide each later "::".
            expect.resize(k);
            break;
          }
        break;
      case ':':
        if (expect.empty() && i + 1 < qualified.size() && qualified[i + 1] == ':') {
          last = i + 2;
          i++;
        }
        break;
      default: break;
    }
  }
  return last == std::string::npos ? qualified : qualified.substr(last);
}

// True for names such as "operator int", whose target type stands in for a return type.
// "operator+", "operators", "operator new" and "operator delete" give 0.
int is_type_conversion_operator(const char* name) {
  if (strncmp(name, "operator", 8) != 0) return 0;
  const char* p = name + 8;
  // strchr also finds the terminator of its string, so a bare "operator" would pass as followed by
  // a blank without the second test.
  if (strchr(" \t\f\n\r", *p) == nullptr || *p == '\0') return 0;
  while (*p != '\0' && strchr(" \t\f\n\r", *p) != nullptr) p++;
  if (!(isalpha(static_cast<unsigned char>(*p)) || *p == '_')) return 0;
  const char* start = p;
  while (isalnum(static_cast<unsigned char>(*p)) || *p == '_') p++;
  size_t len = static_cast<size_t>(p - start);
  // The length is compared too, so that a conversion to a type called "newtype" is not mistaken
  // for "operator new".
  if ((len == 3 && strncmp(start, "new", 3) == 0) || (len == 6 && strncmp(start, "delete", 6) == 0)) return 0;
  return 1;
}

namespace {

// Base classes are the first fields of a type, so the index serves both the access bits and the
// base list. Writes, for example, ": public A, private virtual B ", with a last blank that sets
// off the opening brace.
void cp_type_print_derivation_info(ui_file* stream, type* type) {
  for (int i = 0; i < TYPE_N_BASECLASSES(type); i++) {
    fputs_filtered(i == 0 ? ": " : ", ", stream);
    const char* access = field_private(type, i) ? "private" : field_protected(type, i) ? "protected" : "public";
    fprintf_filtered(stream, "%s%s ", access, BASETYPE_VIA_VIRTUAL(type, i) ? " virtual" : "");
    const char* name = type_name_no_tag(TYPE_BASECLASS(type, i));
    if (name != nullptr)
      fputs_object_name(name, stream);
    else
      fputs_filtered("(null)", stream);
  }
  if (TYPE_N_BASECLASSES(type) > 0) fputs_filtered(" ", stream);
}

// Builds the parameter list from the method's type, for methods whose physical name gives no
// demangled text. Parameter 0 of a non-static method is `this` and is skipped; a static method has
// none, so its list starts at 0.
void cp_type_print_method_args(type* mtype, const char* prefix, const char* varstring, int staticp, ui_file* stream) {
  fputs_object_name(prefix, stream);
  fputs_object_name(varstring, stream);
  fputs_filtered("(", stream);
  int n = TYPE_NFIELDS(mtype);
  int first = staticp ? 0 : 1;
  // Parameters the compiler adds past `this` (the in-charge flag of a destructor that
  // serves both the complete object and its base part) are not the user's.
  int shown = 0;
  for (int i = first; i < n; i++) {
    if (TYPE_FIELD_ARTIFICIAL(mtype, i)) continue;
    if (shown++ > 0) fputs_filtered(", ", stream);
    type_print(TYPE_FIELD_TYPE(mtype, i), "", stream, 0);
  }
  // The separator depends on the parameters shown, not on the type's count: a variadic method with
  // only `this` prints "(...)".
  if (TYPE_VARARGS(mtype))
    fputs_filtered(shown > 0 ? ", ..." : "...", stream);
  else if (shown == 0 && current_language->la_language == language_cplus)
    fputs_filtered("void", stream);
  fputs_filtered(")", stream);
}

// The access label last written in a body; s_none means none yet, which also tells print_methods
// whether the fields were labelled.
enum section { s_none, s_public, s_private, s_protected };

// Writes a label only when the access changes. The caller's variable is updated, so the state
// carries on from the fields into the methods and a label is not repeated between them.
void print_section(section& current, section wanted, int level, ui_file* stream) {
  if (current == wanted) return;
  current = wanted;
  print_spaces_filtered(level + 2, stream);
  fputs_filtered(wanted == s_public ? "public:\n" : wanted == s_private ? "private:\n" : "protected:\n", stream);
}

// Labels are needed once a method departs from the default access: anything not private in a
// class, anything private or protected elsewhere. print_struct_body applies the same rule to the
// fields.
bool method_needs_label(type* type, bool is_class) {
  for (int j = 0; j < TYPE_NFN_FIELDS(type); j++) {
    member_function* f = TYPE_FN_FIELDLIST1(type, j);
    for (int k = 0; k < TYPE_FN_FIELDLIST_LENGTH(type, j); k++) {
      bool priv = f[k].is_private, prot = f[k].is_protected;
      if (is_class ? !priv : (priv || prot)) return true;
    }
  }
  return false;
}

void print_methods(type* type, ui_file* stream, int level, section& current, bool label_printed) {
  const char* class_name = type_name_no_tag(type);
  int nmethods = TYPE_NFN_FIELDS(type);
  // Looked up before anything is written, so that a type with only artificial methods does not get
  // an empty separating line.
  bool any_real = false;
  for (int j = 0; j < nmethods && !any_real; j++)
    for (int k = 0; k < TYPE_FN_FIELDLIST_LENGTH(type, j); k++)
      if (!TYPE_FN_FIELDLIST1(type, j)[k].is_artificial) any_real = true;
  if (any_real && label_printed) fputs_filtered("\n", stream);
  for (int j = 0; j < nmethods; j++) {
    member_function* f = TYPE_FN_FIELDLIST1(type, j);
    const char* method_name = TYPE_FN_FIELDLIST_NAME(type, j);
    bool is_constructor = class_name != nullptr && method_name != nullptr &&
                          cp_class_own_name(class_name) == method_name;
    for (int k = 0; k < TYPE_FN_FIELDLIST_LENGTH(type, j); k++) {
      if (f[k].is_artificial) continue;
      QUIT;
      // Unlike the fields, methods take this step whether or not labels were found necessary, so
      // the first one after unlabelled fields writes its label, "public:" included.
      print_section(current, f[k].is_protected ? s_protected : f[k].is_private ? s_private : s_public, level, stream);
      print_spaces_filtered(level + 4, stream);
      if (f[k].voffset > 1)
        fputs_filtered("virtual ", stream);
      else if (TYPE_FN_FIELD_STATIC_P(f, k))
        fputs_filtered("static ", stream);
      struct type* mtype = TYPE_FN_FIELD_TYPE(f, k);
      const char* physname = TYPE_FN_FIELD_PHYSNAME(f, k);
      if (mtype == nullptr || TYPE_TARGET_TYPE(mtype) == nullptr) {
        fprintf_filtered(stream, "<undefined type> %s;\n", physname != nullptr ? physname : "");
        break;
      }
      // Constructors, destructors and conversion operators are declared without a return type.
      // Both the physical name and the source name are consulted, since the physical name may be
      // null or empty.
      bool no_return = is_constructor || (physname != nullptr && physname[0] != '\0' &&
                                          (is_constructor_name(physname) || is_destructor_name(physname))) ||
                       (method_name != nullptr && (method_name[0] == '~' || is_type_conversion_operator(method_name)));
      if (!no_return) {
        type_print(TYPE_TARGET_TYPE(mtype), "", stream, -1);
        fputs_filtered(" ", stream);
      }
      // A stub method holds only its argument mangling: its whole name is built first.
      std::string stub_name;
      if (f[k].is_stub) {
        char* built = dorv_mangle_name(type, j, k);
        // The built name is a heap string to be released here. The copy is declared outside this
        // block because physname points into it until the method has been printed.
        stub_name = built;
        xfree(built);
        physname = stub_name.c_str();
      }
      char* demangled = physname != nullptr && physname[0] != '\0'
                            ? cplus_demangle(physname, DEMANGLE_PARAMS | DEMANGLE_ANSI)
                            : nullptr;
      // A stub has no usable parameter types to fall back on, so a name that cannot be demangled
      // is reported as it is. Other methods are printed from their recorded type.
      if (demangled == nullptr && f[k].is_stub) {
        fprintf_filtered(stream, _("<badly mangled name '%s'>"), physname);
      } else if (demangled == nullptr) {
        cp_type_print_method_args(mtype, "", method_name != nullptr ? method_name : "", TYPE_FN_FIELD_STATIC_P(f, k),
                                  stream);
      } else {
        std::string text = remove_qualifiers(demangled);
        xfree(demangled);
        // The demangled text can carry a trailing " static", which does not belong after a
        // declaration: "f(int) static" becomes "f(int)".
        size_t cut = text.find(" static");
        if (cut != std::string::npos) text.resize(cut);
        fputs_object_name(text.c_str(), stream);
      }
      fputs_filtered(";\n", stream);
    }
  }
}

// The tag of a structure, union or enumeration; whether its body follows.
bool print_tag(type* type, ui_file* stream, int show) {
  const char* tag = TYPE_TAG_NAME(type);
  if (!unnamed_tag(tag)) {
    fputs_object_name(tag, stream);
    if (show > 0) fputs_filtered(" ", stream);
  }
  wrap_here("    ");
  // Negative show never gives a body and marks a type without a tag as "{...}". At 0 the body
  // follows only when there is no tag to refer to it by; a positive show asks for it in either
  // case.
  if (show < 0) {
    if (tag == nullptr) fputs_filtered("{...}", stream);
    return false;
  }
  return show > 0 || tag == nullptr;
}

void print_struct_body(type* type, ui_file* stream, int show, int level) {
  if (!print_tag(type, stream, show)) return;
  cp_type_print_derivation_info(stream, type);
  fputs_filtered("{\n", stream);
  int nbases = TYPE_N_BASECLASSES(type);
  int nfields = TYPE_NFIELDS(type);
  if (nfields == 0 && TYPE_NFN_FIELDS(type) == 0) {
    print_spaces_filtered(level + 4, stream);
    fputs_filtered(TYPE_STUB(type) ? "<incomplete type>\n" : "<no data fields>\n", stream);
  }
  // Decides which access goes without saying: private for classes and templates, public for the
  // rest. A class whose members are all private therefore prints no labels, and neither does a
  // structure whose members are all public.
  bool is_class = HAVE_CPLUS_STRUCT(type) &&
                  (TYPE_DECLARED_TYPE(type) == declared_class || TYPE_DECLARED_TYPE(type) == declared_template);
  bool labels = false;
  if (HAVE_CPLUS_STRUCT(type)) {
    // Starts past the base classes, which fill the first field slots and were written in the
    // derivation list.
    for (int i = nbases; i < nfields && !labels; i++) {
      bool priv = field_private(type, i), prot = field_protected(type, i);
      if (is_class ? !priv : (priv || prot)) labels = true;
    }
    if (!labels) labels = method_needs_label(type, is_class);
  }
  section current = s_none;
  for (int i = nbases; i < nfields; i++) {
    QUIT;
    if (is_marker_vptr(TYPE_FIELD_NAME(type, i))) continue;
    if (HAVE_CPLUS_STRUCT(type) && labels) {
      section want = field_protected(type, i) ? s_protected : field_private(type, i) ? s_private : s_public;
      print_section(current, want, level, stream);
    }
    print_spaces_filtered(level + 4, stream);
    if (TYPE_FIELD_STATIC(type, i)) fputs_filtered("static ", stream);
    // Each nesting level lowers show by one. From show 1, a member of a tagged structure type
    // prints as its tag, while an untagged one is expanded at 0; its own untagged members then get
    // -1 and print as "{...}".
    c_print_type(TYPE_FIELD_TYPE(type, i), TYPE_FIELD_NAME(type, i), stream, show - 1, level + 4);
    if (!TYPE_FIELD_STATIC(type, i) && TYPE_FIELD_PACKED(type, i))
      fprintf_filtered(stream, " : %d", static_cast<int>(TYPE_FIELD_BITSIZE(type, i)));
    fputs_filtered(";\n", stream);
  }
  if (HAVE_CPLUS_STRUCT(type) && TYPE_NFN_FIELDS(type) > 0) print_methods(type, stream, level, current, current != s_none);
  // No newline follows the brace, because the caller may still have a declarator and a name to
  // add, as in "} *p".
  fprintfi_filtered(level, stream, "}");
}

void print_enum_body(type* type, ui_file* stream, int show) {
  if (!print_tag(type, stream, show)) return;
  fputs_filtered("{", stream);
  LONGEST expected = 0;
  for (int i = 0; i < TYPE_NFIELDS(type); i++) {
    QUIT;
    if (i > 0) fputs_filtered(", ", stream);
    wrap_here("    ");
    fputs_object_name(TYPE_FIELD_NAME(type, i), stream);
    // For an enumeration the bit position slot of a field holds the constant's value.
    LONGEST value = TYPE_FIELD_BITPOS(type, i);
    // A value is written only where it breaks the run that C would assign by itself: 0, 1, 5, 6
    // print as "A, B, C = 5, D".
    if (value != expected) {
      fprintf_filtered(stream, " = %d", static_cast<int>(value));
      expected = value;
    }
    expected++;
  }
  fputs_filtered("}", stream);
}

}  // namespace

// Prints the part of a declaration left of the declarator. At show 0 or below a type's name is
// enough; otherwise the typedef is resolved and the type is spelled out, with level as the
// indentation of a body.
void c_type_print_base(type* type, ui_file* stream, int show, int level) {
  QUIT;
  wrap_here("    ");
  if (type == nullptr) {
    fputs_filtered(_("<type unknown>"), stream);
    return;
  }
  nesting_guard guard;
  if (show <= 0 && TYPE_NAME(type) != nullptr) {
    c_type_print_modifier(type, stream, 0, 1);
    fputs_object_name(TYPE_NAME(type), stream);
    return;
  }
  type = check_typedef(type);
  switch (TYPE_CODE(type)) {
    case TYPE_CODE_TYPEDEF:
    case TYPE_CODE_ARRAY:
    case TYPE_CODE_PTR:
    case TYPE_CODE_MEMBERPTR:
    case TYPE_CODE_REF:
    case TYPE_CODE_FUNC:
    case TYPE_CODE_METHOD:
    // Declarator types add nothing here and pass on to their target: for an array of pointers to
    // int only "int" is printed, and the prefix and suffix printers supply the marks.
    case TYPE_CODE_METHODPTR: c_type_print_base(TYPE_TARGET_TYPE(type), stream, show, level); break;
    case TYPE_CODE_STRUCT:
      c_type_print_modifier(type, stream, 0, 1);
      // A type without the C++ part has no recorded keyword and is a plain "struct". With it, the
      // declared kind decides, and both class and template give "class".
      if (!HAVE_CPLUS_STRUCT(type))
        fputs_filtered("struct ", stream);
      else if (TYPE_DECLARED_TYPE(type) == declared_union)
        fputs_filtered("union ", stream);
      else if (TYPE_DECLARED_TYPE(type) == declared_struct)
        fputs_filtered("struct ", stream);
      else
        fputs_filtered("class ", stream);
      print_struct_body(type, stream, show, level);
      break;
    case TYPE_CODE_UNION:
      c_type_print_modifier(type, stream, 0, 1);
      fputs_filtered("union ", stream);
      print_struct_body(type, stream, show, level);
      break;
    case TYPE_CODE_TEMPLATE:
      c_type_print_modifier(type, stream, 0, 1);
      // The readers record no template parameters, so the list is empty.
      fputs_filtered("template <", stream);
      fputs_filtered("> class ", stream);
      print_struct_body(type, stream, show, level);
      break;
    case TYPE_CODE_ENUM:
      c_type_print_modifier(type, stream, 0, 1);
      fputs_filtered("enum ", stream);
      print_enum_body(type, stream, show);
      break;
    case TYPE_CODE_VOID: fputs_filtered("void", stream); break;
    case TYPE_CODE_UNDEF: fputs_filtered(_("struct <unknown>"), stream); break;
    case TYPE_CODE_ERROR: fputs_filtered(_("<unknown type>"), stream); break;
    case TYPE_CODE_RANGE: fputs_filtered(_("<range type>"), stream); break;
    case TYPE_CODE_NAMESPACE:
      fputs_filtered("namespace ", stream);
      fputs_object_name(TYPE_TAG_NAME(type) != nullptr ? TYPE_TAG_NAME(type) : "", stream);
      break;
    default:
      // Basic types such as int arrive here when show is positive, since the early exit for names
      // applies only at 0 or below. Without a name, the code number is all there is to show.
      if (TYPE_NAME(type) != nullptr) {
        c_type_print_modifier(type, stream, 0, 1);
        fputs_object_name(TYPE_NAME(type), stream);
      } else {
        fprintf_filtered(stream, _("<invalid type code %d>"), TYPE_CODE(type));
      }
      break;
  }
}
