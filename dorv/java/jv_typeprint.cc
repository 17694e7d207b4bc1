// Printing Java types: classes in declaration syntax (extends and implements, fields and
// methods with their access), array classes by their element type, the rest as C does.
#include <cstring>

#include "dorv/java/jv_lang.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/c_print.h"
#include "dorv/text/utils.h"
#include "dorv/types/cp_abi.h"
#include "dorv/types/dorvtypes.h"
#include "support/demangle.h"

namespace {

// Writes a type out as a Java declaration, entered through java_print_type, which prints the base
// text, then the variable's name and any suffix. For a class the base text is its tag, the bases,
// the fields and finally the methods; other types go to the C printer. Virtual bases are printed
// as "implements" and others as "extends", with neighbours of one kind sharing the keyword and
// separated by commas. The show argument decides how much appears and falls by one for field
// types, so nested classes do not unfold without end.
void java_type_print_derivation_info(ui_file* stream, type* t) {
  int n_bases = TYPE_N_BASECLASSES(t);
  const char* prev = nullptr;
  for (int i = 0; i < n_bases; i++) {
    const char* kind = BASETYPE_VIA_VIRTUAL(t, i) ? "implements" : "extends";
    if (prev != nullptr && strcmp(kind, prev) == 0)
      fputs_filtered(", ", stream);
    else
      fprintf_filtered(stream, " %s ", kind);
    prev = kind;
    const char* name = type_name_no_tag(TYPE_BASECLASS(t, i));
    fprintf_filtered(stream, "%s", name != nullptr ? name : "(null)");
  }
  if (n_bases > 0) fputs_filtered(" ", stream);
}

// At most one word is printed, with protected tested first. Fields pass is_public as true, so one
// with neither bit set prints as public; a method with no flag prints nothing.
void print_access(ui_file* stream, bool is_protected, bool is_private, bool is_public) {
  if (is_protected)
    fputs_filtered("protected ", stream);
  else if (is_private)
    fputs_filtered("private ", stream);
  else if (is_public)
    fputs_filtered("public ", stream);
}

void java_type_print_base(type* t, ui_file* stream, int show, int level);

void print_methods(type* t, ui_file* stream, int show, int level) {
  int nfn_fields = TYPE_NFN_FIELDS(t);
  if (nfn_fields > 0) fputs_filtered("\n", stream);
  const char* own_name = type_name_no_tag(t);
  for (int i = 0; i < nfn_fields; i++) {
    member_function* f = TYPE_FN_FIELDLIST1(t, i);
    int len = TYPE_FN_FIELDLIST_LENGTH(t, i);
    const char* method_name = TYPE_FN_FIELDLIST_NAME(t, i);
    bool is_constructor = own_name != nullptr && strcmp(method_name, own_name) == 0;
    for (int j = 0; j < len; j++) {
      const char* physname = TYPE_FN_FIELD_PHYSNAME(f, j);
      // Constructors are printed without a return type, so they are recognised both by the class's
      // name and by the form of the physname.
      bool constructor = is_constructor || is_constructor_name(physname) || is_destructor_name(physname);
      QUIT;
      print_spaces_filtered(level + 4, stream);
      print_access(stream, f[j].is_protected, f[j].is_private, f[j].is_public);
      if (f[j].is_abstract) fputs_filtered("abstract ", stream);
      if (TYPE_FN_FIELD_STATIC_P(f, j)) fputs_filtered("static ", stream);
      if (f[j].is_final) fputs_filtered("final ", stream);
      type* ftype = TYPE_FN_FIELD_TYPE(f, j);
      if (ftype == nullptr || TYPE_TARGET_TYPE(ftype) == nullptr) {
        fprintf_filtered(stream, "<undefined type> %s;\n", physname);
        // Leaves the inner loop, so the remaining methods of this name are not listed; the next
        // name carries on.
        break;
      }
      if (!constructor) {
        type_print(TYPE_TARGET_TYPE(ftype), "", stream, -1);
        fputs_filtered(" ", stream);
      }
      // A stub, such as the methods java_link_class_type makes, has no usable physname, so one is
      // built from its position in the type.
      char* mangled = TYPE_FN_FIELD_STUB(f, j) ? dorv_mangle_name(t, i, j) : nullptr;
      const char* name = mangled != nullptr ? mangled : physname;
      char* demangled = cplus_demangle(name, DEMANGLE_ANSI | DEMANGLE_PARAMS | DEMANGLE_JAVA);
      // A name that will not demangle is copied, so that the xfree below applies to either case.
      if (demangled == nullptr) demangled = xstrdup(name);
      const char* last = java_find_last_component(demangled);
      // Drops the class part: "Foo.bar(int)" prints as "bar(int)". Without a dot before the
      // parenthesis the whole text is printed.
      fputs_filtered(last != nullptr ? last + 1 : demangled, stream);
      xfree(demangled);
      xfree(mangled);
      fputs_filtered(";\n", stream);
    }
  }
}

void java_type_print_base(type* t, ui_file* stream, int show, int level) {
  // Java writes references without a star, so pointers are peeled off until another type is
  // reached. The depth limit stops a chain of pointers that leads back to itself, which then goes
  // to the C printer.
  for (int depth = 0;; depth++) {
    QUIT;
    wrap_here("    ");
    if (t == nullptr) {
      fputs_filtered("<type unknown>", stream);
      return;
    }
    if (show <= 0 && TYPE_NAME(t) != nullptr) {
      fputs_filtered(TYPE_NAME(t), stream);
      return;
    }
    t = check_typedef(t);
    if (TYPE_CODE(t) != TYPE_CODE_PTR || depth > 64) break;
    t = TYPE_TARGET_TYPE(t);
  }
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT) {
    c_type_print_base(t, stream, show, level);
    return;
  }
  const char* tag = TYPE_TAG_NAME(t);
  // A tag still in signature form is shown as Java writes it: "[I" becomes "int[]".
  if (tag != nullptr && tag[0] == '[') {
    char* name = java_demangle_type_signature(tag);
    fputs_filtered(name, stream);
    xfree(name);
    return;
  }
  if (show >= 0) fputs_filtered("class ", stream);
  if (tag != nullptr) {
    fputs_filtered(tag, stream);
    // The derivation begins with its own blank.
    if (show > 0 && TYPE_N_BASECLASSES(t) == 0) fputs_filtered(" ", stream);
  }
  wrap_here("    ");
  // A negative show prints the bare tag, zero prints "class" and the tag, and only a positive one
  // goes on to the body. A class without a tag gets "{...}" below zero and its body otherwise.
  if (show < 0) {
    if (tag == nullptr) fputs_filtered("{...}", stream);
    return;
  }
  if (show == 0 && tag != nullptr) return;
  java_type_print_derivation_info(stream, t);
  fputs_filtered("{\n", stream);
  if (TYPE_NFIELDS(t) == 0 && TYPE_NFN_FIELDS(t) == 0) {
    print_spaces_filtered(level + 4, stream);
    fputs_filtered(TYPE_STUB(t) ? "<incomplete type>\n" : "<no data fields>\n", stream);
  }
  cplus_struct_type* cplus = TYPE_CPLUS_SPECIFIC(t);
  // Base classes occupy the first field slots and were printed with the derivation, so the listing
  // starts after them; i remains the index into the access bits.
  for (int i = TYPE_N_BASECLASSES(t); i < TYPE_NFIELDS(t); i++) {
    QUIT;
    const char* name = TYPE_FIELD_NAME(t, i);
    if (name == nullptr) continue;
    if (strncmp(name, "_vptr", 5) == 0 && (name[5] == '$' || name[5] == '.')) continue;
    // This is the pseudo-field that java_link_class_type adds for the class object, not a declared
    // field.
    if (strcmp(name, "class") == 0) continue;
    print_spaces_filtered(level + 4, stream);
    if (HAVE_CPLUS_STRUCT(t)) {
      bool is_protected = cplus->protected_field_bits != nullptr && B_TST(cplus->protected_field_bits, i);
      bool is_private = cplus->private_field_bits != nullptr && B_TST(cplus->private_field_bits, i);
      print_access(stream, is_protected, is_private, true);
    }
    if (TYPE_FIELD_STATIC(t, i)) fputs_filtered("static ", stream);
    java_print_type(TYPE_FIELD_TYPE(t, i), name, stream, show - 1, level + 4);
    fputs_filtered(";\n", stream);
  }
  print_methods(t, stream, show, level);
  print_spaces_filtered(level, stream);
  fputs_filtered("}", stream);
}

}  // namespace

void java_print_type(type* t, const char* varstring, ui_file* stream, int show, int level) {
  java_type_print_base(t, stream, show, level);
  if (varstring != nullptr && *varstring != '\0') {
    fputs_filtered(" ", stream);
    fputs_filtered(varstring, stream);
  }
  // A parenthesis in varstring means that the name already carries its parameter list, and the
  // suffix printer is told so.
  bool demangled_args = varstring != nullptr && strchr(varstring, '(') != nullptr;
  c_type_print_varspec_suffix(t, stream, show, 0, demangled_args);
}
