// Defaults for the array-descriptor, packed-array, record, variant, tagged and fixed-type
// services of Ada. They know plain arrays and records only: every test for a descriptor,
// a packed array, an aligner, a wrapper, a variant part or a tag answers "not such a
// type", and the conversions hand back what they were given. Each is weak, so the module
// that builds the real services replaces it simply by defining it.
#include <cstdarg>
#include <cstring>

#include "dorv/ada/ada_lang.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/lang/language.h"
#include "dorv/output/pager.h"
#include "dorv/print/valprint.h"
#include "dorv/shell/pending.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/members.h"
#include "dorv/value/valarith.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

// Supplies replaceable definitions that work on plain types and values. The array functions strip
// a pointer or reference with desc_base_type, then step through nested array types, one level for
// each dimension; bounds, lengths and index types all come from that walk. The record functions go
// through the fields in order, and most of them pass over the names that ada_is_ignored_field
// rejects. Because each function can be replaced separately, they call one another by their public
// names and pick up a replacement wherever one is linked in.
#define WEAK __attribute__((weak))

// The largest object size in bytes that check_size accepts; a type of exactly this length still
// passes.
WEAK int varsize_limit = 65536;
WEAK int warnings_issued = 0;

// Prints the first two warnings and only counts the later ones. The counter goes up before the
// test, so it also records the calls that printed nothing.
WEAK void lim_warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  warnings_issued += 1;
  if (warnings_issued <= 2) vwarning(format, args);
  va_end(args);
}

WEAK type* ada_check_typedef(type* t) { return t == nullptr ? nullptr : check_typedef(t); }

// Strips one level of pointer or reference, so the array functions accept an array or a pointer to
// one. Null stays null.
WEAK type* desc_base_type(type* t) {
  if (t == nullptr) return nullptr;
  t = ada_check_typedef(t);
  if (TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF)
    return ada_check_typedef(TYPE_TARGET_TYPE(t));
  return t;
}

WEAK int ada_is_array_descriptor_type(type*) { return 0; }
WEAK int ada_is_bogus_array_descriptor(type*) { return 0; }
WEAK int ada_is_packed_array_type(type*) { return 0; }
WEAK type* decode_packed_array_type(type*) { return nullptr; }
WEAK value* decode_packed_array(value* arr) { return arr; }

WEAK int ada_is_direct_array_type(type* t) {
  if (t == nullptr) return 0;
  t = ada_check_typedef(t);
  return TYPE_CODE(t) == TYPE_CODE_ARRAY || ada_is_array_descriptor_type(t);
}

// Peels off any number of pointers and references before the test, unlike
// ada_is_simple_array_type, which allows a single pointer and no reference.
WEAK int ada_is_array_type(type* t) {
  while (t != nullptr && (TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF))
    t = ada_check_typedef(TYPE_TARGET_TYPE(t));
  return ada_is_direct_array_type(t);
}

WEAK int ada_is_simple_array_type(type* t) {
  if (t == nullptr) return 0;
  t = ada_check_typedef(t);
  return TYPE_CODE(t) == TYPE_CODE_ARRAY ||
         (TYPE_CODE(t) == TYPE_CODE_PTR && TYPE_CODE(ada_check_typedef(TYPE_TARGET_TYPE(t))) == TYPE_CODE_ARRAY);
}

WEAK type* ada_type_of_array(value* arr, int) { return value_type(arr); }
WEAK value* ada_coerce_to_simple_array(value* arr) { return arr; }
WEAK type* ada_coerce_to_simple_array_type(type* t) { return t; }

WEAK value* ada_coerce_to_simple_array_ptr(value* arr) { return arr; }

// The packed array printer fetches its elements through this call, so with this definition in
// place it stops with the error at the first element.
WEAK value* ada_value_primitive_packed_val(value*, const unsigned char*, long, int, int, type*) {
  error(_("packed fields are not supported here"));
}

// Applies one subscript for each dimension, from the outermost inwards; an arity of 0 returns the
// array itself.
WEAK value* ada_value_subscript(value* arr, int arity, value** ind) {
  value* elt = arr;
  for (int k = 0; k < arity; k++) {
    // k is the number of subscripts already applied. Three subscripts on a two-dimensional array
    // fail at k = 2, and the message says that 2 were expected.
    if (TYPE_CODE(ada_check_typedef(value_type(elt))) != TYPE_CODE_ARRAY) error(_("too many subscripts (%d expected)"), k);
    elt = value_subscript(elt, value_pos_atr(ind[k]));
  }
  return elt;
}

WEAK value* ada_value_ptr_subscript(value* arr, type*, int arity, value** ind) {
  return ada_value_subscript(value_ind(arr), arity, ind);
}

// Both bounds are included while value_slice takes a count, so 3 .. 7 asks for 5 elements and 5 ..
// 4 for none.
WEAK value* ada_value_slice(value* array, int low, int high) { return value_slice(array, low, high - low + 1); }
WEAK value* ada_value_slice_ptr(value* array_ptr, type*, int low, int high) {
  return value_slice(value_ind(array_ptr), low, high - low + 1);
}

// Counts the dimensions, which are stored as arrays of arrays: a pointer to an array of arrays of
// integers gives 2. A type that is not an array gives 0.
WEAK int ada_array_arity(type* t) {
  if (t == nullptr) return 0;
  t = desc_base_type(t);
  int arity = 0;
  while (TYPE_CODE(t) == TYPE_CODE_ARRAY) {
    arity += 1;
    t = ada_check_typedef(TYPE_TARGET_TYPE(t));
  }
  return arity;
}

// Steps inwards by nindices dimensions, or by all of them if the number is negative. It stops
// early at the first type that is not an array.
WEAK type* ada_array_element_type(type* t, int nindices) {
  t = desc_base_type(t);
  int k = nindices < 0 ? ada_array_arity(t) : nindices;
  while (k > 0 && t != nullptr && TYPE_CODE(t) == TYPE_CODE_ARRAY) {
    t = ada_check_typedef(TYPE_TARGET_TYPE(t));
    k -= 1;
  }
  return t;
}

// Dimensions are numbered from 1, so dimension 2 takes one step inwards. A number above the arity
// gives null.
WEAK type* ada_index_type(type* t, int n) {
  t = desc_base_type(t);
  if (n > ada_array_arity(t)) return nullptr;
  for (int i = 1; i < n; i++) t = ada_check_typedef(TYPE_TARGET_TYPE(t));
  type* result = TYPE_INDEX_TYPE(t);
  if (result == nullptr) return nullptr;
  // A range is only the constraint on the index, so the type it ranges over is returned when it
  // has one.
  if (TYPE_CODE(result) == TYPE_CODE_RANGE && TYPE_TARGET_TYPE(result) != nullptr) return TYPE_TARGET_TYPE(result);
  return result;
}

// Returns the low bound of dimension n when which is 0 and the high bound otherwise. The index
// type is also stored if typep is not null.
WEAK LONGEST ada_array_bound_from_type(type* arr_type, int n, int which, type** typep) {
  type* t = desc_base_type(arr_type);
  // This check comes first because the walk below relies on there being n nested arrays.
  if (n < 1 || n > ada_array_arity(t)) error(_("invalid dimension number to '%s"), which == 0 ? "first" : "last");
  for (int i = 1; i < n; i++) t = ada_check_typedef(TYPE_TARGET_TYPE(t));
  type* range = TYPE_INDEX_TYPE(t);
  if (typep != nullptr)
    *typep = TYPE_CODE(range) == TYPE_CODE_RANGE && TYPE_TARGET_TYPE(range) != nullptr ? TYPE_TARGET_TYPE(range) : range;
  return which == 0 ? TYPE_LOW_BOUND(range) : TYPE_HIGH_BOUND(range);
}

WEAK value* ada_array_bound(value* arr, int n, int which) {
  type* index_type = nullptr;
  // The bound is read from the type alone; the contents of the array are not looked at.
  LONGEST v = ada_array_bound_from_type(value_type(arr), n, which, &index_type);
  return value_from_longest(index_type, v);
}

WEAK value* ada_array_length(value* arr, int n) {
  type* index_type = nullptr;
  LONGEST low = ada_array_bound_from_type(value_type(arr), n, 0, &index_type);
  LONGEST high = ada_array_bound_from_type(value_type(arr), n, 1, nullptr);
  // Both bounds are included, so 1 .. 0 gives 0. The result is a 32-bit integer and not an index
  // value, since a length need not lie in the index range.
  return value_from_longest(builtin_type_int32, high - low + 1);
}

WEAK value* empty_array(type* arr_type, int low) {
  // A high bound one below the low bound makes the length zero while keeping the requested low
  // bound: low 1 gives 1 .. 0.
  type* index = create_range_type(nullptr, TYPE_INDEX_TYPE(arr_type), low, low - 1);
  type* elt = TYPE_TARGET_TYPE(arr_type);
  return allocate_value(create_array_type(nullptr, elt, index));
}

// The caller passes a type whose typedefs are already resolved, since a typedef would fall through
// to the error.
WEAK LONGEST discrete_type_high_bound(type* t) {
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_RANGE: return TYPE_HIGH_BOUND(t);
    // An enumeration keeps the value of each literal in the field's bit position, so the last
    // field gives the high bound as long as the literals are in ascending order.
    case TYPE_CODE_ENUM: return TYPE_FIELD_BITPOS(t, TYPE_NFIELDS(t) - 1);
    case TYPE_CODE_BOOL: return 1;
    case TYPE_CODE_CHAR:
    case TYPE_CODE_INT:
      // One unsigned byte gives 255. Eight bytes are handled apart because a shift by 64 is
      // undefined; -1 has the same bits as the largest unsigned value.
      if (TYPE_UNSIGNED(t)) return TYPE_LENGTH(t) >= 8 ? -1 : static_cast<LONGEST>((1ULL << (TYPE_LENGTH(t) * 8)) - 1);
      return static_cast<LONGEST>((1ULL << (TYPE_LENGTH(t) * 8 - 1)) - 1);
    default: error(_("Unexpected type in discrete_type_high_bound."));
  }
}

WEAK LONGEST discrete_type_low_bound(type* t) {
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_RANGE: return TYPE_LOW_BOUND(t);
    case TYPE_CODE_ENUM: return TYPE_FIELD_BITPOS(t, 0);
    case TYPE_CODE_BOOL: return 0;
    case TYPE_CODE_CHAR:
    case TYPE_CODE_INT:
      if (TYPE_UNSIGNED(t)) return 0;
      // One signed byte gives -128, and two give -32768.
      return -static_cast<LONGEST>(1ULL << (TYPE_LENGTH(t) * 8 - 1));
    default: error(_("Unexpected type in discrete_type_low_bound."));
  }
}

WEAK type* base_type(type* t) {
  while (t != nullptr && TYPE_CODE(t) == TYPE_CODE_RANGE) {
    // A range without a target, or with itself as target, is its own base; without this test the
    // loop would reach null or never end.
    if (TYPE_TARGET_TYPE(t) == t || TYPE_TARGET_TYPE(t) == nullptr) return t;
    t = TYPE_TARGET_TYPE(t);
  }
  return t;
}

WEAK value* ada_value_assign(value* toval, value* fromval) { return value_assign(toval, fromval); }

// Stores val into the container's own copy of its contents, at the place where the component lies.
// Target memory is not written here.
WEAK void value_assign_to_component(value* container, value* component, value* val) {
  // The place is the difference of the two addresses: a container at 1000 and a component at 1008
  // give offset 8.
  int offset = static_cast<int>(VALUE_ADDRESS(component) + value_offset(component) -
                               (VALUE_ADDRESS(container) + value_offset(container)));
  int len = TYPE_LENGTH(value_type(component));
  if (offset < 0 || offset + len > TYPE_LENGTH(value_type(container)))
    error(_("Cannot assign this kind of component"));
  // The conversion must come before the copy, because len is the component's length and val may
  // have another size or representation.
  val = value_cast(value_type(component), val);
  memcpy(value_contents_raw(container) + offset, value_contents(val), len);
}

WEAK void check_size(type* t) {
  if (TYPE_LENGTH(t) > varsize_limit) error(_("object size is larger than varsize-limit"));
}

WEAK void ada_print_array_index(value* index_value, ui_file* stream, int format, int pretty) {
  LA_VALUE_PRINT(index_value, stream, format, pretty);
  fprintf_filtered(stream, " => ");
}

// Falls back to the tag name when the type has no name of its own. The result can still be null,
// so callers that print it must test it.
WEAK const char* ada_type_name(type* t) {
  if (t == nullptr) return nullptr;
  if (TYPE_NAME(t) != nullptr) return TYPE_NAME(t);
  return TYPE_TAG_NAME(t);
}

// Looks for a type symbol as seen from the selected block, then for a structure tag. An object of
// the same name is passed over instead of being returned.
WEAK symbol* ada_find_any_symbol(const char* name) {
  symbol* sym = standard_lookup(name, get_selected_block(nullptr), VAR_DOMAIN);
  if (sym != nullptr && SYMBOL_CLASS(sym) == LOC_TYPEDEF) return sym;
  return standard_lookup(name, nullptr, STRUCT_DOMAIN);
}

WEAK type* ada_find_any_type(const char* name) {
  symbol* sym = ada_find_any_symbol(name);
  return sym != nullptr ? sym->type : nullptr;
}

// Returns 1 if type0 should replace type1. A null or void type1 gives way, and a named type beats
// an unnamed one; otherwise the answer is 0, which keeps the first of two equally good candidates.
WEAK int ada_prefer_type(type* type0, type* type1) {
  if (type1 == nullptr) return 1;
  if (type0 == nullptr) return 0;
  if (TYPE_CODE(type1) == TYPE_CODE_VOID) return 1;
  if (TYPE_CODE(type0) == TYPE_CODE_VOID) return 0;
  if (TYPE_NAME(type1) == nullptr && TYPE_NAME(type0) != nullptr) return 1;
  return 0;
}

// With no renaming found, write_var_or_type goes on with the candidate it already has.
WEAK symbol* ada_find_renaming_symbol(const char*, const block*) { return nullptr; }
WEAK int ada_is_tagged_type(type*, int) { return 0; }
WEAK int ada_is_tag_type(type*) { return 0; }
WEAK type* ada_tag_type(value*) { error(_("Attempt to take the tag of an untagged value")); }
WEAK value* ada_value_tag(value*) { error(_("Attempt to take the tag of an untagged value")); }
WEAK const char* ada_tag_name(value*) { return nullptr; }
WEAK type* ada_parent_type(type*) { return nullptr; }
WEAK int ada_is_parent_field(type*, int) { return 0; }
WEAK int ada_is_wrapper_field(type*, int) { return 0; }
WEAK int ada_is_variant_part(type*, int) { return 0; }
WEAK int ada_is_others_clause(type*, int) { return 0; }
WEAK int ada_is_ignored_field(type* t, int field_num) {
  if (field_num < 0 || field_num > TYPE_NFIELDS(t)) return 1;
  const char* name = TYPE_FIELD_NAME(t, field_num);
  // Names that start with an underscore are treated as internal, except "_parent", which counts as
  // an ordinary field here.
  return name == nullptr || name[0] == '\0' || (name[0] == '_' && strcmp(name, "_parent") != 0);
}
WEAK const char* ada_variant_discrim_name(type*) { return ""; }
WEAK type* ada_variant_discrim_type(type*, type*) { return builtin_type(current_dorvarch)->builtin_int; }
WEAK type* ada_find_parallel_type(type*, const char*) { return nullptr; }
WEAK int ada_which_variant_applies(type*, type*, const unsigned char*) { return -1; }

// Reads an encoded number at str[k], where a trailing 'm' means minus. For "x12m" and k = 1 it
// stores -12 and the new position 4. If no digit stands there it returns 0 and leaves both outputs
// untouched.
WEAK int ada_scan_number(const char* str, int k, LONGEST* r, int* new_k) {
  if (str[k] < '0' || str[k] > '9') return 0;
  // The digits are added up in an unsigned type, so a number that is too long wraps around instead
  // of causing signed overflow.
  ULONGEST value = 0;
  while (str[k] >= '0' && str[k] <= '9') value = value * 10 + static_cast<ULONGEST>(str[k++] - '0');
  LONGEST result = static_cast<LONGEST>(value);
  if (str[k] == 'm') {
    result = -result;
    k += 1;
  }
  if (r != nullptr) *r = result;
  if (new_k != nullptr) *new_k = k;
  return 1;
}

// Finds a visible field by name and reports its type and place through whichever outputs are not
// null. A null name matches nothing, so the whole record is walked and the visible fields are
// counted.
WEAK int find_struct_field(const char* name, type* t, int offset, type** field_type_p, int* byte_offset_p,
                           int* bit_offset_p, int* bit_size_p, int* index_p) {
  t = ada_check_typedef(t);
  for (int i = 0; i < TYPE_NFIELDS(t); i++) {
    if (ada_is_ignored_field(t, i)) continue;
    if (name != nullptr && field_name_match(TYPE_FIELD_NAME(t, i), name)) {
      int bit_pos = static_cast<int>(TYPE_FIELD_BITPOS(t, i));
      if (field_type_p != nullptr) *field_type_p = TYPE_FIELD_TYPE(t, i);
      // Bit position 37 becomes byte 4, added to the caller's offset, and bit 5.
      if (byte_offset_p != nullptr) *byte_offset_p = offset + bit_pos / 8;
      if (bit_offset_p != nullptr) *bit_offset_p = bit_pos % 8;
      if (bit_size_p != nullptr) *bit_size_p = TYPE_FIELD_BITSIZE(t, i);
      return 1;
    }
    // The count is added to what the caller stored, so it must be set beforehand. After a match it
    // holds the number of visible fields passed before it.
    if (index_p != nullptr) *index_p += 1;
  }
  return 0;
}

WEAK int num_visible_fields(type* t) {
  int n = 0;
  find_struct_field(nullptr, t, 0, nullptr, nullptr, nullptr, nullptr, &n);
  return n;
}

// The index starts at 0 and counts visible fields only. With the fields _tag, x and y, index 1
// selects y. An index past the last visible field gives null.
WEAK value* ada_index_struct_field(int index, value* arg, int offset, type* t) {
  t = ada_check_typedef(t);
  for (int i = 0; i < TYPE_NFIELDS(t); i++) {
    if (ada_is_ignored_field(t, i)) continue;
    if (index-- == 0) return value_primitive_field(arg, offset, i, t);
  }
  return nullptr;
}

// Takes a record, a reference to one or a pointer to one. With no_err set, both a missing field
// and a value that is not a record give null.
WEAK value* ada_value_struct_elt(value* arg, const char* name, int no_err) {
  arg = ada_coerce_ref(arg);
  type* t = ada_check_typedef(value_type(arg));
  if (TYPE_CODE(t) == TYPE_CODE_PTR) {
    arg = ada_value_ind(arg);
    t = ada_check_typedef(value_type(arg));
  }
  if (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION) {
    for (int i = 0; i < TYPE_NFIELDS(t); i++) {
      if (!ada_is_ignored_field(t, i) && field_name_match(TYPE_FIELD_NAME(t, i), name))
        return value_primitive_field(arg, 0, i, t);
    }
  } else if (!no_err) {
    error(_("Attempt to extract a component of a value that is not a record."));
  }
  if (no_err) return nullptr;
  error(_("There is no member named %s."), name);
}

WEAK type* ada_lookup_struct_elt_type(type* t, const char* name, int refok, int noerr, int* dispp) {
  if (t == nullptr) return nullptr;
  t = ada_check_typedef(t);
  // With refok set, every level of pointer and reference is removed, whereas ada_value_struct_elt
  // follows one pointer.
  if (refok) {
    while (TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF) t = ada_check_typedef(TYPE_TARGET_TYPE(t));
  }
  if (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION) {
    for (int i = 0; i < TYPE_NFIELDS(t); i++) {
      if (TYPE_FIELD_NAME(t, i) != nullptr && field_name_match(TYPE_FIELD_NAME(t, i), name)) {
        // The byte offset is added to what the caller stored and left alone when nothing matches,
        // so offsets can be summed over nested records.
        if (dispp != nullptr) *dispp += static_cast<int>(TYPE_FIELD_BITPOS(t, i) / 8);
        return TYPE_FIELD_TYPE(t, i);
      }
    }
  }
  if (noerr) return nullptr;
  error(_("Type %s has no component named %s"), ada_type_name(t) != nullptr ? ada_type_name(t) : "(null)", name);
}

WEAK type* ada_to_fixed_type(type* t, const unsigned char*, CORE_ADDR, value*, int) { return t; }
WEAK type* to_static_fixed_type(type* t) { return t; }
WEAK type* static_unwrap_type(type* t) { return t; }
WEAK type* to_fixed_range_type(const char*, value*, objfile*) { return nullptr; }
WEAK int ada_is_aligner_type(type*) { return 0; }
WEAK type* ada_aligned_type(type* t) { return t; }
WEAK const unsigned char* ada_aligned_value_addr(type*, const unsigned char* valaddr) { return valaddr; }
WEAK value* unwrap_value(value* val) { return val; }
WEAK value* ada_to_fixed_value(value* val) { return val; }
WEAK value* ada_value_ind(value* val) { return value_ind(val); }
WEAK value* ada_coerce_ref(value* val) {
  if (TYPE_CODE(value_type(val)) == TYPE_CODE_REF) return coerce_ref(val);
  return val;
}

// Builds a value from bytes already at hand, or from target memory when valaddr is null. In the
// second case reading is put off until the contents are needed.
WEAK value* value_from_contents_and_address(type* t, const unsigned char* valaddr, CORE_ADDR address) {
  value* v;
  if (valaddr == nullptr) {
    v = value_at_lazy(t, address);
  } else {
    v = allocate_value(t);
    memcpy(value_contents_raw(v), valaddr, TYPE_LENGTH(t));
    // Copied bytes with a nonzero address are marked as living in memory there; address 0 leaves
    // the value without a location.
    if (address != 0) {
      VALUE_LVAL(v) = lval_memory;
      VALUE_ADDRESS(v) = address;
    }
  }
  return v;
}

// Reads a variable by its source name as seen from the selected block. Exactly one symbol must
// match; otherwise the result is null if err_msg is null, and an error with that text if not.
WEAK value* get_var_value(const char* name, const char* err_msg) {
  ada_symbol_candidate* syms = nullptr;
  int nsyms = ada_lookup_symbol_list(ada_encode(name), get_selected_block(nullptr), VAR_DOMAIN, &syms);
  if (nsyms != 1) {
    if (err_msg == nullptr) return nullptr;
    // The message is passed as an argument so that a percent sign in it is not taken as a format.
    error(("%s"), err_msg);
  }
  return value_of_variable(syms[0].sym, syms[0].block);
}
