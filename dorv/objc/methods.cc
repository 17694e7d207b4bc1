// Objective-C methods in the symbol tables: the functions named -[Class selector] or
// +[Class(Category) selector]. Method and selector specifications, the implementations
// a location names, and "info selectors" and "info classes".
#define _REGEX_RE_COMP
#include <regex.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/errors/errors.h"
#include "dorv/objc/objc_lang.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"

namespace {

// These tests do not depend on the locale. Callers convert to unsigned char first, so a byte from
// 0x80 up is neither white space nor a word character and cannot be part of a parsed name.
bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_word_char(int c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
// Stops at the terminating NUL at the latest, since that is not white space.
char* skip_space(char* p) {
  while (is_space(static_cast<unsigned char>(*p))) p++;
  return p;
}

bool piece_ends(char c) { return c == '\0' || c == ' ' || c == ']'; }

// Compares two pieces of method names, each ended by a blank, a ']' or the end.
int specialcmp(const char* a, const char* b) {
  for (; !piece_ends(*a) && !piece_ends(*b); a++, b++)
    if (*a != *b) return static_cast<signed char>(*a) - static_cast<signed char>(*b);
  // When one piece is the beginning of the other, the shorter sorts first: "foo]" comes before
  // "foo:]".
  if (piece_ends(*a)) return piece_ends(*b) ? 0 : -1;
  return 1;
}

// The names of the entries of a method array, full or minimal symbols alike.
const char* entry_name(const symbol* entry) {
  // The cast relies on both kinds of symbol beginning with a general_symbol_info, so only that
  // common part may be read through an entry.
  const auto* info = reinterpret_cast<const general_symbol_info*>(entry);
  return demangle ? symbol_natural_name(info) : info->name;
}

// Orders by the text after the first blank, up to the ']', so methods of different classes with
// the same selector compare equal.
int compare_selectors(const symbol* a, const symbol* b) {
  const char* aname = entry_name(a);
  const char* bname = entry_name(b);
  if (aname == nullptr || bname == nullptr) error(_("internal: compare_selectors(1)"));
  const char* asel = strchr(aname, ' ');
  const char* bsel = strchr(bname, ' ');
  if (asel == nullptr || bsel == nullptr) error(_("internal: compare_selectors(2)"));
  return specialcmp(asel + 1, bsel + 1);
}

// Skips only the sign, so "+[Foo a]" and "-[Foo b]" compare equal on "[Foo". A category is part of
// the piece and does separate them.
int compare_classes(const symbol* a, const symbol* b) {
  const char* aname = entry_name(a);
  const char* bname = entry_name(b);
  if (aname == nullptr || bname == nullptr) error(_("internal: compare_classes(1)"));
  return specialcmp(aname + 1, bname + 1);
}

// Turns the three-way result into the "less than" the sort needs; entries that compare equal keep
// the order in which they were found.
void sort_entries(symbol** first, symbol** last, int (*compare)(const symbol*, const symbol*)) {
  std::stable_sort(first, last, [compare](const symbol* a, const symbol* b) { return compare(a, b) < 0; });
}

// The second character is read only after the first proved to be a sign, so an empty name is
// handled too.
bool is_method_name(const char* name) { return (name[0] == '+' || name[0] == '-') && name[1] == '['; }

// What the two listings differ in: where the pattern is matched, how a piece ends, the
// default pattern and the texts.
struct listing {
  // When set, a leading '+' or '-' of the pattern is taken off and limits the listing to class or
  // instance methods.
  bool sign_filter;
  const char* default_pattern;
  char final_dollar;  // what a final '$' of the pattern becomes
  const char* none;
  const char* heading;
  // Must treat names with the same piece as equal, so that they end up next to each other and
  // list_methods can drop the repeats.
  int (*compare)(const symbol*, const symbol*);
  // The start of the piece listed, or null when the name has none.
  const char* (*piece)(const char* name);
  char piece_end;
};

const char* selector_piece(const char* name) {
  // Starts after the sign and the bracket; a category stands before the blank and so is not part
  // of the selector.
  const char* blank = strchr(name + 2, ' ');
  return blank != nullptr ? blank + 1 : nullptr;
}
const char* class_piece(const char* name) { return name + 2; }

// A piece is not terminated where it ends but runs on into the rest of the name, so its length is
// found from the ending character, or from the end of the string when that is absent.
size_t piece_length(const char* piece, char end) {
  const char* stop = strchr(piece, end);
  return stop != nullptr ? static_cast<size_t>(stop - piece) : strlen(piece);
}

// Works in two passes: the first collects the matching minimal symbols and the width of the
// longest piece, the second prints the sorted pieces without repeats. A null regexp lists
// everything.
void list_methods(const listing& how, char* regexp) {
  char plusminus = 0;
  bool have_pattern = false;
  const char* shown = "*";
  if (regexp != nullptr) {
    // For "+ init" this keeps '+' as the filter, and the loop below drops the blank, leaving
    // "init" as the pattern.
    if (how.sign_filter && (*regexp == '+' || *regexp == '-')) plusminus = *regexp++;
    while (*regexp == ' ' || *regexp == '\t') regexp++;
    shown = regexp;
    std::string pattern;
    if (*regexp == '\0') {
      pattern = how.default_pattern;
    } else {
      // The pattern is not empty here, so back() is valid. For selectors "init" becomes "init.*]"
      // and "init$" becomes "init]", because a selector is followed by the bracket and not by the
      // end of the string.
      pattern = regexp;
      if (pattern.back() == '$')
        pattern.back() = how.final_dollar;
      else
        pattern += how.default_pattern;
    }
    // re_comp returns a message on failure and null on success. It keeps the compiled pattern in
    // the library's own storage, where re_exec below finds it.
    if (const char* message = re_comp(pattern.c_str())) error(_("Invalid regexp (%s): %s"), message, regexp);
    have_pattern = true;
  }

  std::vector<symbol*> found;
  size_t longest = 0;
  objfile* objfile;
  minimal_symbol* msymbol;
  ALL_MSYMBOLS(objfile, msymbol) {
    QUIT;
    const char* name = SYMBOL_NATURAL_NAME(msymbol);
    if (name == nullptr || !is_method_name(name)) continue;
    if (plusminus != 0 && name[0] != plusminus) continue;
    const char* piece = how.piece(name);
    if (piece == nullptr) continue;
    // Without a pattern nothing was compiled, so re_exec must not be called.
    if (have_pattern && re_exec(piece) == 0) continue;
    // The minimal symbol is stored as a symbol only to share the array type with the compare
    // functions; it is cast back before printing.
    found.push_back(reinterpret_cast<symbol*>(msymbol));
    longest = std::max(longest, piece_length(piece, how.piece_end));
  }
  if (found.empty()) {
    printf_filtered(how.none, shown);
    return;
  }
  printf_filtered(how.heading, shown);
  sort_entries(found.data(), found.data() + found.size(), how.compare);
  const char* last = nullptr;
  std::string cell;
  for (symbol* entry : found) {
    const char* piece = how.piece(SYMBOL_NATURAL_NAME(reinterpret_cast<minimal_symbol*>(entry)));
    // Equal pieces are neighbours after the sort, so comparing with the last one printed is enough
    // to show each only once.
    if (last != nullptr && specialcmp(piece, last) == 0) continue;
    last = piece;
    cell.assign(piece, piece_length(piece, how.piece_end));
    // One more than the longest piece keeps a blank between the columns.
    puts_filtered_tabular(cell.data(), static_cast<int>(longest) + 1, 0);
  }
  begin_line();
}

const listing selector_listing = {true,        ".*]", ']', "No selectors matching \"%s\"\n",
                                  "Selectors matching \"%s\":\n\n", compare_selectors, selector_piece, ']'};
// For classes the blank after the name plays the part of the bracket: "Foo$" becomes "Foo ", which
// matches only where the class piece ends in "Foo".
const listing class_listing = {false,       ".* ", ' ', "No classes matching \"%s\"\n",
                               "Classes matching \"%s\":\n\n", compare_classes, class_piece, ' '};

// Squeezes the selector that starts at *from down to write, dropping white space, up to
// a character that ends it; null when another character comes first. *from stops at the
// end; the result is where the squeezed text ends (never past *from). The caller writes
// the terminator there once it has read what follows.
char* squeeze_selector(char** from, char* write, bool (*ends)(char c)) {
  char* p = *from;
  for (;; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    // The end is tested before anything else, and both callers count the NUL as an end, so the
    // loop cannot run past the string.
    if (ends(static_cast<char>(c))) break;
    if (is_word_char(c) || c == ':')
      *write++ = static_cast<char>(c);
    else if (!is_space(c))
      return nullptr;
  }
  *from = p;
  return write;
}

}  // namespace

// Reads a selector that may stand in single quotes, squeezing it in place, so the text must be
// writable. On success it returns what follows the selector and its quote; on a character no
// selector can hold, such as the '.' in "foo.c", it returns null and leaves *selector unset.
char* parse_selector(char* method, char** selector) {
  if (selector == nullptr) internal_error("objc-lang", __LINE__, _("%s: Assertion `%s' failed."), "parse_selector",
                                          "selector != NULL");
  char* s1 = skip_space(method);
  bool found_quote = false;
  if (*s1 == '\'') {
    found_quote = true;
    s1 = skip_space(s1 + 1);
  }
  char* nselector = s1;
  // A quote ends the selector even when none was opened; only an opened one is skipped below.
  char* end = squeeze_selector(&s1, nselector, [](char c) { return c == '\0' || c == '\''; });
  if (end == nullptr) return nullptr;
  // What follows is read before the terminator is written: in "'foo'" nothing was squeezed out, so
  // the end is the closing quote itself and would be overwritten.
  char* rest = skip_space(s1);
  if (found_quote && *rest == '\'') rest = skip_space(rest + 1);
  *end = '\0';
  *selector = nselector;
  return rest;
}

// Splits "-[Class(Category) selector]" in place and returns the text after it, or null. For "-
// [Foo (Cat) bar: baz:]" the type is '-', the class "Foo", the category "Cat" and the selector
// "bar:baz:". The results point into the writable text and live as long as it does. They are set
// only on success, but the text may already have been changed on failure.
char* parse_method(char* method, char* type, char** theclass, char** category, char** selector) {
  const char* missing = type == nullptr       ? "type != NULL"
                        : theclass == nullptr ? "class != NULL"
                        : category == nullptr ? "category != NULL"
                        : selector == nullptr ? "selector != NULL"
                                              : nullptr;
  if (missing != nullptr)
    internal_error("objc-lang", __LINE__, _("%s: Assertion `%s' failed."), "parse_method", missing);
  char* s1 = skip_space(method);
  bool found_quote = false;
  if (*s1 == '\'') {
    found_quote = true;
    s1 = skip_space(s1 + 1);
  }
  char ntype = '\0';
  // The sign is optional; a type of NUL means that either kind of method will do.
  if (*s1 == '+' || *s1 == '-') ntype = *s1++;
  s1 = skip_space(s1);
  if (*s1 != '[') return nullptr;
  s1++;
  char* nclass = s1;
  while (is_word_char(static_cast<unsigned char>(*s1))) s1++;
  // s1 stays on the end of the class name, where the terminator goes later, while s2 moves on to
  // look for a category.
  char* s2 = skip_space(s1);
  char* ncategory = nullptr;
  if (*s2 == '(') {
    s2 = skip_space(s2 + 1);
    ncategory = s2;
    while (is_word_char(static_cast<unsigned char>(*s2))) s2++;
    // A category is taken only when its parenthesis closes right after it.
    if (*s2 != ')') return nullptr;
    *s2++ = '\0';
  }
  // The class name ends here; when nothing follows it but the selector, that character
  // is the selector's first and the specification has none.
  *s1 = '\0';
  char* nselector = s2;
  char* end = squeeze_selector(&s2, nselector, [](char c) { return c == '\0' || c == ']'; });
  // Running into the end of the string is a failure here: the closing bracket is required.
  if (end == nullptr || *s2 != ']') return nullptr;
  s2 = skip_space(s2 + 1);
  if (found_quote) {
    // Unlike in parse_selector, a quote that was opened must be closed.
    if (*s2 != '\'') return nullptr;
    s2 = skip_space(s2 + 1);
  }
  *end = '\0';
  *type = ntype;
  *theclass = nclass;
  *category = ncategory;
  *selector = nselector;
  return s2;
}

// Counts the methods that fit and, when syms is given, stores them with the full symbols first.
// With a null syms the counts are still made, so a caller can learn the size before it provides
// the array. A filter that is null or empty accepts everything.
void find_methods(symtab* symtab, char type, const char* theclass, const char* category, const char* selector,
                  symbol** syms, unsigned* nsym, unsigned* ndebug) {
  if (nsym == nullptr || ndebug == nullptr)
    internal_error("objc-lang", __LINE__, _("%s: Assertion `%s' failed."), "find_methods",
                   nsym == nullptr ? "nsym != NULL" : "ndebug != NULL");
  // The static block's address range stands for the file; without a symtab the search covers all
  // of them.
  const block* file_block = symtab != nullptr ? BLOCKVECTOR_BLOCK(symtab->blockvector, STATIC_BLOCK) : nullptr;
  unsigned csym = 0, cdebug = 0;
  std::vector<char> buffer;
  objfile* objfile;
  minimal_symbol* msymbol;
  ALL_MSYMBOLS(objfile, msymbol) {
    QUIT;
    if (MSYMBOL_TYPE(msymbol) != mst_text && MSYMBOL_TYPE(msymbol) != mst_file_text) continue;
    CORE_ADDR address = msymbol->ginfo.value.address;
    // The end address is exclusive, so a function starting exactly there belongs to something
    // else.
    if (file_block != nullptr && (address < file_block->startaddr || address >= file_block->endaddr)) continue;
    const char* name = SYMBOL_NATURAL_NAME(msymbol);
    if (name == nullptr || !is_method_name(name)) continue;
    // parse_method writes into its text, so it gets a copy that includes the NUL; the symbol's own
    // name stays intact for the comparison with the full symbol.
    buffer.assign(name, name + strlen(name) + 1);
    char ntype;
    char *nclass, *ncategory, *nselector;
    if (parse_method(buffer.data(), &ntype, &nclass, &ncategory, &nselector) == nullptr) continue;
    if (type != '\0' && ntype != type) continue;
    if (theclass != nullptr && *theclass != '\0' && strcmp(theclass, nclass) != 0) continue;
    // A requested category also rules out the methods that have none.
    if (category != nullptr && *category != '\0' && (ncategory == nullptr || strcmp(category, ncategory) != 0))
      continue;
    if (selector != nullptr && *selector != '\0' && (nselector == nullptr || strcmp(selector, nselector) != 0))
      continue;
    symbol* function = find_pc_function(address);
    // The full symbol found at the address may carry another name; it is then dropped with a
    // warning and the method counts as a minimal symbol.
    if (function != nullptr && strcmp(SYMBOL_NATURAL_NAME(function), name) != 0) {
      warning(_("debugging symbol \"%s\" does not match minimal symbol (\"%s\"); ignoring"),
              SYMBOL_NATURAL_NAME(function), name);
      function = nullptr;
    }
    if (function != nullptr) {
      // Full symbols come first: the first minimal symbol makes room at the end.
      if (syms != nullptr) {
        // With [F1, m1] stored and a full F2 arriving, m1 is copied to the end and F2 takes its
        // place, giving [F1, F2, m1].
        syms[csym] = syms[cdebug];
        syms[cdebug] = function;
      }
      csym++;
      cdebug++;
    } else {
      if (syms != nullptr) syms[csym] = reinterpret_cast<symbol*>(msymbol);
      csym++;
    }
  }
  *nsym = csym;
  *ndebug = cdebug;
}

// Reads a full method specification or, failing that, a bare selector, and collects its
// implementations. The result points into the caller's own text, just after the specification, or
// is null when neither form fits; the counts are then zero.
char* find_imps(symtab* symtab, const block* block, char* method, symbol** syms, unsigned* nsym,
                unsigned* ndebug) {
  *nsym = 0;
  *ndebug = 0;
  std::vector<char> buffer(method, method + strlen(method) + 1);
  char type = '\0';
  char *theclass = nullptr, *category = nullptr, *selector = nullptr;
  char* tmp = parse_method(buffer.data(), &type, &theclass, &category, &selector);
  unsigned csym = 0, cdebug = 0;
  if (tmp == nullptr) {
    // The failed attempt may have left terminators in the copy, so it is made afresh.
    buffer.assign(method, method + strlen(method) + 1);
    tmp = parse_selector(buffer.data(), &selector);
    if (tmp == nullptr) return nullptr;
    // A plain function of the selector's name counts too.
    if (symbol* sym = lookup_symbol(selector, block, VAR_DOMAIN, nullptr, nullptr)) {
      if (syms != nullptr) syms[csym] = sym;
      csym++;
      cdebug++;
    } else if (minimal_symbol* msym = lookup_minimal_symbol(selector, nullptr, nullptr)) {
      if (syms != nullptr) syms[csym] = reinterpret_cast<symbol*>(msym);
      csym++;
    }
  }
  unsigned ncsym = 0, ncdebug = 0;
  // The second batch is stored right behind the first. After a bare selector the type, class and
  // category are still unset, so methods of any class match.
  find_methods(symtab, type, theclass, category, selector, syms != nullptr ? syms + csym : nullptr, &ncsym,
               &ncdebug);
  if (ncsym == 0 && ncdebug == 0) return method;
  // The full symbols of the second batch join those of the first.
  if (syms != nullptr) {
    // When the first batch is a lone minimal symbol, it trades places with the last full symbol of
    // the second: [m, F1, F2, n] becomes [F2, F1, m, n]. Moving one from ncdebug to cdebug keeps
    // the total at two.
    while (cdebug < csym && ncdebug > 0) {
      std::swap(syms[cdebug], syms[csym + ncdebug - 1]);
      cdebug++;
      ncdebug--;
    }
  }
  csym += ncsym;
  cdebug += ncdebug;
  *nsym = csym;
  *ndebug = cdebug;
  // The parsers keep their position in the copy, so the same offset is applied to the caller's
  // text. Nothing is sorted or terminated when only the counts are wanted.
  if (syms == nullptr) return method + (tmp - buffer.data());
  if (csym > 1) {
    // The two parts are sorted apart, because one sort over everything would mix minimal symbols
    // in among the full ones and make *ndebug meaningless.
    if (cdebug > 1) sort_entries(syms, syms + cdebug, compare_classes);
    if (csym - cdebug > 1) sort_entries(syms + cdebug, syms + csym, compare_classes);
  }
  // The closing null is not counted, so the array needs room for one entry more than *nsym.
  syms[csym] = nullptr;
  return method + (tmp - buffer.data());
}

void selectors_info(char* regexp, int) { list_methods(selector_listing, regexp); }
void classes_info(char* regexp, int) { list_methods(class_listing, regexp); }
