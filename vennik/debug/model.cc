// Recording into the generic debugging model: units, files, functions and blocks, line
// records, and the names of the current namespace.
#include <cstdio>
#include <cstring>

#include "support/xmalloc.h"
#include "vennik/debug/debug.h"

namespace {

// Smallest block the arena requests. A request above 65536 bytes gets a block of exactly its own
// size instead.
constexpr size_t kArenaBlock = 64 * 1024;

// Records of one kind of misuse share one check: no unit yet.
bool have_unit(debug_model* m, const char* message) {
  if (m->current_unit != nullptr) return true;
  debug_complain(message);
  return false;
}

// The end address stays at all ones until debug_end_function or debug_end_block stores the real
// one, so an unclosed block reads as reaching the top of the address space.
debug_block* new_block(debug_model* m, debug_block* parent, debug_addr start) {
  auto* b = m->arena.make<debug_block>();
  b->parent = parent;
  b->start = start;
  b->end = ~debug_addr{0};
  return b;
}

// Walks the links themselves rather than the nodes, so an empty list needs no special case: the
// slot finally written is either the head or the last node's next. The cost grows with the list's
// length.
template <typename T>
void append(T** head, T* item) {
  while (*head) head = &(*head)->next;
  *head = item;
}

}  // namespace

// Bump allocation from the newest block. The size is rounded up to a multiple of 8, which keeps
// successive offsets 8-aligned: 13 becomes 20, and clearing the low three bits leaves 16. Nothing
// is freed singly; memory lasts as long as the arena.
void* debug_arena::allocate(size_t size) {
  size = (size + 7) & ~size_t{7};
  if (size > room_) {
    size_t n = size > kArenaBlock ? size : kArenaBlock;
    // Growing the vector moves only the owning pointers, so addresses already handed out stay
    // valid. Whatever room the previous block had left is given up, since only the last block is
    // used from here on.
    blocks_.push_back(std::make_unique<std::byte[]>(n));
    used_ = 0;
    room_ = n;
  }
  std::byte* p = blocks_.back().get() + used_;
  used_ += size;
  room_ -= size;
  std::memset(p, 0, size);
  return p;
}

// `n` excludes the terminator, and `text` need not have one: exactly n bytes are read and the NUL
// is added here.
char* debug_arena::copy(const char* text, size_t n) {
  char* p = static_cast<char*>(allocate(n + 1));
  std::memcpy(p, text, n);
  p[n] = '\0';
  return p;
}

// Reports and returns; the callers signal the failure themselves through false or a null pointer.
void debug_complain(const char* message) { fprintf(stderr, "%s\n", message); }

debug_model* debug_model_new() { return new debug_model{}; }

// Units, files, types and the other arena nodes go with the model, so no pointer obtained from it
// may be used afterwards.
void debug_model_free(debug_model* model) { delete model; }

// Opens a new compilation unit whose first file is `name`. Must come before the other recording
// calls, which need a current unit or file. The name pointer is stored, not copied, so its text
// has to outlive the model's use of it.
bool debug_set_filename(debug_model* m, const char* name) {
  if (name == nullptr) name = "";
  auto* file = m->arena.make<debug_file>();
  file->filename = name;
  auto* unit = m->arena.make<debug_unit>();
  unit->files = file;
  m->current_file = file;
  if (m->current_unit != nullptr)
    m->current_unit->next = unit;
  else
    m->units = unit;
  m->current_unit = unit;
  // Position from the previous unit must not leak into this one. With a stale current_lineno,
  // debug_record_line would chain the new unit's first record onto the old unit's list instead of
  // this unit's own.
  m->current_function = nullptr;
  m->current_block = nullptr;
  m->current_lineno = nullptr;
  return true;
}

bool debug_start_source(debug_model* m, const char* name) {
  if (!have_unit(m, "debug_start_source: no debug_set_filename call")) return false;
  if (name == nullptr) name = "";
  // A name already seen in this unit makes its existing file current again, so returning from an
  // included file continues the same globals. Otherwise `at` ends on the null link at the list's
  // end, where the new file is attached.
  debug_file** at = &m->current_unit->files;
  for (; *at; at = &(*at)->next)
    if (std::strcmp((*at)->filename, name) == 0) {
      m->current_file = *at;
      return true;
    }
  auto* file = m->arena.make<debug_file>();
  file->filename = name;
  *at = file;
  m->current_file = file;
  return true;
}

// Opens a function together with its outermost block, and files its name under the current file. A
// null return type fails without a message.
bool debug_record_function(debug_model* m, const char* name, debug_type* return_type, bool global,
                           debug_addr addr) {
  if (name == nullptr) name = "";
  if (return_type == nullptr) return false;
  if (!have_unit(m, "debug_record_function: no debug_set_filename call")) return false;
  auto* f = m->arena.make<debug_function>();
  f->return_type = return_type;
  // The null parent marks this as the function's top-level block; debug_end_function and
  // debug_end_block both test for it.
  f->blocks = new_block(m, nullptr, addr);
  m->current_function = f;
  m->current_block = f->blocks;
  // A function's name always belongs to its file, never to an enclosing block.
  debug_named_object* n =
      debug_add_named_object(m, &m->current_file->globals, name, DEBUG_OBJECT_FUNCTION,
                             global ? DEBUG_LINKAGE_GLOBAL : DEBUG_LINKAGE_STATIC);
  n->u.function = f;
  return true;
}

// Parameters are kept in the order of the calls, as a list of their own on the function rather
// than as names in a block's namespace.
bool debug_record_parameter(debug_model* m, const char* name, debug_type* type, debug_parm_kind kind,
                            debug_addr val) {
  if (name == nullptr || type == nullptr) return false;
  if (m->current_unit == nullptr || m->current_function == nullptr) {
    debug_complain("debug_record_parameter: no current function");
    return false;
  }
  auto* p = m->arena.make<debug_parameter>();
  p->name = name;
  p->type = type;
  p->kind = kind;
  p->val = val;
  append(&m->current_function->parameters, p);
  return true;
}

bool debug_end_function(debug_model* m, debug_addr addr) {
  if (m->current_unit == nullptr || m->current_block == nullptr || m->current_function == nullptr) {
    debug_complain("debug_end_function: no current function");
    return false;
  }
  // Only the top-level block may still be open here. On failure nothing changes, so the caller can
  // close the inner blocks and try again.
  if (m->current_block->parent != nullptr) {
    debug_complain("debug_end_function: some blocks were not closed");
    return false;
  }
  // The function's end address is kept as the end of its top-level block.
  m->current_block->end = addr;
  m->current_function = nullptr;
  m->current_block = nullptr;
  return true;
}

bool debug_start_block(debug_model* m, debug_addr addr) {
  if (m->current_unit == nullptr || m->current_block == nullptr) {
    debug_complain("debug_start_block: no current block");
    return false;
  }
  // The new block becomes the last child of the current one and then the current one itself, so
  // later locals land in it until debug_end_block steps back to the parent.
  debug_block* b = new_block(m, m->current_block, addr);
  append(&m->current_block->children, b);
  m->current_block = b;
  return true;
}

bool debug_end_block(debug_model* m, debug_addr addr) {
  if (m->current_unit == nullptr || m->current_block == nullptr) {
    debug_complain("debug_end_block: no current block");
    return false;
  }
  debug_block* parent = m->current_block->parent;
  // The top-level block is left to debug_end_function, which also has to clear the current
  // function.
  if (parent == nullptr) {
    debug_complain("debug_end_block: attempt to close top level block");
    return false;
  }
  m->current_block->end = addr;
  m->current_block = parent;
  return true;
}

// Line records hold up to DEBUG_LINENO_COUNT line and address pairs for one file. A pair goes into
// the first free slot of the current record; a full record or a change of file starts another.
// Lines from files a, b, a thus give three records, which preserves the order of recording.
bool debug_record_line(debug_model* m, unsigned long lineno, debug_addr addr) {
  if (!have_unit(m, "debug_record_line: no current unit")) return false;
  debug_lineno* l = m->current_lineno;
  if (l != nullptr && l->file == m->current_file) {
    for (int i = 0; i < DEBUG_LINENO_COUNT; ++i)
      if (l->linenos[i] == DEBUG_LINENO_UNUSED) {
        l->linenos[i] = lineno;
        l->addrs[i] = addr;
        return true;
      }
  }
  l = m->arena.make<debug_lineno>();
  l->file = m->current_file;
  l->linenos[0] = lineno;
  l->addrs[0] = addr;
  // The scan above recognises free slots by this marker, so each slot but the first has to be set.
  for (int i = 1; i < DEBUG_LINENO_COUNT; ++i) l->linenos[i] = DEBUG_LINENO_UNUSED;
  // The current record is the unit's last one.
  if (m->current_lineno != nullptr)
    m->current_lineno->next = l;
  else
    append(&m->current_unit->linenos, l);
  m->current_lineno = l;
  return true;
}

bool debug_start_common_block(debug_model*, const char*) {
  debug_complain("debug_start_common_block: not implemented");
  return false;
}

bool debug_end_common_block(debug_model*, const char*) {
  debug_complain("debug_end_common_block: not implemented");
  return false;
}

bool debug_record_label(debug_model*, const char*, debug_type*, debug_addr) {
  debug_complain("debug_record_label: not implemented");
  return false;
}

// Appends in constant time through `tail`, which holds the address of the link to fill next: the
// list head at first, then the newest object's next. The namespace is created on first use.
// Duplicate names are accepted, and the caller must fill in the member of `u` that matches `kind`.
debug_named_object* debug_add_named_object(debug_model* m, debug_namespace** slot, const char* name,
                                           debug_object_kind kind, debug_object_linkage linkage) {
  if (*slot == nullptr) {
    *slot = m->arena.make<debug_namespace>();
    (*slot)->tail = &(*slot)->list;
  }
  auto* n = m->arena.make<debug_named_object>();
  n->name = name;
  n->kind = kind;
  n->linkage = linkage;
  *(*slot)->tail = n;
  (*slot)->tail = &n->next;
  return n;
}

debug_named_object* debug_add_to_current_namespace(debug_model* m, const char* name,
                                                   debug_object_kind kind,
                                                   debug_object_linkage linkage) {
  if (m->current_unit == nullptr || m->current_file == nullptr) {
    debug_complain("debug_add_to_current_namespace: no current file");
    return nullptr;
  }
  // Inside a function the innermost open block takes the name; outside, the current file does.
  debug_namespace** slot =
      m->current_block != nullptr ? &m->current_block->locals : &m->current_file->globals;
  return debug_add_named_object(m, slot, name, kind, linkage);
}

bool debug_record_variable(debug_model* m, const char* name, debug_type* type, debug_var_kind kind,
                           debug_addr val) {
  if (name == nullptr || type == nullptr) return false;
  if (m->current_unit == nullptr || m->current_file == nullptr) {
    debug_complain("debug_record_variable: no current file");
    return false;
  }
  debug_namespace** slot;
  debug_object_linkage linkage;
  // Globals and file statics go to the file even while a block is open. Each other kind,
  // DEBUG_LOCAL_STATIC included, goes to the innermost block if there is one and gets automatic
  // linkage.
  if (kind == DEBUG_GLOBAL || kind == DEBUG_STATIC) {
    slot = &m->current_file->globals;
    linkage = kind == DEBUG_GLOBAL ? DEBUG_LINKAGE_GLOBAL : DEBUG_LINKAGE_STATIC;
  } else {
    slot = m->current_block != nullptr ? &m->current_block->locals : &m->current_file->globals;
    linkage = DEBUG_LINKAGE_AUTOMATIC;
  }
  debug_named_object* n = debug_add_named_object(m, slot, name, DEBUG_OBJECT_VARIABLE, linkage);
  auto* v = m->arena.make<debug_variable>();
  v->kind = kind;
  v->type = type;
  v->val = val;
  n->u.variable = v;
  return true;
}

bool debug_record_int_const(debug_model* m, const char* name, debug_addr val) {
  if (name == nullptr) return false;
  debug_named_object* n =
      debug_add_to_current_namespace(m, name, DEBUG_OBJECT_INT_CONSTANT, DEBUG_LINKAGE_NONE);
  if (n == nullptr) return false;
  n->u.int_constant = val;
  return true;
}

bool debug_record_float_const(debug_model* m, const char* name, double val) {
  if (name == nullptr) return false;
  debug_named_object* n =
      debug_add_to_current_namespace(m, name, DEBUG_OBJECT_FLOAT_CONSTANT, DEBUG_LINKAGE_NONE);
  if (n == nullptr) return false;
  n->u.float_constant = val;
  return true;
}

bool debug_record_typed_const(debug_model* m, const char* name, debug_type* type, debug_addr val) {
  if (name == nullptr || type == nullptr) return false;
  debug_named_object* n =
      debug_add_to_current_namespace(m, name, DEBUG_OBJECT_TYPED_CONSTANT, DEBUG_LINKAGE_NONE);
  if (n == nullptr) return false;
  auto* c = m->arena.make<debug_typed_constant>();
  c->type = type;
  c->val = val;
  n->u.typed_constant = c;
  return true;
}

// Wraps `type` in a new named type and returns the wrapper, so callers should use the result where
// the typedef name is meant. Wrapper and namespace entry point at each other, giving both
// name-to-type and type-to-name lookup.
debug_type* debug_name_type(debug_model* m, const char* name, debug_type* type) {
  if (name == nullptr || type == nullptr) return nullptr;
  if (m->current_unit == nullptr || m->current_file == nullptr) {
    debug_complain("debug_name_type: no current file");
    return nullptr;
  }
  auto* t = m->arena.make<debug_type>();
  t->kind = DEBUG_KIND_NAMED;
  auto* named = m->arena.make<debug_named_type>();
  named->type = type;
  t->u.knamed = named;
  // Typedefs belong to the file even when they are recorded inside a function.
  debug_named_object* n = debug_add_named_object(m, &m->current_file->globals, name,
                                                 DEBUG_OBJECT_TYPE, DEBUG_LINKAGE_NONE);
  n->u.type = t;
  named->name = n;
  return t;
}

debug_type* debug_tag_type(debug_model* m, const char* name, debug_type* type) {
  if (name == nullptr || type == nullptr) return nullptr;
  if (m->current_file == nullptr) {
    debug_complain("debug_tag_type: no current file");
    return nullptr;
  }
  // Tagging again with the same name returns the existing wrapper and adds no second entry; a
  // different name is refused.
  if (type->kind == DEBUG_KIND_TAGGED) {
    if (std::strcmp(type->u.knamed->name->name, name) == 0) return type;
    debug_complain("debug_tag_type: extra tag attempted");
    return nullptr;
  }
  auto* t = m->arena.make<debug_type>();
  t->kind = DEBUG_KIND_TAGGED;
  auto* named = m->arena.make<debug_named_type>();
  named->type = type;
  t->u.knamed = named;
  debug_named_object* n = debug_add_named_object(m, &m->current_file->globals, name,
                                                 DEBUG_OBJECT_TAG, DEBUG_LINKAGE_NONE);
  n->u.tag = t;
  named->name = n;
  return t;
}

// Makes a tagged type that has a kind but no body. The kind matters already, because
// debug_find_tagged_type compares it.
debug_type* debug_make_undefined_type(debug_model* m, const char* name, debug_type_kind kind) {
  if (name == nullptr) return nullptr;
  switch (kind) {
    case DEBUG_KIND_STRUCT:
    case DEBUG_KIND_UNION:
    case DEBUG_KIND_CLASS:
    case DEBUG_KIND_UNION_CLASS:
    case DEBUG_KIND_ENUM:
      break;
    default:
      debug_complain("debug_make_undefined_type: unsupported kind");
      return nullptr;
  }
  auto* t = m->arena.make<debug_type>();
  t->kind = kind;
  return debug_tag_type(m, name, t);
}

namespace {

// Comparing first characters merely spares most strcmp calls. Among duplicates the earliest entry
// wins.
debug_named_object* find_in(debug_namespace* ns, const char* name, debug_object_kind kind) {
  if (ns == nullptr) return nullptr;
  for (debug_named_object* n = ns->list; n; n = n->next)
    if (n->kind == kind && n->name[0] == name[0] && std::strcmp(n->name, name) == 0) return n;
  return nullptr;
}

}  // namespace

// Searches from the innermost block outwards, then the files of the current unit in order, so a
// block's name hides a file's. Other units are not searched.
debug_type* debug_find_named_type(debug_model* m, const char* name) {
  if (m->current_unit == nullptr) {
    debug_complain("debug_find_named_type: no current compilation unit");
    return nullptr;
  }
  for (debug_block* b = m->current_block; b; b = b->parent)
    if (debug_named_object* n = find_in(b->locals, name, DEBUG_OBJECT_TYPE)) return n->u.type;
  for (debug_file* f = m->current_unit->files; f; f = f->next)
    if (debug_named_object* n = find_in(f->globals, name, DEBUG_OBJECT_TYPE)) return n->u.type;
  return nullptr;
}

// Looks through the files of every unit, not just the current one. DEBUG_KIND_ILLEGAL matches any
// kind. Blocks are skipped because debug_tag_type enters tags in file globals only.
debug_type* debug_find_tagged_type(debug_model* m, const char* name, debug_type_kind kind) {
  for (debug_unit* u = m->units; u; u = u->next)
    for (debug_file* f = u->files; f; f = f->next)
      if (debug_named_object* n = find_in(f->globals, name, DEBUG_OBJECT_TAG))
        if (kind == DEBUG_KIND_ILLEGAL || n->u.tag->u.knamed->type->kind == kind) return n->u.tag;
  return nullptr;
}
