// Constructors of ranges, arrays, strings, sets, flag sets, vectors and composite types.
#include <climits>
#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/lang/language.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"

namespace {

// A new type on the owner, or the given storage smashed in place (keeping its owner).
type* new_or_reuse(type* result_type, objfile* owner) {
  if (result_type == nullptr) return alloc_type(owner);
  // smash_type() clears the owner along with the rest of the main type, so it is read first.
  objfile* keep = TYPE_OBJFILE(result_type);
  smash_type(result_type);
  TYPE_OBJFILE(result_type) = keep;
  // alloc_type() sets -1 itself, but a smashed type is left with 0, which would name the first
  // field.
  TYPE_VPTR_FIELDNO(result_type) = -1;
  return result_type;
}

field* alloc_fields(objfile* owner, int n) {
  return static_cast<field*>(type_owner_zalloc(owner, n * sizeof(field)));
}

}  // namespace

type* create_range_type(type* result_type, struct type* index_type, int low_bound, int high_bound) {
  result_type = new_or_reuse(result_type, TYPE_OBJFILE(index_type));
  TYPE_CODE(result_type) = TYPE_CODE_RANGE;
  TYPE_TARGET_TYPE(result_type) = index_type;
  // The size of a stub index type is not known yet, so the length is left alone and the flag
  // records that it is still owed.
  if (TYPE_STUB(index_type))
    TYPE_FLAGS(result_type) |= TYPE_FLAG_TARGET_STUB;
  else
    TYPE_LENGTH(result_type) = TYPE_LENGTH(check_typedef(index_type));
  TYPE_NFIELDS(result_type) = 2;
  // The bounds are stored as two fields, allocated on the owner of the result, which for reused
  // storage is the storage's own owner.
  TYPE_FIELDS(result_type) = alloc_fields(TYPE_OBJFILE(result_type), 2);
  TYPE_LOW_BOUND(result_type) = low_bound;
  TYPE_HIGH_BOUND(result_type) = high_bound;
  // A range such as 0..9 is unsigned, while -3..4 stays signed.
  if (low_bound >= 0) TYPE_FLAGS(result_type) |= TYPE_FLAG_UNSIGNED;
  return result_type;
}

type* create_array_type(type* result_type, struct type* element_type, struct type* range_type) {
  LONGEST low_bound, high_bound;
  result_type = new_or_reuse(result_type, TYPE_OBJFILE(range_type));
  TYPE_CODE(result_type) = TYPE_CODE_ARRAY;
  TYPE_TARGET_TYPE(result_type) = element_type;
  // A range without usable bounds is taken as 0..0, which gives an array of one element.
  if (get_discrete_bounds(range_type, &low_bound, &high_bound) < 0) low_bound = high_bound = 0;
  LONGEST length = 0;
  // Both bounds are inclusive, hence the + 1. A high bound below the low one, as in 0..-1, leaves
  // the length at 0.
  if (high_bound >= low_bound) length = TYPE_LENGTH(check_typedef(element_type)) * (high_bound - low_bound + 1);
  TYPE_LENGTH(result_type) = static_cast<int>(length);
  TYPE_NFIELDS(result_type) = 1;
  TYPE_FIELDS(result_type) = alloc_fields(TYPE_OBJFILE(result_type), 1);
  TYPE_INDEX_TYPE(result_type) = range_type;
  TYPE_VPTR_FIELDNO(result_type) = -1;
  // An unknown length is recomputed when the element becomes known.
  if (TYPE_LENGTH(result_type) == 0) TYPE_FLAGS(result_type) |= TYPE_FLAG_TARGET_STUB;
  return result_type;
}

type* create_string_type(type* result_type, struct type* range_type) {
  type* string_char_type = language_string_char_type(current_language, current_dorvarch);
  result_type = create_array_type(result_type, string_char_type, range_type);
  // A string type is an array of the current language's character type with a different code; its
  // fields and length stay as the array constructor set them.
  TYPE_CODE(result_type) = TYPE_CODE_STRING;
  return result_type;
}

type* create_set_type(type* result_type, struct type* domain_type) {
  result_type = new_or_reuse(result_type, TYPE_OBJFILE(domain_type));
  TYPE_CODE(result_type) = TYPE_CODE_SET;
  TYPE_NFIELDS(result_type) = 1;
  TYPE_FIELDS(result_type) = alloc_fields(TYPE_OBJFILE(result_type), 1);
  // For a stub domain the bounds are unknown, so the length is not computed here.
  if (!TYPE_STUB(domain_type)) {
    LONGEST low_bound, high_bound;
    if (get_discrete_bounds(domain_type, &low_bound, &high_bound) < 0) low_bound = high_bound = 0;
    // A domain of more members than a type's length can give bits to (a 64-bit integer)
    // is taken as one without bounds.
    ULONGEST bit_length = static_cast<ULONGEST>(high_bound) - static_cast<ULONGEST>(low_bound) + 1;
    // The subtraction is unsigned, so a full 64-bit domain wraps to a count of 0 and is caught
    // here. The upper limit keeps the byte length below within an int.
    if (high_bound < low_bound || bit_length == 0 || bit_length > static_cast<ULONGEST>(INT_MAX) * 8 - 7) {
      low_bound = high_bound = 0;
      bit_length = 1;
    }
    // Rounds the bits up to whole bytes: 16 members give 23 / 8 = 2, and 17 give 24 / 8 = 3.
    TYPE_LENGTH(result_type) = static_cast<int>((bit_length + 7) / 8);
    if (low_bound >= 0) TYPE_FLAGS(result_type) |= TYPE_FLAG_UNSIGNED;
  }
  TYPE_FIELD_TYPE(result_type, 0) = domain_type;
  return result_type;
}

type* init_flags_type(const char* name, int length) {
  // One field slot for each bit, so a length of 4 gives 32 slots, all unnamed until
  // append_flags_type_flag() fills them.
  int nfields = length * 8;
  type* t = init_type(TYPE_CODE_FLAGS, length, TYPE_FLAG_UNSIGNED, name, nullptr);
  TYPE_NFIELDS(t) = static_cast<short>(nfields);
  TYPE_FIELDS(t) = alloc_fields(nullptr, nfields);
  return t;
}

void append_flags_type_flag(type* t, int bitpos, const char* name) {
  type_assert(TYPE_CODE(t) == TYPE_CODE_FLAGS, "TYPE_CODE (type) == TYPE_CODE_FLAGS");
  // The bit number is also the index of the field, so it has to lie within the slots made by
  // init_flags_type().
  type_assert(bitpos < TYPE_NFIELDS(t), "bitpos < TYPE_NFIELDS (type)");
  dorv_assert(bitpos >= 0);
  if (name != nullptr) {
    TYPE_FIELD_NAME(t, bitpos) = xstrdup(name);
    TYPE_FIELD_BITPOS(t, bitpos) = bitpos;
  } else {
    // A position of -1 marks a bit that has no name.
    TYPE_FIELD_BITPOS(t, bitpos) = -1;
  }
}

void make_vector_type(type* array_type) {
  type* inner_array = array_type;
  while (TYPE_CODE(TYPE_TARGET_TYPE(inner_array)) == TYPE_CODE_ARRAY) inner_array = TYPE_TARGET_TYPE(inner_array);
  type* elt_type = TYPE_TARGET_TYPE(inner_array);
  if (TYPE_CODE(elt_type) == TYPE_CODE_INT) {
    int flags = TYPE_INSTANCE_FLAGS(elt_type) | TYPE_FLAG_NOTTEXT;
    // Asks for a variant of the element type instead of setting the flag on the type itself, which
    // other users may share.
    TYPE_TARGET_TYPE(inner_array) = make_qualified_type(elt_type, flags, nullptr);
  }
  TYPE_FLAGS(array_type) |= TYPE_FLAG_VECTOR;
}

type* init_vector_type(type* elt_type, int n) {
  // Bounds are inclusive, so n elements run from 0 to n - 1; four 4-byte elements give 16 bytes.
  type* array_type = create_array_type(nullptr, elt_type, create_range_type(nullptr, builtin_type_int32, 0, n - 1));
  make_vector_type(array_type);
  return array_type;
}

type* init_composite_type(const char* name, type_code code) {
  dorv_assert(code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION);
  type* t = init_type(code, 0, 0, nullptr, nullptr);
  // The tag name is set without a copy, so the string must outlive the type. The plain name stays
  // null.
  TYPE_TAG_NAME(t) = const_cast<char*>(name);
  return t;
}

void append_composite_type_field(type* t, const char* name, type* field_type) {
  TYPE_NFIELDS(t) += 1;
  // xrealloc() needs a field array from the heap, as types from init_composite_type() have. The
  // array may move, so field pointers taken earlier are no longer valid.
  TYPE_FIELDS(t) = static_cast<field*>(xrealloc(TYPE_FIELDS(t), sizeof(field) * TYPE_NFIELDS(t)));
  field* f = &TYPE_FIELDS(t)[TYPE_NFIELDS(t) - 1];
  memset(f, 0, sizeof(*f));
  f->type = field_type;
  f->name = const_cast<char*>(name);
  if (TYPE_CODE(t) == TYPE_CODE_UNION) {
    // The fields of a union overlap at bit 0, so its length is that of the longest one.
    if (TYPE_LENGTH(t) < TYPE_LENGTH(field_type)) TYPE_LENGTH(t) = TYPE_LENGTH(field_type);
  } else if (TYPE_CODE(t) == TYPE_CODE_STRUCT) {
    TYPE_LENGTH(t) += TYPE_LENGTH(field_type);
    // The new field starts where the previous one ends, without alignment: after a 1-byte field at
    // bit 0 it starts at bit 8. The first field keeps the 0 set by memset().
    if (TYPE_NFIELDS(t) > 1)
      f->loc.bitpos = f[-1].loc.bitpos + TYPE_LENGTH(f[-1].type) * TARGET_CHAR_BIT;
  }
}
