// Stub method variants: their physical names rebuilt from the field name, the class tag
// and the argument text, and their argument types read off current-scheme names through
// the support library's component tree.
#include "vennik/debug/stabs_argtypes.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/demangle.h"

namespace {

// Turns stub methods into full method types by getting a physical name for each and reading the
// argument types off it. stab_parse_argtypes either takes the argument text as the whole name or
// assembles one, then asks stab_demangle_argtypes for the arguments. A "_Z" name is parsed by the
// support library into a component tree, which convert_list and convert walk by calling each other
// and sharing one converter. Argument lists end up as arena arrays closed by a null, and failure
// shows as a null or false result that callers pass on.
struct converter {
  debug_model* m;
  stab_reader* r;
  // Counts the convert calls now in progress. It is raised on entry and lowered on each exit, so
  // it is back at its old value between two arguments of a list and bounds nesting, not list
  // length.
  int depth = 0;
};

// The extra slot is the null terminator. It is not written here, so the result depends on the
// arena handing out cleared memory.
debug_type** to_array(debug_model* m, const std::vector<debug_type*>& v) {
  auto** a = m->arena.array<debug_type*>(v.size() + 1);
  for (size_t i = 0; i < v.size(); ++i) a[i] = v[i];
  return a;
}

// The support library's printed text of a component, or false.
bool printed(const demangle_component* dc, std::string* out) {
  size_t allocated = 0;
  // The 20 is only a first guess at the text length; the library grows its buffer when needed. The
  // buffer comes from malloc, so it is copied into `out` and then freed here.
  char* s = cplus_demangle_print(DEMANGLE_PARAMS | DEMANGLE_ANSI, dc, 20, &allocated);
  if (s == nullptr) return false;
  *out = s;
  free(s);
  return true;
}

// A builtin's printed name and what to build for it. `unsignedp` is read for INT rows only, and
// `size` is ignored for VOID and VARARGS.
struct builtin_row {
  const char* name;
  enum { INT, BOOL, FLOAT, VOID, VARARGS } kind;
  unsigned size;
  bool unsignedp;
};

// Rows are matched on the exact printed text, so a builtin missing here makes the whole conversion
// fail. Sizes are fixed in bytes and do not depend on the target: "long" is 4 and "long long" is
// 8.
const builtin_row kBuiltins[] = {
    {"signed char", builtin_row::INT, 1, false},
    {"bool", builtin_row::BOOL, 1, false},
    {"char", builtin_row::INT, 1, false},
    {"double", builtin_row::FLOAT, 8, false},
    {"long double", builtin_row::FLOAT, 8, false},
    {"float", builtin_row::FLOAT, 4, false},
    {"__float128", builtin_row::FLOAT, 16, false},
    {"unsigned char", builtin_row::INT, 1, true},
    {"int", builtin_row::INT, 4, false},
    {"long", builtin_row::INT, 4, false},
    {"unsigned int", builtin_row::INT, 4, true},
    {"unsigned long", builtin_row::INT, 4, true},
    {"__int128", builtin_row::INT, 16, false},
    {"unsigned __int128", builtin_row::INT, 16, true},
    {"short", builtin_row::INT, 2, false},
    {"unsigned short", builtin_row::INT, 2, true},
    {"void", builtin_row::VOID, 0, false},
    {"wchar_t", builtin_row::INT, 4, true},
    {"long long", builtin_row::INT, 8, false},
    {"unsigned long long", builtin_row::INT, 8, true},
    {"...", builtin_row::VARARGS, 0, false},
};

// Declared early because the two functions recurse into each other: a function type met in convert
// has an argument list of its own.
bool convert_list(converter& c, const demangle_component* list, std::vector<debug_type*>* args,
                  bool* varargs);

// One component as a model type; `varargs` is where a "..." goes (null: not allowed).
bool convert(converter& c, const demangle_component* dc, debug_type* context, debug_type** out,
             bool* varargs) {
  // The guard below does not exist yet at this point, so this exit has to lower the depth by hand.
  // A null component is reported as -1.
  if (++c.depth > DEBUG_MAX_NESTING || dc == nullptr) {
    --c.depth;
    fprintf(stderr, "Unrecognized demangle component %d\n", dc ? static_cast<int>(dc->type) : -1);
    return false;
  }
  // Lowers the depth on each of the many returns that follow.
  struct leave {
    converter& c;
    ~leave() { --c.depth; }
  } guard{c};
  debug_type* inner = nullptr;
  switch (dc->type) {
    case DCOMP_NAME:
    case DCOMP_SUB_STD: {
      std::string name(dc->u.name.s, dc->u.name.len);
      // With a context, the name is first sought among the types of that class's fields, which
      // finds a nested type through a member that uses it. If no field's type has that name, the
      // lookup falls back to the plain tag.
      if (context != nullptr) {
        for (debug_field** f = debug_get_fields(c.m, context); f && *f; ++f) {
          const char* tn = debug_get_type_name(c.m, debug_get_field_type(c.m, *f));
          if (tn != nullptr && name == tn) {
            *out = debug_get_field_type(c.m, *f);
            return true;
          }
        }
      }
      *out = stab_find_tagged_type(c.m, c.r, name.c_str(), static_cast<int>(name.size()),
                                   DEBUG_KIND_ILLEGAL);
      return *out != nullptr;
    }
    // For "A::B" the left side gives the type A, which then becomes the context in which B is
    // looked up. Null is passed for `varargs` because "..." cannot be part of a qualified name.
    case DCOMP_QUAL_NAME: {
      debug_type* left = nullptr;
      if (!convert(c, dc->u.sub.left, context, &left, nullptr)) return false;
      return convert(c, dc->u.sub.right, left, out, nullptr);
    }
    // A template instance is looked up by its full printed text, arguments included, as the tag of
    // a class.
    case DCOMP_TEMPLATE: {
      std::string text;
      if (!printed(dc, &text)) {
        fputs("Failed to print demangled template\n", stderr);
        return false;
      }
      *out = stab_find_tagged_type(c.m, c.r, text.c_str(), static_cast<int>(text.size()),
                                   DEBUG_KIND_CLASS);
      return *out != nullptr;
    }
    // The qualifier is dropped and the type beneath it is returned as it is.
    case DCOMP_RESTRICT:
      return convert(c, dc->u.sub.left, nullptr, out, nullptr);
    case DCOMP_VOLATILE:
    case DCOMP_CONST:
    case DCOMP_POINTER:
    case DCOMP_REFERENCE:
      // The inner type is built first and then wrapped. "char const*" is a pointer component over
      // a const component over char, so it becomes make_const(char) and then make_pointer of that.
      if (!convert(c, dc->u.sub.left, nullptr, &inner, nullptr)) return false;
      *out = dc->type == DCOMP_VOLATILE ? debug_make_volatile_type(c.m, inner)
             : dc->type == DCOMP_CONST  ? debug_make_const_type(c.m, inner)
             : dc->type == DCOMP_POINTER ? debug_make_pointer_type(c.m, inner)
                                         : debug_make_reference_type(c.m, inner);
      return true;
    case DCOMP_FUNCTION_TYPE: {
      debug_type* ret = nullptr;
      // A function type without a return component is given void.
      if (dc->u.sub.left == nullptr) ret = debug_make_void_type(c.m);
      else if (!convert(c, dc->u.sub.left, nullptr, &ret, nullptr)) return false;
      std::vector<debug_type*> args;
      // A separate flag, so that "..." in a function type used as an argument does not mark the
      // outer list as variadic.
      bool fvarargs = false;
      if (!convert_list(c, dc->u.sub.right, &args, &fvarargs)) return false;
      *out = debug_make_function_type(c.m, ret, to_array(c.m, args), fvarargs);
      return true;
    }
    case DCOMP_BUILTIN_TYPE: {
      std::string text;
      if (!printed(dc, &text)) {
        fputs("Couldn't get demangled builtin type\n", stderr);
        return false;
      }
      for (const builtin_row& b : kBuiltins) {
        if (text != b.name) continue;
        switch (b.kind) {
          case builtin_row::INT: *out = debug_make_int_type(c.m, b.size, b.unsignedp); break;
          case builtin_row::BOOL: *out = debug_make_bool_type(c.m, b.size); break;
          case builtin_row::FLOAT: *out = debug_make_float_type(c.m, b.size); break;
          case builtin_row::VOID: *out = debug_make_void_type(c.m); break;
          case builtin_row::VARARGS:
            // Only convert_list passes a flag, so "..." is accepted as a direct list element and
            // refused beneath a pointer, a qualifier or a name.
            if (varargs == nullptr) {
              fputs("Unexpected demangled varargs\n", stderr);
              return false;
            }
            *varargs = true;
            *out = nullptr;
            break;
        }
        return true;
      }
      fputs("Unrecognized demangled builtin type\n", stderr);
      return false;
    }
    default:
      fprintf(stderr, "Unrecognized demangle component %d\n", static_cast<int>(dc->type));
      return false;
  }
}

// Walks a right-linked chain in which each node's left side is one argument. `*varargs` is set but
// not cleared here, so the caller must start it at false. After a failure `args` may hold a
// partial list, which callers discard.
bool convert_list(converter& c, const demangle_component* list, std::vector<debug_type*>* args,
                  bool* varargs) {
  for (; list != nullptr; list = list->u.sub.right) {
    if (list->type != DCOMP_ARGLIST) {
      fputs("Unexpected type in v3 arglist demangling\n", stderr);
      return false;
    }
    // A node without a left side stands for no argument, as in an empty parameter list.
    if (list->u.sub.left == nullptr) continue;
    debug_type* t = nullptr;
    bool seen_varargs = false;
    if (!convert(c, list->u.sub.left, nullptr, &t, &seen_varargs)) return false;
    // This test has to come before the void check, because "..." leaves `t` null.
    if (seen_varargs) {
      *varargs = true;
      continue;
    }
    // A lone "void" is an empty list.
    if (debug_get_type_kind(c.m, t) == DEBUG_KIND_VOID && args->empty() &&
        list->u.sub.right == nullptr)
      continue;
    args->push_back(t);
  }
  return true;
}

}  // namespace

debug_type** stab_demangle_components_argtypes(debug_model* m, stab_reader* r,
                                               const char* physname, bool* varargs) {
  // Owns the storage of the whole tree. It is freed only after the last read of `dc`, and on both
  // exits.
  void* memory = nullptr;
  demangle_component* dc =
      cplus_demangle_v3_components(physname, DEMANGLE_PARAMS | DEMANGLE_ANSI, &memory);
  if (dc == nullptr) {
    fprintf(stderr, "bad mangled name `%s'\n", physname);
    free(memory);
    return nullptr;
  }
  debug_type** result = nullptr;
  // The top must be a name paired with a function type. "_Z1fi" passes and yields its list (int),
  // while "_Z1x", a plain variable, is refused.
  if (dc->type != DCOMP_TYPED_NAME || dc->u.sub.right == nullptr ||
      dc->u.sub.right->type != DCOMP_FUNCTION_TYPE) {
    fputs("Demangled name is not a function\n", stderr);
  } else {
    converter c{m, r};
    std::vector<debug_type*> args;
    *varargs = false;
    if (convert_list(c, dc->u.sub.right->u.sub.right, &args, varargs))
      result = to_array(m, args);
  }
  free(memory);
  return result;
}

debug_type* stab_parse_argtypes(debug_model* m, stab_reader* r, debug_type* class_type,
                                const char* fieldname, const char* tagname,
                                debug_type* return_type, const char* argtypes, bool constp,
                                bool volatilep, const char** physname) {
  // Text that is already a complete constructor name, such as "__3Fooi". Each character is read
  // only after the one before it has matched, so a short string is not read past its end.
  bool is_full_ctor = (argtypes[0] == '_' && argtypes[1] == '_' &&
                       (isdigit(static_cast<unsigned char>(argtypes[2])) || argtypes[2] == 'Q' ||
                        argtypes[2] == 't')) ||
                      strncmp(argtypes, "__ct", 4) == 0;
  // A field named like its class is a constructor too, but its argument text is not a full name
  // and still needs the prefix built below.
  bool is_ctor = is_full_ctor || (tagname != nullptr && strcmp(fieldname, tagname) == 0);
  bool is_dtor = (argtypes[0] == '_' && (argtypes[1] == '$' || argtypes[1] == '.') &&
                  argtypes[2] == '_') ||
                 strncmp(argtypes, "__dt", 4) == 0;
  bool is_v3 = argtypes[0] == '_' && argtypes[1] == 'Z';

  // Stays 0, meaning unknown, when the text is already the full physical name. In that case
  // *physname points at `argtypes` itself, without a copy, so that string must live as long as the
  // result.
  unsigned name_length = 0;
  if (is_dtor || is_full_ctor || is_v3) {
    *physname = argtypes;
  } else {
    // For field "bar", tag "Foo", a const method and arguments "i", the pieces are "bar", "__C3",
    // "Foo" and "i", giving "bar__C3Fooi" with a name length of 3. A constructor leaves the first
    // piece empty, giving "__3Fooi" and length 0.
    std::string name;
    if (!is_ctor) {
      // Operators keep their three-character prefix, and the rest is replaced by the library's
      // mangled operator name.
      if (strncmp(fieldname, "op", 2) == 0 && (fieldname[2] == '$' || fieldname[2] == '.')) {
        const char* mangled = cplus_mangle_opname(fieldname + 3, DEMANGLE_ANSI);
        if (mangled == nullptr) {
          fprintf(stderr, "No mangling for \"%s\"\n", fieldname);
          return nullptr;
        }
        name = std::string(fieldname, 3) + mangled;
      } else {
        name = fieldname;
      }
    }
    name_length = static_cast<unsigned>(name.size());
    char marker[64];
    // Without a tag, or with a template tag, neither the length nor the tag is written, and the
    // argument text directly follows the marker.
    if (tagname == nullptr || strchr(tagname, '<') != nullptr)
      snprintf(marker, sizeof marker, "__%s%s", constp ? "C" : "", volatilep ? "V" : "");
    else
      snprintf(marker, sizeof marker, "__%s%s%d", constp ? "C" : "", volatilep ? "V" : "",
               static_cast<int>(strlen(tagname)));
    name += marker;
    if (tagname != nullptr && strchr(tagname, '<') == nullptr) name += tagname;
    name += argtypes;
    *physname = stab_savestring(m, name.data(), name.size());
  }

  // An empty list is passed as an array holding just the terminator, not as null, because null
  // argument types are what parse_methods takes for a stub. *physname is already set by now.
  if (*argtypes == '\0' || is_dtor) {
    auto** none = m->arena.array<debug_type*>(1);
    return debug_make_method_type(m, return_type, class_type, none, false);
  }
  bool varargs = false;
  // The name length tells the demangler where the function name ends, which matters when the name
  // itself contains "__".
  debug_type** args = stab_demangle_argtypes(m, r, *physname, &varargs, name_length);
  if (args == nullptr) return nullptr;
  return debug_make_method_type(m, return_type, class_type, args, varargs);
}
