// The traversal of a generic debugging model: units, files and their names in recording
// order, each type written bottom-up, classes given identifiers shared by equal classes,
// and line records emitted just before the first function or block boundary past them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vennik/debug/debug_write.h"

namespace {

[[noreturn]] void consistency(const char* what) {
  fprintf(stderr, "debugging model: assertion failed: %s\n", what);
  abort();
}

struct writer {
  debug_model* m;
  const debug_write_ops* ops;
  void* h;
  // The pass's classes with identifiers by tag ("" for none), oldest first: the entries of
  // the model's id list that can match a class, so a search costs what its tag shares.
  std::unordered_map<std::string_view, std::vector<debug_class_id*>> ids_by_tag;
};

bool is_class_kind(debug_type_kind k) {
  return k == DEBUG_KIND_STRUCT || k == DEBUG_KIND_UNION || k == DEBUG_KIND_CLASS ||
         k == DEBUG_KIND_UNION_CLASS;
}

bool write_type(writer& w, debug_type* type, debug_named_object* name, int depth);

// Emits the line records below `limit`, keeping the position for the next call.
bool write_line_records(writer& w, debug_addr limit) {
  debug_model* m = w.m;
  while (m->current_write_lineno != nullptr) {
    debug_lineno* l = m->current_write_lineno;
    while (m->current_write_lineno_index < DEBUG_LINENO_COUNT) {
      unsigned i = m->current_write_lineno_index;
      if (l->linenos[i] == DEBUG_LINENO_UNUSED) break;
      // The limit is exclusive and the position stays on this record. With records at 0x10 and
      // 0x20, a limit of 0x20 emits only the first, and the next call starts with the second.
      // Records behind this one wait too, even if their addresses are lower.
      if (l->addrs[i] >= limit) return true;
      if (!w.ops->lineno(w.h, l->file->filename, l->linenos[i], l->addrs[i])) return false;
      ++m->current_write_lineno_index;
    }
    m->current_write_lineno = l->next;
    m->current_write_lineno_index = 0;
  }
  return true;
}

// Gives the class an identifier for this pass, either a new one or that of an equal class with the
// same kind and tag. Callers must check that `u.kclass` is not null.
bool set_class_id(writer& w, const char* tag, debug_type* type) {
  debug_model* m = w.m;
  if (!is_class_kind(type->kind))
    consistency("type->kind == DEBUG_KIND_STRUCT || type->kind == DEBUG_KIND_UNION || "
                "type->kind == DEBUG_KIND_CLASS || type->kind == DEBUG_KIND_UNION_CLASS");
  debug_class_type* c = type->u.kclass;
  // Identifiers above base_id were given in this pass. If earlier passes used 1 to 3, base_id is
  // 3: a class still holding 2 is numbered again, one holding 4 is done.
  if (c->id > m->base_id) return true;
  // Newest first, as the model's list is kept.
  std::vector<debug_class_id*>& same_tag = w.ids_by_tag[tag ? std::string_view(tag) : std::string_view()];
  for (auto it = same_tag.rbegin(); it != same_tag.rend(); ++it) {
    debug_class_id* l = *it;
    if (l->type->kind != type->kind) continue;
    if ((tag == nullptr) != (l->tag == nullptr)) continue;
    if (debug_types_equal(m, l->type, type)) {
      // Only the identifier is shared. The class keeps its own mark, so it is still written in
      // full when first visited, under the same number as its equal.
      c->id = l->type->u.kclass->id;
      return true;
    }
  }
  c->id = ++m->class_id;
  auto* l = m->arena.make<debug_class_id>();
  l->type = type;
  l->tag = tag;
  l->next = m->id_list;
  m->id_list = l;
  same_tag.push_back(l);
  return true;
}

// Writes a struct, union or class in full on its first visit in the pass and as a tag reference
// after that. Nested types come before the callback that uses them, so the handler has each
// member's type already delivered. A class with no body is never marked and goes out with
// identifier 0.
bool write_class_type(writer& w, debug_type* type, const char* tag, int depth) {
  debug_model* m = w.m;
  debug_class_type* c = type->u.kclass;
  unsigned id = 0;
  if (c != nullptr) {
    if (!set_class_id(w, tag, type)) return false;
    id = c->id;
    if (c->mark == m->mark) {
      if (c->id <= m->base_id) consistency("type->u.kclass->id > info->base_id");
      return w.ops->tag_type(w.h, tag, id, type->kind);
    }
    // Marked before its members are written: a struct that holds a pointer to itself meets the
    // mark on the inner visit and becomes a reference. Marked afterwards, the walk could go round
    // until the depth bound failed it.
    c->mark = m->mark;
  }
  if (type->kind == DEBUG_KIND_STRUCT || type->kind == DEBUG_KIND_UNION) {
    bool structp = type->kind == DEBUG_KIND_STRUCT;
    if (!w.ops->start_struct_type(w.h, tag, id, structp, type->size)) return false;
    if (c != nullptr && c->fields != nullptr)
      for (debug_field** f = c->fields; *f; ++f) {
        if (!write_type(w, (*f)->type, nullptr, depth + 1)) return false;
        if (!w.ops->struct_field(w.h, (*f)->name, (*f)->bitpos, (*f)->bitsize, (*f)->visibility))
          return false;
      }
    return w.ops->end_struct_type(w.h);
  }
  debug_type* vptrbase = c ? c->vptrbase : nullptr;
  // Written ahead of start_class_type, since that callback is told whether there is a vptrbase.
  // When the class is its own vptrbase, nothing is written here and the callback's last flag says
  // so.
  if (vptrbase != nullptr && vptrbase != type && !write_type(w, vptrbase, nullptr, depth + 1))
    return false;
  if (!w.ops->start_class_type(w.h, tag, id, type->kind == DEBUG_KIND_CLASS, type->size,
                               vptrbase != nullptr, vptrbase == type))
    return false;
  if (c != nullptr) {
    if (c->fields != nullptr)
      for (debug_field** f = c->fields; *f; ++f) {
        if (!write_type(w, (*f)->type, nullptr, depth + 1)) return false;
        bool ok = (*f)->static_member
                      ? w.ops->class_static_member(w.h, (*f)->name, (*f)->physname, (*f)->visibility)
                      : w.ops->struct_field(w.h, (*f)->name, (*f)->bitpos, (*f)->bitsize,
                                            (*f)->visibility);
        if (!ok) return false;
      }
    if (c->baseclasses != nullptr)
      for (debug_baseclass** b = c->baseclasses; *b; ++b) {
        if (!write_type(w, (*b)->type, nullptr, depth + 1)) return false;
        if (!w.ops->class_baseclass(w.h, (*b)->bitpos, (*b)->is_virtual, (*b)->visibility))
          return false;
      }
    if (c->methods != nullptr)
      for (debug_method** meth = c->methods; *meth; ++meth) {
        if (!w.ops->class_start_method(w.h, (*meth)->name)) return false;
        if ((*meth)->variants != nullptr)
          for (debug_method_variant** v = (*meth)->variants; *v; ++v) {
            // The context, if there is one, comes before the method's type, and
            // class_method_variant learns from its last argument whether it was written; the two
            // must keep this order.
            if ((*v)->context != nullptr && !write_type(w, (*v)->context, nullptr, depth + 1))
              return false;
            if (!write_type(w, (*v)->type, nullptr, depth + 1)) return false;
            bool ok = (*v)->voffset != ~debug_addr{0}
                          ? w.ops->class_method_variant(w.h, (*v)->physname, (*v)->visibility,
                                                        (*v)->constp, (*v)->volatilep,
                                                        (*v)->voffset, (*v)->context != nullptr)
                          : w.ops->class_static_method_variant(w.h, (*v)->physname,
                                                               (*v)->visibility, (*v)->constp,
                                                               (*v)->volatilep);
            if (!ok) return false;
          }
        if (!w.ops->class_end_method(w.h)) return false;
      }
  }
  return w.ops->end_class_type(w.h);
}

// Writes each type of a null-terminated array; the count, or -1 for no array.
bool write_arguments(writer& w, debug_type** args, int* count, int depth) {
  *count = -1;
  // No array leaves the count at -1, while an array that ends at once gives 0, so a handler can
  // tell an absent parameter list from an empty one.
  if (args == nullptr) return true;
  *count = 0;
  for (; *args; ++args, ++*count)
    if (!write_type(w, *args, nullptr, depth + 1)) return false;
  return true;
}

// Delivers a type to the callbacks from the inside out: a pointer to const int becomes int_type,
// const_type, pointer_type. `name` is the object this type is defining, or null for a plain use;
// `type` must not be null.
bool write_type(writer& w, debug_type* type, debug_named_object* name, int depth) {
  debug_model* m = w.m;
  // Pointers and similar wrappers carry no mark, so a chain of them that leads back to itself is
  // ended only by this bound.
  if (depth >= DEBUG_MAX_NESTING) {
    fprintf(stderr, "debug_write_type: types nested too deeply\n");
    return false;
  }
  if (type->kind == DEBUG_KIND_NAMED || type->kind == DEBUG_KIND_TAGGED) {
    debug_named_object* own = type->u.knamed->name;
    // A typedef is written by name only once its object has been marked in this pass; before that
    // its target is spelled out. A tag is written by name wherever it is not being defined, even
    // ahead of its definition, so a struct used early is not expanded there.
    if (own->mark == m->mark || (type->kind == DEBUG_KIND_TAGGED && name != own)) {
      if (type->kind == DEBUG_KIND_NAMED) return w.ops->typedef_type(w.h, own->name);
      debug_type* real = debug_get_real_type(m, type, nullptr);
      if (real == nullptr) return w.ops->empty_type(w.h);
      unsigned id = 0;
      if (is_class_kind(real->kind) && real->u.kclass != nullptr) {
        // A reference may come before the definition. The identifier assigned now is found again
        // by write_class_type, so both carry the same number.
        if (!set_class_id(w, own->name, real)) return false;
        id = real->u.kclass->id;
      }
      return w.ops->tag_type(w.h, own->name, id, real->kind);
    }
  }
  const char* tag = nullptr;
  if (name != nullptr) {
    name->mark = m->mark;
    if (type->kind != DEBUG_KIND_NAMED && type->kind != DEBUG_KIND_TAGGED) {
      if (name->kind != DEBUG_OBJECT_TAG) consistency("name->kind == DEBUG_OBJECT_TAG");
      tag = name->name;
    }
  }
  int count;
  switch (type->kind) {
    case DEBUG_KIND_ILLEGAL:
      debug_complain("debug_write_type: illegal type encountered");
      return false;
    case DEBUG_KIND_INDIRECT:
      if (*type->u.kindirect->slot == nullptr) return w.ops->empty_type(w.h);
      return write_type(w, *type->u.kindirect->slot, name, depth + 1);
    case DEBUG_KIND_VOID: return w.ops->void_type(w.h);
    case DEBUG_KIND_INT: return w.ops->int_type(w.h, type->size, type->u.kint);
    case DEBUG_KIND_FLOAT: return w.ops->float_type(w.h, type->size);
    case DEBUG_KIND_COMPLEX: return w.ops->complex_type(w.h, type->size);
    case DEBUG_KIND_BOOL: return w.ops->bool_type(w.h, type->size);
    case DEBUG_KIND_STRUCT:
    case DEBUG_KIND_UNION:
    case DEBUG_KIND_CLASS:
    case DEBUG_KIND_UNION_CLASS:
      return write_class_type(w, type, tag, depth);
    case DEBUG_KIND_ENUM:
      if (type->u.kenum == nullptr) return w.ops->enum_type(w.h, tag, nullptr, nullptr);
      return w.ops->enum_type(w.h, tag, type->u.kenum->names, type->u.kenum->values);
    case DEBUG_KIND_POINTER:
      return write_type(w, type->u.kpointer, nullptr, depth + 1) && w.ops->pointer_type(w.h);
    case DEBUG_KIND_FUNCTION:
      // The order of the && chain matters: the return type goes first, then the parameters, and
      // `count` is set before function_type reads it. An int function of two ints gives int_type
      // three times, then function_type with 2.
      return write_type(w, type->u.kfunction->return_type, nullptr, depth + 1) &&
             write_arguments(w, type->u.kfunction->arg_types, &count, depth) &&
             w.ops->function_type(w.h, count, type->u.kfunction->varargs);
    case DEBUG_KIND_REFERENCE:
      return write_type(w, type->u.kreference, nullptr, depth + 1) && w.ops->reference_type(w.h);
    case DEBUG_KIND_RANGE:
      return write_type(w, type->u.krange->type, nullptr, depth + 1) &&
             w.ops->range_type(w.h, type->u.krange->lower, type->u.krange->upper);
    case DEBUG_KIND_ARRAY:
      return write_type(w, type->u.karray->element_type, nullptr, depth + 1) &&
             write_type(w, type->u.karray->range_type, nullptr, depth + 1) &&
             w.ops->array_type(w.h, type->u.karray->lower, type->u.karray->upper,
                               type->u.karray->stringp);
    case DEBUG_KIND_SET:
      return write_type(w, type->u.kset->type, nullptr, depth + 1) &&
             w.ops->set_type(w.h, type->u.kset->bitstringp);
    case DEBUG_KIND_OFFSET:
      return write_type(w, type->u.koffset->base_type, nullptr, depth + 1) &&
             write_type(w, type->u.koffset->target_type, nullptr, depth + 1) &&
             w.ops->offset_type(w.h);
    case DEBUG_KIND_METHOD: {
      debug_method_type* mt = type->u.kmethod;
      if (!write_type(w, mt->return_type, nullptr, depth + 1) ||
          !write_arguments(w, mt->arg_types, &count, depth))
        return false;
      if (mt->domain_type != nullptr && !write_type(w, mt->domain_type, nullptr, depth + 1))
        return false;
      return w.ops->method_type(w.h, mt->domain_type != nullptr, count, mt->varargs);
    }
    case DEBUG_KIND_CONST:
      return write_type(w, type->u.kconst, nullptr, depth + 1) && w.ops->const_type(w.h);
    case DEBUG_KIND_VOLATILE:
      return write_type(w, type->u.kvolatile, nullptr, depth + 1) && w.ops->volatile_type(w.h);
    case DEBUG_KIND_NAMED:
      // The typedef's object is not passed down, because a name that reaches a bare type is taken
      // as its tag and must belong to a tag object.
      return write_type(w, type->u.knamed->type, nullptr, depth + 1);
    case DEBUG_KIND_TAGGED:
      return write_type(w, type->u.knamed->type, type->u.knamed->name, depth + 1);
  }
  abort();
}

bool write_named_object(writer& w, debug_named_object* n);

bool write_block(writer& w, debug_block* b) {
  if (!write_line_records(w, b->start)) return false;
  // A nested block without locals gets no start or end callback, but its children and line records
  // are still written; an outermost block gets both in either case.
  bool callbacks = b->locals != nullptr || b->parent == nullptr;
  if (callbacks && !w.ops->start_block(w.h, b->start)) return false;
  if (b->locals != nullptr)
    for (debug_named_object* n = b->locals->list; n; n = n->next)
      if (!write_named_object(w, n)) return false;
  for (debug_block* c = b->children; c; c = c->next)
    if (!write_block(w, c)) return false;
  if (!write_line_records(w, b->end)) return false;
  return !callbacks || w.ops->end_block(w.h, b->end);
}

bool write_function(writer& w, debug_named_object* n) {
  debug_function* f = n->u.function;
  // Line records of code before this function must precede start_function. `blocks` must not be
  // null; its first block's start is the limit, so the first flush in write_block then finds
  // nothing new.
  if (!write_line_records(w, f->blocks->start)) return false;
  if (!write_type(w, f->return_type, nullptr, 0)) return false;
  if (!w.ops->start_function(w.h, n->name, n->linkage == DEBUG_LINKAGE_GLOBAL)) return false;
  for (debug_parameter* p = f->parameters; p; p = p->next)
    if (!write_type(w, p->type, nullptr, 0) ||
        !w.ops->function_parameter(w.h, p->name, p->kind, p->val))
      return false;
  for (debug_block* b = f->blocks; b; b = b->next)
    if (!write_block(w, b)) return false;
  return w.ops->end_function(w.h);
}

bool write_named_object(writer& w, debug_named_object* n) {
  switch (n->kind) {
    case DEBUG_OBJECT_TYPE:
      return write_type(w, n->u.type, n, 0) && w.ops->typedef_definition(w.h, n->name);
    case DEBUG_OBJECT_TAG:
      return write_type(w, n->u.tag, n, 0) && w.ops->tag_definition(w.h, n->name);
    case DEBUG_OBJECT_VARIABLE:
      return write_type(w, n->u.variable->type, nullptr, 0) &&
             w.ops->variable(w.h, n->name, n->u.variable->kind, n->u.variable->val);
    case DEBUG_OBJECT_FUNCTION:
      return write_function(w, n);
    case DEBUG_OBJECT_INT_CONSTANT:
      return w.ops->int_constant(w.h, n->name, n->u.int_constant);
    case DEBUG_OBJECT_FLOAT_CONSTANT:
      return w.ops->float_constant(w.h, n->name, n->u.float_constant);
    case DEBUG_OBJECT_TYPED_CONSTANT:
      return write_type(w, n->u.typed_constant->type, nullptr, 0) &&
             w.ops->typed_constant(w.h, n->name, n->u.typed_constant->val);
  }
  abort();
}

}  // namespace

bool debug_write_all(debug_model* m, const debug_write_ops* ops, void* h) {
  writer w{m, ops, h, {}};
  // Raising the mark makes the marks left by earlier passes stale at once, so nothing has to be
  // cleared in types or names.
  ++m->mark;
  // The counter runs on, so numbers given in this pass lie above those of earlier ones, which is
  // what the tests against base_id rely on.
  m->base_id = m->class_id;
  m->id_list = nullptr;
  for (debug_unit* u = m->units; u; u = u->next) {
    m->current_write_lineno = u->linenos;
    m->current_write_lineno_index = 0;
    if (!ops->start_compilation_unit(h, u->files->filename)) return false;
    for (debug_file* f = u->files; f; f = f->next) {
      // The unit's first file was already named by start_compilation_unit, so only later files are
      // announced. A unit must have at least one file.
      if (f != u->files && !ops->start_source(h, f->filename)) return false;
      if (f->globals != nullptr)
        for (debug_named_object* n = f->globals->list; n; n = n->next)
          if (!write_named_object(w, n)) return false;
    }
    // The highest address as the limit releases records that no block boundary has reached, such
    // as lines after the last function, before the next unit resets the position.
    if (!write_line_records(w, ~debug_addr{0})) return false;
  }
  return true;
}
