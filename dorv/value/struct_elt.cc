// Data members by name: the members of a structure or union, those of its anonymous
// members and of its base classes (a virtual base found through the C++ ABI), and the
// member access of the "." and "->" operators.
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/value/members.h"
#include "dorv/target/memory.h"
#include "dorv/types/cp_abi.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace {

constexpr int kMaxNesting = 1000;

value* search_struct_field_at(const char* name, value* arg1, int offset, type* t, int looking_for_baseclass,
                              int depth);

// The part of arg1 that is virtual base i of t, the object's part at offset.
value* virtual_base_part(value* arg1, int offset, type* t, int i) {
  type* basetype = check_typedef(TYPE_BASECLASS(t, i));
  value* part = allocate_value(basetype);
  CORE_ADDR object = VALUE_ADDRESS(arg1) + value_offset(arg1) + offset;
  int boffset = baseclass_offset(t, i, value_contents(arg1) + offset, object);
  if (boffset == -1) error(_("virtual baseclass botch"));
  if (boffset + offset < 0 || boffset + offset >= TYPE_LENGTH(t)) {
    // The base lies outside the bytes the value holds: read it from the program.
    CORE_ADDR base_addr = object + boffset;
    if (target_read_memory(base_addr, value_contents_raw(part), TYPE_LENGTH(basetype)) != 0)
      error(_("virtual baseclass botch"));
    VALUE_LVAL(part) = lval_memory;
    VALUE_ADDRESS(part) = base_addr;
    return part;
  }
  VALUE_LVAL(part) = VALUE_LVAL(arg1);
  VALUE_ADDRESS(part) = VALUE_ADDRESS(arg1);
  VALUE_FRAME_ID(part) = VALUE_FRAME_ID(arg1);
  set_value_offset(part, value_offset(arg1) + offset + boffset);
  if (value_lazy(arg1))
    set_value_lazy(part, 1);
  else
    memcpy(value_contents_raw(part), value_contents_raw(arg1) + offset + boffset, TYPE_LENGTH(basetype));
  return part;
}

value* search_members(const char* name, value* arg1, int offset, type* t, int depth) {
  for (int i = TYPE_NFIELDS(t) - 1; i >= TYPE_N_BASECLASSES(t); i--) {
    const char* field_name = TYPE_FIELD_NAME(t, i);
    if (field_name != nullptr && strcmp_iw(field_name, name) == 0) {
      value* v;
      if (TYPE_FIELD_STATIC(t, i)) {
        v = value_static_field(t, i);
        if (v == nullptr) error(_("field %s is nonexistent or has been optimised out"), name);
      } else {
        v = value_primitive_field(arg1, offset, i, t);
        if (v == nullptr) error(_("there is no field named %s"), name);
      }
      return v;
    }
    type* field_type = check_typedef(TYPE_FIELD_TYPE(t, i));
    bool anonymous = field_name == nullptr || field_name[0] == '\0' ||
                     (TYPE_CODE(field_type) == TYPE_CODE_UNION && strcmp(field_name, "else") == 0);
    if (!anonymous || (TYPE_CODE(field_type) != TYPE_CODE_STRUCT && TYPE_CODE(field_type) != TYPE_CODE_UNION))
      continue;
    int new_offset = offset;
    if (TYPE_CODE(field_type) == TYPE_CODE_STRUCT ||
        (TYPE_NFIELDS(field_type) > 0 && TYPE_FIELD_BITPOS(field_type, 0) == 0))
      new_offset += TYPE_FIELD_BITPOS(t, i) / 8;
    value* v = search_struct_field_at(name, arg1, new_offset, field_type, 0, depth + 1);
    if (v != nullptr) return v;
  }
  return nullptr;
}

value* search_struct_field_at(const char* name, value* arg1, int offset, type* t, int looking_for_baseclass,
                              int depth) {
  if (depth > kMaxNesting) error(_("Value nesting exceeds 1000 levels."));
  t = check_typedef(t);
  if (!looking_for_baseclass) {
    value* v = search_members(name, arg1, offset, t, depth);
    if (v != nullptr) return v;
  }
  for (int i = 0; i < TYPE_N_BASECLASSES(t); i++) {
    type* basetype = check_typedef(TYPE_BASECLASS(t, i));
    const char* base_name = type_name_no_tag(basetype);
    bool found_baseclass = looking_for_baseclass && base_name != nullptr && strcmp_iw(name, base_name) == 0;
    value* v;
    if (BASETYPE_VIA_VIRTUAL(t, i)) {
      value* part = virtual_base_part(arg1, offset, t, i);
      if (found_baseclass) return part;
      v = search_struct_field_at(name, part, 0, basetype, looking_for_baseclass, depth + 1);
    } else if (found_baseclass) {
      v = value_primitive_field(arg1, offset, i, t);
    } else {
      v = search_struct_field_at(name, arg1, offset + TYPE_FIELD_BITPOS(t, i) / 8, basetype, looking_for_baseclass,
                                 depth + 1);
    }
    if (v != nullptr) return v;
  }
  return nullptr;
}

}  // namespace

value* search_struct_field(const char* name, value* arg1, int offset, type* t, int looking_for_baseclass) {
  return search_struct_field_at(name, arg1, offset, t, looking_for_baseclass, 0);
}
