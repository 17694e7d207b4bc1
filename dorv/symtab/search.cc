// Searching all symbols by regular expression: info variables, functions and types,
// info sources and rbreak, and the module's initialiser.
#define _REGEX_RE_COMP
#include <regex.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/breakpoint/breakpoint.h"
#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/shell/observer.h"
#include "dorv/output/pager.h"
#include "dorv/symtab/complaints.h"
#include "dorv/print/c_print.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/search.h"
#include "dorv/symtab/source.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "support/paths.h"

namespace {

// Searches symbols by regular expression and serves the info commands and rbreak. search_symbols
// compiles the expression, expands the partial symtabs that hold a match, collects results from
// the full symbols and then from the minimal symbols, so the later passes see what the first one
// read in. The result is a linked list owned by the caller; the commands register a cleanup for it
// and run it once they are done. The compiled expression sits in the C library's single re_comp
// buffer, so nothing may call re_comp while a search is running.
bool is_ident_start(char c) { return isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
bool is_ident_char(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

}  // namespace

// The operator named after "operator" at p: its start and end, or null start when p
// names no operator.
const char* operator_chars(const char* p, const char** end) {
  *end = "";
  if (strncmp(p, "operator", 8) != 0) return *end;
  p += 8;
  // An identifier character here means a longer word such as "operators", and the end of the text
  // means there is no operator. Both give the empty string.
  if (is_ident_char(*p) || *p == '\0') return *end;
  while (*p == ' ' || *p == '\t') p++;
  // A word operator ends with its first identifier: for "operator new[]" the end is set just
  // before the bracket.
  if (is_ident_start(*p)) {
    const char* q = p + 1;
    while (is_ident_char(*q)) q++;
    *end = q;
    return p;
  }
  while (*p != '\0') {
    switch (*p) {
      case '\\':
        // In a regular expression the star is usually escaped, so the length counts the backslash:
        // 2 for "\*" and 3 for "\*=".
        if (p[1] == '*') {
          *end = p + (p[2] == '=' ? 3 : 2);
          return p;
        }
        if (p[1] == '[') {
          if (p[2] == ']') error(_("mismatched quoting on brackets, try 'operator\\[\\]'"));
          if (p[2] == '\\' && p[3] == ']') {
            *end = p + 4;
            return p;
          }
          error(_("nothing is allowed between '[' and ']'"));
        }
        // The loop then classifies the escaped character itself: "\+" reaches the plus case and
        // the returned start lies after the backslash. A backslash that ends the text leads to the
        // empty return below.
        p++;  // a backslash before anything else is skipped
        continue;
      case '!': case '=': case '*': case '/': case '%': case '^':
        *end = p + (p[1] == '=' ? 2 : 1);
        return p;
      case '<': case '>': case '+': case '-': case '&': case '|':
        // This comes before the general rule, which would take one character for a minus followed
        // by ">". The length is 2 for "->", 3 for "->*" and 4 for "->\*".
        if (p[0] == '-' && p[1] == '>') {
          *end = p + (p[2] == '*' ? 3 : p[2] == '\\' ? 4 : 2);
          return p;
        }
        *end = p + ((p[1] == '=' || p[1] == p[0]) ? 2 : 1);
        return p;
      case '~': case ',':
        *end = p + 1;
        return p;
      case '(':
        if (p[1] != ')') error(_("`operator ()' must be specified without whitespace in `()'"));
        *end = p + 2;
        return p;
      case '?':
        if (p[1] != ':') error(_("`operator ?:' must be specified without whitespace in `?:'"));
        *end = p + 2;
        return p;
      case '[':
        if (p[1] != ']') error(_("`operator []' must be specified without whitespace in `[]'"));
        *end = p + 2;
        return p;
      default:
        error(_("`operator %s' not supported"), p);
    }
  }
  *end = "";
  return *end;
}

namespace {

// The row is the search kind minus VARIABLES_DOMAIN, and kClassnames is indexed the same way, so
// both must follow the order of the enumerators. A row with fewer than four distinct types repeats
// one, which lets the loop over it run without a length.
const minimal_symbol_type kTypes[4][4] = {
    {mst_data, mst_bss, mst_file_data, mst_file_bss},
    {mst_text, mst_file_text, mst_solib_trampoline, mst_text},
    {mst_abs, mst_abs, mst_abs, mst_abs},
    {mst_unknown, mst_unknown, mst_unknown, mst_unknown},
};
const char* const kClassnames[] = {"variable", "function", "type", "method"};

bool msymbol_type_matches(const minimal_symbol* m, int kind) {
  for (minimal_symbol_type t : kTypes[kind - VARIABLES_DOMAIN])
    if (m->type == t) return true;
  return false;
}

// Without files everything passes. Otherwise the last component of the path is compared, so
// "foo.c" in the list accepts "/src/foo.c", while an entry that itself contains a slash matches
// nothing.
bool file_passes(const char* filename, int nfiles, char* files[]) {
  if (nfiles == 0) return true;
  for (int i = 0; i < nfiles; i++)
    if (strcmp(files[i], lbasename(filename)) == 0) return true;
  return false;
}

bool name_matches(bool have_regexp, const char* name) { return !have_regexp || re_exec(name) != 0; }

// Wider than symbol_kind_matches for variables: a constant passes here but not there. A constant
// that matches can thus cause its symtab to be read in without becoming a result itself.
bool psymbol_kind_matches(const partial_symbol* p, int kind) {
  int c = PSYMBOL_CLASS(p);
  switch (kind) {
    case VARIABLES_DOMAIN: return c != LOC_TYPEDEF && c != LOC_BLOCK;
    case FUNCTIONS_DOMAIN: return c == LOC_BLOCK;
    case TYPES_DOMAIN: return c == LOC_TYPEDEF;
    default: return c == LOC_BLOCK;
  }
}

bool symbol_kind_matches(const symbol* s, int kind) {
  int c = SYMBOL_CLASS(s);
  switch (kind) {
    case VARIABLES_DOMAIN: return c != LOC_TYPEDEF && c != LOC_BLOCK && c != LOC_CONST;
    case FUNCTIONS_DOMAIN: return c == LOC_BLOCK;
    case TYPES_DOMAIN: return c == LOC_TYPEDEF;
    default: return c == LOC_BLOCK;
  }
}

// The expression with the spacing of an operator name normalised.
std::string normalise_operator(const char* regexp) {
  const char* opend;
  const char* opname = operator_chars(regexp, &opend);
  if (*opname == '\0') return regexp;
  // A word operator needs exactly one space before it and a sign needs none. "operator  new"
  // becomes "operator new", and "operator +" becomes "operator+"; -1 means the spacing is already
  // right.
  bool word = is_ident_start(*opname);
  int fix = -1;
  if (word) {
    if (opname[-1] != ' ' || opname[-2] == ' ') fix = 1;
  } else if (opname[-1] == ' ' || opname[-1] == '\t') {
    fix = 0;
  }
  if (fix < 0) return regexp;
  // opname points into the given expression, so whatever follows the operator is carried over with
  // it.
  return std::string("operator") + (fix ? " " : "") + opname;
}

void free_search_symbols_cleanup(void* p) { free_search_symbols(static_cast<search_match*>(p)); }

}  // namespace

void free_search_symbols(search_match* symbols) {
  while (symbols != nullptr) {
    // The link has to be read before its node is freed. The symbols and symtabs that a node points
    // to are not owned by the list and stay alive.
    search_match* next = symbols->next;
    xfree(symbols);
    symbols = next;
  }
}

// The cleanup keeps the head passed here, so it is to be made after search_symbols has filled in
// the list. A null head is fine and frees nothing.
cleanup* make_cleanup_free_search_symbols(search_match* symbols) {
  return make_cleanup(free_search_symbols_cleanup, symbols);
}

// The list holds, for one symtab after another, the matches of the global block and then of the
// static block, and after all of these the minimal symbols. *matches stays null until the list is
// complete and also when nothing matches. nfiles of 0 stands for all files; otherwise files holds
// base names.
void search_symbols(const char* regexp, domain_enum kind, int nfiles, char* files[], search_match** matches) {
  // A lower kind would index in front of kTypes, whose rows begin at VARIABLES_DOMAIN.
  if (kind < VARIABLES_DOMAIN) error(_("must search on specific domain"));
  *matches = nullptr;
  std::string expr;
  bool have_regexp = regexp != nullptr;
  if (have_regexp) {
    expr = normalise_operator(regexp);
    // re_comp returns null on success and a message otherwise. The message shows the normalised
    // expression, which can differ from what was typed.
    if (const char* complaint = re_comp(expr.c_str())) error(_("Invalid regexp (%s): %s"), complaint, expr.c_str());
  }

  objfile* objfile;
  partial_symtab* ps;
  ALL_PSYMTABS(objfile, ps) {
    // A symtab that is already read in needs no work here, since the pass over full symbols covers
    // it.
    if (ps->readin || !file_passes(ps->filename, nfiles, files)) continue;
    bool read = false;
    // One matching symbol is enough to read in the whole symtab, so a hit among the globals also
    // skips the pass over the statics.
    for (int pass = 0; pass < 2 && !read; pass++) {
      partial_symbol** start = pass == 0 ? objfile->global_psymbols.list + ps->globals_offset
                                         : objfile->static_psymbols.list + ps->statics_offset;
      int count = pass == 0 ? ps->n_global_syms : ps->n_static_syms;
      for (partial_symbol** p = start; p < start + count; p++) {
        QUIT;
        if (name_matches(have_regexp, SYMBOL_NATURAL_NAME(*p)) && psymbol_kind_matches(*p, kind)) {
          psymtab_to_symtab(ps);
          read = true;
          break;
        }
      }
    }
  }

  bool found_misc = false;
  minimal_symbol* msymbol;
  // This pass lists nothing. It finds out whether a matching minimal symbol lacks debugging
  // information; for functions the last pass is skipped when none does.
  if (nfiles == 0 && (kind == VARIABLES_DOMAIN || kind == FUNCTIONS_DOMAIN)) {
    ALL_MSYMBOLS(objfile, msymbol) {
      if (!msymbol_type_matches(msymbol, kind) || !name_matches(have_regexp, SYMBOL_NATURAL_NAME(msymbol))) continue;
      if (find_pc_symtab(msymbol->ginfo.value.address) != nullptr) continue;
      if (kind == FUNCTIONS_DOMAIN ||
          lookup_symbol(msymbol->ginfo.name, nullptr, VAR_DOMAIN, nullptr, nullptr) == nullptr)
        found_misc = true;
    }
  }

  search_match* head = nullptr;
  // tail is the address of the link to fill next, at first head itself, so results are appended in
  // order without a special case for the empty list.
  search_match** tail = &head;
  symtab* s;
  ALL_SYMTABS(objfile, s) {
    if (!s->primary || s->blockvector == nullptr) continue;
    for (int i = GLOBAL_BLOCK; i <= STATIC_BLOCK; i++) {
      const block* b = BLOCKVECTOR_BLOCK(s->blockvector, i);
      std::vector<search_match*> added;
      dict_iterator iter;
      for (symbol* sym = dict_iterator_first(b->dict, &iter); sym != nullptr; sym = dict_iterator_next(&iter)) {
        QUIT;
        // A symbol may name a symtab of its own, with another file name than the one being walked.
        // When set, it decides both the file filter and the symtab recorded in the result.
        if (!file_passes(sym->symtab != nullptr ? sym->symtab->filename : s->filename, nfiles, files)) continue;
        if (!name_matches(have_regexp, SYMBOL_NATURAL_NAME(sym)) || !symbol_kind_matches(sym, kind)) continue;
        // The memory is zeroed, so msymbol and next start as null. A null msymbol is how the
        // commands tell a symbol result from a minimal symbol result.
        auto* r = static_cast<search_match*>(xzalloc(sizeof(search_match)));
        r->block = i;
        r->symtab = sym->symtab != nullptr ? sym->symtab : s;
        r->symbol = sym;
        added.push_back(r);
      }
      // Sorting covers one block at a time, not the whole list. Being stable, it leaves symbols
      // with the same print name in the order of the dictionary.
      std::stable_sort(added.begin(), added.end(), [](const search_match* a, const search_match* b) {
        return strcmp(SYMBOL_PRINT_NAME(a->symbol), SYMBOL_PRINT_NAME(b->symbol)) < 0;
      });
      for (search_match* r : added) {
        *tail = r;
        tail = &r->next;
      }
    }
  }

  if (found_misc || kind != FUNCTIONS_DOMAIN) {
    ALL_MSYMBOLS(objfile, msymbol) {
      if (!msymbol_type_matches(msymbol, kind) || !name_matches(have_regexp, SYMBOL_NATURAL_NAME(msymbol))) continue;
      // A function whose address lies in a symtab has debugging information and is left to the
      // pass over full symbols.
      if (kind == FUNCTIONS_DOMAIN && find_pc_symtab(msymbol->ginfo.value.address) != nullptr) continue;
      // A name that has a full symbol is dropped here, so it does not show up a second time as a
      // non-debugging symbol.
      if (lookup_symbol(msymbol->ginfo.name, nullptr, VAR_DOMAIN, nullptr, nullptr) != nullptr) continue;
      auto* r = static_cast<search_match*>(xzalloc(sizeof(search_match)));
      r->msymbol = msymbol;
      *tail = r;
      tail = &r->next;
    }
  }
  *matches = head;
}

namespace {

// last is the file name of the previous heading, or null before the first, and a new heading is
// printed when the name changes. rbreak passes the symbol's own file name to suppress the heading.
void print_symbol_info(domain_enum kind, symtab* s, symbol* sym, int block, const char* last) {
  if (last == nullptr || strcmp(last, s->filename) != 0) {
    fputs_filtered("\nFile ", dorv_stdout);
    fputs_filtered(s->filename, dorv_stdout);
    fputs_filtered(":\n", dorv_stdout);
  }
  if (kind == METHODS_DOMAIN) return;
  if (kind != TYPES_DOMAIN && block == STATIC_BLOCK) printf_filtered("static ");
  if (kind == TYPES_DOMAIN && SYMBOL_DOMAIN(sym) != STRUCT_DOMAIN) {
    typedef_print(sym->type, sym, dorv_stdout);
  } else if (kind < TYPES_DOMAIN || (kind == TYPES_DOMAIN && SYMBOL_DOMAIN(sym) == STRUCT_DOMAIN)) {
    type_print(sym->type, SYMBOL_CLASS(sym) == LOC_TYPEDEF ? "" : SYMBOL_PRINT_NAME(sym), dorv_stdout, 0);
    printf_filtered(";\n");
  }
}

// Each unit that includes a header has a symtab of that header of its own: a type the
// header declares is listed once under the header's name, not once per unit (a static
// function or variable of the header is one object per unit, and each is listed). The
// key holds what the listing shows of a symbol result.
std::string declaration_key(const search_match& r) {
  type* t = r.symbol->type;
  // The zero bytes keep neighbouring names apart: file "a" with symbol "bc" and file "ab" with
  // symbol "c" would otherwise give the same key. No C string can contain one, so the separation
  // is unambiguous.
  return std::string(r.symtab->filename) + '\0' + SYMBOL_PRINT_NAME(r.symbol) + '\0' +
         std::to_string(r.block) + ':' + std::to_string(SYMBOL_DOMAIN(r.symbol)) + ':' +
         std::to_string(SYMBOL_CLASS(r.symbol)) + ':' + (t != nullptr ? std::to_string(TYPE_CODE(t)) + ':' +
         std::to_string(TYPE_LENGTH(t)) : std::string());
}

void print_msymbol_info(minimal_symbol* msymbol) {
  // Addresses are padded to 8 digits on targets of up to 32 bits and to 16 on wider ones, so the
  // names after them line up.
  const char* tmp = hex_string_custom(msymbol->ginfo.value.address, current_addr_bit() <= 32 ? 8 : 16);
  printf_filtered("%s  %s\n", tmp, SYMBOL_PRINT_NAME(msymbol));
}

void symtab_symbol_info(char* regexp, domain_enum kind, int from_tty) {
  search_match* symbols;
  search_symbols(regexp, kind, 0, nullptr, &symbols);
  cleanup* old_chain = make_cleanup_free_search_symbols(symbols);
  const char* classname = kClassnames[kind - VARIABLES_DOMAIN];
  if (regexp != nullptr)
    printf_filtered(_("All %ss matching regular expression \"%s\":\n"), classname, regexp);
  else
    printf_filtered(_("All defined %ss:\n"), classname);
  bool first = true;
  const char* last_filename = nullptr;
  // Used for types alone: insert reports false for a key it already holds, and that result is
  // passed over without touching last_filename.
  std::set<std::string> shown;
  for (search_match* p = symbols; p != nullptr; p = p->next) {
    QUIT;
    if (p->msymbol != nullptr) {
      // The heading is printed once, which is enough because search_symbols puts the minimal
      // symbols after all other results.
      if (first) {
        printf_filtered(_("\nNon-debugging symbols:\n"));
        first = false;
      }
      print_msymbol_info(p->msymbol);
    } else if (kind != TYPES_DOMAIN || shown.insert(declaration_key(*p)).second) {
      print_symbol_info(kind, p->symtab, p->symbol, p->block, last_filename);
      last_filename = p->symtab->filename;
    }
  }
  do_cleanups(old_chain);
}

void variables_info(char* regexp, int from_tty) { symtab_symbol_info(regexp, VARIABLES_DOMAIN, from_tty); }
void functions_info(char* regexp, int from_tty) { symtab_symbol_info(regexp, FUNCTIONS_DOMAIN, from_tty); }
void types_info(char* regexp, int from_tty) { symtab_symbol_info(regexp, TYPES_DOMAIN, from_tty); }

// Prints each source file name once per list.
struct SourceList {
  std::vector<std::string> seen;
  bool first = true;
  void output(const char* name) {
    // Names are compared by their text, so symtabs that share a file give one entry.
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) return;
    seen.push_back(name);
    // The separator goes in front of a name, not after it, so the list does not end in a comma.
    if (!first) {
      printf_filtered(", ");
      wrap_here("");
    }
    first = false;
    fputs_filtered(name, dorv_stdout);
  }
};

void sources_info(char*, int) {
  if (!have_full_symbols() && !have_partial_symbols())
    error(_("No symbol table is loaded.  Use the \"file\" command."));
  printf_filtered("Source files for which symbols have been read in:\n\n");
  SourceList read_in;
  objfile* objfile;
  symtab* s;
  ALL_SYMTABS(objfile, s) {
    const char* fullname = symtab_to_fullname(s);
    // A file that cannot be found on disk is still listed, under the name recorded in the symtab.
    read_in.output(fullname != nullptr ? fullname : s->filename);
  }
  printf_filtered("\n\n");
  printf_filtered("Source files for which symbols will be read in on demand:\n\n");
  // A separate list, so a file that was printed as read in can appear again here for a partial
  // symtab that is still unread.
  SourceList on_demand;
  partial_symtab* ps;
  ALL_PSYMTABS(objfile, ps) {
    if (ps->readin) continue;
    const char* fullname = psymtab_to_fullname(ps);
    on_demand.output(fullname != nullptr ? fullname : ps->filename);
  }
  printf_filtered("\n");
}

void rbreak_command(char* regexp, int from_tty) {
  search_match* ss;
  search_symbols(regexp, FUNCTIONS_DOMAIN, 0, nullptr, &ss);
  cleanup* old_chain = make_cleanup_free_search_symbols(ss);
  for (search_match* p = ss; p != nullptr; p = p->next) {
    if (p->msymbol == nullptr) {
      // For bar in foo.c this builds foo.c:'bar'. The file part picks the right function when
      // several files have one of that name, and the quotes keep the name together.
      std::string location = std::string(p->symtab->filename) + ":'" + p->symbol->ginfo.name + "'";
      break_command(const_cast<char*>(location.c_str()), from_tty);
      print_symbol_info(FUNCTIONS_DOMAIN, p->symtab, p->symbol, p->block, p->symtab->filename);
    } else {
      // A minimal symbol has no symtab to qualify it, so the bare name is all that can be given.
      break_command(p->msymbol->ginfo.name, from_tty);
      printf_filtered("<function, no debug info> %s;\n", SYMBOL_PRINT_NAME(p->msymbol));
    }
  }
  do_cleanups(old_chain);
}

// Attached to the change of executable in _initialize_symtab, so that a main name kept for the old
// program is not used for the new one.
void forget_main_name(void*) { set_main_name(nullptr); }

}  // namespace

void _initialize_symtab() {
  builtin_type_error = init_type(TYPE_CODE_ERROR, 0, 0, "<unknown type>", nullptr);
  add_info("variables", variables_info, _("All global and static variable names, or those matching REGEXP."));
  // The two flags are read once, while the commands are being registered. Setting them after this
  // has run adds no commands.
  if (dbx_commands)
    add_com("whereis", class_info, variables_info, _("All global and static variable names, or those matching REGEXP."));
  add_info("functions", functions_info, _("All function names, or those matching REGEXP."));
  add_info("types", types_info, _("All type names, or those matching REGEXP."));
  add_info("sources", sources_info, _("Source files in the program."));
  add_com("rbreak", class_breakpoint, rbreak_command, _("Set a breakpoint for all functions matching REGEXP."));
  if (xdb_commands) {
    add_com("lf", class_info, sources_info, _("Source files in the program"));
    add_com("lg", class_info, variables_info, _("All global and static variable names, or those matching REGEXP."));
  }
  observer_attach_executable_changed(forget_main_name);
}
