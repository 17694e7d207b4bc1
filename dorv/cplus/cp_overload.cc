// The candidate functions of an overloaded call: the functions of one name visible in a
// namespace, directly or through the using directives of the selected block.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/cplus/cp_namespace.h"
#include "dorv/cplus/cp_support.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/infrun/stack.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"

namespace {

// The list being built, null-terminated, growing by doubling.
struct overload_list {
  // The struct has no destructor: the array belongs to whoever takes syms, in the end the caller
  // of make_symbol_overload_list.
  symbol** syms;
  int size = 100;
  int index = 0;
  overload_list() : syms(static_cast<symbol**>(xcalloc(100, sizeof(symbol*)))) {}

  void add(symbol* sym, const std::string& qualified) {
    if (sym->type == nullptr) return;
    // The same function can be reached through several blocks or directives, so an equal linkage
    // name means it is already listed.
    for (int i = 0; i < index; i++)
      if (strcmp(SYMBOL_LINKAGE_NAME(sym), SYMBOL_LINKAGE_NAME(syms[i])) == 0) return;
    // The result is null for a symbol whose name has no parameter list, which drops it.
    // "N::f(int)" gives "N::f", which must equal the qualified name exactly.
    char* name = cp_remove_params(SYMBOL_NATURAL_NAME(sym));
    bool matches = name != nullptr && qualified == name;
    free(name);
    if (!matches) return;
    // Room is kept for the new entry and the null after it: with 100 slots the array grows once
    // index reaches 98. Memory added by xrealloc is not zeroed, so the terminator is written on
    // each add.
    if (index + 3 > size) {
      size *= 2;
      syms = static_cast<symbol**>(xrealloc(syms, size * sizeof(symbol*)));
    }
    syms[index++] = sym;
    syms[index] = nullptr;
  }
};

void add_from_block(overload_list* list, const block* b, const std::string& qualified) {
  dict_iterator iter;
  for (symbol* sym = dict_iter_name_first(b->dict, qualified.c_str(), &iter); sym != nullptr;
       sym = dict_iter_name_next(qualified.c_str(), &iter))
    list->add(sym, qualified);
}

void add_qualified(overload_list* list, const std::string& qualified) {
  objfile* objfile;
  partial_symtab* ps;
  // Units that define the name are read first.
  ALL_PSYMTABS(objfile, ps) {
    QUIT;
    if (ps->readin) continue;
    if (lookup_partial_symbol(ps, qualified.c_str(), nullptr, 1, VAR_DOMAIN) != nullptr ||
        lookup_partial_symbol(ps, qualified.c_str(), nullptr, 0, VAR_DOMAIN) != nullptr)
      psymtab_to_symtab(ps);
  }
  const block* selected = get_selected_block(nullptr);
  for (const block* b = selected; b != nullptr; b = b->superblock) add_from_block(list, b, qualified);
  // The walk through the superblocks has already searched this static block, so the loop over
  // static blocks skips it.
  const block* surrounding = selected != nullptr ? block_static_block(selected) : nullptr;
  symtab* s;
  ALL_SYMTABS(objfile, s) {
    QUIT;
    if (!s->primary || s->blockvector == nullptr) continue;
    // The selected block's own global block can come up a second time here; add drops the repeats.
    add_from_block(list, BLOCKVECTOR_BLOCK(s->blockvector, GLOBAL_BLOCK), qualified);
  }
  ALL_SYMTABS(objfile, s) {
    QUIT;
    if (!s->primary || s->blockvector == nullptr) continue;
    const block* b = BLOCKVECTOR_BLOCK(s->blockvector, STATIC_BLOCK);
    if (b == surrounding) continue;
    add_from_block(list, b, qualified);
  }
}

// The directives being followed, so that a cycle of directives ends.
void add_namespace(overload_list* list, const char* func_name, const char* the_namespace,
                   std::vector<const using_direct*>* following) {
  const block* selected = get_selected_block(nullptr);
  for (const using_direct* u = selected != nullptr ? block_using(selected) : nullptr; u != nullptr; u = u->next) {
    if (strcmp(u->outer, the_namespace) != 0) continue;
    bool active = false;
    // Only the directives on the current path count, not all those ever followed. With A using B
    // and B using A, a search from A goes to B and back to A, where the first directive is active
    // and the recursion stops. A namespace reached by two paths is searched twice, and add removes
    // the duplicates.
    for (const using_direct* f : *following) active = active || f == u;
    if (active) continue;
    following->push_back(u);
    add_namespace(list, func_name, u->inner, following);
    following->pop_back();
  }
  std::string qualified = the_namespace[0] == '\0' ? std::string(func_name)
                                                   : std::string(the_namespace) + "::" + func_name;
  add_qualified(list, qualified);
}

}  // namespace

// The caller frees the returned array. It is null-terminated even when nothing matched, because it
// starts out zeroed.
symbol** make_symbol_overload_list(const char* func_name, const char* the_namespace) {
  overload_list list;
  try {
    std::vector<const using_direct*> following;
    add_namespace(&list, func_name, the_namespace, &following);
  } catch (...) {
    // The list does not free itself, so an error raised while symbols are read must release the
    // array before it goes on to the caller.
    xfree(list.syms);
    throw;
  }
  return list.syms;
}
