// Entry points of the current C++ ABI demangler: demangling to a string or through a
// callback, parsing to a tree for the caller, telling constructors and destructors apart,
// and building trees node by node.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/demangle.h"
#include "support/demangle_print.h"

namespace {

using Node = demangle_component;

// An array from malloc, or null when it cannot be had (also when its size overflows).
template <typename T>
T* allocate_array(size_t count) {
  if (count > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(malloc(count * sizeof(T)));
}

// Names up to this length parse with arrays on the stack; longer ones use the heap, so
// that a huge name cannot overflow the stack.
constexpr size_t kStackNameLength = 256;

// The node and substitution arrays of one parse.
class ParseArrays {
 public:
  explicit ParseArrays(demangle_parse_state* di) {
    size_t nodes = static_cast<size_t>(di->component_count);
    size_t subs = static_cast<size_t>(di->substitution_count);
    if (subs <= kStackNameLength) {
      di->components = stack_nodes_;
      di->substitutions = stack_subs_;
    } else {
      heap_nodes_ = allocate_array<Node>(nodes);
      heap_subs_ = allocate_array<Node*>(subs);
      di->components = heap_nodes_;
      di->substitutions = heap_subs_;
      ok_ = heap_nodes_ != nullptr && heap_subs_ != nullptr;
    }
  }
  ~ParseArrays() {
    free(heap_nodes_);
    free(heap_subs_);
  }
  ParseArrays(const ParseArrays&) = delete;
  ParseArrays& operator=(const ParseArrays&) = delete;
  bool ok() const { return ok_; }

 private:
  Node stack_nodes_[2 * kStackNameLength];
  Node* stack_subs_[kStackNameLength];
  Node* heap_nodes_ = nullptr;
  Node** heap_subs_ = nullptr;
  bool ok_ = true;
};

bool is_global_ctor_dtor(const char* mangled) {
  return std::strncmp(mangled, "_GLOBAL_", 8) == 0 &&
         (mangled[8] == '.' || mangled[8] == '_' || mangled[8] == '$') &&
         (mangled[9] == 'I' || mangled[9] == 'D') && mangled[10] == '_';
}

// Answers 1 when the name was demangled and printed through the callback, else 0.
int demangle_callback_impl(const char* mangled, int options, demangle_callback callback,
                           void* opaque) {
  bool as_type;
  if (mangled[0] == '_' && mangled[1] == 'Z') {
    as_type = false;
  } else if (is_global_ctor_dtor(mangled)) {
    static const char kCtors[] = "global constructors keyed to ";
    static const char kDtors[] = "global destructors keyed to ";
    if (mangled[9] == 'I')
      callback(kCtors, sizeof kCtors - 1, opaque);
    else
      callback(kDtors, sizeof kDtors - 1, opaque);
    callback(mangled + 11, std::strlen(mangled + 11), opaque);
    return 1;
  } else {
    if ((options & DEMANGLE_TYPES) == 0) return 0;
    as_type = true;
  }

  demangle_parse_state di;
  cplus_demangle_init_info(mangled, options, std::strlen(mangled), &di);
  ParseArrays arrays(&di);
  if (!arrays.ok()) return 0;
  Node* dc = as_type ? cplus_demangle_type(&di) : cplus_demangle_mangled_name(&di, 1);
  if ((options & DEMANGLE_PARAMS) != 0 && di.cursor != di.end) dc = nullptr;
  if (dc == nullptr) return 0;
  return ixo::demangle_print_with_budget(options, dc, callback, opaque,
                                         ixo::demangle_print_budget(std::strlen(mangled)));
}

char* demangle_to_string(const char* mangled, int options) {
  ixo::GrowableString dgs;
  if (!demangle_callback_impl(mangled, options, ixo::growable_string_callback, &dgs)) {
    free(dgs.text);
    return nullptr;
  }
  return dgs.text;
}

constexpr int kJavaOptions = DEMANGLE_PARAMS | DEMANGLE_JAVA | DEMANGLE_RET_POSTFIX;

// Parses only the name and walks from the root to the constructor or destructor it
// declares, if any.
int ctor_dtor_kind(const char* mangled, bool want_ctor) {
  demangle_parse_state di;
  cplus_demangle_init_info(mangled, DEMANGLE_IXO_V3, std::strlen(mangled), &di);
  ParseArrays arrays(&di);
  if (!arrays.ok()) return 0;
  const Node* dc = cplus_demangle_mangled_name(&di, 1);
  while (dc != nullptr) {
    switch (dc->type) {
      case DCOMP_TYPED_NAME: case DCOMP_TEMPLATE: case DCOMP_RESTRICT_THIS:
      case DCOMP_VOLATILE_THIS: case DCOMP_CONST_THIS:
        dc = dc->u.sub.left;
        break;
      case DCOMP_QUAL_NAME: case DCOMP_LOCAL_NAME:
        dc = dc->u.sub.right;
        break;
      case DCOMP_CTOR:
        return want_ctor ? dc->u.xtor.kind : 0;
      case DCOMP_DTOR:
        return want_ctor ? 0 : dc->u.xtor.kind;
      default:
        return 0;
    }
  }
  return 0;
}

}  // namespace

char* cplus_demangle_v3(const char* mangled, int options) {
  return demangle_to_string(mangled, options);
}

int cplus_demangle_v3_callback(const char* mangled, int options, demangle_callback callback,
                               void* opaque) {
  return demangle_callback_impl(mangled, options, callback, opaque);
}

char* java_demangle_v3(const char* mangled) { return demangle_to_string(mangled, kJavaOptions); }

int java_demangle_v3_callback(const char* mangled, demangle_callback callback, void* opaque) {
  return demangle_callback_impl(mangled, kJavaOptions, callback, opaque);
}

demangle_component* cplus_demangle_v3_components(const char* mangled, int options,
                                                  void** memory) {
  bool as_type;
  if (mangled[0] == '_' && mangled[1] == 'Z')
    as_type = false;
  else if ((options & DEMANGLE_TYPES) != 0)
    as_type = true;
  else
    return nullptr;

  demangle_parse_state di;
  cplus_demangle_init_info(mangled, options, std::strlen(mangled), &di);
  di.components = allocate_array<Node>(static_cast<size_t>(di.component_count));
  di.substitutions = allocate_array<Node*>(static_cast<size_t>(di.substitution_count));
  if (di.components == nullptr || di.substitutions == nullptr) {
    free(di.components);
    free(di.substitutions);
    return nullptr;
  }
  Node* dc = as_type ? cplus_demangle_type(&di) : cplus_demangle_mangled_name(&di, 1);
  if ((options & DEMANGLE_PARAMS) != 0 && di.cursor != di.end) dc = nullptr;
  free(di.substitutions);
  if (dc == nullptr) {
    free(di.components);
    return nullptr;
  }
  *memory = di.components;
  return dc;
}

enum demangle_ctor_kind is_ixo_v3_mangled_ctor(const char* name) {
  return static_cast<demangle_ctor_kind>(ctor_dtor_kind(name, true));
}

enum demangle_dtor_kind is_ixo_v3_mangled_dtor(const char* name) {
  return static_cast<demangle_dtor_kind>(ctor_dtor_kind(name, false));
}

int cplus_demangle_fill_name(demangle_component* p, const char* s, int len) {
  if (p == nullptr || s == nullptr || len == 0) return 0;
  p->type = DCOMP_NAME;
  p->u.name.s = s;
  p->u.name.len = len;
  return 1;
}

int cplus_demangle_fill_extended_operator(demangle_component* p, int args,
                                          demangle_component* name) {
  if (p == nullptr || args < 0 || name == nullptr) return 0;
  p->type = DCOMP_EXTENDED_OPERATOR;
  p->u.ext_op.args = args;
  p->u.ext_op.name = name;
  return 1;
}

namespace {
int fill_xtor(demangle_component* p, demangle_component_type type, int kind,
              demangle_component* name) {
  if (p == nullptr || name == nullptr) return 0;
  p->type = type;
  p->u.xtor.kind = kind;
  p->u.xtor.name = name;
  return 1;
}
}  // namespace

int cplus_demangle_fill_ctor(demangle_component* p, enum demangle_ctor_kind kind,
                             demangle_component* name) {
  return fill_xtor(p, DCOMP_CTOR, kind, name);
}

int cplus_demangle_fill_dtor(demangle_component* p, enum demangle_dtor_kind kind,
                             demangle_component* name) {
  return fill_xtor(p, DCOMP_DTOR, kind, name);
}

int cplus_demangle_fill_component(demangle_component* p, enum demangle_component_type type,
                                  demangle_component* left, demangle_component* right) {
  if (p == nullptr) return 0;
  switch (type) {
    case DCOMP_QUAL_NAME: case DCOMP_LOCAL_NAME: case DCOMP_TYPED_NAME: case DCOMP_TEMPLATE:
    case DCOMP_CONSTRUCTION_VTABLE: case DCOMP_VENDOR_QUAL: case DCOMP_FUNCTION_TYPE:
    case DCOMP_ARRAY_TYPE: case DCOMP_PTRMEM_TYPE: case DCOMP_ARGLIST:
    case DCOMP_TEMPLATE_ARGLIST: case DCOMP_UNARY: case DCOMP_BINARY:
    case DCOMP_BINARY_ARGS: case DCOMP_TRINARY: case DCOMP_TRINARY_ARG1:
    case DCOMP_TRINARY_ARG2: case DCOMP_LITERAL: case DCOMP_LITERAL_NEG:
      break;
    case DCOMP_NAME: case DCOMP_TEMPLATE_PARAM: case DCOMP_CTOR: case DCOMP_DTOR:
    case DCOMP_HIDDEN_ALIAS: case DCOMP_SUB_STD: case DCOMP_RVALUE_REFERENCE:
    case DCOMP_BUILTIN_TYPE: case DCOMP_OPERATOR: case DCOMP_EXTENDED_OPERATOR:
      return 0;
    default:
      if (type > DCOMP_LITERAL_NEG || right != nullptr) return 0;
      break;
  }
  p->type = type;
  p->u.sub.left = left;
  p->u.sub.right = right;
  return 1;
}

int cplus_demangle_fill_builtin_type(demangle_component* p, const char* type_name) {
  if (p == nullptr || type_name == nullptr) return 0;
  size_t len = std::strlen(type_name);
  for (const demangle_builtin_type_info& row : cplus_demangle_builtin_types) {
    if (row.name != nullptr && static_cast<size_t>(row.len) == len &&
        std::memcmp(type_name, row.name, len) == 0) {
      p->type = DCOMP_BUILTIN_TYPE;
      p->u.builtin = &row;
      return 1;
    }
  }
  return 0;
}

int cplus_demangle_fill_operator(demangle_component* p, const char* opname, int args) {
  if (p == nullptr || opname == nullptr) return 0;
  size_t len = std::strlen(opname);
  for (const demangle_operator_info* op = cplus_demangle_operators; op->code != nullptr; ++op) {
    if (static_cast<size_t>(op->len) == len && op->args == args &&
        std::memcmp(opname, op->name, len) == 0) {
      p->type = DCOMP_OPERATOR;
      p->u.op = op;
      return 1;
    }
  }
  return 0;
}
