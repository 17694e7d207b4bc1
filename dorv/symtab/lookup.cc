// Symbol lookup by name: the search chain from a block outwards through local scopes,
// the language's non-local hook, static blocks and partial symbols; one block's search;
// and the symtab of a source-file name.
#include "dorv/symtab/lookup.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dorv/errors/errors.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/value/members.h"
#include "dorv/lang/language.h"
#include "dorv/objfiles/solib.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/source.h"
#include "dorv/types/dorvtypes.h"
#include "support/demangle.h"
#include "support/paths.h"

namespace {

// Because it never returns, the callers can use the symtab and symbol after their checks without a
// null branch.
[[noreturn]] void psymtab_inconsistency(const char* kind, const char* name, const char* filename) {
  error(_("Internal: %s symbol `%s' found in %s psymtab but not in symtab.\n%s may be an inlined function, or may "
          "be a template function\n(if a template, try specifying an instantiation: %s<type>)."),
        kind, name, filename, name, name);
}

// The primary symtab whose global block's range holds the block's start.
symtab* symtab_of_block(const block* b) {
  objfile* objfile;
  symtab* s;
  ALL_SYMTABS(objfile, s) {
    if (!s->primary || s->blockvector == nullptr) continue;
    const block* g = BLOCKVECTOR_BLOCK(s->blockvector, GLOBAL_BLOCK);
    // The range is half open: a global block from 0x1000 to 0x2000 holds a start of 0x1fff but not
    // 0x2000. The first symtab that fits wins.
    if (g->startaddr <= b->startaddr && b->startaddr < g->endaddr) return s;
  }
  return nullptr;
}

// Looks in one file-level block, global or static by block_index, of the symtabs already read in,
// and stops at the first hit. A hit also records its block in block_found; a miss leaves
// block_found and *symtab_out as they were.
symbol* lookup_symbol_aux_symtabs(int block_index, const char* name, const char* linkage_name, domain_enum domain,
                                  symtab** symtab_out) {
  objfile* objfile;
  symtab* s;
  ALL_SYMTABS(objfile, s) {
    if (!s->primary || s->blockvector == nullptr) continue;
    const block* b = BLOCKVECTOR_BLOCK(s->blockvector, block_index);
    if (symbol* sym = lookup_block_symbol(b, name, linkage_name, domain)) {
      block_found = b;
      if (symtab_out != nullptr) *symtab_out = s;
      return fixup_symbol_section(sym, objfile);
    }
  }
  return nullptr;
}

// Reads in full only a file whose partial table lists the name. Tables already read in are
// skipped, so this must follow lookup_symbol_aux_symtabs, which covers their symtabs.
symbol* lookup_symbol_aux_psymtabs(int block_index, const char* name, const char* linkage_name, domain_enum domain,
                                   symtab** symtab_out) {
  int psymtab_index = block_index == GLOBAL_BLOCK ? 1 : 0;
  objfile* objfile;
  partial_symtab* ps;
  ALL_PSYMTABS(objfile, ps) {
    if (ps->readin || lookup_partial_symbol(ps, name, linkage_name, psymtab_index, domain) == nullptr) continue;
    symtab* s = psymtab_to_symtab(ps);
    if (s == nullptr || s->blockvector == nullptr)
      psymtab_inconsistency(block_index == GLOBAL_BLOCK ? "global" : "static", name, ps->filename);
    const block* b = BLOCKVECTOR_BLOCK(s->blockvector, block_index);
    symbol* sym = lookup_block_symbol(b, name, linkage_name, domain);
    if (sym == nullptr) {
      // The partial table may have filed the symbol as global where the full one has it static, or
      // the reverse, so the other block is tried before the tables are declared inconsistent.
      b = BLOCKVECTOR_BLOCK(s->blockvector, block_index == GLOBAL_BLOCK ? STATIC_BLOCK : GLOBAL_BLOCK);
      sym = lookup_block_symbol(b, name, linkage_name, domain);
      if (sym == nullptr) psymtab_inconsistency(block_index == GLOBAL_BLOCK ? "global" : "static", name, ps->filename);
    }
    if (symtab_out != nullptr) *symtab_out = s;
    return fixup_symbol_section(sym, objfile);
  }
  return nullptr;
}

// Climbs from b through its superblocks and stops short of the static block. File-level names are
// left to later steps, which search them in their own order.
symbol* lookup_symbol_aux_local(const char* name, const char* linkage_name, const block* b, domain_enum domain,
                                symtab** symtab_out) {
  const block* static_block = block_static_block(b);
  if (static_block == nullptr) return nullptr;
  while (b != static_block) {
    if (symbol* sym = lookup_symbol_aux_block(name, linkage_name, b, domain, symtab_out)) return sym;
    b = b->superblock;
  }
  return nullptr;
}

// The order of the steps is the scoping rule: local scopes, members of this, the language's own
// non-local search, and last the static blocks of any file. Each step returns on a hit, so moving
// one changes which of several symbols of the same name is seen.
symbol* lookup_symbol_aux(const char* name, const char* linkage_name, const block* b, domain_enum domain,
                          enum language lang, int* is_a_field_of_this, symtab** symtab_out) {
  if (is_a_field_of_this != nullptr) *is_a_field_of_this = 0;
  if (symbol* sym = lookup_symbol_aux_local(name, linkage_name, b, domain, symtab_out)) return sym;
  // Placed after the local search so that a local variable hides a member, and before the
  // non-local one so that a member hides a global. The result is null here too: a caller must test
  // the flag before taking null for "not found".
  if (is_a_field_of_this != nullptr && language_name_is_member_of_this(name)) {
    *is_a_field_of_this = 1;
    if (symtab_out != nullptr) *symtab_out = nullptr;
    return nullptr;
  }
  if (symbol* sym = language_lookup_symbol_nonlocal(lang, name, linkage_name, b, domain, symtab_out)) return sym;
  // A last resort: a static of some unrelated file is better than no answer. Symtabs go before
  // partial symtabs, which are searched only where not yet read in.
  if (symbol* sym = lookup_symbol_aux_symtabs(STATIC_BLOCK, name, linkage_name, domain, symtab_out)) return sym;
  if (symbol* sym = lookup_symbol_aux_psymtabs(STATIC_BLOCK, name, linkage_name, domain, symtab_out)) return sym;
  if (symtab_out != nullptr) *symtab_out = nullptr;
  return nullptr;
}

}  // namespace

// A C++ or Java name may come in mangled. It is then searched by its demangled form, while the
// mangled text becomes linkage_name and must match exactly: _Z3fooi is looked up as "foo(int)" and
// accepted only where the symbol's own name is _Z3fooi.
symbol* lookup_symbol_in_language(const char* name, const block* b, domain_enum domain, enum language lang,
                                  int* is_a_field_of_this, symtab** symtab_out) {
  std::string search_name = name;
  const char* linkage_name = nullptr;
  char* demangled = nullptr;
  if (lang == language_cplus || lang == language_java) {
    int options = DEMANGLE_PARAMS | DEMANGLE_ANSI | (lang == language_java ? DEMANGLE_JAVA : 0);
    demangled = cplus_demangle(name, options);
    if (demangled != nullptr) {
      search_name = demangled;
      linkage_name = name;
    }
  }
  if (case_sensitivity_is_off()) {
    search_name = name;
    for (char& c : search_name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  }
  symbol* sym = lookup_symbol_aux(search_name.c_str(), linkage_name, b, domain, lang, is_a_field_of_this, symtab_out);
  free(demangled);
  // The steps above report the symtab whose blockvector held the symbol; this replaces it with the
  // symbol's own symtab, which can be a different file of the same unit. After a miss, *symtab_out
  // stays null as lookup_symbol_aux left it.
  if (sym != nullptr && symtab_out != nullptr) *symtab_out = sym->symtab;
  return sym;
}

symbol* lookup_symbol(const char* name, const block* b, domain_enum domain, int* is_a_field_of_this,
                      symtab** symtab_out) {
  return lookup_symbol_in_language(name, b, domain, current_language_enum(), is_a_field_of_this, symtab_out);
}

// Searches b alone, not its superblocks. The scan over the symtabs for the one owning b is made
// only after a hit and only on request, and it may give null when no global block covers b.
symbol* lookup_symbol_aux_block(const char* name, const char* linkage_name, const block* b, domain_enum domain,
                                symtab** symtab_out) {
  symbol* sym = lookup_block_symbol(b, name, linkage_name, domain);
  if (sym == nullptr) return nullptr;
  block_found = b;
  if (symtab_out != nullptr) *symtab_out = symtab_of_block(b);
  return sym;
}

symbol* lookup_symbol_static(const char* name, const char* linkage_name, const block* b, domain_enum domain,
                             symtab** symtab_out) {
  const block* static_block = block_static_block(b);
  if (static_block == nullptr) return nullptr;
  return lookup_symbol_aux_block(name, linkage_name, static_block, domain, symtab_out);
}

// The object file that owns b's global block is found first, so that the shared-library hook can
// prefer a definition suited to that file. Only when it finds none are global blocks searched in
// general order, those already read in before the partial ones.
symbol* lookup_symbol_global(const char* name, const char* linkage_name, const block* b, domain_enum domain,
                             symtab** symtab_out) {
  if (const block* g = block_global_block(b)) {
    objfile* objfile;
    symtab* s;
    ALL_SYMTABS(objfile, s) {
      if (s->blockvector != nullptr && BLOCKVECTOR_BLOCK(s->blockvector, GLOBAL_BLOCK) == g) {
        if (symbol* sym = solib_global_lookup(objfile, name, linkage_name, domain, symtab_out)) return sym;
        break;
      }
    }
  }
  if (symbol* sym = lookup_symbol_aux_symtabs(GLOBAL_BLOCK, name, linkage_name, domain, symtab_out)) return sym;
  return lookup_symbol_aux_psymtabs(GLOBAL_BLOCK, name, linkage_name, domain, symtab_out);
}

// The static block around b goes first: if a.c has a static count and b.c a global one, a lookup
// from a block of a.c gives the static.
symbol* basic_lookup_symbol_nonlocal(const char* name, const char* linkage_name, const block* b, domain_enum domain,
                                     symtab** symtab_out) {
  if (symbol* sym = lookup_symbol_static(name, linkage_name, b, domain, symtab_out)) return sym;
  return lookup_symbol_global(name, linkage_name, b, domain, symtab_out);
}

symbol* lookup_global_symbol_from_objfile(objfile* objfile, const char* name, const char* linkage_name,
                                          domain_enum domain, symtab** symtab_out) {
  for (symtab* s = objfile->symtabs; s != nullptr; s = s->next) {
    if (s->blockvector == nullptr) continue;
    const block* b = BLOCKVECTOR_BLOCK(s->blockvector, GLOBAL_BLOCK);
    if (symbol* sym = lookup_block_symbol(b, name, linkage_name, domain)) {
      block_found = b;
      if (symtab_out != nullptr) *symtab_out = s;
      return fixup_symbol_section(sym, objfile);
    }
  }
  for (partial_symtab* ps = objfile->psymtabs; ps != nullptr; ps = ps->next) {
    if (ps->readin || lookup_partial_symbol(ps, name, linkage_name, 1, domain) == nullptr) continue;
    symtab* s = psymtab_to_symtab(ps);
    if (s == nullptr || s->blockvector == nullptr) return nullptr;
    const block* b = BLOCKVECTOR_BLOCK(s->blockvector, GLOBAL_BLOCK);
    symbol* sym = lookup_block_symbol(b, name, linkage_name, domain);
    if (symtab_out != nullptr) *symtab_out = s;
    return fixup_symbol_section(sym, objfile);
  }
  // Reached only when neither the full nor the partial tables of this object file list the name;
  // the search then repeats in the file that carries its debugging information.
  if (objfile->separate_debug_objfile != nullptr)
    return lookup_global_symbol_from_objfile(objfile->separate_debug_objfile, name, linkage_name, domain, symtab_out);
  return nullptr;
}

// Several symbols can share a search name, as overloads do; a non-null linkage_name accepts only
// the one whose own name equals it. Enclosing blocks are not tried.
symbol* lookup_block_symbol(const block* b, const char* name, const char* linkage_name, domain_enum domain) {
  dict_iterator iter;
  if (b->function == nullptr) {
    for (symbol* sym = dict_iter_name_first(b->dict, name, &iter); sym != nullptr;
         sym = dict_iter_name_next(name, &iter)) {
      if (SYMBOL_DOMAIN(sym) == domain && (linkage_name == nullptr || strcmp(sym->ginfo.name, linkage_name) == 0))
        return sym;
    }
    return nullptr;
  }
  // In a function's block a local wins over an argument of the same name.
  symbol* sym_found = nullptr;
  for (symbol* sym = dict_iter_name_first(b->dict, name, &iter); sym != nullptr; sym = dict_iter_name_next(name, &iter)) {
    if (SYMBOL_DOMAIN(sym) != domain || (linkage_name != nullptr && strcmp(sym->ginfo.name, linkage_name) != 0))
      continue;
    // An argument is only remembered and the loop goes on; another class of symbol ends it. With
    // argument x met before local x, sym_found is first the argument, then the local. If only
    // arguments match, the last one met is returned.
    sym_found = sym;
    if (!symbol_class_is_argument(SYMBOL_CLASS(sym))) break;
  }
  return sym_found;
}

namespace {

// Compares in order of cost: the names as given, then full paths, then paths with symbolic links
// resolved. The last two need an absolute name, since full_path is null otherwise. The callback
// and its untyped table let symtabs and partial symtabs share this code.
bool file_matches(const char* filename, const char* name, const char* full_path, const char* real_path,
                  char* (*to_fullname)(void*), void* table) {
  if (filename_cmp(name, filename) == 0) return true;
  if (full_path == nullptr) return false;
  char* fp = to_fullname(table);
  if (fp == nullptr) return false;
  if (strcmp(full_path, fp) == 0) return true;
  char* rp = dorv_realpath(fp);
  bool same = rp != nullptr && real_path != nullptr && strcmp(real_path, rp) == 0;
  xfree(rp);
  return same;
}

// Each thunk casts table back to its own type, so it must be passed together with a pointer of
// that same type.
char* symtab_fullname_thunk(void* s) { return symtab_to_fullname(static_cast<symtab*>(s)); }
char* psymtab_fullname_thunk(void* p) { return psymtab_to_fullname(static_cast<partial_symtab*>(p)); }

// The absolute forms of the name, worked out once per search instead of once per file compared.
// Both stay null for a relative name. The object owns both strings, so it must not be copied.
struct PathForms {
  char* full_path = nullptr;
  char* real_path = nullptr;
  explicit PathForms(const char* name) {
    if (name[0] == '/') {
      full_path = xfullpath(name);
      real_path = dorv_realpath(name);
    }
  }
  ~PathForms() {
    xfree(full_path);
    xfree(real_path);
  }
};

}  // namespace

partial_symtab* lookup_partial_symtab(const char* name) {
  PathForms forms(name);
  objfile* objfile;
  partial_symtab* pst;
  ALL_PSYMTABS(objfile, pst) {
    if (file_matches(pst->filename, name, forms.full_path, forms.real_path, psymtab_fullname_thunk, pst)) return pst;
  }
  // Only a name without a directory may match by base name: "foo.c" finds "src/foo.c", but
  // "src/foo.c" does not find "lib/src/foo.c". As a separate second pass, it cannot beat an exact
  // match later in the list.
  if (lbasename(name) == name) {
    ALL_PSYMTABS(objfile, pst) {
      if (filename_cmp(lbasename(pst->filename), name) == 0) return pst;
    }
  }
  return nullptr;
}

symtab* lookup_symtab(const char* name) {
  for (;;) {
    PathForms forms(name);
    objfile* objfile;
    symtab* s;
    ALL_SYMTABS(objfile, s) {
      if (file_matches(s->filename, name, forms.full_path, forms.real_path, symtab_fullname_thunk, s)) return s;
    }
    if (lbasename(name) == name) {
      ALL_SYMTABS(objfile, s) {
        if (filename_cmp(lbasename(s->filename), name) == 0) return s;
      }
    }
    partial_symtab* ps = lookup_partial_symtab(name);
    if (ps == nullptr) return nullptr;
    // Once a partial symtab is read in, the passes above should have found its symtab. Stopping
    // here also keeps the loop from going round again for the same file.
    if (ps->readin) error(_("Internal: readin %s pst for `%s' found when no symtab found."), ps->filename, name);
    s = psymtab_to_symtab(ps);
    if (s != nullptr) return s;
    // Searching again makes sense only if the read has just marked ps as read in. Each further
    // round thus uses up one partial symtab, and the loop ends.
    if (!ps->readin) return nullptr;  // a reader that read nothing
    // The name was an included file: its symtab exists now; search again.
  }
}

namespace {

// A structure or union declared but not defined here.
bool type_is_opaque(type* t) {
  // Having no fields or methods is not enough, since an empty structure is complete. The stub flag
  // decides where the debugging format supports it; where it does not, an empty type counts as
  // opaque.
  return (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION) && TYPE_NFIELDS(t) == 0 &&
         TYPE_CPLUS_SPECIFIC(t) != nullptr && TYPE_NFN_FIELDS(t) == 0 && (TYPE_STUB(t) || !TYPE_STUB_SUPPORTED(t));
}

// A complete type of the name in one block, or null.
type* complete_type_in(const block* b, const char* name) {
  symbol* sym = lookup_block_symbol(b, name, nullptr, STRUCT_DOMAIN);
  return sym != nullptr && !type_is_opaque(sym->type) ? sym->type : nullptr;
}

}  // namespace

// Finds the full definition behind a type that is only declared in one place. Opaque matches are
// passed over, not returned, so the search goes on to a file that defines the name. Global blocks,
// full and partial, are exhausted before static ones; null means that no complete type was found.
type* basic_lookup_transparent_type(const char* name) {
  for (int block_index : {GLOBAL_BLOCK, STATIC_BLOCK}) {
    objfile* objfile;
    symtab* s;
    ALL_SYMTABS(objfile, s) {
      if (!s->primary || s->blockvector == nullptr) continue;
      if (type* t = complete_type_in(BLOCKVECTOR_BLOCK(s->blockvector, block_index), name)) return t;
    }
    partial_symtab* ps;
    ALL_PSYMTABS(objfile, ps) {
      if (ps->readin || lookup_partial_symbol(ps, name, nullptr, block_index == GLOBAL_BLOCK, STRUCT_DOMAIN) == nullptr)
        continue;
      symtab* st = psymtab_to_symtab(ps);
      const char* kind = block_index == GLOBAL_BLOCK ? "global" : "static";
      if (st == nullptr || st->blockvector == nullptr) psymtab_inconsistency(kind, name, ps->filename);
      const block* b = BLOCKVECTOR_BLOCK(st->blockvector, block_index);
      symbol* sym = lookup_block_symbol(b, name, nullptr, STRUCT_DOMAIN);
      if (sym == nullptr) {
        b = BLOCKVECTOR_BLOCK(st->blockvector, block_index == GLOBAL_BLOCK ? STATIC_BLOCK : GLOBAL_BLOCK);
        sym = lookup_block_symbol(b, name, nullptr, STRUCT_DOMAIN);
        if (sym == nullptr) psymtab_inconsistency(kind, name, ps->filename);
      }
      // The partial entry does not tell a declaration from a definition; only the type just read
      // in does. If it is opaque, the loop moves on to the next file.
      if (!type_is_opaque(sym->type)) return sym->type;
    }
  }
  return nullptr;
}

type* lookup_transparent_type(const char* name) { return language_lookup_transparent_type(name); }

type* lookup_domain_type(const char* name, const block* b, int which) {
  if (which == TYPE_LOOKUP_STRUCT_DOMAIN) {
    symbol* sym = lookup_symbol(name, b, STRUCT_DOMAIN, nullptr, nullptr);
    return sym != nullptr ? sym->type : nullptr;
  }
  symbol* sym = lookup_symbol(name, b, VAR_DOMAIN, nullptr, nullptr);
  // VAR_DOMAIN holds variables and functions as well as typedefs, hence the class check. It
  // applies to the one symbol found: if a local variable size hides a typedef size, the result is
  // null, not the outer typedef.
  return sym != nullptr && SYMBOL_CLASS(sym) == LOC_TYPEDEF ? sym->type : nullptr;
}
