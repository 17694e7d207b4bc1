// Candidates for completing a location or an expression: symbol names in scope and in
// every objfile, the symbols of one source file, and source file names. Each routine
// returns a fresh heap array of heap strings ending in a null pointer; the caller owns
// both.
#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "dorv/shell/defs.h"
#include "dorv/cli/command.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/infrun/stack.h"
#include "dorv/lang/language.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/completion.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "support/paths.h"

namespace {

// The growing candidate list: doubled whenever fewer than three places remain, always
// null-terminated.
class Candidates {
 public:
  // ROOM must be at least 1, because the terminator is written at once; an untouched list is
  // therefore already a valid empty answer.
  explicit Candidates(int room) : size_(room) {
    list_ = static_cast<char**>(xmalloc(sizeof(char*) * size_));
    list_[0] = nullptr;
  }
  // Does its work when a routine is left before release(), for instance by an exception: the
  // strings collected so far go with the array. After release() list_ is null and nothing is
  // freed.
  ~Candidates() {
    if (list_ == nullptr) return;
    for (int i = 0; i < count_; i++) xfree(list_[i]);
    xfree(list_);
  }
  // A copy would free the same strings a second time.
  Candidates(const Candidates&) = delete;
  Candidates& operator=(const Candidates&) = delete;

  // Takes over S, which must be heap memory that xfree accepts.
  void push(char* s) {
    // With 10 places the array grows to 20 when the eighth string arrives (7 + 3 >= 10), so the
    // string and the terminator behind it always fit.
    if (count_ + 3 >= size_) {
      size_ *= 2;
      list_ = static_cast<char**>(xrealloc(list_, sizeof(char*) * size_));
    }
    list_[count_++] = s;
    list_[count_] = nullptr;
  }
  // Must be the last call on the object: a later push would write through the null list_, as
  // count_ and size_ keep their old values.
  char** release() {
    char** list = list_;
    list_ = nullptr;
    return list;
  }

 private:
  char** list_;
  int size_;
  int count_ = 0;
};

// The name as the completer wants it: relative to WORD, which replaces part of TEXT.
char* relative_to_word(const char* name, const char* sym_text, const char* word) {
  std::string out;
  // The pointer comparisons need WORD and SYM_TEXT to lie in the same buffer.
  if (word == sym_text) {
    out = name;
  } else if (word > sym_text) {
    // For "'ns::fo" with WORD at "fo", the name "ns::foo" loses 4 characters and becomes "foo".
    // The cut stays inside the name because the callers have already matched the typed text as its
    // prefix.
    out = name + (word - sym_text);
  } else {
    // What stands between WORD and the symbol is put back in front: with WORD at the quote of
    // "'fo", the name "foo" becomes "'foo".
    out.assign(word, sym_text - word);
    out += name;
  }
  return savestring(out.data(), out.size());
}

// One completion request. Both text pointers lead into the caller's line and are not copied, so
// that line must outlive the object.
struct Completion {
  Candidates list;
  const char* sym_text;
  size_t sym_text_len;
  const char* word;

  Completion(int room, const char* sym_text, const char* word)
      : list(room), sym_text(sym_text), sym_text_len(strlen(sym_text)), word(word) {}

  // A null name is ignored, so the symbol walks need no test of their own. An empty symbol text
  // has length 0 and lets every other name through. Duplicates are not filtered here.
  void add(const char* name) {
    if (name == nullptr || strncmp(name, sym_text, sym_text_len) != 0) return;
    list.push(relative_to_word(name, sym_text, word));
  }

  // An Objective-C method "-[Class(Category) sel:arg:]": the bracketed forms without the
  // sign, the form without the category, and the selector alone.
  void add_objc_forms(const char* name) {
    if (name[0] != '-' && name[0] != '+') return;
    // The forms without the sign can match only when the typed text itself starts at the bracket.
    bool bracket = sym_text[0] == '[';
    if (bracket) add(name + 1);
    const char* paren = strchr(name, '(');
    const char* blank = strchr(name, ' ');
    // A parenthesis after the blank is not a category. For "-[Foo(Bar) baz:]" the pieces "-[Foo"
    // and " baz:]" join to "-[Foo baz:]".
    if (paren != nullptr && blank != nullptr && paren < blank) {
      std::string plain(name, paren - name);
      plain += blank;
      add(plain.c_str());
      if (bracket) add(plain.c_str() + 1);
    }
    if (blank != nullptr) {
      const char* end = strchr(blank + 1, ']');
      // "baz:" in the example above; without a closing bracket the rest of the name is taken.
      std::string selector = end != nullptr ? std::string(blank + 1, end - blank - 1) : std::string(blank + 1);
      add(selector.c_str());
    }
  }

  void add_block(const block* b) {
    dict_iterator iter;
    symbol* sym;
    ALL_DICT_SYMBOLS(b->dict, iter, sym) {
      QUIT;
      add(SYMBOL_NATURAL_NAME(sym));
    }
  }
};

// The cast matters: isalnum is undefined for negative values, which a plain char can hold.
bool is_symbol_char(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '\0'; }

// Where the symbol text starts, or null when the text ends inside a string literal.
const char* find_symbol_text(const char* text, bool file_rule) {
  // The forward pass finds out whether the text ends inside an open quote. A quote of the other
  // kind within it counts as ordinary text.
  char quote_found = 0;
  const char* quote_pos = nullptr;
  for (const char* p = text; *p != '\0'; ++p) {
    if (quote_found != 0) {
      if (*p == quote_found) {
        quote_found = 0;
      } else if (*p == '\\' && p[1] == quote_found) {
        // An escaped quote does not close the literal, so it is stepped over together with its
        // backslash.
        ++p;
      }
    } else if (*p == '\'' || *p == '"') {
      quote_found = *p;
      quote_pos = p;
    }
  }
  // After an open single quote the whole rest is the symbol, blanks and colons included.
  if (quote_found == '\'') return quote_pos + 1;
  if (quote_found == '"') return nullptr;

  // Otherwise the symbol is the last run of symbol characters: "x + ba" gives "ba". Text ending in
  // an operator gives an empty symbol, which every name matches.
  const char* p = text + strlen(text);
  bool objc = file_rule && current_language_enum() == language_objc;
  while (p > text && (is_symbol_char(p[-1]) || (objc && p[-1] == ':'))) --p;
  // The second test also keeps the p[-1] reads below inside the buffer.
  if (!objc || p == text) return p;
  // An Objective-C method name being typed: start at its sign.
  auto bracket_after_sign = [text](const char* at) { return at > text + 1 && at[-1] == '[' && (at[-2] == '-' || at[-2] == '+'); };
  if (bracket_after_sign(p)) return p - 2;
  if (p[-1] == ' ' || p[-1] == '(' || p[-1] == ')') {
    // In "-[Foo(Bar) se" the first walk stops at "se". This one goes on over blanks, colons and
    // parentheses to "Foo", finds "-[" before it and returns the whole text.
    const char* t = p;
    while (t > text && (is_symbol_char(t[-1]) || t[-1] == ' ' || t[-1] == ':' || t[-1] == '(' || t[-1] == ')')) --t;
    if (bracket_after_sign(t)) return t - 2;
  }
  return p;
}

char** empty_list() {
  auto** list = static_cast<char**>(xmalloc(sizeof(char*)));
  list[0] = nullptr;
  return list;
}

}  // namespace

// Gathers from four sources in turn: partial symbols, minimal symbols, the selected scope with its
// enclosing blocks, and the global and static blocks of the symtabs. The list frees itself if the
// walk is abandoned midway.
char** default_make_symbol_completion_list(char* text, char* word) {
  const char* sym_text = find_symbol_text(text, false);
  if (sym_text == nullptr) return empty_list();
  Completion c(100, sym_text, word);

  objfile* objfile;
  partial_symtab* ps;
  ALL_PSYMTABS(objfile, ps) {
    // The symbols of a file already read in come from its symtab further down.
    if (ps->readin) continue;
    for (int pass = 0; pass < 2; pass++) {
      // The lists belong to the objfile; each partial symtab owns a run of them, given by an
      // offset and a count.
      partial_symbol** p = pass == 0 ? objfile->global_psymbols.list + ps->globals_offset
                                     : objfile->static_psymbols.list + ps->statics_offset;
      int n = pass == 0 ? ps->n_global_syms : ps->n_static_syms;
      for (int i = 0; i < n; i++) {
        QUIT;
        c.add(SYMBOL_NATURAL_NAME(p[i]));
      }
    }
  }

  minimal_symbol* msymbol;
  ALL_MSYMBOLS(objfile, msymbol) {
    QUIT;
    const char* name = SYMBOL_NATURAL_NAME(msymbol);
    c.add(name);
    c.add_objc_forms(name);
  }

  // The selected scope outwards, with the fields of structure typedefs in scope.
  const block* surrounding_static_block = nullptr;
  for (const block* b = get_selected_block(nullptr); b != nullptr; b = b->superblock) {
    // The block just below the outermost one is the static block of the selected file. It is
    // remembered because this loop already lists its symbols.
    if (b->superblock != nullptr && b->superblock->superblock == nullptr) surrounding_static_block = b;
    dict_iterator iter;
    symbol* sym;
    ALL_DICT_SYMBOLS(b->dict, iter, sym) {
      QUIT;
      c.add(SYMBOL_NATURAL_NAME(sym));
      if (SYMBOL_CLASS(sym) != LOC_TYPEDEF || sym->type == nullptr) continue;
      type* t = check_typedef(sym->type);
      if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION) continue;
      // Base classes occupy the first fields of a C++ type and are not members to complete, so
      // they are skipped.
      int first = TYPE_CPLUS_SPECIFIC(t) != nullptr ? TYPE_N_BASECLASSES(t) : 0;
      for (int j = first; j < TYPE_NFIELDS(t); j++)
        if (TYPE_FIELD_NAME(t, j) != nullptr && *TYPE_FIELD_NAME(t, j) != '\0') c.add(TYPE_FIELD_NAME(t, j));
    }
  }

  symtab* s;
  ALL_SYMTABS(objfile, s) {
    if (s->primary == 0 || s->blockvector == nullptr) continue;
    c.add_block(BLOCKVECTOR_BLOCK(s->blockvector, GLOBAL_BLOCK));
  }
  ALL_SYMTABS(objfile, s) {
    if (s->primary == 0 || s->blockvector == nullptr) continue;
    const block* b = BLOCKVECTOR_BLOCK(s->blockvector, STATIC_BLOCK);
    // Listing the selected file's static block again would repeat its names.
    if (b != surrounding_static_block) c.add_block(b);
  }
  return c.list.release();
}

// Through the current language, whose names may be spelled differently from the tables'.
char** make_symbol_completion_list(char* text, char* word) {
  if (current_language == nullptr) return default_make_symbol_completion_list(text, word);
  return current_language->la_make_symbol_completion_list(text, word);
}

// The completer of every command that names none of its own: an expression's symbols.
char** symbol_completer(char* text, char* word) { return make_symbol_completion_list(text, word); }

char** make_file_symbol_completion_list(char* text, char* word, char* srcfile) {
  // Unlike the default rule, this one may start the symbol at an Objective-C sign.
  const char* sym_text = find_symbol_text(text, true);
  if (sym_text == nullptr) return empty_list();
  Completion c(10, sym_text, word);
  symtab* s = lookup_symtab(srcfile);
  // A path that is not found as given gets a second try by its last component.
  if (s == nullptr) {
    const char* base = lbasename(srcfile);
    if (base != srcfile) s = lookup_symtab(base);
  }
  // An unknown file is no error here: the caller receives an empty list.
  if (s == nullptr || s->blockvector == nullptr) return c.list.release();
  c.add_block(BLOCKVECTOR_BLOCK(s->blockvector, GLOBAL_BLOCK));
  c.add_block(BLOCKVECTOR_BLOCK(s->blockvector, STATIC_BLOCK));
  return c.list.release();
}

char** make_source_files_completion_list(char* text, char* word) {
  if (!have_full_symbols() && !have_partial_symbols()) return empty_list();
  // The whole text is the prefix, since file names contain periods and slashes that the symbol
  // rule would stop at.
  Completion c(10, text, word);
  // Holds the full names as offered, not the trimmed candidates, so a file met in several symtabs
  // is listed once.
  std::set<std::string> seen;
  auto offer = [&](const char* filename) {
    if (strcmp(filename, "_globals_") == 0) return;
    if (seen.count(filename) == 0 && strncmp(filename, text, c.sym_text_len) == 0) {
      seen.insert(filename);
      c.list.push(relative_to_word(filename, text, word));
      return;
    }
    // Lets a file be completed without its directory: "ma" does not begin "src/main.c" but does
    // begin "main.c".
    const char* base = lbasename(filename);
    if (base != filename && seen.count(base) == 0 && strncmp(base, text, c.sym_text_len) == 0) {
      seen.insert(base);
      c.list.push(relative_to_word(base, text, word));
    }
  };
  objfile* objfile;
  symtab* s;
  ALL_SYMTABS(objfile, s) {
    QUIT;
    offer(s->filename);
  }
  partial_symtab* ps;
  ALL_PSYMTABS(objfile, ps) {
    QUIT;
    if (!ps->readin) offer(ps->filename);
  }
  return c.list.release();
}
