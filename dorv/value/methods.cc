// Methods of C++ classes by name: the argument fit of an overload, the search through the
// class and its bases, member access with and without a call, destructor names, whether a
// name is a member of "this", and the locals "this" and "self".
#include <cstring>
#include <string>
#include <vector>

#include "dorv/cplus/cp_support.h"
#include "dorv/errors/errors.h"
#include "dorv/frame/frame.h"
#include "dorv/frame/frame_block.h"
#include "dorv/lang/language.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/memory.h"
#include "dorv/types/cp_abi.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "dorv/value/findvar.h"
#include "dorv/value/members.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"
#include "support/demangle.h"

namespace {

constexpr int kMaxNesting = 1000;
// Markers, not addresses: a result of the method search must be compared with both before it is
// used as a value.
value* const kNameMatched = reinterpret_cast<value*>(-1);
// A method whose declaration takes the arguments, but whose code is not in the program
// (an inline member the compiler never emitted).
value* const kNotInProgram = reinterpret_cast<value*>(-2);

// Guards recursion and loops over types, which would not end if the debug information described a
// type in terms of itself.
void check_depth(int depth) {
  if (depth > kMaxNesting) error(_("Value nesting exceeds 1000 levels."));
}

// The offset of virtual base i of t inside *argp's object at offset, reading the base's
// bytes from the program when they lie outside the value.
int virtual_base_offset(value* v, type* t, int i, int offset) {
  type* basetype = check_typedef(TYPE_BASECLASS(t, i));
  const unsigned char* base_bytes = value_contents(v) + offset;
  CORE_ADDR object = VALUE_ADDRESS(v) + value_offset(v) + offset;
  std::vector<unsigned char> read;
  if (offset < 0 || offset >= TYPE_LENGTH(t)) {
    read.resize(TYPE_LENGTH(basetype) > 0 ? TYPE_LENGTH(basetype) : 1);
    if (target_read_memory(object, read.data(), TYPE_LENGTH(basetype)) != 0) error(_("virtual baseclass botch"));
    base_bytes = read.data();
  }
  int boffset = baseclass_offset(t, i, base_bytes, object);
  if (boffset == -1) error(_("virtual baseclass botch"));
  return boffset;
}

// A method group's name as operator text when it is an old-style operator name.
bool group_name_matches(const char* group_name, const char* name) {
  std::string text;
  if (cplus_operator_text(group_name, &text)) return strcmp_iw(text.c_str(), name) == 0;
  return strcmp_iw(group_name, name) == 0;
}

// Gives a method value, null when the name is not there, or one of the markers. The class's own
// methods are tried before its bases, and offset is where t's part lies within *argp.
value* search_method_at(const char* name, value** argp, value** args, int offset, int* static_memfuncp, type* t,
                        int depth) {
  check_depth(depth);
  t = check_typedef(t);
  bool name_matched = false;
  bool not_in_program = false;
  for (int i = TYPE_NFN_FIELDS(t) - 1; i >= 0; i--) {
    const char* group_name = TYPE_FN_FIELDLIST_NAME(t, i);
    if (group_name == nullptr || !group_name_matches(group_name, name)) continue;
    int len = TYPE_FN_FIELDLIST_LENGTH(t, i);
    member_function* f = TYPE_FN_FIELDLIST1(t, i);
    name_matched = true;
    check_stub_method_group(t, i);
    if (len > 1 && args == nullptr) error(_("cannot resolve overloaded method `%s': no arguments supplied"), name);
    // A lone method needs no arguments to be chosen; if it has no code the search goes on in the
    // bases.
    if (len == 1 && args == nullptr) {
      value* v = value_fn_field(argp, f, 0, t, offset);
      if (v != nullptr) return v;
    }
    if (args == nullptr) continue;
    // The last declared overload that fits is tried first; fits are not ranked against each other.
    for (int j = len - 1; j >= 0; j--) {
      type* ftype = TYPE_FN_FIELD_TYPE(f, j);
      if (typecmp(TYPE_FN_FIELD_STATIC_P(f, j), TYPE_VARARGS(ftype), TYPE_NFIELDS(ftype), TYPE_FIELDS(ftype), args) ==
          0) {
        // The object decides which function runs, so this class's own version is not looked up
        // here.
        if (TYPE_FN_FIELD(f, j).voffset > 1) return value_virtual_fn_field(argp, f, j, t, offset);
        if (TYPE_FN_FIELD_STATIC_P(f, j) && static_memfuncp != nullptr) *static_memfuncp = 1;
        value* v = value_fn_field(argp, f, j, t, offset);
        if (v != nullptr) return v;
        // Only noted, since another overload or a base may still fit and have code.
        not_in_program = true;
      }
    }
  }
  for (int i = TYPE_N_BASECLASSES(t) - 1; i >= 0; i--) {
    // A virtual base has no fixed place, so its offset is worked out from the object; another base
    // at bit 64 lies 8 bytes in.
    int base_offset = BASETYPE_VIA_VIRTUAL(t, i) ? virtual_base_offset(*argp, t, i, offset)
                                                 : TYPE_FIELD_BITPOS(t, i) / 8;
    value* v = search_method_at(name, argp, args, offset + base_offset, static_memfuncp, TYPE_BASECLASS(t, i),
                                depth + 1);
    // The markers are checked before the null test, as they would pass for values. They do not end
    // the search: a later base may have a method that fits.
    if (v == kNameMatched) {
      name_matched = true;
    } else if (v == kNotInProgram) {
      not_in_program = true;
    } else if (v != nullptr) {
      return v;
    }
  }
  // Comes first because the arguments did fit somewhere; the other marker would blame them.
  if (not_in_program) return kNotInProgram;
  return name_matched ? kNameMatched : nullptr;
}

bool has_field(type* t, const char* name, int depth) {
  check_depth(depth);
  t = check_typedef(t);
  for (int i = TYPE_NFIELDS(t) - 1; i >= TYPE_N_BASECLASSES(t); i--) {
    const char* field_name = TYPE_FIELD_NAME(t, i);
    if (field_name != nullptr && strcmp_iw(field_name, name) == 0) return true;
  }
  // The class's own name inside it is the class, not its constructors: Rect::w and
  // (Shape*)this in a method of a Rect derived from Shape name types.
  const char* tag = type_name_no_tag(t);
  // For geo::Rect this is Rect, the name its constructors are listed under.
  std::string own = cp_class_own_name(tag != nullptr ? tag : "");
  for (int i = TYPE_NFN_FIELDS(t) - 1; i >= 0; i--)
    if (strcmp_iw(TYPE_FN_FIELDLIST_NAME(t, i), name) == 0 && own != TYPE_FN_FIELDLIST_NAME(t, i)) return true;
  if (name[0] == '~' && tag != nullptr && strcmp_iw(name + 1, tag) == 0) return true;
  for (int i = TYPE_N_BASECLASSES(t) - 1; i >= 0; i--)
    if (has_field(TYPE_BASECLASS(t, i), name, depth + 1)) return true;
  return false;
}

// The class among T and its bases whose name is SCOPE, or ends in "::" SCOPE.
type* find_named_base(type* t, const std::string& scope, int depth) {
  check_depth(depth);
  t = check_typedef(t);
  const char* own = type_name_no_tag(t);
  if (own != nullptr) {
    size_t len = strlen(own);
    // For scope Shape, geo::Shape matches: its length 10 exceeds 5 + 2, the tail from index 5 is
    // Shape and indexes 3 and 4 hold "::". OurShape fails, with "ur" in that place.
    if (scope == own || (len > scope.size() + 2 && own + (len - scope.size()) == scope &&
                         strncmp(own + len - scope.size() - 2, "::", 2) == 0))
      return t;
  }
  for (int i = 0; i < TYPE_N_BASECLASSES(t); i++)
    if (type* found = find_named_base(TYPE_BASECLASS(t, i), scope, depth + 1)) return found;
  return nullptr;
}

// "Base::member" of an object, the base named as in the source, without the scopes the
// class itself is in (c.Shape::name for a geo::Shape base): the member of that base.
value* member_of_named_base(value** argp, type* t, const char* name, const char* noun) {
  const char* sep = nullptr;
  // The last "::" splits the name: geo::Shape::name gives the scope geo::Shape and the member
  // name.
  for (const char* p = strstr(name, "::"); p != nullptr; p = strstr(p + 2, "::")) sep = p;
  // Null hands a name without a scope, or with nothing before or after its last "::", back to the
  // plain search.
  if (sep == nullptr || sep == name || sep[2] == '\0') return nullptr;
  std::string scope(name, sep - name);
  type* base = find_named_base(t, scope, 0);
  if (base == nullptr) error(_("There is no member named %s."), name);
  value* object = *argp;
  if (base != t) {
    const char* base_name = type_name_no_tag(base);
    object = base_name != nullptr ? search_struct_field(base_name, *argp, 0, t, 1) : nullptr;
    if (object == nullptr) error(_("There is no member named %s."), name);
  }
  return value_struct_elt(&object, nullptr, sep + 2, nullptr, noun);
}

}  // namespace

// Looks for a full symbol, then for a minimal one, and gives null when there is neither. On
// success *arg1p becomes the part of the object that belongs to t, so that the function gets the
// right this pointer.
value* value_fn_field(value** arg1p, member_function* f, int j, type* t, int) {
  const char* physname = TYPE_FN_FIELD_PHYSNAME(f, j);
  type* ftype = TYPE_FN_FIELD_TYPE(f, j);
  symbol* sym = lookup_symbol(physname, nullptr, VAR_DOMAIN, nullptr, nullptr);
  minimal_symbol* msym = nullptr;
  if (sym == nullptr) {
    msym = lookup_minimal_symbol(physname, nullptr, nullptr);
    if (msym == nullptr) return nullptr;
  }
  value* v = allocate_value(ftype);
  if (sym == nullptr)
    VALUE_ADDRESS(v) = SYMBOL_VALUE_ADDRESS(msym);
  else if (SYMBOL_CLASS(sym) == LOC_BLOCK)
    VALUE_ADDRESS(v) = block_entry_pc(sym->ginfo.value.block);
  else
    VALUE_ADDRESS(v) = sym->ginfo.value.address;
  // Going through a pointer cast adjusts the address to the base. This comes after the lookup, so
  // a null return leaves *arg1p alone, and the null tests keep t unused when the destructor path
  // passes it as null.
  if (arg1p != nullptr && *arg1p != nullptr && check_typedef(value_type(*arg1p)) != check_typedef(t))
    *arg1p = value_ind(value_cast(lookup_pointer_type(t), value_addr(*arg1p)));
  return v;
}

// Zero means the arguments fit; otherwise the result is one more than the index of the first that
// does not. t2 starts with the object and ends with null. Arguments for reference parameters may
// be replaced in t2 itself, so the caller's list can change.
int typecmp(int staticp, int varargs, int nargs, field* t1, value** t2) {
  if (t2 == nullptr) internal_error(__FILE__, __LINE__, _("typecmp: no argument list"));
  // A static method has no parameter for the object, so the first argument is skipped to line up
  // the lists.
  if (staticp) t2++;
  int i = 0;
  for (; i < nargs && TYPE_CODE(t1[i].type) != TYPE_CODE_VOID; i++) {
    // Too few arguments do not fit; default arguments are not considered.
    if (t2[i] == nullptr) return i + 1;
    type* tt1 = check_typedef(t1[i].type);
    type* tt2 = check_typedef(value_type(t2[i]));
    // Only the type codes have to agree, so a structure passed for any structure reference is
    // turned into a reference here.
    if (TYPE_CODE(tt1) == TYPE_CODE_REF && TYPE_CODE(check_typedef(TYPE_TARGET_TYPE(tt1))) == TYPE_CODE(tt2)) {
      t2[i] = TYPE_CODE(tt2) == TYPE_CODE_ARRAY ? value_coerce_array(t2[i]) : value_ref(t2[i]);
      continue;
    }
    for (int depth = 0; TYPE_CODE(tt1) == TYPE_CODE_REF || TYPE_CODE(tt1) == TYPE_CODE_PTR; depth++) {
      check_depth(depth);
      tt1 = check_typedef(TYPE_TARGET_TYPE(tt1));
    }
    for (int depth = 0;
         TYPE_CODE(tt2) == TYPE_CODE_ARRAY || TYPE_CODE(tt2) == TYPE_CODE_PTR || TYPE_CODE(tt2) == TYPE_CODE_REF;
         depth++) {
      check_depth(depth);
      tt2 = check_typedef(TYPE_TARGET_TYPE(tt2));
    }
    // What is left after pointers, references and arrays are stripped is compared by code alone:
    // int* and long* both end in TYPE_CODE_INT and fit.
    if (TYPE_CODE(tt1) == TYPE_CODE(tt2)) continue;
    if (TYPE_CODE(t1[i].type) != TYPE_CODE(value_type(t2[i]))) return i + 1;
  }
  // With two parameters and three arguments i is 2 and t2[2] is not null, so the result is 3
  // unless the method takes varargs.
  if (varargs || t2[i] == nullptr) return 0;
  return i + 1;
}

value* search_struct_method(const char* name, value** argp, value** args, int offset, int* static_memfuncp,
                            type* t) {
  return search_method_at(name, argp, args, offset, static_memfuncp, t, 0);
}

// Null args asks for a member, data before methods; otherwise something to call is sought, methods
// before data. In both, *argp is replaced by the object itself once pointers and references are
// followed.
value* value_struct_elt(value** argp, value** args, const char* name, int* static_memfuncp, const char* noun) {
  value* v = coerce_array(*argp);
  type* t = check_typedef(value_type(v));
  for (int depth = 0; TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF; depth++) {
    check_depth(depth);
    v = value_ind(v);
    if (TYPE_CODE(check_typedef(value_type(v))) != TYPE_CODE_FUNC) v = coerce_array(v);
    t = check_typedef(value_type(v));
  }
  *argp = v;
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)
    error(_("Attempt to extract a component of a value that is not a %s."), noun);
  // Cleared up front, as the searches below only ever set it to 1.
  if (static_memfuncp != nullptr) *static_memfuncp = 0;

  if (args == nullptr) {
    if (value* found = member_of_named_base(argp, t, name, noun)) return found;
    if (value* found = search_struct_field(name, *argp, 0, t, 0)) return found;
    if (destructor_name_p(name, t)) error(_("Cannot get value of destructor"));
    value* method = search_struct_method(name, argp, nullptr, 0, nullptr, t);
    // Caught before the null test, or a marker would be returned as a value.
    if (method == kNameMatched || method == kNotInProgram) error(_("Cannot take address of method %s."), name);
    if (method != nullptr) return method;
    if (HAVE_CPLUS_STRUCT(t) && TYPE_NFN_FIELDS(t) > 0) error(_("There is no member or method named %s."), name);
    error(_("There is no member named %s."), name);
  }

  if (destructor_name_p(name, t)) {
    if (args[1] != nullptr) error(_("destructor should not have any argument"));
    int m_index, f_index;
    if (get_destructor_fn_field(t, &m_index, &f_index)) {
      value* v2 = value_fn_field(nullptr, TYPE_FN_FIELDLIST1(t, m_index), f_index, nullptr, 0);
      if (v2 != nullptr) return v2;
    }
    error(_("could not find destructor function named %s."), name);
  }
  value* method = search_struct_method(name, argp, args, 0, static_memfuncp, t);
  // Found, but with no code to call: the caller says so in its own words.
  if (method == kNotInProgram) return nullptr;
  if (method == kNameMatched)
    error(_("One of the arguments you tried to pass to %s could not be converted to what the function wants."), name);
  if (method != nullptr) return method;
  // A data member that holds a function pointer can be called; it is no method, so the
  // object is not passed to it (as for a static member function).
  if (value* member = search_struct_field(name, *argp, 0, t, 0)) {
    if (static_memfuncp != nullptr && function_pointer_member_p(member)) *static_memfuncp = 1;
    return member;
  }
  error(_("Structure has no component named %s."), name);
}

bool function_pointer_member_p(value* member) {
  type* t = check_typedef(value_type(member));
  return TYPE_CODE(t) == TYPE_CODE_PTR && TYPE_CODE(check_typedef(TYPE_TARGET_TYPE(t))) == TYPE_CODE_FUNC;
}

// A name with ~ that is not this class's destructor is an error, not a no, so 0 means only that
// the name does not start with ~.
int destructor_name_p(const char* name, type* t) {
  if (name[0] != '~') return 0;
  const char* dname = type_name_no_tag(t);
  // A class in a namespace or class is named by its last component: N::S has ~S.
  if (cp_class_own_name(dname != nullptr ? dname : "") != name + 1)
    error(_("name of destructor must equal name of class"));
  return 1;
}

// Only types are followed, from the pointer to its class, so the object itself is not read.
int check_field(value* v, const char* name) {
  type* t = value_type(v);
  for (int depth = 0;; depth++) {
    check_depth(depth);
    t = check_typedef(t);
    if (TYPE_CODE(t) != TYPE_CODE_PTR && TYPE_CODE(t) != TYPE_CODE_REF) break;
    t = TYPE_TARGET_TYPE(t);
  }
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)
    error(_("Internal error: `this' is not an aggregate"));
  return has_field(t, name, 0);
}

bool language_name_is_member_of_this(const char* name) {
  // Zero keeps this quiet: without a frame, a function or an object the answer is simply false.
  value* v = value_of_this(0);
  return v != nullptr && check_field(v, name);
}

// Each step needs the one before it: frame, function, its block, symbol, value. A step that finds
// nothing raises an error if complain is set and gives null otherwise.
value* value_of_local(const char* name, int complain) {
  frame_info* frame = deprecated_safe_get_selected_frame();
  if (frame == nullptr) {
    if (complain) error(_("no frame selected"));
    return nullptr;
  }
  symbol* func = get_frame_function(frame);
  if (func == nullptr) {
    if (complain) error(_("no `%s' in nameless context"), name);
    return nullptr;
  }
  const block* b = func->ginfo.value.block;
  if (dict_empty(b->dict)) {
    if (complain) error(_("no args, no `%s'"), name);
    return nullptr;
  }
  // Only the function's outermost block is searched, where its parameters are; locals of inner
  // blocks are not found.
  symbol* sym = lookup_block_symbol(b, name, nullptr, VAR_DOMAIN);
  if (sym == nullptr) {
    if (complain) error(_("current stack frame does not contain a variable named `%s'"), name);
    return nullptr;
  }
  value* ret = read_var_value(sym, frame);
  if (ret == nullptr && complain) error(_("`%s' argument unreadable"), name);
  return ret;
}

value* value_of_this(int complain) {
  return value_of_local(current_language->la_language == language_objc ? "self" : "this", complain);
}
