// The possible namespaces of an object file: every scope prefix of a qualified partial
// symbol name, kept as a namespace-typed symbol in a block of its own, so that a name no
// symbol table defines can still be taken as a namespace. "maintenance cplus namespace".
#include <cstring>
#include <string>
#include <vector>

#include "dorv/cli/command.h"
#include "dorv/cplus/cp_namespace.h"
#include "dorv/cplus/cp_support.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/output/pager.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/lookup.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

namespace {

// Besides the global and the static block, the namespace symtab has this third one,
// which ordinary global and static searches never see.
constexpr int POSSIBLE_NAMESPACE_BLOCK = 2;

// The object file's namespace symtab, made on first use. It stays out of the file's list
// of symtabs: only the namespace lookups reach it, through the object file's slot.
symtab* namespace_symtab(objfile* objfile) {
  if (objfile->cp_namespace_symtab != nullptr) return objfile->cp_namespace_symtab;
  obstack* ob = &objfile->objfile_obstack;
  auto* s = static_cast<symtab*>(obstack_alloc(ob, sizeof(symtab)));
  std::memset(s, 0, sizeof *s);
  s->filename = obsavestring("<<C++-namespaces>>", 18, ob);
  s->language = language_cplus;
  s->objfile = objfile;
  auto* bv = static_cast<blockvector*>(obstack_alloc(ob, sizeof(blockvector) + 2 * sizeof(block*)));
  std::memset(bv, 0, sizeof(blockvector) + 2 * sizeof(block*));
  bv->nblocks = 3;
  block* global = allocate_block(ob);
  global->dict = dict_create_linear(ob, nullptr);
  block* file = allocate_block(ob);
  file->dict = dict_create_linear(ob, nullptr);
  file->superblock = global;
  block* namespaces = allocate_block(ob);
  namespaces->dict = dict_create_hashed_expandable();
  bv->block[GLOBAL_BLOCK] = global;
  bv->block[STATIC_BLOCK] = file;
  bv->block[POSSIBLE_NAMESPACE_BLOCK] = namespaces;
  s->blockvector = bv;
  objfile->cp_namespace_symtab = s;
  return s;
}

const block* possible_namespace_block(objfile* objfile) {
  return BLOCKVECTOR_BLOCK(namespace_symtab(objfile)->blockvector, POSSIBLE_NAMESPACE_BLOCK);
}

// Records the namespace named by the first length characters of name; true when it was
// already recorded.
bool check_one_possible_namespace(const char* name, unsigned length, objfile* objfile) {
  const block* b = possible_namespace_block(objfile);
  if (lookup_block_symbol(b, std::string(name, length).c_str(), nullptr, VAR_DOMAIN) != nullptr) return true;
  char* text = obsavestring(name, static_cast<int>(length), &objfile->objfile_obstack);
  type* t = init_type(TYPE_CODE_NAMESPACE, 0, 0, text, objfile);
  TYPE_TAG_NAME(t) = TYPE_NAME(t);
  auto* sym = static_cast<symbol*>(obstack_alloc(&objfile->objfile_obstack, sizeof(symbol)));
  std::memset(sym, 0, sizeof *sym);
  symbol_init_language_specific(&sym->ginfo, language_cplus);
  sym->ginfo.name = text;
  sym->ginfo.section = -1;
  SYMBOL_SET_CLASS(sym, LOC_TYPEDEF);
  SYMBOL_SET_DOMAIN(sym, VAR_DOMAIN);
  sym->type = t;
  sym->symtab = namespace_symtab(objfile);
  dict_add_symbol(b->dict, sym);
  return false;
}

void namespace_command(char*, int) {
  printf_unfiltered(_("Possible namespaces:\n"));
  objfile* objfile;
  ALL_OBJFILES(objfile) {
    dict_iterator iter;
    symbol* sym;
    ALL_DICT_SYMBOLS(possible_namespace_block(objfile)->dict, iter, sym)
      printf_unfiltered("%s\n", SYMBOL_PRINT_NAME(sym));
  }
}

}  // namespace

void cp_check_possible_namespace_symbols(const char* name, objfile* objfile) {
  // For A::B::c, A::B and then A; a prefix already recorded brings its shorter ones.
  std::vector<unsigned> prefixes;
  unsigned end = cp_find_first_component(name);
  while (name[end] == ':' && name[end + 1] == ':') {
    prefixes.push_back(end);
    end += 2;
    end += cp_find_first_component(name + end);
  }
  for (auto it = prefixes.rbegin(); it != prefixes.rend(); ++it)
    if (check_one_possible_namespace(name, *it, objfile)) break;
}

symbol* lookup_possible_namespace_symbol(const char* name, symtab** symtab_out) {
  objfile* objfile;
  ALL_OBJFILES(objfile) {
    if (symbol* sym = lookup_block_symbol(possible_namespace_block(objfile), name, nullptr, VAR_DOMAIN)) {
      if (symtab_out != nullptr) *symtab_out = objfile->cp_namespace_symtab;
      return sym;
    }
  }
  return nullptr;
}

void cp_free_namespace_symtab(objfile* objfile) {
  if (objfile->cp_namespace_symtab == nullptr) return;
  // The possible namespaces grow in a dictionary of their own, off the obstack.
  dict_free(BLOCKVECTOR_BLOCK(objfile->cp_namespace_symtab->blockvector, POSSIBLE_NAMESPACE_BLOCK)->dict);
  objfile->cp_namespace_symtab = nullptr;
}

void _initialize_cp_namespace() {
  add_cmd("namespace", class_maintenance, namespace_command, _("Print the list of possible C++ namespaces."),
          &maint_cplus_cmd_list);
}
