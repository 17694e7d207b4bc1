// Deep heap copies of types owned by an object file, so that values kept by the user
// survive when the file is freed. Each type is copied once; cycles end at the copy.
#include "dorv/types/type_rank.h"

#include "dorv/errors/errors.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/text/utils.h"
#include "support/hashtab.h"

namespace {

// Copies a graph of types by recursion, with a hash table that maps each original to its copy.
// copy_type_recursive() records the new type before it follows any fields or targets, so a path
// leading back to a type under way gets the unfinished copy instead of recursing again. One table
// should serve all types of a batch, so that types they share stay shared among the copies.
struct type_pair {
  type* old;
  type* copy;
};

// Hashing and comparison use the old address alone, so a key with a null copy finds the full
// entry.
hashval_t type_pair_hash(const void* item) {
  return htab_hash_pointer(static_cast<const type_pair*>(item)->old);
}
int type_pair_eq(const void* lhs, const void* rhs) {
  return static_cast<const type_pair*>(lhs)->old == static_cast<const type_pair*>(rhs)->old;
}

char* copy_string(const char* s) { return s == nullptr ? nullptr : xstrdup(s); }

}  // namespace

// The table lies on the object file's obstack, so finish copying before that obstack is freed.
htab* create_copied_types_hash(objfile* objfile) {
  return htab_create_alloc_ex(1, type_pair_hash, type_pair_eq, nullptr, &objfile->objfile_obstack,
                              hashtab_obstack_allocate, dummy_obstack_deallocate);
}

type* copy_type_recursive(objfile* objfile, type* t, htab* copied_types) {
  // A type of another objfile is copied too: the copy depends on no objfile at all.
  if (TYPE_OBJFILE(t) == nullptr) return t;
  type_pair key = {t, nullptr};
  void** slot = htab_find_slot(copied_types, &key, INSERT);
  if (*slot != nullptr) return static_cast<type_pair*>(*slot)->copy;
  // The slot has to be filled before the recursion below, which may grow the table and move its
  // slots.
  type* copy = alloc_type(nullptr);
  auto* pair = static_cast<type_pair*>(xmalloc(sizeof(type_pair)));
  *pair = {t, copy};
  *slot = pair;

  TYPE_CODE(copy) = TYPE_CODE(t);
  TYPE_ARRAY_UPPER_BOUND_TYPE(copy) = TYPE_ARRAY_UPPER_BOUND_TYPE(t);
  TYPE_ARRAY_LOWER_BOUND_TYPE(copy) = TYPE_ARRAY_LOWER_BOUND_TYPE(t);
  TYPE_NAME(copy) = copy_string(TYPE_NAME(t));
  TYPE_TAG_NAME(copy) = copy_string(TYPE_TAG_NAME(t));
  TYPE_FLAGS(copy) = TYPE_FLAGS(t);
  TYPE_VPTR_FIELDNO(copy) = TYPE_VPTR_FIELDNO(t);
  // Each variant is copied as a type of its own, with its own main type and a ring of one.
  TYPE_INSTANCE_FLAGS(copy) = TYPE_INSTANCE_FLAGS(t);
  TYPE_LENGTH(copy) = TYPE_LENGTH(t);
  int nfields = TYPE_NFIELDS(t);
  TYPE_NFIELDS(copy) = static_cast<short>(nfields);
  if (nfields > 0) {
    TYPE_FIELDS(copy) = static_cast<field*>(xzalloc(sizeof(field) * nfields));
    for (int i = 0; i < nfields; i++) {
      const field& from = TYPE_FIELD(t, i);
      field& to = TYPE_FIELD(copy, i);
      to.artificial = from.artificial;
      to.bitsize = from.bitsize;
      to.static_kind = from.static_kind;
      if (from.type != nullptr) to.type = copy_type_recursive(objfile, from.type, copied_types);
      to.name = copy_string(from.name);
      // The kind selects the member of loc in use: 2 is an address, 1 a name that needs its own
      // duplicate, anything else a bit position.
      if (from.static_kind == 2)
        to.loc.physaddr = from.loc.physaddr;
      else if (from.static_kind == 1)
        to.loc.physname = copy_string(from.loc.physname);
      else
        to.loc.bitpos = from.loc.bitpos;
    }
  }
  if (TYPE_TARGET_TYPE(t) != nullptr)
    TYPE_TARGET_TYPE(copy) = copy_type_recursive(objfile, TYPE_TARGET_TYPE(t), copied_types);
  if (TYPE_VPTR_BASETYPE(t) != nullptr)
    TYPE_VPTR_BASETYPE(copy) = copy_type_recursive(objfile, TYPE_VPTR_BASETYPE(t), copied_types);
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION:
    case TYPE_CODE_TEMPLATE:
    case TYPE_CODE_NAMESPACE:
      // The C++ details, methods among them, are not carried over; the copy gets the shared
      // default.
      TYPE_CPLUS_SPECIFIC(copy) = const_cast<cplus_struct_type*>(&cplus_struct_default);
      break;
    case TYPE_CODE_FLT:
      TYPE_FLOATFORMAT(copy) = TYPE_FLOATFORMAT(t);
      break;
    default:
      break;
  }
  return copy;
}
