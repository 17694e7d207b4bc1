// Members named through their class or namespace ("C::m", "&C::m", "&C::f", "N::x"), the
// run-time type of a pointer's object and the complete object around a base-class value.
#include <cstring>
#include <string>

#include "dorv/cplus/cp_namespace.h"
#include "dorv/cplus/cp_support.h"
#include "dorv/errors/errors.h"
#include "dorv/infrun/stack.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/cp_abi.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "dorv/value/findvar.h"
#include "dorv/value/members.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"
#include "support/demangle.h"

namespace {

// A method's function value, or its address with want_address; null without a symbol.
value* method_symbol_value(member_function* f, int j, int want_address) {
  // Only full symbols are searched, by physname, so a method without one gives null even if its
  // code is in the program.
  symbol* s = lookup_symbol(TYPE_FN_FIELD_PHYSNAME(f, j), nullptr, VAR_DOMAIN, nullptr, nullptr);
  if (s == nullptr) return nullptr;
  value* v = read_var_value(s, nullptr);
  return want_address ? value_addr(v) : v;
}

// With is_virtual set, address is the method's offset in the virtual table; otherwise it is the
// address of its code.
value* method_pointer(type* method_type, CORE_ADDR address, int is_virtual) {
  value* result = allocate_value(lookup_methodptr_type(method_type));
  cplus_make_method_ptr(value_contents_writeable(result), address, is_virtual);
  return result;
}

// Looks at the class's own data members, then its methods, then its bases, then names nested in
// it. In the recursion domain stays the class that was named while offset adds up the way down to
// the base; null tells the caller to try its next base.
value* struct_elt_for_reference(type* domain, int offset, type* curtype, const char* name, type* intype,
                                int want_address, enum noside noside, int depth) {
  if (depth > 1000) error(_("Value nesting exceeds 1000 levels."));
  type* t = check_typedef(curtype);
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)
    error(_("Internal error: non-aggregate type to value_struct_elt_for_reference"));

  for (int i = TYPE_NFIELDS(t) - 1; i >= TYPE_N_BASECLASSES(t); i--) {
    const char* t_field_name = TYPE_FIELD_NAME(t, i);
    if (t_field_name == nullptr || strcmp(t_field_name, name) != 0) continue;
    if (TYPE_FIELD_STATIC(t, i)) {
      value* v = value_static_field(t, i);
      if (v == nullptr) error(_("static field %s has been optimized out"), name);
      return want_address ? value_addr(v) : v;
    }
    if (TYPE_FIELD_PACKED(t, i)) error(_("pointers to bitfield members not allowed"));
    // A member pointer holds a byte offset in domain: a member at bit 64 of a base at offset 16
    // gives 16 + (64 >> 3) = 24.
    if (want_address)
      return value_from_longest(lookup_memberptr_type(TYPE_FIELD_TYPE(t, i), domain),
                                offset + static_cast<LONGEST>(TYPE_FIELD_BITPOS(t, i) >> 3));
    // Without an object there are no contents to read, but when only the type is wanted an
    // allocated value of that type is enough.
    if (noside == EVAL_AVOID_SIDE_EFFECTS) return allocate_value(TYPE_FIELD_TYPE(t, i));
    error(_("Cannot reference non-static field \"%s\""), name);
  }

  if (name[0] == '~' && destructor_name_p(name, t)) error(_("member pointers to destructors not implemented yet"));

  for (int depth2 = 0; intype != nullptr && TYPE_CODE(intype) == TYPE_CODE_PTR; depth2++) {
    if (depth2 > 1000) error(_("Value nesting exceeds 1000 levels."));
    intype = TYPE_TARGET_TYPE(intype);
  }
  for (int i = TYPE_NFN_FIELDS(t) - 1; i >= 0; i--) {
    const char* t_field_name = TYPE_FN_FIELDLIST_NAME(t, i);
    if (t_field_name == nullptr) continue;
    std::string operator_text;
    if (cplus_operator_text(t_field_name, &operator_text)) t_field_name = operator_text.c_str();
    if (strcmp(t_field_name, name) != 0) continue;
    int len = TYPE_FN_FIELDLIST_LENGTH(t, i);
    member_function* f = TYPE_FN_FIELDLIST1(t, i);
    check_stub_method_group(t, i);
    int j = 0;
    // With no type to choose by, j stays 0, which can only stand for a lone method.
    // value_aggregate_elt passes no intype, so an overloaded name asked for through it ends here.
    if (intype == nullptr && len > 1) error(_("non-unique member `%s' requires type instantiation"), name);
    if (intype != nullptr) {
      // Types are compared by pointer, so intype has to be the method's own function type, its
      // pointers already stripped above.
      for (j = len - 1; j >= 0; j--)
        if (TYPE_FN_FIELD_TYPE(f, j) == intype) break;
      if (j < 0) error(_("no member function matches that type instantiation"));
    }
    if (TYPE_FN_FIELD_STATIC_P(f, j)) return method_symbol_value(f, j, want_address);
    // A virtual method is picked when the pointer is used on an object, so the pointer carries a
    // table offset and no symbol is looked up.
    if (TYPE_FN_FIELD(f, j).voffset > 1) {
      if (want_address)
        return method_pointer(TYPE_FN_FIELD_TYPE(f, j), static_cast<CORE_ADDR>(TYPE_FN_FIELD_VOFFSET(f, j)), 1);
      if (noside == EVAL_AVOID_SIDE_EFFECTS) return allocate_value(TYPE_FN_FIELD_TYPE(f, j));
      error(_("Cannot reference virtual member function \"%s\""), name);
    }
    symbol* s = lookup_symbol(TYPE_FN_FIELD_PHYSNAME(f, j), nullptr, VAR_DOMAIN, nullptr, nullptr);
    if (s == nullptr) return nullptr;
    value* v = read_var_value(s, nullptr);
    if (!want_address) return v;
    return method_pointer(TYPE_FN_FIELD_TYPE(f, j), value_as_address(value_addr(v)), 0);
  }

  for (int i = TYPE_N_BASECLASSES(t) - 1; i >= 0; i--) {
    int base_offset = BASETYPE_VIA_VIRTUAL(t, i) ? 0 : TYPE_FIELD_BITPOS(t, i) / 8;
    value* v = struct_elt_for_reference(domain, offset + base_offset, TYPE_BASECLASS(t, i), name, intype,
                                        want_address, noside, depth + 1);
    // The first base with a match wins, the last declared being tried first; a second match is not
    // looked for.
    if (v != nullptr) return v;
  }
  // Types nested in the class are found like members of a namespace.
  return value_maybe_namespace_elt(curtype, name, want_address, noside);
}

}  // namespace

value* value_aggregate_elt(type* curtype, const char* name, int want_address, enum noside noside) {
  type* t = check_typedef(curtype);
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION:
      return struct_elt_for_reference(curtype, 0, curtype, name, nullptr, want_address, noside, 0);
    case TYPE_CODE_NAMESPACE: return value_namespace_elt(curtype, name, want_address, noside);
    case TYPE_CODE_ENUM:
      // An enumerator named through its enumeration (a C++11 scoped enum's only form).
      // Its own name may carry the enclosing scopes (N::part for N::Kind::part).
      for (int i = 0; i < TYPE_NFIELDS(t); i++)
        if (TYPE_FIELD_NAME(t, i) != nullptr && strcmp(cp_unqualified_name(TYPE_FIELD_NAME(t, i)), name) == 0) {
          if (want_address) error(_("Attempt to take address of value not located in memory."));
          // An enumerator's number is kept in its field's bit position.
          return value_from_longest(curtype, TYPE_FIELD_BITPOS(t, i));
        }
      return nullptr;
    default: internal_error(__FILE__, __LINE__, _("non-aggregate type in value_aggregate_elt"));
  }
}

value* value_namespace_elt(type* curtype, const char* name, int want_address, enum noside noside) {
  value* retval = value_maybe_namespace_elt(curtype, name, want_address, noside);
  if (retval == nullptr) error(_("No symbol \"%s\" in namespace \"%s\"."), name, TYPE_TAG_NAME(curtype));
  return retval;
}

value* value_maybe_namespace_elt(type* curtype, const char* name, int want_address, enum noside noside) {
  const char* namespace_name = TYPE_TAG_NAME(curtype);
  if (namespace_name == nullptr) return nullptr;
  const block* b = get_selected_block(nullptr);
  symbol* sym = cp_lookup_symbol_namespace(namespace_name, name, nullptr, b, VAR_DOMAIN, nullptr);
  if (sym == nullptr) return nullptr;
  // A type's name has no value to read, so its type alone is handed back.
  if (noside == EVAL_AVOID_SIDE_EFFECTS && SYMBOL_CLASS(sym) == LOC_TYPEDEF) return allocate_value(sym->type);
  value* result = value_of_variable(sym, b);
  return want_address ? value_addr(result) : result;
}

// full, top and using_enc come out in the form value_full_object takes them, so a caller can pass
// them on with the type and save a second lookup.
type* value_rtti_target_type(value* v, int* full, int* top, int* using_enc) {
  // A reference reaches its object as a pointer does.
  value* object = TYPE_CODE(check_typedef(value_type(v))) == TYPE_CODE_REF ? coerce_ref(v) : value_ind(v);
  return value_rtti_type(object, full, top, using_enc);
}

value* value_full_object(value* argp, type* rtype, int xfull, int xtop, int xusing_enc) {
  type* real_type;
  int full = 0, top = -1, using_enc = 0;
  if (rtype != nullptr) {
    real_type = rtype;
    full = xfull;
    top = xtop;
    using_enc = xusing_enc;
  } else {
    real_type = value_rtti_type(argp, &full, &top, &using_enc);
  }
  if (real_type == nullptr || real_type == value_enclosing_type(argp)) return argp;
  // The value already holds the whole object's bytes, so changing the enclosing type is enough and
  // nothing is read.
  if (full) return value_change_enclosing_type(argp, real_type);
  // The complete object may begin before the value's own bytes, and only a value in memory has an
  // address to step back from.
  if (VALUE_LVAL(argp) != lval_memory) {
    warning(_("Couldn't retrieve complete object of RTTI type %s; object may be in register(s)."),
            TYPE_NAME(real_type) != nullptr ? TYPE_NAME(real_type) : "");
    return argp;
  }
  // The base part must keep its address. For a value at 0x1000 with embedded offset 8 and top 24:
  // without using_enc the object starts at 0xff0 and the part lies 24 in; with it the object
  // starts at 0xfe8 and the part lies 32 in. Both give 0x1008.
  value* new_val = value_at_lazy(real_type, VALUE_ADDRESS(argp) - top + (using_enc ? 0 : value_embedded_offset(argp)));
  // value_at_lazy gave the complete type; the declared type is put back, leaving the complete one
  // as the enclosing type.
  deprecated_set_value_type(new_val, value_type(argp));
  set_value_embedded_offset(new_val, using_enc ? top + value_embedded_offset(argp) : top);
  return new_val;
}
