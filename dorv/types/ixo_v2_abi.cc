// The version-2 C++ ABI (names mangled before "_Z"): constructor, destructor, virtual-table
// and operator names, virtual calls through "_vt" tables, run-time types and the offsets of
// virtual bases reached through the "_vb" pointers stored in objects.
//
// A version-2 virtual-table entry is either a function pointer or a record whose first field
// is the "this" adjustment and whose third is the function pointer.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dorv/cplus/cp_support.h"
#include "dorv/cplus/demangle_style.h"
#include "dorv/errors/errors.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/cp_abi.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "dorv/value/valarith.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"
#include "support/demangle.h"

namespace {

cp_abi_ops ixo_v2_abi_ops;

ctor_kinds ixov2_is_constructor_name(const char* name) {
  if ((name[0] == '_' && name[1] == '_' &&
       (isdigit(static_cast<unsigned char>(name[2])) || name[2] == 'Q' || name[2] == 't')) ||
      strncmp(name, "__ct__", 6) == 0)
    return complete_object_ctor;
  return static_cast<ctor_kinds>(0);
}

dtor_kinds ixov2_is_destructor_name(const char* name) {
  if ((name[0] == '_' && is_cplus_marker(name[1]) && name[2] == '_') || strncmp(name, "__dt__", 6) == 0)
    return complete_object_dtor;
  return static_cast<dtor_kinds>(0);
}

int ixov2_is_vtable_name(const char* name) {
  return ((strncmp(name, "_VT", 3) == 0 || strncmp(name, "_vt", 3) == 0) && is_cplus_marker(name[3])) ||
         strncmp(name, "__vt_", 5) == 0;
}

int ixov2_is_operator_name(const char* name) { return strncmp(name, "operator", 8) == 0; }

value* ixov2_virtual_fn_field(value** arg1p, member_function* f, int j, type* t, int) {
  value* arg1 = *arg1p;
  type* context = TYPE_FN_FIELD(f, j).fcontext != nullptr ? TYPE_FN_FIELD(f, j).fcontext : TYPE_VPTR_BASETYPE(t);
  if (context == nullptr) error(_("I'm confused:  virtual function table has bad type"));
  value* index = value_from_longest(builtin_type_int32, TYPE_FN_FIELD_VOFFSET(f, j));
  type* context_type = check_typedef(context);
  if (check_typedef(value_type(arg1)) != context_type)
    arg1 = value_ind(value_cast(lookup_pointer_type(context_type), value_addr(arg1)));
  int fieldno = get_vptr_fieldno(context_type, nullptr);
  if (fieldno < 0) error(_("I'm confused:  virtual function table has bad type"));
  value* vtbl = value_primitive_field(arg1, 0, fieldno, context_type);
  type* vtbl_type = check_typedef(value_type(vtbl));
  value* entry;
  if (TYPE_CODE(vtbl_type) == TYPE_CODE_PTR && TYPE_CODE(check_typedef(TYPE_TARGET_TYPE(vtbl_type))) == TYPE_CODE_ARRAY)
    entry = value_subscript(value_ind(vtbl), index);
  else
    entry = value_ind(value_add(vtbl, index));
  type* entry_type = check_typedef(value_type(entry));
  value* vfn;
  if (TYPE_CODE(entry_type) == TYPE_CODE_STRUCT && TYPE_NFIELDS(entry_type) >= 3) {
    // The record adjusts the object before the call.
    set_value_offset(arg1, value_offset(arg1) + static_cast<int>(value_as_long(value_field(entry, 0))));
    if (!value_lazy(arg1)) {
      set_value_lazy(arg1, 1);
      value_fetch_lazy(arg1);
    }
    vfn = value_field(entry, 2);
  } else if (TYPE_CODE(entry_type) == TYPE_CODE_PTR) {
    vfn = entry;
  } else {
    error(_("I'm confused:  virtual function table has bad type"));
  }
  deprecated_set_value_type(vfn, lookup_pointer_type(TYPE_FN_FIELD_TYPE(f, j)));
  *arg1p = arg1;
  return vfn;
}

type* ixov2_value_rtti_type(value* v, int* full, int* top, int* using_enc) {
  if (full != nullptr) *full = 0;
  if (top != nullptr) *top = -1;
  if (using_enc != nullptr) *using_enc = 0;
  type* known_type = check_typedef(value_type(v));
  if (TYPE_CODE(known_type) != TYPE_CODE_STRUCT) return nullptr;
  type* vptr_class = nullptr;
  int fieldno = get_vptr_fieldno(known_type, &vptr_class);
  if (fieldno < 0 || vptr_class == nullptr) return nullptr;
  if (check_typedef(vptr_class) != known_type) {
    v = value_cast(vptr_class, v);
    known_type = check_typedef(vptr_class);
    if (using_enc != nullptr) *using_enc = 1;
  }
  if (VALUE_ADDRESS(value_field(v, fieldno)) == 0) return nullptr;
  CORE_ADDR vtbl = value_as_address(value_field(v, fieldno));
  minimal_symbol* vtable_symbol = lookup_minimal_symbol_by_pc(vtbl);
  if (vtable_symbol == nullptr || SYMBOL_LINKAGE_NAME(vtable_symbol) == nullptr ||
      !is_vtable_name(SYMBOL_LINKAGE_NAME(vtable_symbol)))
    return nullptr;
  char* demangled = cplus_demangle(SYMBOL_LINKAGE_NAME(vtable_symbol), DEMANGLE_PARAMS | DEMANGLE_ANSI);
  if (demangled == nullptr) return nullptr;
  std::string class_name = demangled;
  free(demangled);
  class_name = class_name.substr(0, class_name.find(' '));
  type* rtti_type = cp_lookup_rtti_type(class_name.c_str(), nullptr);
  if (rtti_type == nullptr) return nullptr;
  if (TYPE_N_BASECLASSES(rtti_type) > 1 && full != nullptr) {
    // The vptr's place in the run-time type tells how far the object starts before it.
    int rtti_fieldno = TYPE_VPTR_FIELDNO(rtti_type);
    if (top != nullptr && rtti_fieldno >= 0 && rtti_fieldno < TYPE_NFIELDS(rtti_type))
      *top = TYPE_FIELD_BITPOS(rtti_type, rtti_fieldno) / 8;
    if (top != nullptr && *top > 0 && TYPE_LENGTH(known_type) >= TYPE_LENGTH(rtti_type)) *full = 1;
  } else if (full != nullptr) {
    *full = 1;
  }
  return rtti_type;
}

// Whether field i of t is the pointer to its virtual base basetype ("_vb$B", "_vb.B", "__vb_B").
bool vb_match(type* t, int i, type* basetype) {
  const char* name = TYPE_FIELD_NAME(t, i);
  if (name == nullptr) return false;
  bool is_vb_pointer = (name[0] == '_' && name[1] == 'v' && name[2] == 'b' && is_cplus_marker(name[3])) ||
                       strncmp(name, "__vb_", 5) == 0;
  if (!is_vb_pointer) return false;
  type* field_type = check_typedef(TYPE_FIELD_TYPE(t, i));
  if (TYPE_CODE(field_type) != TYPE_CODE_PTR) return false;
  // Nameless bases are the same type; named ones may be copies of one name.
  type* target = TYPE_TARGET_TYPE(field_type);
  if (target == basetype) return true;
  const char* target_name = TYPE_NAME(target);
  const char* wanted = TYPE_NAME(basetype);
  return target_name != nullptr && wanted != nullptr && strcmp(target_name, wanted) == 0;
}

int ixov2_baseclass_offset(type* t, int index, const unsigned char* valaddr, CORE_ADDR address) {
  type* basetype = TYPE_BASECLASS(t, index);
  if (!BASETYPE_VIA_VIRTUAL(t, index)) return TYPE_FIELD_BITPOS(t, index) / 8;
  int n_baseclasses = TYPE_N_BASECLASSES(t);
  for (int i = n_baseclasses; i < TYPE_NFIELDS(t); i++) {
    if (!vb_match(t, i, basetype)) continue;
    CORE_ADDR base = unpack_pointer(TYPE_FIELD_TYPE(t, i), valaddr + TYPE_FIELD_BITPOS(t, i) / 8);
    return static_cast<int>(base - address);
  }
  // The pointer may live in one of the following bases.
  for (int i = index + 1; i < n_baseclasses; i++) {
    int offset = baseclass_offset(t, i, valaddr, address);
    if (offset != 0) return offset;
  }
  return -1;
}

}  // namespace

void _initialize_ixo_v2_abi() {
  ixo_v2_abi_ops.shortname = "ixo-v2";
  ixo_v2_abi_ops.longname = "Ixo C++ Version 2 ABI";
  ixo_v2_abi_ops.doc = "C++ Version 2 ABI";
  ixo_v2_abi_ops.is_constructor_name = ixov2_is_constructor_name;
  ixo_v2_abi_ops.is_destructor_name = ixov2_is_destructor_name;
  ixo_v2_abi_ops.is_vtable_name = ixov2_is_vtable_name;
  ixo_v2_abi_ops.is_operator_name = ixov2_is_operator_name;
  ixo_v2_abi_ops.virtual_fn_field = ixov2_virtual_fn_field;
  ixo_v2_abi_ops.rtti_type = ixov2_value_rtti_type;
  ixo_v2_abi_ops.baseclass_offset = ixov2_baseclass_offset;
  register_cp_abi(&ixo_v2_abi_ops);
  set_cp_abi_as_auto_default("ixo-v2");
}
