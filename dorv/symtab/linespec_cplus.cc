// The C++ half of the linespec decoder: qualified names (CLASS::METHOD, NAMESPACE::NAME,
// ::NAME, Class.method), the methods of a class and its bases by name, destructors, and
// the menu from which the user picks among overloads.
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/shell/completer.h"
#include "dorv/errors/errors.h"
#include "dorv/expr/expression.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/output/pager.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/linespec_internal.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/search.h"
#include "dorv/shell/top.h"
#include "dorv/types/cp_abi.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/members.h"
#include "support/demangle.h"

namespace linespec {

namespace {

using symbol_list = std::vector<symbol*>;

void skip_blanks(char** p) {
  while (**p == ' ' || **p == '\t') (*p)++;
}

int total_number_of_methods(type* t, int depth = 0) {
  t = check_typedef(t);
  if (!HAVE_CPLUS_STRUCT(t) || depth > 1000) return 0;
  int count = TYPE_NFN_FIELDS_TOTAL(t);
  for (int n = 0; n < TYPE_N_BASECLASSES(t); n++) count += total_number_of_methods(TYPE_BASECLASS(t, n), depth + 1);
  return count;
}

// Every function named CLASS::NAME in the symbol tables, once per address. A compiler that
// gives a constructor or destructor no linkage name leaves the method entry with the bare
// name, and its definitions are known only by their qualified names.
void add_functions_named(const std::string& qualified, language lang, symbol_list* found) {
  // Reads the unit that defines it, when only partial symbols stand for it.
  lookup_symbol_in_language(qualified.c_str(), nullptr, VAR_DOMAIN, lang, nullptr, nullptr);
  objfile* objfile;
  symtab* s;
  ALL_SYMTABS(objfile, s) {
    if (!s->primary || s->blockvector == nullptr) continue;
    for (int which : {GLOBAL_BLOCK, STATIC_BLOCK}) {
      const block* b = BLOCKVECTOR_BLOCK(s->blockvector, which);
      dict_iterator iter;
      for (symbol* sym = dict_iter_name_first(b->dict, qualified.c_str(), &iter); sym != nullptr;
           sym = dict_iter_name_next(qualified.c_str(), &iter)) {
        if (SYMBOL_DOMAIN(sym) != VAR_DOMAIN || SYMBOL_CLASS(sym) != LOC_BLOCK) continue;
        bool seen = false;
        for (symbol* other : *found)
          if (SYMBOL_CLASS(other) == LOC_BLOCK && other->ginfo.value.block->startaddr == sym->ginfo.value.block->startaddr)
            seen = true;
        if (!seen) found->push_back(sym);
      }
    }
  }
}

// The overloads of method list method_counter (from the last to the first) whose physical
// names name functions; constructors_only keeps the constructors alone, and destructors
// are never taken.
void add_overloads(type* t, int method_counter, language lang, bool constructors_only, symbol_list* found) {
  check_stub_method_group(t, method_counter);
  member_function* f = TYPE_FN_FIELDLIST1(t, method_counter);
  const char* method_name = TYPE_FN_FIELDLIST_NAME(t, method_counter);
  bool by_qualified_name = false;
  for (int field_counter = TYPE_FN_FIELDLIST_LENGTH(t, method_counter) - 1; field_counter >= 0; field_counter--) {
    if (constructors_only && TYPE_FN_FIELD_STUB(f, field_counter)) continue;
    const char* phys_name = TYPE_FN_FIELD_PHYSNAME(f, field_counter);
    if (phys_name == nullptr) continue;
    if (strcmp(phys_name, method_name) == 0 || *phys_name == '\0') {
      by_qualified_name = true;
      continue;
    }
    if (is_destructor_name(phys_name) != 0) continue;
    if (constructors_only && is_constructor_name(phys_name) == 0) continue;
    if (symbol* sym = lookup_symbol_in_language(phys_name, nullptr, VAR_DOMAIN, lang, nullptr, nullptr))
      found->push_back(sym);
  }
  if (by_qualified_name && method_name[0] != '~' && type_name_no_tag(t) != nullptr)
    add_functions_named(std::string(type_name_no_tag(t)) + "::" + method_name, lang, found);
}

// The method name as the class lists it: old-scheme operator names are spelled out.
std::string spelled_method_name(const char* method_name) {
  std::string text;
  return cplus_operator_text(method_name, &text) ? text : method_name;
}

// The methods called name of class t, or of its bases when t has none.
void find_methods(type* t, const char* name, language lang, symbol_list* found, int depth = 0) {
  if (depth > 1000) return;
  size_t before = found->size();
  const char* class_name = type_name_no_tag(t);
  if (class_name != nullptr &&
      lookup_symbol_in_language(class_name, nullptr, STRUCT_DOMAIN, lang, nullptr, nullptr) != nullptr) {
    t = check_typedef(t);
    size_t name_len = strlen(name);
    for (int method_counter = TYPE_NFN_FIELDS(t) - 1; method_counter >= 0; method_counter--) {
      std::string method_name = spelled_method_name(TYPE_FN_FIELDLIST_NAME(t, method_counter));
      if (strcmp_iw(name, method_name.c_str()) == 0)
        add_overloads(t, method_counter, lang, false, found);
      else if (strncmp(class_name, name, name_len) == 0 &&
               (class_name[name_len] == '\0' || class_name[name_len] == '<'))
        add_overloads(t, method_counter, lang, true, found);
    }
  }
  t = check_typedef(t);
  if (found->size() == before && HAVE_CPLUS_STRUCT(t))
    for (int ibase = 0; ibase < TYPE_N_BASECLASSES(t); ibase++)
      find_methods(TYPE_BASECLASS(t, ibase), name, lang, found, depth + 1);
}

// The destructor of class t named by name ("~CLASS").
void find_destructor(type* t, const char* name, language lang, symbol_list* found) {
  destructor_name_p(name, t);
  t = check_typedef(t);
  int method_index, field_index;
  if (get_destructor_fn_field(t, &method_index, &field_index)) {
    member_function* f = TYPE_FN_FIELDLIST1(t, method_index);
    if (symbol* sym = lookup_symbol_in_language(TYPE_FN_FIELD_PHYSNAME(f, field_index), nullptr, VAR_DOMAIN, lang,
                                                nullptr, nullptr))
      found->push_back(sym);
    return;
  }
  // Without a linkage name the destructor's entry is known by its name alone.
  for (int i = 0; i < TYPE_NFN_FIELDS(t); i++)
    if (strcmp(TYPE_FN_FIELDLIST_NAME(t, i), name) == 0 && type_name_no_tag(t) != nullptr) {
      add_functions_named(std::string(type_name_no_tag(t)) + "::" + name, lang, found);
      if (found->size() > 1) found->resize(1);
      return;
    }
}

symtabs_and_lines find_method(int funfirstline, char*** canonical, const char* saved_arg, const char* copy, type* t,
                              symbol* sym_class) {
  symbol_list found;
  found.reserve(total_number_of_methods(t));
  language lang = static_cast<language>(sym_class->ginfo.language);
  if (copy[0] == '~')
    find_destructor(t, copy, lang, &found);
  else
    find_methods(t, copy, lang, &found);

  if (found.size() == 1) {
    if (SYMBOL_CLASS(found[0]) != LOC_BLOCK) return symtabs_and_lines{nullptr, 0};
    return one(find_function_start_sal(found[0], funfirstline));
  }
  if (found.size() > 1) return decode_line_2(found.data(), static_cast<int>(found.size()), funfirstline, canonical);
  if (copy[0] == '~')
    cplusplus_error(saved_arg, "the class `%s' does not have destructor defined\n", SYMBOL_PRINT_NAME(sym_class));
  // The name as typed: both ABIs spell operators out in full.
  cplusplus_error(saved_arg, "the class %s does not have any method named %s\n", SYMBOL_PRINT_NAME(sym_class), copy);
}

// A class named without its namespaces (Rect for geo::Rect), when one class of the
// program, and only one, has that name in some namespace or class.
symbol* lookup_class_in_any_scope(const std::string& name) {
  std::string pattern = "::";
  for (char c : name) {
    if (strchr(".[]*^$\\", c) != nullptr) pattern += '\\';
    pattern += c;
  }
  pattern += '$';
  search_match* matches;
  search_symbols(pattern.c_str(), TYPES_DOMAIN, 0, nullptr, &matches);
  cleanup* old_chain = make_cleanup_free_search_symbols(matches);
  symbol* found = nullptr;
  for (search_match* m = matches; m != nullptr; m = m->next) {
    if (m->symbol == nullptr || SYMBOL_DOMAIN(m->symbol) != STRUCT_DOMAIN) continue;
    type* t = check_typedef(m->symbol->type);
    if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION) continue;
    if (found != nullptr && strcmp(SYMBOL_SEARCH_NAME(found), SYMBOL_SEARCH_NAME(m->symbol)) != 0) {
      found = nullptr;  // two classes of that name: the user must say which
      break;
    }
    if (found == nullptr) found = m->symbol;
  }
  do_cleanups(old_chain);
  return found;
}

}  // namespace

void cplusplus_error(const char* name, const char* fmt, ...) {
  ui_file* stream = mem_fileopen();
  make_cleanup_ui_file_delete(stream);
  va_list args;
  va_start(args, fmt);
  vfprintf_unfiltered(stream, fmt, args);
  va_end(args);
  while (*name == '\'') name++;
  fprintf_unfiltered(stream, "Hint: try '%s<TAB> or '%s<ESC-?>\n(Note leading single quote.)", name, name);
  error_stream(stream);
}

symtabs_and_lines decode_compound(char** argptr, int funfirstline, char*** canonical, const char* saved_arg,
                                  char* p) {
  char* saved_arg2 = *argptr;
  // "::NAME": looked up from the global scope.
  if (p[0] == ':' && (*argptr == p || p[-1] == ' ' || p[-1] == '\t')) saved_arg2 += 2;

  // The last "::" (or the last period) before the final name.
  char* p2 = p;
  char* scan;
  for (;;) {
    scan = p2 + 1;
    while (*scan != '\0' && *scan != ' ' && *scan != '\t' && *scan != '\'') {
      // An Ada operator function, as in pkg."<": the quoted symbol is the last part of
      // the name, never a template argument list.
      if (char* end = skip_ada_operator_name(scan)) {
        scan = end;
      } else if (*scan == '<') {
        char* end = find_template_name_end(scan);
        if (end == nullptr) error(_("malformed template specification in command"));
        scan = end;
      } else if (scan[0] == ':' && scan[1] == ':') {
        break;
      } else {
        scan++;
      }
    }
    if (*scan != ':') break;
    p2 = scan;
  }

  std::string class_part(*argptr, p2 - *argptr);
  while (!class_part.empty() && (class_part.back() == ' ' || class_part.back() == '\t')) class_part.pop_back();
  symbol* sym_class = lookup_symbol(class_part.c_str(), nullptr, STRUCT_DOMAIN, nullptr, nullptr);
  if (sym_class == nullptr)
    sym_class = lookup_class_in_any_scope(class_part);
  type* t = sym_class != nullptr ? check_typedef(sym_class->type) : nullptr;
  if (t != nullptr && (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION)) {
    *argptr = p2 + (*p2 == ':' ? 2 : 1);
    skip_blanks(argptr);
    char* end;
    if (**argptr == '\'') {
      end = const_cast<char*>(skip_quoted(*argptr));
      (*argptr)++;
    } else {
      end = *argptr;
      while (*end != '\0' && *end != ' ' && *end != '\t' && *end != ',' && *end != ':') end++;
    }
    std::string copy(*argptr, end - *argptr);
    if (!copy.empty() && copy.back() == '\'') copy.pop_back();
    *argptr = end;
    skip_blanks(argptr);
    return find_method(funfirstline, canonical, saved_arg, copy.c_str(), sym_class->type, sym_class);
  }

  // A namespace member, or anything else named in full.
  std::string copy(saved_arg2, scan > saved_arg2 ? scan - saved_arg2 : 0);
  *argptr = *scan == '\'' ? scan + 1 : scan;
  symtab* sym_symtab = nullptr;
  if (symbol* sym = lookup_symbol(copy.c_str(), nullptr, VAR_DOMAIN, nullptr, &sym_symtab))
    return symbol_found(funfirstline, canonical, copy.c_str(), sym, nullptr, sym_symtab);
  cplusplus_error(saved_arg, "Can't find member of namespace, class, struct, or union named \"%s\"\n", copy.c_str());
}

symtabs_and_lines decode_line_2(symbol* sym_arr[], int nelts, int funfirstline, char*** canonical) {
  std::vector<symtab_and_line> menu(nelts);
  std::vector<bool> taken(nelts, false);
  char** canonical_arr = nullptr;
  if (canonical != nullptr) {
    canonical_arr = static_cast<char**>(xcalloc(nelts, sizeof(char*)));
    *canonical = canonical_arr;
  }
  symtabs_and_lines chosen{static_cast<symtab_and_line*>(xmalloc(nelts * sizeof(symtab_and_line))), 0};
  auto release = [&] {
    xfree(chosen.sals);
    if (canonical_arr != nullptr) {
      for (int i = 0; i < nelts; i++) xfree(canonical_arr[i]);
      xfree(canonical_arr);
      *canonical = nullptr;
    }
  };
  try {
    printf_unfiltered("[0] cancel\n[1] all\n");
    for (int i = 0; i < nelts; i++) {
      init_sal(&menu[i]);
      if (sym_arr[i] == nullptr || SYMBOL_CLASS(sym_arr[i]) != LOC_BLOCK) {
        printf_unfiltered("?HERE\n");
        continue;
      }
      menu[i] = find_function_start_sal(sym_arr[i], funfirstline);
      if (menu[i].symtab != nullptr)
        printf_unfiltered("[%d] %s at %s:%d\n", i + 2, SYMBOL_PRINT_NAME(sym_arr[i]), menu[i].symtab->filename,
                          menu[i].line);
      else
        printf_unfiltered("[%d] %s at ?FILE:%d [No symtab? Probably broken debug info...]\n", i + 2,
                          SYMBOL_PRINT_NAME(sym_arr[i]), menu[i].line);
    }

    const char* prompt = getenv("PS2");
    if (prompt == nullptr) prompt = "> ";
    char* line = command_line_input_copy(prompt, "overload-choice");
    std::string answer = line != nullptr ? line : "";
    xfree(line);
    if (answer.empty()) error_no_arg(_("one or more choice numbers"));

    auto choose = [&](int i) {
      chosen.sals[chosen.nelts] = menu[i];
      if (canonical_arr != nullptr && canonical_arr[chosen.nelts] == nullptr)
        canonical_arr[chosen.nelts] = xstrdup(SYMBOL_LINKAGE_NAME(sym_arr[i]));
      chosen.nelts++;
      taken[i] = true;
    };
    const char* word = answer.c_str();
    while (*word == ' ' || *word == '\t') word++;
    while (*word != '\0') {
      const char* end = word;
      int num = 0;
      for (; isdigit(static_cast<unsigned char>(*end)); end++)
        num = num < 100000000 ? num * 10 + (*end - '0') : num;
      if (end == word || (*end != '\0' && *end != ' ' && *end != '\t'))
        error(_("Arguments must be choice numbers."));
      if (num == 0) error(_("canceled"));
      if (num == 1) {
        // Everything, in menu order, in place of what was picked so far.
        for (int i = 0; i < chosen.nelts && canonical_arr != nullptr; i++) xfree(canonical_arr[i]);
        if (canonical_arr != nullptr) memset(canonical_arr, 0, nelts * sizeof(char*));
        chosen.nelts = 0;
        for (int i = 0; i < nelts; i++)
          if (menu[i].pc != 0) choose(i);
        return chosen;
      }
      if (num >= nelts + 2) {
        printf_unfiltered(_("No choice number %d.\n"), num);
      } else if (menu[num - 2].pc != 0 && !taken[num - 2]) {
        choose(num - 2);
      } else {
        printf_unfiltered(_("duplicate request for %d ignored.\n"), num);
      }
      word = end;
      while (*word == ' ' || *word == '\t') word++;
    }
    return chosen;
  } catch (...) {
    release();
    throw;
  }
}

}  // namespace linespec
