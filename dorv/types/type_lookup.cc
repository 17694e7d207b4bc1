// Types by name (typedef names, tags, members), and small predicates over types.
#include <cstring>
#include <string>

#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/output/pager.h"
#include "dorv/symtab/lookup.h"
#include "dorv/lang/language.h"
#include "dorv/print/c_print.h"
#include "dorv/varobj/wrapper.h"
#include "dorv/target/target.h"
#include "dorv/types/cp_abi.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/arch/registry.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

// Finds types by name and answers questions about them. Lookups by typedef name or tag go through
// the symbol tables and raise an error on a miss, unless the caller passes noerr where that is
// offered. Member lookup strips typedefs, pointers and references, then searches the type and its
// bases recursively. The predicates mostly resolve typedefs first, since a typedef has a code of
// its own that would hide the real one. Symbols are searched before the language's primitive
// types, so a program's own typedef wins over a primitive of the same name.
type* lookup_typename(const char* name, const block* block, int noerr) {
  type* t = lookup_domain_type(name, block, TYPE_LOOKUP_TYPEDEF);
  if (t == nullptr) t = language_lookup_primitive_type_by_name(current_language, current_dorvarch, name);
  if (t == nullptr && !noerr) error(_("No type named %s."), name);
  return t;
}

type* lookup_unsigned_typename(const char* name) {
  std::string uns = std::string("unsigned ") + name;
  return lookup_typename(uns.c_str(), nullptr, 0);
}

// Tries the explicit spelling quietly, then the bare name: "int" is looked up as "signed int" and
// then as "int". Only the second lookup may raise an error, so the message carries the name the
// caller gave.
type* lookup_signed_typename(const char* name) {
  std::string sgn = std::string("signed ") + name;
  type* t = lookup_typename(sgn.c_str(), nullptr, 1);
  if (t != nullptr) return t;
  return lookup_typename(name, nullptr, 0);
}

namespace {

// Returns only a type of the wanted kind. Both none and wrong are format strings that take the
// name as their single argument. error does not return, which is why no null check or final return
// follows the calls.
type* lookup_tag(const char* name, const block* block, type_code code, const char* none, const char* wrong) {
  type* t = lookup_domain_type(name, block, TYPE_LOOKUP_STRUCT_DOMAIN);
  if (t == nullptr) error(none, name);
  if (TYPE_CODE(t) == code) return t;
  // A C++ class record that says it was declared as a union.
  if (code == TYPE_CODE_UNION && TYPE_CPLUS_SPECIFIC(t) != nullptr && HAVE_CPLUS_STRUCT(t) &&
      TYPE_DECLARED_TYPE(t) == 1)
    return t;
  error(wrong, name);
}

}  // namespace

type* lookup_struct(const char* name, const block* block) {
  return lookup_tag(name, block, TYPE_CODE_STRUCT, _("No struct type named %s."),
                    _("This context has class, union or enum %s, not a struct."));
}
type* lookup_union(const char* name, const block* block) {
  return lookup_tag(name, block, TYPE_CODE_UNION, _("No union type named %s."),
                    _("This context has class, struct or enum %s, not a union."));
}
type* lookup_enum(const char* name, const block* block) {
  return lookup_tag(name, block, TYPE_CODE_ENUM, _("No enum type named %s."),
                    _("This context has class, struct or union %s, not an enum."));
}

// Builds the instance's name and looks it up as an ordinary type. For "vec" and a type named "int"
// the key is "vec<int >"; the space before the bracket is part of the key. An unnamed argument
// type contributes an empty string.
type* lookup_template_type(const char* name, type* t, const block* block) {
  std::string full = std::string(name) + "<" + (TYPE_NAME(t) != nullptr ? TYPE_NAME(t) : "") + " >";
  type* found = lookup_domain_type(full.c_str(), block, TYPE_LOOKUP_TYPEDEF);
  if (found == nullptr) error(_("No template type named %s."), name);
  if (TYPE_CODE(found) != TYPE_CODE_STRUCT) error(_("This context has class, union or enum %s, not a struct."), name);
  return found;
}

namespace {

// Prints the start of the message itself, because type_print writes to a stream, and leaves the
// tail to error. The result reads like "Type T has no component named x." The name is used only
// when middle is given.
[[noreturn]] void type_error(type* t, const char* middle, const char* name, const char* tail) {
  target_terminal_ours();
  // Pending normal output is flushed first so that it appears ahead of the message.
  dorv_flush(dorv_stdout);
  fprintf_unfiltered(dorv_stderr, "Type ");
  type_print(t, "", dorv_stderr, -1);
  if (middle != nullptr) {
    fprintf_unfiltered(dorv_stderr, "%s", middle);
    fputs_unfiltered(name, dorv_stderr);
  }
  error("%s", tail);
}

}  // namespace

namespace {

// The member's type in t, its anonymous members or its base classes; null when none.
// Corrupt files can nest (or loop) without end, so the depth is bounded.
type* find_struct_elt_type(type* t, const char* name, int depth) {
  if (depth > 1000) error(_("Value nesting exceeds 1000 levels."));
  t = check_typedef(t);
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION) return nullptr;
  // Base classes occupy the first fields, so with 2 bases and 5 fields the members are 4 down to 2
  // and the bases 1 and 0. Without a C++ record every field is a member.
  int nbases = TYPE_CPLUS_SPECIFIC(t) != nullptr ? TYPE_N_BASECLASSES(t) : 0;
  for (int i = TYPE_NFIELDS(t) - 1; i >= nbases; i--) {
    const char* fname = TYPE_FIELD_NAME(t, i);
    if (fname != nullptr && strcmp_iw(fname, name) == 0) return TYPE_FIELD_TYPE(t, i);
    // An unnamed field may be an anonymous struct or union, whose members count as members of t.
    // For any other type the nested call returns null and the search goes on.
    if (fname == nullptr || fname[0] == '\0') {
      type* found = find_struct_elt_type(TYPE_FIELD_TYPE(t, i), name, depth + 1);
      if (found != nullptr) return found;
    }
  }
  // Bases are tried only after all of the type's own members, so a member of the derived class
  // hides one of the same name in a base.
  for (int i = nbases - 1; i >= 0; i--) {
    type* found = find_struct_elt_type(TYPE_FIELD_TYPE(t, i), name, depth + 1);
    if (found != nullptr) return found;
  }
  return nullptr;
}

}  // namespace

// With noerr set, a missing member gives null; a type that is not a struct or union is still an
// error.
type* lookup_struct_elt_type(type* t, const char* name, int noerr) {
  for (int depth = 0;; depth++) {
    // Typedefs are resolved on each round, because a typedef may stand for a pointer and a pointer
    // may lead to another typedef.
    t = check_typedef(t);
    if (TYPE_CODE(t) != TYPE_CODE_PTR && TYPE_CODE(t) != TYPE_CODE_REF) break;
    if (depth > 1000) error(_("Value nesting exceeds 1000 levels."));
    t = TYPE_TARGET_TYPE(t);
  }
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)
    type_error(t, nullptr, nullptr, _(" is not a structure or union type."));
  type* found = find_struct_elt_type(t, name, 0);
  if (found != nullptr || noerr) return found;
  type_error(t, " has no component named ", name, ".");
}

// Returns the field number of the vptr, and through basetypep the class that holds it. A negative
// stored number means not known yet, so the bases are searched in order and the first hit wins.
// When none is found the result is -1 and basetypep is left untouched.
int get_vptr_fieldno(type* t, struct type** basetypep) {
  t = check_typedef(t);
  if (TYPE_VPTR_FIELDNO(t) < 0) {
    int nbases = TYPE_CPLUS_SPECIFIC(t) != nullptr && (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION)
                     ? TYPE_N_BASECLASSES(t)
                     : 0;
    for (int i = 0; i < nbases; i++) {
      type* basetype;
      // A local receives the base type, so it can be cached even when the caller passed null for
      // basetypep.
      int fieldno = get_vptr_fieldno(TYPE_BASECLASS(t, i), &basetype);
      if (fieldno >= 0) {
        // Cached only within one object file.
        if (TYPE_OBJFILE(t) == TYPE_OBJFILE(TYPE_BASECLASS(t, i))) {
          TYPE_VPTR_FIELDNO(t) = static_cast<short>(fieldno);
          TYPE_VPTR_BASETYPE(t) = basetype;
        }
        if (basetypep != nullptr) *basetypep = basetype;
        return fieldno;
      }
    }
    return -1;
  }
  if (basetypep != nullptr) *basetypep = TYPE_VPTR_BASETYPE(t);
  return TYPE_VPTR_FIELDNO(t);
}

// Gives the position of the first destructor found: the name list and the overload within it. The
// two outputs are written only when the result is 1.
int get_destructor_fn_field(type* t, int* method_indexp, int* field_indexp) {
  for (int i = 0; i < TYPE_NFN_FIELDS(t); i++) {
    member_function* f = TYPE_FN_FIELDLIST1(t, i);
    for (int j = 0; j < TYPE_FN_FIELDLIST_LENGTH(t, i); j++) {
      if (is_destructor_name(f[j].physname) != 0) {
        *method_indexp = i;
        *field_indexp = j;
        return 1;
      }
    }
  }
  return 0;
}

int can_dereference(type* t) {
  t = check_typedef(t);
  return t != nullptr && TYPE_CODE(t) == TYPE_CODE_PTR && TYPE_CODE(TYPE_TARGET_TYPE(t)) != TYPE_CODE_VOID;
}

int is_integral_type(type* t) {
  t = check_typedef(t);
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_ENUM:
    case TYPE_CODE_FLAGS:
    case TYPE_CODE_INT:
    case TYPE_CODE_RANGE:
    case TYPE_CODE_CHAR:
    case TYPE_CODE_BOOL:
      return 1;
    default:
      return 0;
  }
}

int is_ancestor(type* base, type* dclass) {
  base = check_typedef(base);
  dclass = check_typedef(dclass);
  if (base == dclass) return 1;
  // The same class can be described by separate type nodes, so equal names count as equal classes.
  // A class also counts as its own ancestor.
  if (TYPE_NAME(base) != nullptr && TYPE_NAME(dclass) != nullptr && strcmp(TYPE_NAME(base), TYPE_NAME(dclass)) == 0)
    return 1;
  int nbases = TYPE_CPLUS_SPECIFIC(dclass) != nullptr && (TYPE_CODE(dclass) == TYPE_CODE_STRUCT || TYPE_CODE(dclass) == TYPE_CODE_UNION)
                   ? TYPE_N_BASECLASSES(dclass)
                   : 0;
  for (int i = 0; i < nbases; i++)
    if (is_ancestor(base, TYPE_BASECLASS(dclass, i))) return 1;
  return 0;
}

type* safe_parse_type(const char* p, int length) {
  ui_file* saved_stderr = dorv_stderr;
  // Messages written to dorv_stderr during the parse go into this temporary stream and are dropped
  // with it.
  dorv_stderr = ui_file_new();
  type* t = nullptr;
  int parsed = dorv_parse_and_eval_type(p, length, &t);
  // Must come before the restore, since dorv_stderr holds the only pointer to the temporary
  // stream.
  ui_file_delete(dorv_stderr);
  dorv_stderr = saved_stderr;
  // Text that names no type reads as void.
  if (!parsed || t == nullptr) return builtin_type(current_dorvarch)->builtin_void;
  return t;
}
