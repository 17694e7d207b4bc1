// Structural equality of two types of the generic debugging model, as the traversal uses it
// to give equal classes one identifier: cycles through classes count as equal.
#include <cstring>

#include "vennik/debug/debug_write.h"

namespace {

// class_equal and equal call each other; a step down to a member, base, argument or target type
// adds one to depth.
bool equal(debug_model* m, debug_type* t1, debug_type* t2, int depth);

// A missing string equals another missing string and nothing else, not even an empty one.
bool same_text(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return std::strcmp(a, b) == 0;
}

// Two null-terminated arrays compared element by element; both must end together.
template <typename T, typename Eq>
bool arrays_equal(T** a, T** b, Eq eq) {
  // A null array matches a null array alone; an array that is present but has no elements differs
  // from it.
  if (a == nullptr || b == nullptr) return a == b;
  for (; *a && *b; ++a, ++b)
    if (!eq(*a, *b)) return false;
  return *a == nullptr && *b == nullptr;
}

// Members, bases and methods are compared in the order they are stored, so the same members in
// another order make the classes unequal.
bool class_equal(debug_model* m, debug_type* t1, debug_type* t2, int depth) {
  debug_class_type* c1 = t1->u.kclass;
  debug_class_type* c2 = t2->u.kclass;
  if (c1 == nullptr || c2 == nullptr) return c1 == c2;
  // A shared id above base_id settles the question without a walk. Ids at or below base_id prove
  // nothing here, even when they agree.
  if (c1->id > m->base_id && c1->id == c2->id) return true;
  // Rejects classes that differ in which parts they have before anything is walked. It also lets
  // the vptrbase check further down test c1 alone.
  if ((c1->fields == nullptr) != (c2->fields == nullptr) ||
      (c1->baseclasses == nullptr) != (c2->baseclasses == nullptr) ||
      (c1->methods == nullptr) != (c2->methods == nullptr) ||
      (c1->vptrbase == nullptr) != (c2->vptrbase == nullptr))
    return false;
  auto field_eq = [&](debug_field* f1, debug_field* f2) {
    if (f1->name[0] != f2->name[0] || f1->visibility != f2->visibility ||
        f1->static_member != f2->static_member)
      return false;
    // A static member has no place in the object, so its physname is compared instead of its bit
    // position and size.
    if (f1->static_member) {
      if (!same_text(f1->physname, f2->physname)) return false;
    } else if (f1->bitpos != f2->bitpos || f1->bitsize != f2->bitsize) {
      return false;
    }
    // The type comes last because comparing it recurses. Both sides go through debug_get_real_type
    // first, so its results are compared, not the types as declared.
    return std::strcmp(f1->name, f2->name) == 0 &&
           equal(m, debug_get_real_type(m, f1->type, nullptr),
                 debug_get_real_type(m, f2->type, nullptr), depth + 1);
  };
  if (!arrays_equal(c1->fields, c2->fields, field_eq)) return false;
  if (c1->vptrbase != nullptr && !equal(m, c1->vptrbase, c2->vptrbase, depth + 1)) return false;
  auto base_eq = [&](debug_baseclass* b1, debug_baseclass* b2) {
    return b1->bitpos == b2->bitpos && b1->is_virtual == b2->is_virtual &&
           b1->visibility == b2->visibility && equal(m, b1->type, b2->type, depth + 1);
  };
  if (!arrays_equal(c1->baseclasses, c2->baseclasses, base_eq)) return false;
  // Whether a context exists is compared before the contexts themselves, which is why the last
  // condition may test v1 alone.
  auto variant_eq = [&](debug_method_variant* v1, debug_method_variant* v2) {
    return v1->physname[0] == v2->physname[0] && v1->visibility == v2->visibility &&
           v1->constp == v2->constp && v1->volatilep == v2->volatilep &&
           v1->voffset == v2->voffset && (v1->context == nullptr) == (v2->context == nullptr) &&
           std::strcmp(v1->physname, v2->physname) == 0 &&
           equal(m, v1->type, v2->type, depth + 1) &&
           (v1->context == nullptr || equal(m, v1->context, v2->context, depth + 1));
  };
  auto method_eq = [&](debug_method* a, debug_method* b) {
    if (std::strcmp(a->name, b->name) != 0) return false;
    if ((a->variants == nullptr) != (b->variants == nullptr)) return false;
    return a->variants == nullptr || arrays_equal(a->variants, b->variants, variant_eq);
  };
  return arrays_equal(c1->methods, c2->methods, method_eq);
}

bool equal(debug_model* m, debug_type* t1, debug_type* t2, int depth) {
  if (t1 == nullptr || t2 == nullptr) return t1 == t2;
  // Types nested too deeply count as different. That is the cautious answer, since a wrong "equal"
  // would give two classes one identifier.
  if (depth >= DEBUG_MAX_NESTING) return false;
  // An indirect type is replaced by what its slot holds. An empty slot gives false even for a type
  // compared with itself, because the identity test comes later. The hop limit ends a chain of
  // slots that leads back to itself.
  for (int i = 0; t1->kind == DEBUG_KIND_INDIRECT; ++i) {
    if (*t1->u.kindirect->slot == nullptr || i >= DEBUG_MAX_NESTING) return false;
    t1 = *t1->u.kindirect->slot;
  }
  for (int i = 0; t2->kind == DEBUG_KIND_INDIRECT; ++i) {
    if (*t2->u.kindirect->slot == nullptr || i >= DEBUG_MAX_NESTING) return false;
    t2 = *t2->u.kindirect->slot;
  }
  if (t1 == t2) return true;
  // A typedef where another unit has only the tag.
  if (t1->kind == DEBUG_KIND_NAMED && t2->kind == DEBUG_KIND_TAGGED)
    return equal(m, t1->u.knamed->type, t2, depth + 1);
  // The mirrored case. With typedef T of tagged S against tagged S, T is peeled off and S is then
  // compared with S.
  if (t1->kind == DEBUG_KIND_TAGGED && t2->kind == DEBUG_KIND_NAMED)
    return equal(m, t1, t2->u.knamed->type, depth + 1);
  if (t1->kind != t2->kind || t1->size != t2->size) return false;
  switch (t1->kind) {
    case DEBUG_KIND_VOID:
    case DEBUG_KIND_FLOAT:
    case DEBUG_KIND_COMPLEX:
    case DEBUG_KIND_BOOL:
      return true;
    case DEBUG_KIND_INT:
      return t1->u.kint == t2->u.kint;
    default:
      break;
  }
  // A pair already being compared further up is taken as equal, and the outer comparison still
  // decides. For struct node { node* next; } in two units, the struct pair is listed, next leads
  // through the pointers back to it, and the walk ends here.
  for (debug_type_compare_list* l = m->compare_list; l; l = l->next)
    if (l->t1 == t1 && l->t2 == t2) return true;
  // The entry lives in this stack frame, so the cases below leave the switch with break to reach
  // the line that unlinks it. A return in between would leave compare_list pointing into a dead
  // frame.
  debug_type_compare_list here = {m->compare_list, t1, t2};
  m->compare_list = &here;
  bool result = false;
  switch (t1->kind) {
    case DEBUG_KIND_STRUCT:
    case DEBUG_KIND_UNION:
    case DEBUG_KIND_CLASS:
    case DEBUG_KIND_UNION_CLASS:
      result = class_equal(m, t1, t2, depth);
      break;
    case DEBUG_KIND_ENUM: {
      debug_enum_type* e1 = t1->u.kenum;
      debug_enum_type* e2 = t2->u.kenum;
      if (e1 == nullptr || e2 == nullptr) {
        result = e1 == e2;
        break;
      }
      const char** n1 = e1->names;
      const char** n2 = e2->names;
      if (n1 == nullptr || n2 == nullptr) {  // an enumeration without its members
        result = n1 == n2;
        break;
      }
      // The values have no terminator of their own; they run parallel to the names, whose end
      // bounds both.
      debug_saddr* v1 = e1->values;
      debug_saddr* v2 = e2->values;
      result = true;
      for (; *n1 && *n2; ++n1, ++n2, ++v1, ++v2)
        if ((*n1)[0] != (*n2)[0] || *v1 != *v2 || std::strcmp(*n1, *n2) != 0) {
          result = false;
          break;
        }
      // One list may be a prefix of the other: {A, B} against {A, B, C} leaves the loop with n2 at
      // C and is unequal.
      result = result && *n1 == nullptr && *n2 == nullptr;
      break;
    }
    case DEBUG_KIND_POINTER:
    case DEBUG_KIND_REFERENCE:
    case DEBUG_KIND_CONST:
    case DEBUG_KIND_VOLATILE:
      result = equal(m, debug_get_target_type(m, t1), debug_get_target_type(m, t2), depth + 1);
      break;
    case DEBUG_KIND_FUNCTION: {
      debug_function_type* f1 = t1->u.kfunction;
      debug_function_type* f2 = t2->u.kfunction;
      auto arg_eq = [&](debug_type* a, debug_type* b) { return equal(m, a, b, depth + 1); };
      result = f1->varargs == f2->varargs &&
               equal(m, f1->return_type, f2->return_type, depth + 1) &&
               arrays_equal(f1->arg_types, f2->arg_types, arg_eq);
      break;
    }
    case DEBUG_KIND_METHOD: {
      debug_method_type* f1 = t1->u.kmethod;
      debug_method_type* f2 = t2->u.kmethod;
      auto arg_eq = [&](debug_type* a, debug_type* b) { return equal(m, a, b, depth + 1); };
      // The domain type can lead back to the class whose methods are being compared; compare_list
      // ends that cycle.
      result = f1->varargs == f2->varargs &&
               equal(m, f1->return_type, f2->return_type, depth + 1) &&
               equal(m, f1->domain_type, f2->domain_type, depth + 1) &&
               arrays_equal(f1->arg_types, f2->arg_types, arg_eq);
      break;
    }
    case DEBUG_KIND_RANGE:
      result = t1->u.krange->lower == t2->u.krange->lower &&
               t1->u.krange->upper == t2->u.krange->upper &&
               equal(m, t1->u.krange->type, t2->u.krange->type, depth + 1);
      break;
    case DEBUG_KIND_ARRAY:
      result = t1->u.karray->lower == t2->u.karray->lower &&
               t1->u.karray->upper == t2->u.karray->upper &&
               t1->u.karray->stringp == t2->u.karray->stringp &&
               equal(m, t1->u.karray->element_type, t2->u.karray->element_type, depth + 1);
      break;
    case DEBUG_KIND_SET:
      result = t1->u.kset->bitstringp == t2->u.kset->bitstringp &&
               equal(m, t1->u.kset->type, t2->u.kset->type, depth + 1);
      break;
    case DEBUG_KIND_OFFSET:
      result = equal(m, t1->u.koffset->base_type, t2->u.koffset->base_type, depth + 1) &&
               equal(m, t1->u.koffset->target_type, t2->u.koffset->target_type, depth + 1);
      break;
    case DEBUG_KIND_NAMED:
    case DEBUG_KIND_TAGGED:
      // Both sides have the same kind here, mixed pairs having been peeled above. Two typedefs of
      // one type under different names are unequal.
      result = std::strcmp(t1->u.knamed->name->name, t2->u.knamed->name->name) == 0 &&
               equal(m, t1->u.knamed->type, t2->u.knamed->type, depth + 1);
      break;
    default:
      result = false;
      break;
  }
  // Restores the list found on entry, so that a finished pair that proved unequal is not taken as
  // equal when it is met again.
  m->compare_list = here.next;
  return result;
}

}  // namespace

bool debug_types_equal(debug_model* m, debug_type* t1, debug_type* t2) {
  return equal(m, t1, t2, 0);
}
