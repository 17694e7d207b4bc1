// Resolving typedefs, opaque and stub types, and the discrete bounds of ordinal types.
#include <climits>

#include "dorv/errors/errors.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/lookup.h"
#include "dorv/types/dorvtypes.h"

const char* type_name_no_tag(const type* t) {
  if (TYPE_TAG_NAME(t) != nullptr) return TYPE_TAG_NAME(t);
  return TYPE_NAME(t);
}

namespace {

bool is_opaque(type* t) {
  return (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION) && TYPE_NFIELDS(t) == 0 &&
         TYPE_CPLUS_SPECIFIC(t) != nullptr && TYPE_NFN_FIELDS(t) == 0 &&
         (TYPE_STUB(t) || !TYPE_STUB_SUPPORTED(t));
}

// Turns the incomplete instance itself into the variant of the complete type, so that
// every holder of it sees the complete type; across object files the complete type is
// only used. A type of another kind found under the same name (an enumeration, or a
// typedef that may lead back to the incomplete type itself) completes nothing.
type* complete_in_place(type* incomplete, type* complete, int is_const, int is_volatile) {
  if (TYPE_CODE(complete) != TYPE_CODE(incomplete)) return incomplete;
  if (TYPE_OBJFILE(complete) == TYPE_OBJFILE(incomplete)) {
    type* storage = incomplete;
    return make_cv_type(is_const, is_volatile, complete, &storage);
  }
  return complete;
}

// Damaged debugging information can make a typedef chain, or a chain of types whose
// targets are stubs, come back on itself: one longer than this is taken to end where it
// stands.
constexpr int kChainLimit = 1000;
int target_stub_depth = 0;

}  // namespace

type* check_typedef(type* t) {
  dorv_assert(t);
  type* orig_type = t;
  for (int steps = 0; TYPE_CODE(t) == TYPE_CODE_TYPEDEF && steps < kChainLimit; steps++) {
    if (TYPE_TARGET_TYPE(t) == nullptr) {
      if (currently_reading_symtab > 0) return t;
      const char* name = type_name_no_tag(t);
      if (name == nullptr) {
        complaint(symfile_complaints, _("stub type has NULL name"));
        return t;
      }
      type* found = lookup_domain_type(name, nullptr, TYPE_LOOKUP_STRUCT_DOMAIN);
      // A typedef is not its own target.
      if (found == t) found = nullptr;
      TYPE_TARGET_TYPE(t) = found != nullptr ? found : init_type(TYPE_CODE_UNDEF, 0, 0, nullptr, nullptr);
    }
    t = TYPE_TARGET_TYPE(t);
  }
  int is_const = TYPE_CONST(t);
  int is_volatile = TYPE_VOLATILE(t);

  if (is_opaque(t) && opaque_type_resolution && currently_reading_symtab <= 0) {
    const char* name = type_name_no_tag(t);
    if (name == nullptr) {
      complaint(symfile_complaints, _("stub type has NULL name"));
      return t;
    }
    type* newtype = lookup_transparent_type(name);
    if (newtype != nullptr) t = complete_in_place(t, newtype, is_const, is_volatile);
  } else if (TYPE_STUB(t) && currently_reading_symtab <= 0) {
    const char* name = type_name_no_tag(t);
    if (name == nullptr) {
      complaint(symfile_complaints, _("stub type has NULL name"));
      return t;
    }
    type* found = lookup_domain_type(name, nullptr, TYPE_LOOKUP_STRUCT_DOMAIN);
    if (found != nullptr) t = complete_in_place(t, found, is_const, is_volatile);
  }

  if (TYPE_TARGET_STUB(t) && TYPE_TARGET_TYPE(t) != nullptr && target_stub_depth < kChainLimit) {
    struct depth_guard {
      depth_guard() { target_stub_depth++; }
      ~depth_guard() { target_stub_depth--; }
    } guard;
    type* target_type = check_typedef(TYPE_TARGET_TYPE(t));
    if (!TYPE_STUB(target_type) && !TYPE_TARGET_STUB(target_type)) {
      if (TYPE_CODE(t) == TYPE_CODE_ARRAY && TYPE_NFIELDS(t) == 1 &&
          TYPE_CODE(TYPE_FIELD_TYPE(t, 0)) == TYPE_CODE_RANGE) {
        LONGEST low = TYPE_LOW_BOUND(TYPE_FIELD_TYPE(t, 0));
        LONGEST high = TYPE_HIGH_BOUND(TYPE_FIELD_TYPE(t, 0));
        TYPE_LENGTH(t) = high >= low ? static_cast<int>((high - low + 1) * TYPE_LENGTH(target_type)) : 0;
        TYPE_FLAGS(t) &= ~TYPE_FLAG_TARGET_STUB;
      } else if (TYPE_CODE(t) == TYPE_CODE_RANGE) {
        TYPE_LENGTH(t) = TYPE_LENGTH(target_type);
        TYPE_FLAGS(t) &= ~TYPE_FLAG_TARGET_STUB;
      }
    }
  }
  TYPE_LENGTH(orig_type) = TYPE_LENGTH(t);
  return t;
}

int get_discrete_bounds(type* t, LONGEST* lowp, LONGEST* highp) {
  t = check_typedef(t);
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_RANGE:
      *lowp = TYPE_LOW_BOUND(t);
      *highp = TYPE_HIGH_BOUND(t);
      return 1;
    case TYPE_CODE_ENUM:
      if (TYPE_NFIELDS(t) > 0) {
        *lowp = *highp = TYPE_FIELD_BITPOS(t, 0);
        for (int i = 0; i < TYPE_NFIELDS(t); i++) {
          LONGEST v = TYPE_FIELD_BITPOS(t, i);
          if (v < *lowp) *lowp = v;
          if (v > *highp) *highp = v;
        }
        if (*lowp >= 0) TYPE_FLAGS(t) |= TYPE_FLAG_UNSIGNED;
      } else {
        *lowp = 0;
        *highp = -1;
      }
      return 0;
    case TYPE_CODE_BOOL:
      *lowp = 0;
      *highp = 1;
      return 0;
    case TYPE_CODE_INT:
      if (TYPE_LENGTH(t) > static_cast<int>(sizeof(LONGEST))) return -1;
      [[fallthrough]];
    case TYPE_CODE_CHAR: {
      int bits = TYPE_LENGTH(t) * TARGET_CHAR_BIT;
      if (TYPE_CODE(t) == TYPE_CODE_CHAR || TYPE_UNSIGNED(t)) {
        *lowp = 0;
        *highp = bits >= 64 ? static_cast<LONGEST>(~ULONGEST{0}) : static_cast<LONGEST>((ULONGEST{1} << bits) - 1);
      } else if (bits == 0) {
        *lowp = 0;
        *highp = 0;
      } else {
        *lowp = bits >= 64 ? LLONG_MIN : -(LONGEST{1} << (bits - 1));
        *highp = bits >= 64 ? LLONG_MAX : (LONGEST{1} << (bits - 1)) - 1;
      }
      return 0;
    }
    default:
      return -1;
  }
}
