// Allocation of types, and the derived types made from one type: pointers, references,
// functions, qualified variants, member and method types.
#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/types/cp_abi.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"

// Creates types on the heap or on an object file's obstack, and derives further types from them on
// the same owner. A type has two parts: a main type shared by its qualified variants, and an
// instance with its own flags, length and pointer and reference caches. Variants are linked
// through TYPE_CHAIN into a ring that leads back to its start, and the loops here rely on that to
// end. Functions that rebuild a type in place keep its address valid for existing users, but must
// save what smash_type() wipes, above all the owner.
const cplus_struct_type cplus_struct_default = {};

void* type_owner_zalloc(objfile* objfile, size_t size) {
  if (objfile == nullptr) return xzalloc(size);
  void* p = obstack_alloc(&objfile->objfile_obstack, size);
  // Obstack memory is not cleared, while xzalloc() memory is, so this gives both paths the same
  // zeroed result.
  memset(p, 0, size);
  return p;
}

char* type_owner_strdup(objfile* objfile, const char* text) {
  // The count includes the terminating null, so memcpy() carries it over.
  size_t n = strlen(text) + 1;
  auto* copy = static_cast<char*>(type_owner_zalloc(objfile, n));
  memcpy(copy, text, n);
  return copy;
}

type* alloc_type(objfile* objfile) {
  auto* t = static_cast<type*>(type_owner_zalloc(objfile, sizeof(type)));
  t->main_type = static_cast<main_type*>(type_owner_zalloc(objfile, sizeof(main_type)));
  // Only full types are counted; variants made by alloc_type_instance() are not.
  if (objfile != nullptr) objfile->stats.n_types++;
  TYPE_CODE(t) = TYPE_CODE_UNDEF;
  TYPE_OBJFILE(t) = objfile;
  // Zero would name the first field, so -1 stands for no such field.
  TYPE_VPTR_FIELDNO(t) = -1;
  // A new type is a ring of one. A null link would break the loops that walk until they are back
  // at the start.
  TYPE_CHAIN(t) = t;
  return t;
}

// Makes an instance that shares the main type of oldtype. Its flags, length and caches start at
// zero and it is not in the ring of oldtype yet; make_qualified_type() does both.
type* alloc_type_instance(type* oldtype) {
  auto* t = static_cast<type*>(type_owner_zalloc(TYPE_OBJFILE(oldtype), sizeof(type)));
  t->main_type = oldtype->main_type;
  TYPE_CHAIN(t) = t;
  return t;
}

// Wipes the shared contents, owner included, and detaches t from its ring. The instance's flags,
// length and caches stay as they were, so callers set the length anew and restore the owner.
void smash_type(type* t) {
  memset(t->main_type, 0, sizeof(main_type));
  TYPE_CHAIN(t) = t;
}

// The name is duplicated only when there is an object file. Without one the pointer itself is
// kept, so the caller's string must live as long as the type.
type* init_type(type_code code, int length, int flags, const char* name, objfile* objfile) {
  type* t = alloc_type(objfile);
  TYPE_CODE(t) = code;
  TYPE_LENGTH(t) = length;
  TYPE_FLAGS(t) |= flags;
  if (name != nullptr && objfile != nullptr)
    TYPE_NAME(t) = type_owner_strdup(objfile, name);
  else
    TYPE_NAME(t) = const_cast<char*>(name);
  if (name != nullptr && strcmp(name, "char") == 0) TYPE_FLAGS(t) |= TYPE_FLAG_NOSIGN;
  // The types of these kinds share one constant default record. Call allocate_cplus_struct_type()
  // before writing to the C++ part.
  if (code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION || code == TYPE_CODE_NAMESPACE)
    TYPE_CPLUS_SPECIFIC(t) = const_cast<cplus_struct_type*>(&cplus_struct_default);
  return t;
}

void allocate_cplus_struct_type(type* t) {
  if (HAVE_CPLUS_STRUCT(t)) return;
  TYPE_CPLUS_SPECIFIC(t) =
      static_cast<cplus_struct_type*>(type_owner_zalloc(TYPE_OBJFILE(t), sizeof(cplus_struct_type)));
  *TYPE_CPLUS_SPECIFIC(t) = cplus_struct_default;
}

namespace {

// Length is held per instance, so a new length has to be passed on to every variant in the ring.
void copy_length_along_chain(type* t) {
  for (type* chain = TYPE_CHAIN(t); chain != t; chain = TYPE_CHAIN(chain)) TYPE_LENGTH(chain) = TYPE_LENGTH(t);
}

// The pointer and reference constructors differ in code, cache and signedness only.
type* make_indirect_type(type* t, struct type** typeptr, type* type::*cache, type_code code, bool is_unsigned) {
  type* ntype = t->*cache;
  if (ntype != nullptr) {
    if (typeptr == nullptr) return ntype;
    // An empty slot can take the cached type. A slot that already holds a type falls through: that
    // storage is rebuilt and replaces the cached entry.
    if (*typeptr == nullptr) {
      *typeptr = ntype;
      return ntype;
    }
  }
  if (typeptr == nullptr || *typeptr == nullptr) {
    ntype = alloc_type(TYPE_OBJFILE(t));
    if (typeptr != nullptr) *typeptr = ntype;
  } else {
    ntype = *typeptr;
    // The variants of this storage, such as a const pointer, share its main type. Their ring is
    // saved because smash_type() would cut them off, and the length update at the end could no
    // longer reach them.
    type* chain = TYPE_CHAIN(ntype);
    objfile* owner = TYPE_OBJFILE(ntype);
    smash_type(ntype);
    TYPE_CHAIN(ntype) = chain;
    TYPE_OBJFILE(ntype) = owner;
  }
  TYPE_TARGET_TYPE(ntype) = t;
  t->*cache = ntype;
  TYPE_LENGTH(ntype) = dorvarch_ptr_bit(current_dorvarch) / 8;
  TYPE_CODE(ntype) = code;
  if (is_unsigned) TYPE_FLAGS(ntype) |= TYPE_FLAG_UNSIGNED;
  TYPE_VPTR_FIELDNO(ntype) = -1;
  copy_length_along_chain(ntype);
  return ntype;
}

}  // namespace

type* make_pointer_type(type* t, struct type** typeptr) {
  return make_indirect_type(t, typeptr, &type::pointer_type, TYPE_CODE_PTR, true);
}
type* lookup_pointer_type(type* t) { return make_pointer_type(t, nullptr); }
type* make_reference_type(type* t, struct type** typeptr) {
  return make_indirect_type(t, typeptr, &type::reference_type, TYPE_CODE_REF, false);
}
type* lookup_reference_type(type* t) { return make_reference_type(t, nullptr); }

type* make_function_type(type* t, struct type** typeptr) {
  type* ntype;
  if (typeptr == nullptr || *typeptr == nullptr) {
    ntype = alloc_type(TYPE_OBJFILE(t));
    if (typeptr != nullptr) *typeptr = ntype;
  } else {
    ntype = *typeptr;
    objfile* owner = TYPE_OBJFILE(ntype);
    smash_type(ntype);
    TYPE_OBJFILE(ntype) = owner;
  }
  TYPE_TARGET_TYPE(ntype) = t;
  TYPE_LENGTH(ntype) = 1;
  TYPE_CODE(ntype) = TYPE_CODE_FUNC;
  TYPE_VPTR_FIELDNO(ntype) = -1;
  return ntype;
}
type* lookup_function_type(type* t) { return make_function_type(t, nullptr); }

type* make_qualified_type(type* t, int new_flags, struct type* storage) {
  type* ntype = t;
  do {
    // The match is on the whole flag set, so new_flags must include the flags to be kept. A match
    // is returned even if storage was given, and storage is then left untouched.
    if (TYPE_INSTANCE_FLAGS(ntype) == static_cast<unsigned>(new_flags)) return ntype;
    ntype = TYPE_CHAIN(ntype);
  } while (ntype != t);
  if (storage == nullptr) {
    ntype = alloc_type_instance(t);
  } else {
    // The variant will point at the main type of t, so both must have the same owner and lifetime.
    type_assert(TYPE_OBJFILE(t) == TYPE_OBJFILE(storage), "TYPE_OBJFILE (type) == TYPE_OBJFILE (storage)");
    ntype = storage;
    // Storage that is already a variant of some type leaves that type's chain first: linked
    // into a second chain, it would keep the first from leading back to its start.
    if (TYPE_CHAIN(ntype) != nullptr && TYPE_CHAIN(ntype) != ntype) {
      type* prev = ntype;
      while (TYPE_CHAIN(prev) != ntype) prev = TYPE_CHAIN(prev);
      // The ring is singly linked, so the predecessor found above is made to skip the storage.
      TYPE_CHAIN(prev) = TYPE_CHAIN(ntype);
    }
    TYPE_MAIN_TYPE(ntype) = TYPE_MAIN_TYPE(t);
  }
  // Cached pointers and references lead to the unqualified or former type and would be wrong for
  // this variant.
  TYPE_POINTER_TYPE(ntype) = nullptr;
  TYPE_REFERENCE_TYPE(ntype) = nullptr;
  TYPE_INSTANCE_FLAGS(ntype) = new_flags;
  // Inserts the variant right after t. The old link of t is read before it is overwritten, so int
  // -> int becomes int -> const int -> int.
  TYPE_CHAIN(ntype) = TYPE_CHAIN(t);
  TYPE_CHAIN(t) = ntype;
  TYPE_LENGTH(ntype) = TYPE_LENGTH(t);
  return ntype;
}

type* make_cv_type(int cnst, int voltl, type* t, struct type** typeptr) {
  // Both qualifiers are cleared first, so a zero argument removes one: from a const volatile type,
  // (1, 0) gives the const variant. Other instance flags are kept.
  int new_flags = TYPE_INSTANCE_FLAGS(t) & ~(TYPE_FLAG_CONST | TYPE_FLAG_VOLATILE);
  if (cnst) new_flags |= TYPE_FLAG_CONST;
  if (voltl) new_flags |= TYPE_FLAG_VOLATILE;
  type* storage = nullptr;
  if (typeptr != nullptr && *typeptr != nullptr) {
    type_assert(TYPE_OBJFILE(*typeptr) == TYPE_OBJFILE(t), "TYPE_OBJFILE (*typeptr) == TYPE_OBJFILE (type)");
    storage = *typeptr;
  }
  type* ntype = make_qualified_type(t, new_flags, storage);
  // The slot may receive an existing variant instead of the storage it held.
  if (typeptr != nullptr) *typeptr = ntype;
  return ntype;
}

type* make_type_with_address_space(type* t, int space_flag) {
  int new_flags = (TYPE_INSTANCE_FLAGS(t) & ~TYPE_FLAG_ADDRESS_SPACE_ALL) | space_flag;
  return make_qualified_type(t, new_flags, nullptr);
}

int address_space_name_to_int(const char* space_identifier) {
  if (strcmp(space_identifier, "code") == 0) return TYPE_FLAG_CODE_SPACE;
  if (strcmp(space_identifier, "data") == 0) return TYPE_FLAG_DATA_SPACE;
  int type_flags;
  dorvarch* arch = current_dorvarch;
  if (dorvarch_address_class_name_to_type_flags_p(arch) &&
      dorvarch_address_class_name_to_type_flags(arch, space_identifier, &type_flags))
    return type_flags;
  error(_("Unknown address space specifier: \"%s\""), space_identifier);
}

const char* address_space_int_to_name(int space_flag) {
  if (space_flag & TYPE_FLAG_CODE_SPACE) return "code";
  if (space_flag & TYPE_FLAG_DATA_SPACE) return "data";
  dorvarch* arch = current_dorvarch;
  if ((space_flag & TYPE_FLAG_ADDRESS_CLASS_ALL) && dorvarch_address_class_type_flags_to_name_p(arch))
    return dorvarch_address_class_type_flags_to_name(arch, space_flag);
  return nullptr;
}

void replace_type(type* ntype, type* t) {
  type* chain = ntype;
  do {
    // The loop below gives one length to the whole ring, so no variant may carry an address class.
    dorv_assert(TYPE_ADDRESS_CLASS_ALL (chain) == 0);
    chain = TYPE_CHAIN(chain);
  } while (chain != ntype);
  *TYPE_MAIN_TYPE(ntype) = *TYPE_MAIN_TYPE(t);
  // The contents were copied into the existing main type, so holders of ntype see the new
  // definition at the same address. The lengths lie outside the main type and need this walk.
  chain = ntype;
  do {
    TYPE_LENGTH(chain) = TYPE_LENGTH(t);
    chain = TYPE_CHAIN(chain);
  } while (chain != ntype);
  type_assert(TYPE_INSTANCE_FLAGS(ntype) == TYPE_INSTANCE_FLAGS(t), "TYPE_INSTANCE_FLAGS (ntype) == TYPE_INSTANCE_FLAGS (type)");
}

void smash_to_memberptr_type(type* t, struct type* domain, struct type* to_type) {
  objfile* owner = TYPE_OBJFILE(t);
  smash_type(t);
  TYPE_OBJFILE(t) = owner;
  TYPE_TARGET_TYPE(t) = to_type;
  TYPE_DOMAIN_TYPE(t) = domain;
  TYPE_LENGTH(t) = dorvarch_ptr_bit(current_dorvarch) / 8;
  TYPE_CODE(t) = TYPE_CODE_MEMBERPTR;
}

type* lookup_memberptr_type(type* t, struct type* domain) {
  type* mtype = alloc_type(TYPE_OBJFILE(t));
  smash_to_memberptr_type(mtype, domain, t);
  return mtype;
}

type* lookup_methodptr_type(type* to_type) {
  type* mtype = alloc_type(TYPE_OBJFILE(to_type));
  TYPE_TARGET_TYPE(mtype) = to_type;
  // The class comes from the method type, so to_type must already have its domain set. The size is
  // asked of the C++ ABI and need not be that of a plain pointer.
  TYPE_DOMAIN_TYPE(mtype) = TYPE_DOMAIN_TYPE(to_type);
  TYPE_LENGTH(mtype) = cplus_method_ptr_size();
  TYPE_CODE(mtype) = TYPE_CODE_METHODPTR;
  return mtype;
}

void smash_to_method_type(type* t, struct type* domain, struct type* to_type, field* args, int nargs,
                          int varargs) {
  objfile* owner = TYPE_OBJFILE(t);
  smash_type(t);
  TYPE_OBJFILE(t) = owner;
  TYPE_TARGET_TYPE(t) = to_type;
  TYPE_DOMAIN_TYPE(t) = domain;
  // The argument array is taken over without a copy, so it must live as long as t.
  TYPE_FIELDS(t) = args;
  TYPE_NFIELDS(t) = static_cast<short>(nargs);
  if (varargs) TYPE_FLAGS(t) |= TYPE_FLAG_VARARGS;
  TYPE_LENGTH(t) = 1;
  TYPE_CODE(t) = TYPE_CODE_METHOD;
}

type* allocate_stub_method(type* t) {
  // The stub flag marks a method whose return type is known but whose arguments have not been
  // filled in.
  type* mtype = init_type(TYPE_CODE_METHOD, 1, TYPE_FLAG_STUB, nullptr, TYPE_OBJFILE(t));
  TYPE_TARGET_TYPE(mtype) = t;
  return mtype;
}
