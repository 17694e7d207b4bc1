// Using directives and block scopes recorded while a unit is built, and the namespace
// lookups that follow them.
#include "dorv/cplus/cp_namespace.h"

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "dorv/cplus/cp_support.h"
#include "dorv/dwarf/dwarf2read.h"
#include "dorv/errors/errors.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/infrun/stack.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/lookup.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "support/xstring.h"

namespace {

constexpr char kAnonymous[] = "(anonymous namespace)";
constexpr unsigned kAnonymousLength = sizeof kAnonymous - 1;

// The directives of the unit being built, newest first, on the heap.
using_direct* using_list;
// Those of the units whose building a nested unit interrupted.
std::vector<using_direct*> saved_using_lists;

void free_using_list(using_direct* list) {
  while (list != nullptr) {
    using_direct* next = list->next;
    xfree(list->inner);
    xfree(list->outer);
    xfree(list);
    list = next;
  }
}

char* heap_prefix(const char* text, size_t length) {
  char* copy = static_cast<char*>(xmalloc(length + 1));
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

void push_directive(char* outer, char* inner) {
  auto* d = static_cast<using_direct*>(xmalloc(sizeof(using_direct)));
  d->outer = outer;
  d->inner = inner;
  d->next = using_list;
  using_list = d;
}

char* save_text(const char* text, size_t length, obstack* obstack) {
  return obsavestring(text, static_cast<int>(length), obstack);
}

}  // namespace

void cp_initialize_namespace() {
  processing_has_namespace_info = 0;
  // What an unfinished unit (one an error ended) left behind goes.
  free_using_list(using_list);
  using_list = nullptr;
}

void cp_push_namespace_state() {
  saved_using_lists.push_back(using_list);
  using_list = nullptr;
}

void cp_pop_namespace_state() {
  free_using_list(using_list);
  using_list = nullptr;
  if (!saved_using_lists.empty()) {
    using_list = saved_using_lists.back();
    saved_using_lists.pop_back();
  }
}

void cp_add_using_directive(const char* name, unsigned outer_length, unsigned inner_length) {
  if (outer_length >= inner_length)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "cp_add_using", "outer_len < inner_len");
  for (using_direct* d = using_list; d != nullptr; d = d->next) {
    // Both are prefixes of one name: equal inner names and outer lengths mean equal outers.
    if (std::strlen(d->inner) == inner_length && std::strncmp(d->inner, name, inner_length) == 0 &&
        std::strlen(d->outer) == outer_length)
      return;
  }
  push_directive(heap_prefix(name, outer_length), heap_prefix(name, inner_length));
}

void cp_add_using(const char* outer, const char* inner) {
  if (std::strcmp(outer, inner) == 0) return;  // a namespace that uses itself adds nothing
  for (using_direct* d = using_list; d != nullptr; d = d->next)
    if (std::strcmp(d->outer, outer) == 0 && std::strcmp(d->inner, inner) == 0) return;
  push_directive(xstrdup(outer), xstrdup(inner));
}

void cp_scan_for_anonymous_namespaces(const symbol* symbol) {
  if (processing_has_namespace_info) return;
  const char* name = SYMBOL_DEMANGLED_NAME(symbol);
  if (name == nullptr || std::strstr(name, kAnonymous) == nullptr) return;
  unsigned previous_start = 0;
  unsigned end = cp_find_first_component(name);
  while (name[end] == ':' && name[end + 1] == ':') {
    if (end - previous_start == kAnonymousLength && std::strncmp(name + previous_start, kAnonymous, kAnonymousLength) == 0)
      cp_add_using_directive(name, previous_start == 0 ? 0 : previous_start - 2, end);
    previous_start = end + 2;
    end = previous_start + cp_find_first_component(name + previous_start);
  }
}

void cp_set_block_scope(const symbol* symbol, block* block, obstack* obstack) {
  const char* name = SYMBOL_DEMANGLED_NAME(symbol);
  if (name == nullptr) return;
  if (processing_has_namespace_info) {
    block_set_scope(block, save_text(processing_current_prefix, std::strlen(processing_current_prefix), obstack),
                    obstack);
  } else {
    // A method's scope includes its class: the scope of N::C::f is N::C.
    block_set_scope(block, save_text(name, cp_entire_prefix_len(name), obstack), obstack);
  }
}

void cp_finalize_namespace(block* static_block, obstack* obstack) {
  if (using_list == nullptr) return;
  // Copied in the same order, newest first.
  using_direct* head = nullptr;
  using_direct** tail = &head;
  for (using_direct* d = using_list; d != nullptr; d = d->next) {
    auto* copy = static_cast<using_direct*>(obstack_alloc(obstack, sizeof(using_direct)));
    copy->inner = save_text(d->inner, std::strlen(d->inner), obstack);
    copy->outer = save_text(d->outer, std::strlen(d->outer), obstack);
    copy->next = nullptr;
    *tail = copy;
    tail = &copy->next;
  }
  block_set_using(static_block, head, obstack);
  free_using_list(using_list);
  using_list = nullptr;
}

int cp_is_anonymous(const char* the_namespace) { return std::strstr(the_namespace, kAnonymous) != nullptr; }

namespace {

// A name in the symbol files: the static block around the block, then the global blocks
// (for a name in an anonymous namespace only that of the block's own file), then the
// possible namespaces.
symbol* lookup_symbol_file(const char* name, const char* linkage_name, const block* block, domain_enum domain,
                           symtab** symtab, bool anonymous_namespace) {
  if (symbol* sym = lookup_symbol_static(name, linkage_name, block, domain, symtab)) return sym;
  symbol* sym = nullptr;
  if (anonymous_namespace) {
    // Such names have external linkage but belong to one file.
    if (const struct block* global = block != nullptr ? block_global_block(block) : nullptr)
      sym = lookup_symbol_aux_block(name, linkage_name, global, domain, symtab);
  } else {
    sym = lookup_symbol_global(name, linkage_name, block, domain, symtab);
  }
  if (sym != nullptr) return sym;
  if (domain == VAR_DOMAIN) return lookup_possible_namespace_symbol(name, symtab);
  return nullptr;
}

// The directives already followed by one lookup: a cycle of directives ends there.
using followed_set = std::unordered_set<const using_direct*>;

symbol* lookup_in_namespace(const char* the_namespace, const char* name, const char* linkage_name, const block* block,
                            domain_enum domain, symtab** symtab, followed_set& followed) {
  for (const using_direct* d = block_using(block); d != nullptr; d = d->next) {
    if (std::strcmp(the_namespace, d->outer) != 0 || !followed.insert(d).second) continue;
    if (symbol* sym = lookup_in_namespace(d->inner, name, linkage_name, block, domain, symtab, followed)) return sym;
  }
  if (the_namespace[0] == '\0') return lookup_symbol_file(name, linkage_name, block, domain, symtab, false);
  std::string qualified = std::string(the_namespace) + "::" + name;
  return lookup_symbol_file(qualified.c_str(), linkage_name, block, domain, symtab, cp_is_anonymous(the_namespace));
}

// Where each enclosing namespace of a scope ends, outermost first: 1 and 4 for "A::B".
std::vector<unsigned> namespace_ends(const char* scope) {
  std::vector<unsigned> ends;
  unsigned end = 0;
  while (scope[end] != '\0') {
    if (end != 0) {
      if (scope[end] != ':' || scope[end + 1] != ':') break;  // a lone colon ends the scope
      end += 2;
    }
    end += cp_find_first_component(scope + end);
    ends.push_back(end);
  }
  return ends;
}

}  // namespace

symbol* cp_lookup_symbol_namespace(const char* the_namespace, const char* name, const char* linkage_name,
                                   const block* block, domain_enum domain, symtab** symtab) {
  followed_set followed;
  return lookup_in_namespace(the_namespace, name, linkage_name, block, domain, symtab, followed);
}

symbol* cp_lookup_symbol_nonlocal(const char* name, const char* linkage_name, const block* block, domain_enum domain,
                                  symtab** symtab) {
  const char* scope = block_scope(block);
  // The namespaces of the scope from the innermost outward: for A::B, A::B, A and "".
  std::vector<unsigned> ends = namespace_ends(scope);
  for (auto it = ends.rbegin(); it != ends.rend(); ++it) {
    std::string the_namespace(scope, *it);
    symbol* sym = cp_lookup_symbol_namespace(the_namespace.c_str(), name, linkage_name, block, domain, symtab);
    // Inside a class its own name is the class, found further out, not its constructor.
    if (sym != nullptr && SYMBOL_CLASS(sym) == LOC_BLOCK && cp_class_own_name(the_namespace.c_str()) == name) continue;
    if (sym != nullptr) return sym;
  }
  return cp_lookup_symbol_namespace("", name, linkage_name, block, domain, symtab);
}

type* cp_lookup_nested_type(type* parent_type, const char* nested_name, const block* block) {
  switch (TYPE_CODE(parent_type)) {
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION:
    case TYPE_CODE_NAMESPACE: {
      const char* parent_name = TYPE_TAG_NAME(parent_type);
      if (parent_name == nullptr) return nullptr;
      symbol* sym = cp_lookup_symbol_namespace(parent_name, nested_name, nullptr, block, VAR_DOMAIN, nullptr);
      if (sym == nullptr || SYMBOL_CLASS(sym) != LOC_TYPEDEF) return nullptr;
      return sym->type;
    }
    default:
      internal_error(__FILE__, __LINE__, _("cp_lookup_nested_type called on a non-aggregate type."));
  }
}

type* cp_lookup_transparent_type(const char* name) {
  if (type* t = basic_lookup_transparent_type(name)) return t;
  const char* scope = block_scope(get_selected_block(nullptr));
  if (scope[0] == '\0') return nullptr;
  // The scope's prefixes, innermost first: A::B::name, then A::name.
  std::vector<unsigned> ends = namespace_ends(scope);
  for (auto it = ends.rbegin(); it != ends.rend(); ++it) {
    std::string qualified = std::string(scope, *it) + "::" + name;
    if (type* t = basic_lookup_transparent_type(qualified.c_str())) return t;
  }
  return nullptr;
}
