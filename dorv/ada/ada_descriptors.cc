// Ada array descriptors: fat pointers (a record of a data pointer and a bounds pointer),
// thin pointers (the data address, with the bounds record just before the data), and the
// bounds records themselves ("LB0", "UB0", ... per dimension).
#include <cstring>

#include "dorv/ada/ada_types.h"
#include "dorv/errors/errors.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace {

// Bound names of the eight dimensions a bounds record describes.
const char* const bound_name[] = {"LB0", "UB0", "LB1", "UB1", "LB2", "UB2", "LB3", "UB3",
                                  "LB4", "UB4", "LB5", "UB5", "LB6", "UB6", "LB7", "UB7"};
// Two names stand for each dimension, so the sixteen names cover eight. The functions that index
// bound_name check the dimension against this limit first, since a larger one would read past the
// table.
constexpr int max_bound_dimensions = 8;

bool ends_with(const char* name, const char* suffix) {
  size_t len = strlen(name), slen = strlen(suffix);
  return len >= slen && strcmp(name + len - slen, suffix) == 0;
}

int field_index(type* t, const char* name) {
  for (int i = 0; i < TYPE_NFIELDS(t); i++)
    if (TYPE_FIELD_NAME(t, i) != nullptr && strcmp(TYPE_FIELD_NAME(t, i), name) == 0) return i;
  return -1;
}

// The component NAME of a descriptor record value, or null.
value* record_component(value* v, const char* name) {
  type* t = ada_check_typedef(value_type(v));
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT) return nullptr;
  int i = field_index(t, name);
  if (i < 0) return nullptr;
  return ada_value_primitive_field(v, 0, i, t);
}

// A recorded size of zero means an ordinary, unpacked field, whose size then comes from its type:
// a 4-byte field gives 32 bits.
int field_bitsize(type* t, int i) {
  int size = TYPE_FIELD_BITSIZE(t, i);
  return size > 0 ? size : 8 * TYPE_LENGTH(ada_check_typedef(TYPE_FIELD_TYPE(t, i)));
}

}  // namespace

// Strips one level of pointer or reference, and typedefs on both sides of it, so that the callers
// accept a descriptor record as well as a pointer or reference to one. Null gives null.
type* desc_base_type(type* t) {
  if (t == nullptr) return nullptr;
  t = ada_check_typedef(t);
  if (t != nullptr && (TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF))
    return ada_check_typedef(TYPE_TARGET_TYPE(t));
  return t;
}

// The suffix of the type name decides, not the layout. The second suffix admits the parallel type
// that thin_descriptor_type returns, so that thin_data_pntr can pass that type back through
// desc_data_type.
int is_thin_pntr(type* t) {
  const char* name = ada_type_name(desc_base_type(t));
  return name != nullptr && (ends_with(name, "___XUT") || ends_with(name, "___XUT___XVE"));
}

// A type already named "___XVE" is returned as it is, so a second call changes nothing. Otherwise
// the parallel type is preferred, and the base type serves when there is none.
type* thin_descriptor_type(type* t) {
  type* base = desc_base_type(t);
  if (base == nullptr) return nullptr;
  const char* name = ada_type_name(base);
  if (name != nullptr && ends_with(name, "___XVE")) return base;
  type* alt = ada_find_parallel_type(base, "___XVE");
  return alt != nullptr ? alt : base;
}

int is_thick_pntr(type* t) {
  t = desc_base_type(t);
  return t != nullptr && TYPE_CODE(t) == TYPE_CODE_STRUCT && field_index(t, "P_BOUNDS") >= 0;
}

// The result is the bounds record itself, not the pointer to it. Null means that no bounds record
// was found, which desc_arity turns into 0 dimensions.
type* desc_bounds_type(type* t) {
  if (is_thin_pntr(t)) {
    t = thin_descriptor_type(t);
    if (t == nullptr) return nullptr;
    int i = field_index(t, "BOUNDS");
    return i < 0 ? nullptr : ada_check_typedef(TYPE_FIELD_TYPE(t, i));
  }
  if (is_thick_pntr(t)) {
    type* base = desc_base_type(t);
    type* r = ada_check_typedef(TYPE_FIELD_TYPE(base, field_index(base, "P_BOUNDS")));
    if (r != nullptr && (TYPE_CODE(r) == TYPE_CODE_PTR || TYPE_CODE(r) == TYPE_CODE_REF))
      return ada_check_typedef(TYPE_TARGET_TYPE(r));
  }
  return nullptr;
}

value* desc_bounds(value* arr) {
  type* t = ada_check_typedef(value_type(arr));
  if (is_thin_pntr(t)) {
    type* bounds_type = desc_bounds_type(t);
    if (bounds_type == nullptr) error(_("Bad KEMB array descriptor"));
    // A pointer holds the data address as its value; for the object itself, the address is where
    // the object lies.
    CORE_ADDR addr = TYPE_CODE(t) == TYPE_CODE_PTR ? value_as_address(arr) : VALUE_ADDRESS(arr) + value_offset(arr);
    // The bounds record ends where the data begins: with data at 1016 and a 16-byte record, the
    // bounds pointer is 1000.
    return value_from_longest(lookup_pointer_type(bounds_type), static_cast<LONGEST>(addr - TYPE_LENGTH(bounds_type)));
  }
  if (is_thick_pntr(t)) {
    value* p_bounds = record_component(ada_coerce_ref(arr), "P_BOUNDS");
    if (p_bounds == nullptr) error(_("Bad KEMB array descriptor"));
    type* pt = ada_check_typedef(value_type(p_bounds));
    if (TYPE_CODE(pt) == TYPE_CODE_PTR) return p_bounds;
    error(_("Bad KEMB array descriptor"));
  }
  return nullptr;
}

type* desc_data_type(type* t) {
  if (is_thin_pntr(t)) {
    type* d = thin_descriptor_type(t);
    // The array is the second field of the record, after the bounds, so a type with fewer than two
    // fields has no data to describe.
    if (d == nullptr || TYPE_NFIELDS(d) < 2) return nullptr;
    return lookup_pointer_type(desc_base_type(TYPE_FIELD_TYPE(d, 1)));
  }
  if (is_thick_pntr(t)) {
    type* base = desc_base_type(t);
    int i = field_index(base, "P_ARRAY");
    return i < 0 ? nullptr : TYPE_FIELD_TYPE(base, i);
  }
  return nullptr;
}

value* thin_data_pntr(value* val) {
  type* t = value_type(val);
  type* data_type = desc_data_type(thin_descriptor_type(t));
  // The cast works on a copy, so that the caller's value keeps its own type.
  if (TYPE_CODE(ada_check_typedef(t)) == TYPE_CODE_PTR) return value_cast(data_type, value_copy(val));
  return value_from_longest(data_type, static_cast<LONGEST>(VALUE_ADDRESS(val) + value_offset(val)));
}

value* desc_data(value* arr) {
  type* t = value_type(arr);
  if (is_thin_pntr(t)) return thin_data_pntr(arr);
  if (is_thick_pntr(t)) {
    value* data = record_component(ada_coerce_ref(arr), "P_ARRAY");
    if (data == nullptr) error(_("Bad KEMB array descriptor"));
    return data;
  }
  return nullptr;
}

// Dimensions count from 1, and WHICH is 0 for the lower bound and 1 for the upper: dimension 2
// with WHICH 1 gives index 3, "UB1". BOUNDS may be the record or a pointer to it.
value* desc_one_bound(value* bounds, int i, int which) {
  if (i < 1 || i > max_bound_dimensions) error(_("Bad KEMB array descriptor bounds"));
  if (TYPE_CODE(ada_check_typedef(value_type(bounds))) == TYPE_CODE_PTR) bounds = value_ind(bounds);
  value* b = record_component(bounds, bound_name[2 * (i - 1) + which]);
  if (b == nullptr) error(_("Bad KEMB array descriptor bounds"));
  return b;
}

// These four take the fields by position, data pointer first and bounds pointer second, while
// desc_data and desc_bounds find them by name. Both views hold only for a record laid out in that
// order.
int fat_pntr_data_bitpos(type* t) { return TYPE_FIELD_BITPOS(desc_base_type(t), 0); }
int fat_pntr_data_bitsize(type* t) { return field_bitsize(desc_base_type(t), 0); }
int fat_pntr_bounds_bitpos(type* t) { return TYPE_FIELD_BITPOS(desc_base_type(t), 1); }
int fat_pntr_bounds_bitsize(type* t) { return field_bitsize(desc_base_type(t), 1); }

int desc_bound_bitpos(type* t, int i, int which) {
  t = desc_base_type(t);
  // The field number follows the order LB0, UB0, LB1, UB1: dimension 2 with WHICH 0 is field 2.
  // The range test comes before any use of it.
  int f = 2 * (i - 1) + which;
  if (i < 1 || i > max_bound_dimensions || f >= TYPE_NFIELDS(t)) error(_("Bad KEMB array descriptor bounds"));
  return TYPE_FIELD_BITPOS(t, f);
}

int desc_bound_bitsize(type* t, int i, int which) {
  t = desc_base_type(t);
  int f = 2 * (i - 1) + which;
  if (i < 1 || i > max_bound_dimensions || f >= TYPE_NFIELDS(t)) error(_("Bad KEMB array descriptor bounds"));
  return field_bitsize(t, f);
}

type* desc_index_type(type* t, int i) {
  t = desc_base_type(t);
  if (t == nullptr || TYPE_CODE(t) != TYPE_CODE_STRUCT) return nullptr;
  if (i < 1 || i > max_bound_dimensions) error(_("Bad KEMB array descriptor bounds"));
  // The type of the lower bound stands for the index type of the dimension.
  int f = field_index(t, bound_name[2 * (i - 1)]);
  return f < 0 ? nullptr : TYPE_FIELD_TYPE(t, f);
}

// Each dimension takes two fields, so a record of four fields describes two dimensions.
int desc_arity(type* t) {
  t = desc_base_type(t);
  return t == nullptr ? 0 : TYPE_NFIELDS(t) / 2;
}

int ada_is_direct_array_type(type* t) {
  if (t == nullptr) return 0;
  t = ada_check_typedef(t);
  return TYPE_CODE(t) == TYPE_CODE_ARRAY || ada_is_array_descriptor_type(t);
}

// Pointers and references are followed to any depth before the test, unlike in
// ada_is_direct_array_type.
int ada_is_array_type(type* t) {
  while (t != nullptr && (TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF))
    t = TYPE_TARGET_TYPE(t);
  return ada_is_direct_array_type(t);
}

int ada_is_simple_array_type(type* t) {
  if (t == nullptr) return 0;
  t = ada_check_typedef(t);
  return TYPE_CODE(t) == TYPE_CODE_ARRAY ||
         (TYPE_CODE(t) == TYPE_CODE_PTR && TYPE_TARGET_TYPE(t) != nullptr &&
          TYPE_CODE(ada_check_typedef(TYPE_TARGET_TYPE(t))) == TYPE_CODE_ARRAY);
}

int ada_is_array_descriptor_type(type* t) {
  if (t == nullptr) return 0;
  t = ada_check_typedef(t);
  type* data_type = desc_data_type(t);
  if (data_type == nullptr) return 0;
  data_type = ada_check_typedef(data_type);
  // The data may be given as the array itself or as a pointer to it. Either way the bounds record
  // must also describe at least one dimension for the type to count as a descriptor.
  bool array_data = TYPE_CODE(data_type) == TYPE_CODE_ARRAY ||
                    (TYPE_CODE(data_type) == TYPE_CODE_PTR && TYPE_TARGET_TYPE(data_type) != nullptr &&
                     TYPE_CODE(ada_check_typedef(TYPE_TARGET_TYPE(data_type))) == TYPE_CODE_ARRAY);
  return array_data && desc_arity(desc_bounds_type(t)) > 0;
}

// True for a record that has one of the descriptor's fields but fails the full test, such as one
// with P_ARRAY and no P_BOUNDS.
int ada_is_bogus_array_descriptor(type* t) {
  if (t == nullptr) return 0;
  t = ada_check_typedef(t);
  return TYPE_CODE(t) == TYPE_CODE_STRUCT && (field_index(t, "P_BOUNDS") >= 0 || field_index(t, "P_ARRAY") >= 0) &&
         !ada_is_array_descriptor_type(t);
}
