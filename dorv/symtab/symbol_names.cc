// The names of symbols: interning of linkage names with their demangled forms in the
// objfile's cache, the natural and search names, section fix-ups, and main's name.
#include <cstdlib>
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/output/pager.h"
#include "dorv/objc/objc_lang.h"
#include "dorv/ada/ada_lang.h"
#include "dorv/pascal/pascal_lang.h"
#include "dorv/text/utils.h"
#include "support/demangle.h"
#include "support/hashtab.h"
#include "zel/zel.h"

const block* block_found;

namespace {

// Java names get their own cache entries behind this prefix.
constexpr const char kJavaPrefix[] = "##JAVA$$";
// The sizeof counts the terminating zero, so one is taken off, giving 8.
constexpr int kJavaPrefixLen = sizeof kJavaPrefix - 1;

// Hashing and comparison both stop at the first zero byte. An entry holds two strings in a row, so
// the first one alone acts as the key, and a plain string can be used to look it up.
hashval_t hash_demangled_name_entry(const void* data) { return htab_hash_string(data); }
int eq_demangled_name_entry(const void* a, const void* b) {
  return strcmp(static_cast<const char*>(a), static_cast<const char*>(b)) == 0;
}

void create_demangled_names_hash(objfile* objfile) {
  // The table has no function for deleting elements, because its entries lie in the objfile's
  // obstack and are released with it.
  objfile->demangled_names_hash = htab_create_alloc(256, hash_demangled_name_entry, eq_demangled_name_entry,
                                                    nullptr, xcalloc, xfree);
}

// An allocated copy owned by set_main_name; null means that main_name has yet to work the name
// out.
char* main_name_storage;

// A function template's instance is mangled with its return type, which the demangled
// form puts before the name ("int geo::maxof<int>(int const*)"). A symbol is known by its
// name and parameters alone, like every other function: the text before the name, as the
// demangler gives it without parameters, is dropped.
char* without_return_type(char* demangled, const char* mangled) {
  // Without DEMANGLE_PARAMS the demangler gives the bare name, here "geo::maxof<int>", which is
  // then located in the full form.
  char* name = cplus_demangle(mangled, DEMANGLE_ANSI);
  if (name == nullptr) return demangled;
  size_t name_len = strlen(name);
  // A full form that already starts with the name has no return type in front, so it is left
  // alone.
  if (strncmp(demangled, name, name_len) != 0) {
    for (char* at = strstr(demangled, name); at != nullptr; at = strstr(at + 1, name)) {
      // The name's text may also turn up inside the return type or a longer name. The real one is
      // preceded by a blank and followed by its parameter list.
      if (at[name_len] == '(' && at > demangled && at[-1] == ' ') {
        // The text is shifted within its own block, so the caller can still free the pointer it
        // gets back. The ranges overlap, hence memmove, and the extra byte carries the terminator.
        memmove(demangled, at, strlen(at) + 1);
        break;
      }
    }
  }
  free(name);
  return demangled;
}

}  // namespace

void init_sal(symtab_and_line* sal) { *sal = symtab_and_line{}; }

void symbol_init_language_specific(general_symbol_info* gsymbol, enum language language) {
  gsymbol->language = static_cast<unsigned char>(language);
  gsymbol->language_specific.cplus_specific.demangled_name = nullptr;
}

// Returns an allocated string that the caller frees, or null when nothing demangles. As a side
// effect it settles the language: for an unknown or automatic one, Objective-C is tried first and
// then C++, and the first to succeed is recorded in the symbol. Java is tried just for symbols
// already marked as Java.
char* symbol_find_demangled_name(general_symbol_info* gsymbol, const char* mangled) {
  if (gsymbol->language == language_unknown) gsymbol->language = language_auto;
  if (gsymbol->language == language_objc || gsymbol->language == language_auto) {
    if (char* d = objc_demangle(mangled, 0)) {
      gsymbol->language = language_objc;
      return d;
    }
  }
  if (gsymbol->language == language_cplus || gsymbol->language == language_auto) {
    if (char* d = cplus_demangle(mangled, DEMANGLE_PARAMS | DEMANGLE_ANSI)) {
      gsymbol->language = language_cplus;
      return without_return_type(d, mangled);
    }
  }
  if (gsymbol->language == language_java)
    return cplus_demangle(mangled, DEMANGLE_PARAMS | DEMANGLE_ANSI | DEMANGLE_JAVA);
  return nullptr;
}

// Gives the symbol its name and demangled name from a cache entry shared by symbols of the same
// linkage name, so demangling is done once per entry. An entry is one block: key, zero, demangled
// text, zero. The symbol's pointers lead into that block and stay valid as long as the objfile's
// obstack.
void symbol_set_names(general_symbol_info* gsymbol, const char* linkage_name, int len, objfile* objfile) {
  if (objfile->demangled_names_hash == nullptr) create_demangled_names_hash(objfile);

  if (gsymbol->language == language_ada) {
    // Ada names bypass the cache and get their own copy; the readable form is decoded on request
    // by symbol_natural_name and symbol_demangled_name.
    gsymbol->name = obsavestring(linkage_name, len, &objfile->objfile_obstack);
    gsymbol->language_specific.cplus_specific.demangled_name = nullptr;
    return;
  }

  bool java = gsymbol->language == language_java;
  int lookup_len = len + (java ? kJavaPrefixLen : 0);
  // The key is zero-terminated; copy when the name is not (or carries the Java prefix).
  char* temp = nullptr;
  const char* key = linkage_name;
  // Reads the byte just past the name, so linkage_name must be readable at index len. When that
  // byte is zero and the name is not Java, the caller's string serves as the key without a copy.
  if (java || linkage_name[len] != '\0') {
    temp = static_cast<char*>(xmalloc(lookup_len + 1));
    if (java) memcpy(temp, kJavaPrefix, kJavaPrefixLen);
    memcpy(temp + (java ? kJavaPrefixLen : 0), linkage_name, len);
    temp[lookup_len] = '\0';
    key = temp;
  }

  void** slot = htab_find_slot(objfile->demangled_names_hash, key, INSERT);
  if (*slot == nullptr) {
    // The demangler must see the plain name, so the Java prefix is skipped.
    char* demangled = symbol_find_demangled_name(gsymbol, key + (java ? kJavaPrefixLen : 0));
    int demangled_len = demangled != nullptr ? static_cast<int>(strlen(demangled)) : 0;
    // For the Java name "foo", lookup_len is 8 + 3 = 11. With no demangled form the block takes 11
    // + 1 + 0 + 1 = 13 bytes, and the second string starts at offset 12.
    auto* entry = static_cast<char*>(obstack_alloc(&objfile->objfile_obstack, lookup_len + 1 + demangled_len + 1));
    // The key is copied into the obstack because it may be temp, freed below, or a buffer of the
    // caller's; the table must not point at either.
    memcpy(entry, key, lookup_len + 1);
    if (demangled != nullptr)
      memcpy(entry + lookup_len + 1, demangled, demangled_len + 1);
    else
      entry[lookup_len + 1] = '\0';
    *slot = entry;
    free(demangled);
  }
  free(temp);

  auto* entry = static_cast<char*>(*slot);
  gsymbol->name = entry + (java ? kJavaPrefixLen : 0);
  char* second = entry + lookup_len + 1;
  // An empty second string records that demangling was tried and gave nothing, so later symbols of
  // this name do not try again.
  gsymbol->language_specific.cplus_specific.demangled_name = second[0] != '\0' ? second : nullptr;
}

// Works from the name already set in the symbol, without the cache. The language is tested after
// the demangling because that call may have just determined it. The result is copied to the
// obstack and the demangler's own string is freed.
void symbol_init_demangled_name(general_symbol_info* gsymbol, struct obstack* obstack) {
  char* demangled = symbol_find_demangled_name(gsymbol, gsymbol->name);
  if (gsymbol->language == language_cplus || gsymbol->language == language_java ||
      gsymbol->language == language_objc) {
    gsymbol->language_specific.cplus_specific.demangled_name =
        demangled != nullptr ? obsavestring(demangled, static_cast<int>(strlen(demangled)), obstack) : nullptr;
  }
  free(demangled);
}

// Falls back to the linkage name when there is no demangled form, whereas symbol_demangled_name
// returns null in that case for C++, Java and Objective-C.
const char* symbol_natural_name(const general_symbol_info* gsymbol) {
  switch (gsymbol->language) {
    case language_cplus:
    case language_java:
    case language_objc:
      if (gsymbol->language_specific.cplus_specific.demangled_name != nullptr)
        return gsymbol->language_specific.cplus_specific.demangled_name;
      break;
    case language_ada:
      if (gsymbol->language_specific.cplus_specific.demangled_name != nullptr)
        return gsymbol->language_specific.cplus_specific.demangled_name;
      return ada_decode_symbol(gsymbol);
    default:
      break;
  }
  return gsymbol->name;
}

const char* symbol_demangled_name(const general_symbol_info* gsymbol) {
  switch (gsymbol->language) {
    case language_cplus:
    case language_java:
    case language_objc:
      return gsymbol->language_specific.cplus_specific.demangled_name;
    case language_ada:
      if (gsymbol->language_specific.cplus_specific.demangled_name != nullptr)
        return gsymbol->language_specific.cplus_specific.demangled_name;
      return ada_decode_symbol(gsymbol);
    default:
      return nullptr;
  }
}

const char* symbol_search_name(const general_symbol_info* gsymbol) {
  // Ada symbols are searched by their encoded linkage name, not by the decoded form shown to the
  // user.
  if (gsymbol->language == language_ada) return gsymbol->name;
  return symbol_natural_name(gsymbol);
}

const char* symbol_print_name(const general_symbol_info* gsymbol) {
  // Follows the global demangle setting at the time of the call, so a change takes effect on the
  // next print.
  return demangle ? symbol_natural_name(gsymbol) : gsymbol->name;
}

namespace {

// The section of the minimal symbol of ginfo's name, msym, when there is one; else that of
// its unrelocated address: the first section of the objfile whose range, taken back by its
// offset, holds it.
void fixup_section(general_symbol_info* ginfo, objfile* objfile, minimal_symbol* msym) {
  if (msym != nullptr) {
    ginfo->zsection = msym->ginfo.zsection;
    ginfo->section = msym->ginfo.section;
    return;
  }
  if (objfile == nullptr) return;
  obj_section* s;
  ALL_OBJFILE_OSECTIONS(objfile, s) {
    int idx = s->the_zel_section->index;
    if (idx < 0) internal_error(__FILE__, __LINE__, _("Section index is uninitialized"));
    // Section addresses are relocated while the symbol's is not, so the offset is taken off first.
    // A section at 0x401000 to 0x402000 with offset 0x400000 covers 0x1000 up to but not including
    // 0x2000, which holds 0x1800. If no section fits, the symbol is left unchanged.
    CORE_ADDR offset = idx < objfile->num_sections ? objfile->section_offsets[idx] : 0;
    if (s->addr - offset <= ginfo->value.address && ginfo->value.address < s->endaddr - offset) {
      ginfo->zsection = s->the_zel_section;
      ginfo->section = static_cast<short>(idx);
      return;
    }
  }
}

}  // namespace

// Accepts null and returns its argument, so it can wrap another call. A symbol that already has a
// section is not looked up again.
symbol* fixup_symbol_section(symbol* sym, objfile* objfile) {
  if (sym == nullptr || sym->ginfo.zsection != nullptr) return sym;
  fixup_section(&sym->ginfo, objfile, lookup_minimal_symbol(sym->ginfo.name, nullptr, objfile));
  return sym;
}

void fixup_psymbol_section_info(general_symbol_info* ginfo, objfile* objfile) {
  if (ginfo->zsection == nullptr) fixup_section(ginfo, objfile, lookup_minimal_symbol(ginfo->name, nullptr, objfile));
}

// Does the same with a memo that saves repeated minimal symbol lookups, including those that found
// nothing. The key is the name alone although the lookup depends on the objfile too, so one memo
// must serve a single objfile.
void fixup_psymbol_section_info(general_symbol_info* ginfo, objfile* objfile, minimal_symbol_memo& memo) {
  if (ginfo->zsection != nullptr) return;
  auto [entry, added] = memo.try_emplace(ginfo->name, nullptr);
  if (added) entry->second = lookup_minimal_symbol(ginfo->name, nullptr, objfile);
  fixup_section(ginfo, objfile, entry->second);
}

// Tells whether two sections are the same one, or counterparts in an object file and its separate
// debug file. The cheap comparisons come first, and the objfile list is walked last.
int matching_zel_sections(zel_section* first, zel_section* second) {
  if (first == second) return 1;
  if (first == nullptr || second == nullptr) return 0;
  // Two distinct sections of one file are never counterparts.
  if (first->owner == second->owner) return 0;
  if (first->size != second->size) return 0;
  // Addresses are compared relative to each file's start address, so files based differently can
  // still match: 0x401000 - 0x400500 and 0x1000 - 0x500 are both 0xb00.
  if (first->vma - first->owner->start_address != second->vma - second->owner->start_address)
    return 0;
  if (first->name == nullptr || second->name == nullptr || strcmp(first->name, second->name) != 0) return 0;
  objfile* obj = nullptr;
  ALL_OBJFILES(obj) {
    if (obj->ozel == first->owner) break;
  }
  dorv_assert(obj != NULL);
  // The link is tested in both directions, so it does not matter which of the two sections comes
  // from the debug file.
  if (obj->separate_debug_objfile != nullptr && obj->separate_debug_objfile->ozel == second->owner) return 1;
  if (obj->separate_debug_objfile_backlink != nullptr &&
      obj->separate_debug_objfile_backlink->ozel == second->owner)
    return 1;
  return 0;
}

// Keeps its own copy and frees the previous one, which ends the life of pointers returned earlier
// by main_name. Passing null clears the name, so the next main_name call determines it afresh.
void set_main_name(const char* name) {
  free(main_name_storage);
  main_name_storage = name != nullptr ? xstrdup(name) : nullptr;
}

// Asks the Ada and then the Pascal support for a main program before settling on "main". The
// answer is stored and reused until set_main_name changes it.
const char* main_name() {
  if (main_name_storage == nullptr) {
    if (const char* ada = ada_main_name())
      set_main_name(ada);
    else if (const char* pascal = pascal_main_name())
      set_main_name(pascal);
    else
      set_main_name("main");
  }
  return main_name_storage;
}
