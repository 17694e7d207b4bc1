// Ada symbol lookup: every symbol that matches an encoded name, from the lexical blocks
// outwards, then the global symbols of every object file, the minimal symbols and the
// partial symbol tables, and last the file-static symbols; duplicates and less defined
// symbols are dropped, and so are renamings out of scope.
#include <cstring>
#include <string>
#include <vector>

#include "dorv/ada/ada_lang.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/errors/errors.h"
#include "dorv/value/value.h"

namespace {

// The candidates of the last lookup; overwritten by the next one.
std::vector<ada_symbol_candidate> symbol_list;

// Two null types count as equivalent through the pointer test, while a null beside a real type
// does not. Separate type objects are equal only when both are records or both are enumerations
// and carry the same Ada name, as when two object files describe one type.
bool equiv_types(type* type0, type* type1) {
  if (type0 == type1) return true;
  if (type0 == nullptr || type1 == nullptr || TYPE_CODE(type0) != TYPE_CODE(type1)) return false;
  if ((TYPE_CODE(type0) == TYPE_CODE_STRUCT || TYPE_CODE(type0) == TYPE_CODE_ENUM) && ada_type_name(type0) != nullptr &&
      ada_type_name(type1) != nullptr && strcmp(ada_type_name(type0), ada_type_name(type1)) == 0)
    return true;
  return false;
}

// Tells whether sym0 adds nothing to sym1, so that add_defn_to_vec can drop one of the pair. Names
// are compared only for typedefs, because both symbols have already matched the name being looked
// up. Classes not listed here, such as functions and variables, count as different unless the
// pointers are equal, which keeps overloads apart.
bool lesseq_defined_than(symbol* sym0, symbol* sym1) {
  if (sym0 == sym1) return true;
  if (SYMBOL_DOMAIN(sym0) != SYMBOL_DOMAIN(sym1) || SYMBOL_CLASS(sym0) != SYMBOL_CLASS(sym1)) return false;
  switch (SYMBOL_CLASS(sym0)) {
    case LOC_UNDEF:
      return true;
    case LOC_TYPEDEF: {
      type* type0 = sym0->type;
      type* type1 = sym1->type;
      const char* name0 = SYMBOL_LINKAGE_NAME(sym0);
      const char* name1 = SYMBOL_LINKAGE_NAME(sym1);
      size_t len0 = strlen(name0);
      // A typedef also gives way to one whose name continues its own with "___XV". With "pk__rec"
      // and "pk__rec___XVE", len0 is 7 and the text from index 7 starts with "___XV", so the plain
      // type is the less defined one.
      return TYPE_CODE(type0) == TYPE_CODE(type1) &&
             (equiv_types(type0, type1) ||
              (strlen(name1) > len0 && strncmp(name1, name0, len0) == 0 && strncmp(name1 + len0, "___XV", 5) == 0));
    }
    case LOC_CONST:
      return sym0->ginfo.value.ivalue == sym1->ginfo.value.ivalue && equiv_types(sym0->type, sym1->type);
    default:
      return false;
  }
}

// Keeps symbol_list free of pairs that lesseq_defined_than can order. A newcomer that adds nothing
// is discarded, and one that says more takes over the old slot instead of going to the end.
// Positions matter, since ada_lookup_encoded_symbol returns the first candidate.
void add_defn_to_vec(symbol* sym, const block* b, symtab* s) {
  for (size_t i = symbol_list.size(); i-- > 0;) {
    if (lesseq_defined_than(sym, symbol_list[i].sym)) return;
    if (lesseq_defined_than(symbol_list[i].sym, sym)) {
      symbol_list[i] = {sym, b, s};
      return;
    }
  }
  symbol_list.push_back({sym, b, s});
}

// The full match here knows nothing of the "_ada_" prefix, which ada_add_block_symbols tries in a
// second pass. The wild branch needs no such pass, as wild_match tests that prefix itself.
bool name_matches(const char* sym_name, const char* name, bool wild) {
  if (wild) return wild_match(name, static_cast<int>(strlen(name)), sym_name) != 0;
  size_t len = strlen(name);
  return strncmp(sym_name, name, len) == 0 && is_name_suffix(sym_name + len);
}

// Walks the whole dictionary of the block, since a match may differ from the typed name by a
// suffix or by leading packages. The objfile and symtab are null when the caller searches lexical
// blocks, and the null symtab is then stored in the candidate.
void ada_add_block_symbols(const block* b, const char* name, int domain, objfile* objf, symtab* s, bool wild) {
  size_t name_len = strlen(name);
  for (int pass = 0; pass < (wild ? 1 : 2); pass++) {
    bool found_sym = false;
    symbol* arg_sym = nullptr;
    dict_iterator iter;
    for (symbol* sym = dict_iterator_first(b->dict, &iter); sym != nullptr; sym = dict_iterator_next(&iter)) {
      if (SYMBOL_DOMAIN(sym) != domain) continue;
      const char* linkage = SYMBOL_LINKAGE_NAME(sym);
      bool match;
      if (pass == 0)
        match = name_matches(linkage, name, wild);
      else
        match = strncmp(linkage, "_ada_", 5) == 0 && strncmp(linkage + 5, name, name_len) == 0 &&
                is_name_suffix(linkage + 5 + name_len);
      if (!match) continue;
      address_class c = SYMBOL_CLASS(sym);
      if (symbol_class_is_argument(c)) {
        // An argument is held back and added after the walk, provided the pass met no other
        // matching symbol. When several arguments match, the last one seen is kept.
        arg_sym = sym;
      } else if (c != LOC_UNRESOLVED) {
        found_sym = true;
        add_defn_to_vec(fixup_symbol_section(sym, objf), b, s);
      }
    }
    if (!found_sym && arg_sym != nullptr) add_defn_to_vec(fixup_symbol_section(arg_sym, objf), b, s);
  }
}

void remove_extra_symbols() {
  std::vector<ada_symbol_candidate> kept;
  // The survivors go into a second vector, so the inner loop can still compare against the full,
  // unshifted list.
  for (size_t i = 0; i < symbol_list.size(); i++) {
    symbol* sym = symbol_list[i].sym;
    bool drop = false;
    // The type and its name may be null, so both are tested before strcmp. Such an entry is
    // dropped when a different candidate has the same linkage name, class and address.
    if (SYMBOL_CLASS(sym) == LOC_STATIC && sym->type != nullptr && TYPE_NAME(sym->type) != nullptr &&
        strcmp(TYPE_NAME(sym->type), "<variable, no debug info>") == 0) {
      for (size_t j = 0; j < symbol_list.size() && !drop; j++) {
        symbol* other = symbol_list[j].sym;
        drop = j != i && strcmp(SYMBOL_LINKAGE_NAME(other), SYMBOL_LINKAGE_NAME(sym)) == 0 &&
               SYMBOL_CLASS(other) == SYMBOL_CLASS(sym) && other->ginfo.value.address == sym->ginfo.value.address;
      }
    }
    if (!drop) kept.push_back(symbol_list[i]);
  }
  symbol_list.swap(kept);
}

// The scope of an old-form renaming: its type name up to the last "__" that ends at
// least one character before the "___XR".
std::string xget_renaming_scope(type* renaming_type) {
  // For "pk__proc__r___XR" the suffix starts at index 11, so the loop looks at indices 0 to 8,
  // finds "__" at 2 and 8, and the scope is "pk__proc". In "r___XR" there is no separator before
  // the suffix, and the scope is empty.
  const char* name = TYPE_TAG_NAME(renaming_type) != nullptr ? TYPE_TAG_NAME(renaming_type) : TYPE_NAME(renaming_type);
  if (name == nullptr) return "";
  const char* suffix = strstr(name, "___XR");
  if (suffix == nullptr) return "";
  const char* last = nullptr;
  for (const char* p = name; p + 2 < suffix; p++)
    if (p[0] == '_' && p[1] == '_') last = p;
  return last == nullptr ? "" : std::string(name, static_cast<size_t>(last - name));
}

// Decides by absence: a scope for which no symbol is found is taken to be a package. A name
// without "__" gets a second try with the "_ada_" prefix of library-level subprograms, so "proc"
// is looked up as "proc" and then as "_ada_proc".
bool is_package_name(const std::string& name) {
  if (standard_lookup(name.c_str(), nullptr, VAR_DOMAIN) != nullptr) return false;
  if (name.find("__") == std::string::npos && standard_lookup(("_ada_" + name).c_str(), nullptr, VAR_DOMAIN) != nullptr)
    return false;
  return true;
}

// A renaming made in a package stays visible. One made in a subprogram is visible when the current
// function's name begins with that scope: from "pk__proc__inner" the scope "pk__proc" can be seen,
// from "pk__other" it cannot.
bool old_renaming_is_invisible(symbol* sym, const char* function_name) {
  if (SYMBOL_CLASS(sym) != LOC_TYPEDEF) return false;
  std::string scope = xget_renaming_scope(sym->type);
  if (is_package_name(scope)) return false;
  // Scope names are compared without the library-level prefix, so it is taken off the function
  // name first.
  if (strncmp(function_name, "_ada_", 5) == 0) function_name += 5;
  return strncmp(function_name, scope.c_str(), scope.size()) != 0;
}

// New-form renamings hide the entities they rename from the same block; old-form object
// renamings of another subprogram are out of scope.
void remove_irrelevant_renamings(const block* current_block) {
  bool any = false;
  // Entries are marked here and taken out at the end, because both loops rely on the indices of
  // symbol_list staying as they are.
  std::vector<bool> removed(symbol_list.size(), false);
  for (size_t i = 0; i < symbol_list.size(); i++) {
    symbol* sym = symbol_list[i].sym;
    // Old-form renamings are typedefs; they are left to the second half of the function.
    if (SYMBOL_CLASS(sym) == LOC_TYPEDEF) continue;
    const char* linkage = SYMBOL_LINKAGE_NAME(sym);
    const char* xr = strstr(linkage, "___XR");
    if (xr == nullptr) continue;
    any = true;
    // The text before "___XR" is the name of the renaming itself. For "pk__r___XR_pk__x___XE" the
    // prefix is 5, so candidates of the same block that begin with "pk__r" and have no "___XR" of
    // their own are hidden.
    size_t prefix = static_cast<size_t>(xr - linkage);
    for (size_t j = 0; j < symbol_list.size(); j++) {
      if (j == i || symbol_list[j].block != symbol_list[i].block) continue;
      if (strncmp(SYMBOL_LINKAGE_NAME(symbol_list[j].sym), linkage, prefix) == 0 &&
          strstr(SYMBOL_LINKAGE_NAME(symbol_list[j].sym), "___XR") == nullptr)
        removed[j] = true;
    }
  }
  // One new-form renaming among the candidates is enough to skip the old-form check for the whole
  // list.
  if (!any) {
    symbol* function = current_block != nullptr ? block_function(current_block) : nullptr;
    // Without an enclosing function there is nothing to compare scopes with, and the list stays as
    // it is.
    if (function == nullptr || SYMBOL_LINKAGE_NAME(function) == nullptr) return;
    // The visibility test calls standard_lookup while this loop indexes symbol_list. If that
    // lookup ever came back into ada_lookup_symbol_list, the list would be cleared under the loop.
    for (size_t i = 0; i < symbol_list.size(); i++) {
      symbol* sym = symbol_list[i].sym;
      if (ada_parse_renaming(sym, nullptr, nullptr, nullptr) == ADA_OBJECT_RENAMING &&
          old_renaming_is_invisible(sym, SYMBOL_LINKAGE_NAME(function)))
        removed[i] = true;
    }
  }
  std::vector<ada_symbol_candidate> kept;
  for (size_t i = 0; i < symbol_list.size(); i++)
    if (!removed[i]) kept.push_back(symbol_list[i]);
  symbol_list.swap(kept);
}

}  // namespace

void ada_lookup_initialize() { symbol_list.clear(); }

// Returns the first partial symbol of this table that matches, or null. The entries are a slice of
// a list that belongs to the object file, found by the table's offset and count. The wild and the
// full match follow the same rules as ada_add_block_symbols, including the second try behind
// "_ada_".
partial_symbol* ada_lookup_partial_symbol(partial_symtab* pst, const char* name, int global, int domain, int wild) {
  objfile* objf = pst->objfile;
  partial_symbol** start =
      global ? objf->global_psymbols.list + pst->globals_offset : objf->static_psymbols.list + pst->statics_offset;
  int length = global ? pst->n_global_syms : pst->n_static_syms;
  if (length == 0) return nullptr;
  if (wild) {
    int name_len = static_cast<int>(strlen(name));
    // A wild match may begin at a later component of the name, so the sort order is of no help and
    // the whole slice is read.
    for (int i = 0; i < length; i++)
      if (PSYMBOL_DOMAIN(start[i]) == domain && wild_match(name, name_len, start[i]->ginfo.name)) return start[i];
    return nullptr;
  }
  size_t name_len = strlen(name);
  // A global list is sorted by name: the first entry that may start with KEY lies at or
  // after the low end the search leaves, within the last few entries of the range.
  auto low_end = [&](const char* key) {
    int low = 0;
    // Static lists are not treated as sorted: the scan starts at the beginning, and the breaks
    // below are guarded by the same flag.
    if (!global) return low;
    int high = length - 1;
    // Stops at five entries or fewer, and the caller's loop steps over those that sort before the
    // key. With 100 entries the first mid is 49; if that entry sorts before the key, low becomes
    // 50.
    while (high - low > 4) {
      int mid = low + (high - low) / 2;
      const char* entry = start[mid]->ginfo.name;
      if (entry[0] < key[0])
        low = mid + 1;
      else if (entry[0] > key[0])
        high = mid - 1;
      else if (strcmp(entry, key) < 0)
        low = mid + 1;
      else
        high = mid;
    }
    return low;
  };
  // The name itself followed by a suffix.
  for (int i = low_end(name); i < length; i++) {
    partial_symbol* psym = start[i];
    if (PSYMBOL_DOMAIN(psym) != domain) continue;
    int cmp = strncmp(name, psym->ginfo.name, name_len);
    // In sorted order, once an entry is greater than the name no later one can begin with it.
    if (cmp < 0 && global) break;
    // An equal prefix alone does not end the search. Looking for "put", the entry "puts" compares
    // equal over three characters, but "s" is no name suffix, so the loop goes on.
    if (cmp == 0 && is_name_suffix(psym->ginfo.name + name_len)) return psym;
  }
  // The name behind the library-level prefix "_ada_".
  for (int i = low_end("_ada_"); i < length; i++) {
    partial_symbol* psym = start[i];
    if (PSYMBOL_DOMAIN(psym) != domain) continue;
    const char* entry = psym->ginfo.name;
    // Compares in three steps, first character, prefix, then name, and a negative result at one of
    // them means the sorted list has passed the wanted place. The name is read at entry + 5 only
    // once the five prefix characters are known to match.
    int cmp = '_' - entry[0];
    if (cmp == 0) cmp = strncmp("_ada_", entry, 5);
    if (cmp == 0) cmp = strncmp(name, entry + 5, name_len);
    if (cmp < 0 && global) break;
    if (cmp == 0 && is_name_suffix(entry + 5 + name_len)) return psym;
  }
  return nullptr;
}

// Tells whether some candidate is neither a function nor an enumeration literal. Those two kinds
// can be overloaded, so while the list holds nothing else the search of outer blocks goes on.
// Symbols without a type are ignored, and an empty list gives 0.
int is_nonfunction(ada_symbol_candidate* syms, int n) {
  for (int i = 0; i < n; i++) {
    type* t = syms[i].sym->type;
    if (t == nullptr) continue;
    if (TYPE_CODE(t) != TYPE_CODE_FUNC && (TYPE_CODE(t) != TYPE_CODE_ENUM || SYMBOL_CLASS(syms[i].sym) != LOC_CONST))
      return 1;
  }
  return 0;
}

// Fills symbol_list in stages and returns the number of candidates. The array in results is the
// storage of that list, so it is good only until the next call, and callers must copy what they
// want to keep.
int ada_lookup_symbol_list(const char* name0, const block* block0, int domain, ada_symbol_candidate** results) {
  symbol_list.clear();
  const char* name = name0;
  // A name without "__" has no package part, so it may match the tail of a longer name: "put"
  // finds "pk__put". A qualified name must match from the start.
  bool wild = strstr(name0, "__") == nullptr;
  const block* b = block0;
  if (strncmp(name0, "standard__", 10) == 0) {
    name = name0 + 10;
    wild = false;
    // With a null block the lexical search is skipped, so a "standard__" name goes straight to the
    // global symbols and no local declaration can hide it.
    b = nullptr;
  }

  // Overloadable candidates pile up from block to block, inner ones first. The first block that
  // leaves a non-function in the list ends the walk, since its declaration hides those further
  // out.
  for (; b != nullptr; b = b->superblock) {
    ada_add_block_symbols(b, name, domain, nullptr, nullptr, wild);
    if (is_nonfunction(symbol_list.data(), static_cast<int>(symbol_list.size()))) break;
  }

  // The global stages run only when the blocks gave nothing. They do not stop at the first hit, so
  // overloads are gathered from several object files.
  if (symbol_list.empty()) {
    objfile* objf;
    symtab* s;
    ALL_OBJFILES(objf) {
      ALL_OBJFILE_SYMTABS(objf, s) {
        QUIT;
        // Non-primary symtabs are passed over here and in the other symtab loops of this file.
        if (!s->primary) continue;
        ada_add_block_symbols(BLOCKVECTOR_BLOCK(s->blockvector, GLOBAL_BLOCK), name, domain, objf, s, wild);
      }
    }
    // A minimal symbol only points the way: its address selects a symtab, which is then searched
    // for the symbol's own linkage name with a full match. Shared-library trampolines are skipped,
    // as their address is that of a stub and not of the entity.
    if (domain == VAR_DOMAIN) {
      minimal_symbol* msym;
      ALL_MSYMBOLS(objf, msym) {
        if (MSYMBOL_TYPE(msym) == mst_solib_trampoline) continue;
        if (!ada_match_name(SYMBOL_LINKAGE_NAME(msym), name, wild)) continue;
        symtab* st = find_pc_symtab(SYMBOL_VALUE_ADDRESS(msym));
        if (st == nullptr) continue;
        size_t before = symbol_list.size();
        ada_add_block_symbols(BLOCKVECTOR_BLOCK(st->blockvector, GLOBAL_BLOCK), SYMBOL_LINKAGE_NAME(msym), domain, objf,
                              st, false);
        // The list size tells whether the global block added an entry. If it did not grow, the
        // static block of the same symtab is tried.
        if (symbol_list.size() == before)
          ada_add_block_symbols(BLOCKVECTOR_BLOCK(st->blockvector, STATIC_BLOCK), SYMBOL_LINKAGE_NAME(msym), domain,
                                objf, st, false);
      }
    }
    partial_symtab* ps;
    ALL_PSYMTABS(objf, ps) {
      QUIT;
      // The partial table is asked first, so that psymtab_to_symtab runs only for a table that
      // holds a matching name.
      if (ps->readin || ada_lookup_partial_symbol(ps, name, 1, domain, wild) == nullptr) continue;
      symtab* st = psymtab_to_symtab(ps);
      if (st == nullptr || !st->primary) continue;
      ada_add_block_symbols(BLOCKVECTOR_BLOCK(st->blockvector, GLOBAL_BLOCK), name, domain, objf, st, wild);
    }
    // File-static symbols count only when no global stage found a candidate. They are gathered in
    // the same way, from the symtabs and then from the partial tables, with the statics in place
    // of the globals.
    if (symbol_list.empty()) {
      ALL_OBJFILES(objf) {
        ALL_OBJFILE_SYMTABS(objf, s) {
          QUIT;
          if (!s->primary) continue;
          ada_add_block_symbols(BLOCKVECTOR_BLOCK(s->blockvector, STATIC_BLOCK), name, domain, objf, s, wild);
        }
      }
      ALL_PSYMTABS(objf, ps) {
        QUIT;
        if (ps->readin || ada_lookup_partial_symbol(ps, name, 0, domain, wild) == nullptr) continue;
        symtab* st = psymtab_to_symtab(ps);
        if (st == nullptr || !st->primary) continue;
        ada_add_block_symbols(BLOCKVECTOR_BLOCK(st->blockvector, STATIC_BLOCK), name, domain, objf, st, wild);
      }
    }
  }

  // Cleaning comes last, because both steps compare candidates with one another. The renaming step
  // gets block0 and not b, which by now has moved outwards or is null.
  remove_extra_symbols();
  remove_irrelevant_renamings(block0);
  *results = symbol_list.data();
  return static_cast<int>(symbol_list.size());
}

// Reduces the candidate list to its first entry, the innermost one when it came from the lexical
// blocks. Both output pointers may be null, and when nothing is found those given are set to null.
symbol* ada_lookup_encoded_symbol(const char* name, const block* b, int domain, const block** block_found,
                                  symtab** symtab_out) {
  ada_symbol_candidate* candidates;
  int n = ada_lookup_symbol_list(name, b, domain, &candidates);
  if (block_found != nullptr) *block_found = n > 0 ? candidates[0].block : nullptr;
  if (n == 0) {
    if (symtab_out != nullptr) *symtab_out = nullptr;
    return nullptr;
  }
  if (symtab_out != nullptr) {
    *symtab_out = candidates[0].symtab;
    // Candidates from lexical blocks carry no symtab, so it is found by address: the global block
    // whose range holds the start of the candidate's block. The end is exclusive, so with a range
    // of 0x1000 to 0x2000 a block starting at 0x2000 belongs elsewhere.
    if (*symtab_out == nullptr && candidates[0].block != nullptr) {
      objfile* objf;
      symtab* s;
      ALL_OBJFILES(objf) {
        ALL_OBJFILE_SYMTABS(objf, s) {
          if (!s->primary) continue;
          const block* global = BLOCKVECTOR_BLOCK(s->blockvector, GLOBAL_BLOCK);
          if (global->startaddr <= candidates[0].block->startaddr && candidates[0].block->startaddr < global->endaddr) {
            *symtab_out = s;
            return fixup_symbol_section(candidates[0].sym, objf);
          }
        }
      }
      // No symtab covers the block: the symbol is still returned, with *symtab_out left null.
      return fixup_symbol_section(candidates[0].sym, nullptr);
    }
  }
  return candidates[0].sym;
}

// Takes a name as the user types it. Folding lowers its case unless it is quoted, and encoding
// turns dots and operators into linkage form. The field flag is set to 0 whatever is found.
symbol* ada_lookup_symbol(const char* name, const block* b, int domain, int* is_a_field_of_this, symtab** s) {
  if (is_a_field_of_this != nullptr) *is_a_field_of_this = 0;
  // The encoded text is copied, because ada_encode returns a shared buffer that a later call
  // during the lookup would overwrite.
  std::string encoded = ada_encode(ada_fold_name(name));
  return ada_lookup_encoded_symbol(encoded.c_str(), b, domain, nullptr, s);
}

// Starts at the static block, so the local scopes around b are not searched. The linkage name is
// preferred when there is one, and a null b leaves just the global stages.
symbol* ada_lookup_symbol_nonlocal(const char* name, const char* linkage_name, const block* b, int domain, symtab** s) {
  const block* static_block = b != nullptr ? block_static_block(b) : nullptr;
  return ada_lookup_symbol(linkage_name != nullptr ? linkage_name : name, static_block, domain, nullptr, s);
}

// The name must already be encoded, as it is passed on unchanged and under language_c. This
// ordinary definition takes precedence at link time over the weak one in ada_name_standins.cc.
symbol* standard_lookup(const char* name, const block* b, int domain) {
  return lookup_symbol_in_language(name, b, static_cast<domain_enum>(domain), language_c, nullptr, nullptr);
}

// Applies the same wild and "standard__" rules as ada_lookup_symbol_list, but returns the first
// minimal symbol that fits, in the order of the object files, without looking for a better one.
minimal_symbol* ada_lookup_simple_minsym(const char* name) {
  bool wild = strstr(name, "__") == nullptr;
  if (strncmp(name, "standard__", 10) == 0) {
    name += 10;
    wild = false;
  }
  objfile* objf;
  minimal_symbol* msym;
  ALL_MSYMBOLS(objf, msym) {
    if (ada_match_name(SYMBOL_LINKAGE_NAME(msym), name, wild) && MSYMBOL_TYPE(msym) != mst_solib_trampoline)
      return msym;
  }
  return nullptr;
}

// An old-form renaming: a typedef of an enumeration with one literal, whose type name
// holds "___XR" and whose literal holds the renamed entity, "___XE" and the expression.
int parse_old_style_renaming(type* t, const char** renamed_entity, int* len, const char** renaming_expr) {
  if (t == nullptr || TYPE_CODE(t) != TYPE_CODE_ENUM || TYPE_NFIELDS(t) != 1) return ADA_NOT_RENAMING;
  const char* name = TYPE_TAG_NAME(t) != nullptr ? TYPE_TAG_NAME(t) : TYPE_NAME(t);
  if (name == nullptr) return ADA_NOT_RENAMING;
  const char* suffix = strstr(name, "___XR");
  if (suffix == nullptr) return ADA_NOT_RENAMING;
  int kind;
  // The character after "___XR" gives the kind. Here the name may also end right there, which
  // ada_parse_renaming does not accept for new-form names.
  switch (suffix[5]) {
    case '\0':
    case '_':
      kind = ADA_OBJECT_RENAMING;
      break;
    case 'E':
      kind = ADA_EXCEPTION_RENAMING;
      break;
    case 'P':
      kind = ADA_PACKAGE_RENAMING;
      break;
    case 'S':
      kind = ADA_SUBPROGRAM_RENAMING;
      break;
    default:
      return ADA_NOT_RENAMING;
  }
  const char* info = TYPE_FIELD_NAME(t, 0);
  if (info == nullptr) return ADA_NOT_RENAMING;
  const char* end = strstr(info, "___XE");
  // An empty renamed entity is refused, so a successful parse gives a length of at least 1.
  if (end == nullptr || end == info) return ADA_NOT_RENAMING;
  // The results point into the field name and are not copies. For "pk__x___XE" the entity starts
  // at "pk__x" with length 5; it is not null-terminated there, so callers need the length. A null
  // output pointer is skipped.
  if (renamed_entity != nullptr) *renamed_entity = info;
  if (len != nullptr) *len = static_cast<int>(end - info);
  if (renaming_expr != nullptr) *renaming_expr = end + 5;
  return kind;
}

// Returns the kind of renaming and, on success, fills the outputs that are not null; on failure
// they are left alone. Typedefs go to the old-form parser. New-form renamings are variables that
// hold the whole description in their linkage name.
int ada_parse_renaming(symbol* sym, const char** renamed_entity, int* len, const char** renaming_expr) {
  if (sym == nullptr) return ADA_NOT_RENAMING;
  if (SYMBOL_CLASS(sym) == LOC_TYPEDEF) return parse_old_style_renaming(sym->type, renamed_entity, len, renaming_expr);
  address_class c = SYMBOL_CLASS(sym);
  if (c != LOC_STATIC && c != LOC_LOCAL && c != LOC_OPTIMIZED_OUT && c != LOC_COMPUTED) return ADA_NOT_RENAMING;
  const char* info = strstr(SYMBOL_LINKAGE_NAME(sym), "___XR");
  if (info == nullptr) return ADA_NOT_RENAMING;
  int kind;
  switch (info[5]) {
    case '_':
      kind = ADA_OBJECT_RENAMING;
      // Moves to the renamed entity. In "r___XR_pk__x___XE" the six characters of "___XR_" are
      // passed and the entity is "pk__x"; the other kinds have one more letter to pass.
      info += 6;
      break;
    case 'E':
      kind = ADA_EXCEPTION_RENAMING;
      info += 7;
      break;
    case 'P':
      kind = ADA_PACKAGE_RENAMING;
      info += 7;
      break;
    case 'S':
      kind = ADA_SUBPROGRAM_RENAMING;
      info += 7;
      break;
    default:
      return ADA_NOT_RENAMING;
  }
  const char* suffix = strstr(info, "___XE");
  if (suffix == nullptr || suffix == info) return ADA_NOT_RENAMING;
  if (renamed_entity != nullptr) *renamed_entity = info;
  if (len != nullptr) *len = static_cast<int>(suffix - info);
  if (renaming_expr != nullptr) *renaming_expr = suffix + 5;
  return kind;
}

// Finds the symtab by looking for this very symbol object in the blocks of the primary symtabs.
// The cost grows with the number of symbols loaded. Null means that no such block holds it.
symtab* symtab_for_sym(symbol* sym) {
  objfile* objf;
  symtab* s;
  ALL_OBJFILES(objf) {
    ALL_OBJFILE_SYMTABS(objf, s) {
      if (!s->primary) continue;
      for (int i = 0; i < s->blockvector->nblocks; i++) {
        dict_iterator iter;
        const block* b = BLOCKVECTOR_BLOCK(s->blockvector, i);
        for (symbol* candidate = dict_iterator_first(b->dict, &iter); candidate != nullptr;
             candidate = dict_iterator_next(&iter))
          if (candidate == sym) return s;
      }
    }
  }
  return nullptr;
}

// GNAT's default encodings describe some objects by a type longer than the object (a
// packed array as whole-byte components): reading or assigning through that type would
// use the bytes of the variables after it. The symbol table's size of the data object
// that holds the value tells; values outside every sized data object are not checked.
void check_object_extent(value* val, const char* name) {
  if (VALUE_LVAL(val) != lval_memory) return;
  CORE_ADDR address = VALUE_ADDRESS(val) + value_offset(val);
  minimal_symbol* msym = lookup_minimal_symbol_by_pc(address);
  // A size of 0 means the symbol table gives no size, so there is nothing to check against.
  if (msym == nullptr || msym->size == 0) return;
  minimal_symbol_type kind = MSYMBOL_TYPE(msym);
  if (kind != mst_data && kind != mst_bss && kind != mst_file_data && kind != mst_file_bss) return;
  CORE_ADDR start = SYMBOL_VALUE_ADDRESS(msym);
  // The symbol found may end before the address. Such a value lies outside the object, and testing
  // for address < start first keeps the unsigned subtraction from wrapping.
  if (address < start || address - start >= msym->size) return;
  unsigned long offset = address - start;
  LONGEST length = TYPE_LENGTH(check_typedef(value_type(val)));
  // A 4-byte object with an 8-byte type fails at offset 0, as 0 + 8 is more than 4. A component of
  // 8 bytes at offset 4 in an 8-byte object fails too, with the second message.
  if (static_cast<LONGEST>(offset) + length <= static_cast<LONGEST>(msym->size)) return;
  // Callers without a name get the decoded name of the data object in the message.
  if (name == nullptr) name = ada_decode(SYMBOL_LINKAGE_NAME(msym));
  if (offset == 0)
    error(_("Object `%s' is %lu bytes, shorter than its type (%lld bytes): compile its unit with "
            "-fgnat-encodings=all"),
          name, msym->size, static_cast<long long>(length));
  error(_("Object `%s' is %lu bytes, too short for its component of %lld bytes at offset %lu: compile its "
          "unit with -fgnat-encodings=all"),
        name, msym->size, static_cast<long long>(length), offset);
}
