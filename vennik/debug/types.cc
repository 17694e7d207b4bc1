// Types of the generic debugging model: constructors, members, and the queries that see
// through indirect, named and tagged types.
#include <cstdio>

#include "vennik/debug/debug.h"

// The types being resolved, innermost first: a node on each caller's stack.
struct debug_type_real_list {
  debug_type_real_list* next;
  debug_type* t;
};

namespace {

// Sets only the kind and the size, so the caller must fill the member of `u` that belongs to the
// kind before the type is read.
debug_type* new_type(debug_model* m, debug_type_kind kind, unsigned size) {
  auto* t = m->arena.make<debug_type>();
  t->kind = kind;
  t->size = size;
  return t;
}

// A pointer, reference, const or volatile type of a target.
debug_type* wrapping_type(debug_model* m, debug_type_kind kind, debug_type* target) {
  // A null target gives a null type rather than a wrapper around nothing, so a failed inner
  // constructor carries through nested calls: a const of a pointer to null is null.
  if (target == nullptr) return nullptr;
  debug_type* t = new_type(m, kind, 0);
  switch (kind) {
    case DEBUG_KIND_POINTER: t->u.kpointer = target; break;
    case DEBUG_KIND_REFERENCE: t->u.kreference = target; break;
    case DEBUG_KIND_CONST: t->u.kconst = target; break;
    default: t->u.kvolatile = target; break;
  }
  return t;
}

}  // namespace

// Stands for a type that may not be known yet. The address of the slot is kept, not its content,
// so the queries read the slot again and see a type stored there later. The slot must therefore
// outlive the type, and `tag` is the name given while the slot is empty.
debug_type* debug_make_indirect_type(debug_model* m, debug_type** slot, const char* tag) {
  debug_type* t = new_type(m, DEBUG_KIND_INDIRECT, 0);
  t->u.kindirect = m->arena.make<debug_indirect_type>();
  t->u.kindirect->slot = slot;
  t->u.kindirect->tag = tag;
  return t;
}

debug_type* debug_make_void_type(debug_model* m) { return new_type(m, DEBUG_KIND_VOID, 0); }

debug_type* debug_make_int_type(debug_model* m, unsigned size, bool unsignedp) {
  debug_type* t = new_type(m, DEBUG_KIND_INT, size);
  t->u.kint = unsignedp;
  return t;
}

debug_type* debug_make_float_type(debug_model* m, unsigned size) {
  return new_type(m, DEBUG_KIND_FLOAT, size);
}

debug_type* debug_make_complex_type(debug_model* m, unsigned size) {
  return new_type(m, DEBUG_KIND_COMPLEX, size);
}

debug_type* debug_make_bool_type(debug_model* m, unsigned size) {
  return new_type(m, DEBUG_KIND_BOOL, size);
}

debug_type* debug_make_struct_type(debug_model* m, bool structp, debug_addr size, debug_field** fields) {
  debug_type* t = new_type(m, structp ? DEBUG_KIND_STRUCT : DEBUG_KIND_UNION, size);
  t->u.kclass = m->arena.make<debug_class_type>();
  t->u.kclass->fields = fields;
  return t;
}

debug_type* debug_make_class_type(debug_model* m, bool structp, debug_addr size, debug_field** fields,
                                  debug_baseclass** baseclasses, debug_method** methods,
                                  debug_type* vptrbase, bool ownvptr) {
  debug_type* t = new_type(m, structp ? DEBUG_KIND_CLASS : DEBUG_KIND_UNION_CLASS, size);
  auto* c = m->arena.make<debug_class_type>();
  c->fields = fields;
  c->baseclasses = baseclasses;
  c->methods = methods;
  // A class that owns its virtual table pointer is its own vptrbase, and the argument is then
  // ignored. The writer compares this field with the type itself to tell the two cases apart and
  // to avoid descending into the class again.
  c->vptrbase = ownvptr ? t : vptrbase;
  t->u.kclass = c;
  return t;
}

debug_type* debug_make_enum_type(debug_model* m, const char** names, debug_saddr* values) {
  debug_type* t = new_type(m, DEBUG_KIND_ENUM, 0);
  t->u.kenum = m->arena.make<debug_enum_type>();
  t->u.kenum->names = names;
  t->u.kenum->values = values;
  return t;
}

debug_type* debug_make_pointer_type(debug_model* m, debug_type* type) {
  if (type == nullptr) return nullptr;
  // The first pointer type is kept on its target and returned for later requests, so two calls for
  // the same type give the same object. A size recorded on it is thus seen by all its users;
  // reference, const and volatile types are made anew on each call.
  if (type->pointer == nullptr) type->pointer = wrapping_type(m, DEBUG_KIND_POINTER, type);
  return type->pointer;
}

// `arg_types` is a null-terminated array, or null when there is no parameter list; the writer
// turns the first into a count of 0 or more and the second into -1.
debug_type* debug_make_function_type(debug_model* m, debug_type* type, debug_type** arg_types,
                                     bool varargs) {
  if (type == nullptr) return nullptr;
  debug_type* t = new_type(m, DEBUG_KIND_FUNCTION, 0);
  auto* f = m->arena.make<debug_function_type>();
  f->return_type = type;
  f->arg_types = arg_types;
  f->varargs = varargs;
  t->u.kfunction = f;
  return t;
}

debug_type* debug_make_reference_type(debug_model* m, debug_type* type) {
  return wrapping_type(m, DEBUG_KIND_REFERENCE, type);
}

debug_type* debug_make_range_type(debug_model* m, debug_type* type, debug_saddr lower, debug_saddr upper) {
  if (type == nullptr) return nullptr;
  debug_type* t = new_type(m, DEBUG_KIND_RANGE, 0);
  t->u.krange = m->arena.make<debug_range_type>();
  *t->u.krange = {type, lower, upper};
  return t;
}

debug_type* debug_make_array_type(debug_model* m, debug_type* element_type, debug_type* range_type,
                                  debug_saddr lower, debug_saddr upper, bool stringp) {
  if (element_type == nullptr || range_type == nullptr) return nullptr;
  debug_type* t = new_type(m, DEBUG_KIND_ARRAY, 0);
  t->u.karray = m->arena.make<debug_array_type>();
  *t->u.karray = {element_type, range_type, lower, upper, stringp};
  return t;
}

debug_type* debug_make_set_type(debug_model* m, debug_type* type, bool bitstringp) {
  if (type == nullptr) return nullptr;
  debug_type* t = new_type(m, DEBUG_KIND_SET, 0);
  t->u.kset = m->arena.make<debug_set_type>();
  *t->u.kset = {type, bitstringp};
  return t;
}

debug_type* debug_make_offset_type(debug_model* m, debug_type* base_type, debug_type* member_type) {
  if (base_type == nullptr || member_type == nullptr) return nullptr;
  debug_type* t = new_type(m, DEBUG_KIND_OFFSET, 0);
  t->u.koffset = m->arena.make<debug_offset_type>();
  *t->u.koffset = {base_type, member_type};
  return t;
}

debug_type* debug_make_method_type(debug_model* m, debug_type* return_type, debug_type* domain_type,
                                   debug_type** arg_types, bool varargs) {
  if (return_type == nullptr) return nullptr;
  debug_type* t = new_type(m, DEBUG_KIND_METHOD, 0);
  t->u.kmethod = m->arena.make<debug_method_type>();
  *t->u.kmethod = {return_type, domain_type, arg_types, varargs};
  return t;
}

debug_type* debug_make_const_type(debug_model* m, debug_type* type) {
  return wrapping_type(m, DEBUG_KIND_CONST, type);
}

debug_type* debug_make_volatile_type(debug_model* m, debug_type* type) {
  return wrapping_type(m, DEBUG_KIND_VOLATILE, type);
}

debug_field* debug_make_field(debug_model* m, const char* name, debug_type* type, debug_saddr bitpos,
                              debug_saddr bitsize, debug_visibility visibility) {
  auto* f = m->arena.make<debug_field>();
  f->name = name;
  f->type = type;
  f->visibility = visibility;
  f->bitpos = bitpos;
  f->bitsize = bitsize;
  return f;
}

// Leaves bitpos and bitsize unset, as a static member has no place in the object; `static_member`
// makes the position queries answer -1 and makes `physname` visible.
debug_field* debug_make_static_member(debug_model* m, const char* name, debug_type* type,
                                      const char* physname, debug_visibility visibility) {
  auto* f = m->arena.make<debug_field>();
  f->name = name;
  f->type = type;
  f->visibility = visibility;
  f->static_member = true;
  f->physname = physname;
  return f;
}

debug_baseclass* debug_make_baseclass(debug_model* m, debug_type* type, debug_saddr bitpos,
                                      bool is_virtual, debug_visibility visibility) {
  auto* b = m->arena.make<debug_baseclass>();
  *b = {type, bitpos, is_virtual, visibility};
  return b;
}

debug_method* debug_make_method(debug_model* m, const char* name, debug_method_variant** variants) {
  auto* meth = m->arena.make<debug_method>();
  *meth = {name, variants};
  return meth;
}

debug_method_variant* debug_make_method_variant(debug_model* m, const char* physname, debug_type* type,
                                                debug_visibility visibility, bool constp,
                                                bool volatilep, debug_addr voffset,
                                                debug_type* context) {
  auto* v = m->arena.make<debug_method_variant>();
  *v = {physname, type, visibility, constp, volatilep, voffset, context};
  return v;
}

// A voffset with all bits set marks the variant as static. The writer tests for this value to
// choose its callback, so an ordinary variant must not use it.
debug_method_variant* debug_make_static_method_variant(debug_model* m, const char* physname,
                                                       debug_type* type, debug_visibility visibility,
                                                       bool constp, bool volatilep) {
  return debug_make_method_variant(m, physname, type, visibility, constp, volatilep,
                                   ~debug_addr{0}, nullptr);
}

// Strips indirect, named and tagged layers by recursion until another kind is reached; const and
// volatile are not stripped. Each level adds its type to the list on the stack, which is how a
// loop is noticed. A fresh query passes a null list.
debug_type* debug_get_real_type(debug_model* m, debug_type* type, debug_type_real_list* list) {
  if (type == nullptr) return nullptr;
  if (type->kind != DEBUG_KIND_INDIRECT && type->kind != DEBUG_KIND_NAMED &&
      type->kind != DEBUG_KIND_TAGGED)
    return type;
  int depth = 0;
  // For a name A that stands for B while B stands for A, the third call gets A with the list B, A;
  // the second entry matches, so the query prints a message and fails. The depth bound and the
  // self-link test end the walk on a long or self-linked list.
  for (debug_type_real_list* l = list; l; l = l->next) {
    if (l->t == type || l == l->next || ++depth >= DEBUG_MAX_NESTING) {
      const char* name = debug_get_type_name(m, type);
      fprintf(stderr, "debug_get_real_type: circular debug information for %s\n",
              name ? name : "<anonymous>");
      return nullptr;
    }
  }
  debug_type_real_list here = {list, type};
  switch (type->kind) {
    case DEBUG_KIND_INDIRECT:
      if (*type->u.kindirect->slot != nullptr)
        return debug_get_real_type(m, *type->u.kindirect->slot, &here);
      // An empty slot is not an error: the indirect type itself is the answer, so callers can
      // still see the kind DEBUG_KIND_INDIRECT.
      return type;
    default:
      return debug_get_real_type(m, type->u.knamed->type, &here);
  }
}

namespace {

// Follows filled indirect slots, with a bound: a slot may hold its own indirect type.
debug_type* follow_indirect(debug_type* type) {
  // A slot that holds its own type would spin forever without the count; after DEBUG_MAX_NESTING
  // steps the type reached is returned, even if it is still indirect.
  for (int i = 0; type && type->kind == DEBUG_KIND_INDIRECT && i < DEBUG_MAX_NESTING; ++i) {
    if (*type->u.kindirect->slot == nullptr) return type;
    type = *type->u.kindirect->slot;
  }
  return type;
}

}  // namespace

const char* debug_get_type_name(debug_model*, debug_type* type) {
  type = follow_indirect(type);
  if (type == nullptr) return nullptr;
  if (type->kind == DEBUG_KIND_INDIRECT) return type->u.kindirect->tag;
  // Only indirect layers are followed, so the name is that of the outermost typedef or tag, not of
  // what it stands for.
  if (type->kind == DEBUG_KIND_NAMED || type->kind == DEBUG_KIND_TAGGED)
    return type->u.knamed->name->name;
  return nullptr;
}

debug_addr debug_get_type_size(debug_model*, debug_type* type) {
  for (int i = 0; type && i < DEBUG_MAX_NESTING; ++i) {
    // The outermost nonzero size wins, so a size recorded on a typedef hides that of its target. A
    // named type of size 0 over an int of size 4 gives 4. A loop of zero sizes runs out the bound
    // and gives 0 silently, unlike debug_get_real_type.
    if (type->size != 0) return type->size;
    if (type->kind == DEBUG_KIND_INDIRECT)
      type = *type->u.kindirect->slot;
    else if (type->kind == DEBUG_KIND_NAMED || type->kind == DEBUG_KIND_TAGGED)
      type = type->u.knamed->type;
    else
      return 0;
  }
  return 0;
}

debug_type_kind debug_get_type_kind(debug_model* m, debug_type* type) {
  type = debug_get_real_type(m, type, nullptr);
  // A null argument and a circular type both end up as DEBUG_KIND_ILLEGAL.
  return type ? type->kind : DEBUG_KIND_ILLEGAL;
}

debug_type* debug_get_return_type(debug_model* m, debug_type* type) {
  type = debug_get_real_type(m, type, nullptr);
  if (type == nullptr) return nullptr;
  if (type->kind == DEBUG_KIND_FUNCTION) return type->u.kfunction->return_type;
  if (type->kind == DEBUG_KIND_METHOD) return type->u.kmethod->return_type;
  return nullptr;
}

// `*varargs` is written only for function and method types and otherwise keeps the caller's value.
// A null result does not tell a type of another kind from a function without a parameter list.
debug_type** debug_get_parameter_types(debug_model* m, debug_type* type, bool* varargs) {
  type = debug_get_real_type(m, type, nullptr);
  if (type == nullptr) return nullptr;
  if (type->kind == DEBUG_KIND_FUNCTION) {
    *varargs = type->u.kfunction->varargs;
    return type->u.kfunction->arg_types;
  }
  if (type->kind == DEBUG_KIND_METHOD) {
    *varargs = type->u.kmethod->varargs;
    return type->u.kmethod->arg_types;
  }
  return nullptr;
}

// Removes one layer: a pointer to const int gives the const type, not int. Names around the
// pointer are seen through, while names on the target are kept.
debug_type* debug_get_target_type(debug_model* m, debug_type* type) {
  type = debug_get_real_type(m, type, nullptr);
  if (type == nullptr) return nullptr;
  switch (type->kind) {
    case DEBUG_KIND_POINTER: return type->u.kpointer;
    case DEBUG_KIND_REFERENCE: return type->u.kreference;
    case DEBUG_KIND_CONST: return type->u.kconst;
    case DEBUG_KIND_VOLATILE: return type->u.kvolatile;
    default: return nullptr;
  }
}

debug_field** debug_get_fields(debug_model* m, debug_type* type) {
  type = debug_get_real_type(m, type, nullptr);
  if (type == nullptr) return nullptr;
  switch (type->kind) {
    case DEBUG_KIND_STRUCT:
    case DEBUG_KIND_UNION:
    case DEBUG_KIND_CLASS:
    case DEBUG_KIND_UNION_CLASS:
      return type->u.kclass ? type->u.kclass->fields : nullptr;
    default:
      return nullptr;
  }
}

const char* debug_get_field_name(debug_model*, debug_field* f) { return f ? f->name : nullptr; }

debug_type* debug_get_field_type(debug_model*, debug_field* f) { return f ? f->type : nullptr; }

debug_saddr debug_get_field_bitpos(debug_model*, debug_field* f) {
  return f && !f->static_member ? f->bitpos : -1;
}

debug_saddr debug_get_field_bitsize(debug_model*, debug_field* f) {
  return f && !f->static_member ? f->bitsize : -1;
}

debug_visibility debug_get_field_visibility(debug_model*, debug_field* f) {
  return f ? f->visibility : DEBUG_VISIBILITY_IGNORE;
}

const char* debug_get_field_physname(debug_model*, debug_field* f) {
  return f && f->static_member ? f->physname : nullptr;
}

bool debug_record_type_size(debug_model*, debug_type* type, unsigned size) {
  // Going from 0 to 4 or from 4 to 4 is silent; going from 4 to 8 warns, but the new size is
  // stored all the same. `type` must not be null.
  if (type->size != 0 && type->size != size)
    fprintf(stderr, "Warning: changing type size from %d to %d\n", type->size, size);
  type->size = size;
  return true;
}
