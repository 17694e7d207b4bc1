// Stub member functions: the stabs of older C++ compilers give a method only its argument
// mangling and a return type. The full old-scheme name is built from the class, and the
// method's argument types are read back from that name's demangled form when the method
// is first used.
#include <cstring>
#include <string>
#include <vector>

#include "dorv/errors/errors.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/types/cp_abi.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "support/demangle.h"
#include "support/xstring.h"

namespace {

// A copy of text that lives as long as the type's owner.
char* owner_copy(type* t, const std::string& text) {
  auto* copy = static_cast<char*>(type_owner_zalloc(TYPE_OBJFILE(t), text.size() + 1));
  memcpy(copy, text.c_str(), text.size());
  return copy;
}

// The top-level parameter texts of a demangled argument list that starts after its "(";
// *varargs is set when the list ends in "...". An empty list or "void" gives none.
std::vector<std::string> parameter_texts(const char* args, bool* varargs) {
  std::vector<std::string> params;
  *varargs = false;
  if (*args == ')') return params;
  int depth = 0;
  const char* start = args;
  for (const char* p = args; *p != '\0'; p++) {
    if (*p == '(' || *p == '<') {
      depth++;
    } else if (depth > 0 && (*p == ')' || *p == '>')) {
      depth--;
    } else if (depth == 0 && (*p == ',' || *p == ')')) {
      std::string piece(start, p - start);
      size_t first = piece.find_first_not_of(' ');
      piece = first == std::string::npos ? "" : piece.substr(first);
      if (piece == "...")
        *varargs = true;
      else if (piece != "void" && !piece.empty())
        params.push_back(piece);
      if (*p == ')') break;
      start = p + 1;
    }
  }
  return params;
}

}  // namespace

char* dorv_mangle_name(type* t, int method_id, int signature_id) {
  member_function* f = TYPE_FN_FIELDLIST1(t, method_id);
  const char* field_name = TYPE_FN_FIELDLIST_NAME(t, method_id);
  const char* physname = TYPE_FN_FIELD_PHYSNAME(f, signature_id);
  const char* class_name = type_name_no_tag(t);

  if (strncmp(physname, "_Z", 2) == 0 || is_operator_name(field_name)) return xstrdup(physname);
  bool full_constructor = is_constructor_name(physname) != 0;
  bool is_constructor = full_constructor || (class_name != nullptr && strcmp(field_name, class_name) == 0);
  bool is_destructor = is_destructor_name(physname) != 0 || strncmp(physname, "__dt", 4) == 0;
  if (is_destructor || full_constructor) return xstrdup(physname);

  std::string middle = "__";
  if (f[signature_id].is_const) middle += 'C';
  if (f[signature_id].is_volatile) middle += 'V';
  // A template or qualified physical name already holds the class.
  bool keep_class = class_name != nullptr && physname[0] != 't' && physname[0] != 'Q';
  if (keep_class) middle += std::to_string(strlen(class_name));

  std::string name = is_constructor ? "" : field_name;
  name += middle;
  if (keep_class) name += class_name;
  name += physname;
  return xstrdup(name.c_str());
}

void check_stub_method(type* t, int method_id, int signature_id) {
  member_function* f = TYPE_FN_FIELDLIST1(t, method_id);
  char* mangled = dorv_mangle_name(t, method_id, signature_id);
  std::string mangled_name = mangled;
  xfree(mangled);
  char* demangled = cplus_demangle(mangled_name.c_str(), DEMANGLE_PARAMS | DEMANGLE_ANSI);
  const char* open = demangled != nullptr ? strchr(demangled, '(') : nullptr;
  if (open == nullptr) {
    xfree(demangled);
    error(_("Internal: Cannot demangle mangled name `%s'."), mangled_name.c_str());
  }
  bool varargs = false;
  std::vector<std::string> params = parameter_texts(open + 1, &varargs);
  xfree(demangled);

  bool is_static = TYPE_FN_FIELD_STATIC_P(f, signature_id);
  size_t count = params.size() + (is_static ? 0 : 1);
  auto* args = static_cast<field*>(type_owner_zalloc(TYPE_OBJFILE(t), (count > 0 ? count : 1) * sizeof(field)));
  size_t n = 0;
  if (!is_static) args[n++].type = lookup_pointer_type(t);
  for (const std::string& p : params) args[n++].type = safe_parse_type(p.c_str(), static_cast<int>(p.size()));

  // Methods of one return type may share one stub type: each gets a method type of its own
  // rather than writing its arguments into the shared one.
  type* stub = TYPE_FN_FIELD_TYPE(f, signature_id);
  type* mtype = alloc_type(TYPE_OBJFILE(t));
  smash_to_method_type(mtype, t, TYPE_TARGET_TYPE(stub), args, static_cast<int>(count), varargs);
  TYPE_FN_FIELD_TYPE(f, signature_id) = mtype;
  f[signature_id].physname = owner_copy(t, mangled_name);
  f[signature_id].is_stub = 0;
}

void check_stub_method_group(type* t, int method_id) {
  int len = TYPE_FN_FIELDLIST_LENGTH(t, method_id);
  member_function* f = TYPE_FN_FIELDLIST1(t, method_id);
  bool found_stub = false;
  for (int j = len - 1; j >= 0; j--) {
    if (!f[j].is_stub) continue;
    found_stub = true;
    check_stub_method(t, method_id, j);
  }
  // Old-scheme operator lists are named by their codes until their methods are known.
  if (!found_stub || len == 0 || strncmp(TYPE_FN_FIELD_PHYSNAME(f, 0), "_Z", 2) == 0) return;
  std::string text;
  const char* name = TYPE_FN_FIELDLIST_NAME(t, method_id);
  if (cplus_operator_text(name, &text)) TYPE_FN_FIELDLIST_NAME(t, method_id) = owner_copy(t, text);
}
