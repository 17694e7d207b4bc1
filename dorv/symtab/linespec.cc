// Linespecs: the text that names a place in the program (*ADDRESS, FILE:LINE, LINE,
// +OFFSET, -OFFSET, FUNCTION, FILE:FUNCTION, 'QUOTED', $HISTORY, $VARIABLE and the qualified
// names of linespec_cplus.cc), decoded into code positions with canonical texts for
// re-resolution.
#include "dorv/symtab/linespec.h"

#include <cctype>
#include <cstring>
#include <string>

#include "dorv/shell/completer.h"
#include "dorv/errors/errors.h"
#include "dorv/expr/expression.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/expr/parse.h"
#include "dorv/value/value.h"
#include "dorv/infrun/stack.h"
#include "dorv/expr/eval.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/linespec_internal.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/overlay.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/source.h"

namespace linespec {

// Wraps one position in a heap array, which the receiver of the result must free.
symtabs_and_lines one(const symtab_and_line& sal) {
  symtabs_and_lines values;
  values.sals = static_cast<symtab_and_line*>(xmalloc(sizeof(symtab_and_line)));
  values.sals[0] = sal;
  values.nelts = 1;
  return values;
}

// Stores an array with a single text, matching the single position of one(). Without a place to
// store it, or without a file name, nothing is written and *CANONICAL keeps its value.
void build_canonical_line_spec(const symtab_and_line& sal, const char* symname, char*** canonical) {
  if (canonical == nullptr || sal.symtab == nullptr || sal.symtab->filename == nullptr) return;
  auto** canonical_arr = static_cast<char**>(xmalloc(sizeof(char*)));
  *canonical = canonical_arr;
  // A blank would end the file name when the text is read again: such a name is given in
  // double quotes, which the decoder takes off.
  const char* quote = strchr(sal.symtab->filename, ' ') != nullptr ? "\"" : "";
  canonical_arr[0] = symname != nullptr ? xstrprintf("%s%s%s:%s", quote, sal.symtab->filename, quote, symname)
                                        : xstrprintf("%s%s%s:%d", quote, sal.symtab->filename, quote, sal.line);
}

// P must not be at the start of its buffer, since the character before it is read. For pkg."+"
// with P at the first quote, the result points behind the second; anything else gives null.
char* skip_ada_operator_name(char* p) {
  if (*p != '"' || p[-1] != '.') return nullptr;
  char* close = strchr(p + 1, '"');
  return close != nullptr ? close + 1 : nullptr;
}

symtabs_and_lines symbol_found(int funfirstline, char*** canonical, const char* copy, symbol* sym, symtab* file_symtab,
                               symtab* sym_symtab) {
  if (SYMBOL_CLASS(sym) == LOC_BLOCK) {
    symtabs_and_lines values = one(find_function_start_sal(sym, funfirstline));
    // A file-local function named without its file: the file keeps it apart.
    if (file_symtab == nullptr && sym_symtab != nullptr && sym_symtab->blockvector != nullptr) {
      const block* b = BLOCKVECTOR_BLOCK(sym_symtab->blockvector, STATIC_BLOCK);
      // Found in the static block means file-local. Other functions get no canonical text here.
      if (lookup_block_symbol(b, copy, nullptr, VAR_DOMAIN) != nullptr)
        build_canonical_line_spec(values.sals[0], copy, canonical);
    }
    return values;
  }
  // Variables have no code, so they are refused when a function's first line is wanted; otherwise
  // their declaration line is the answer.
  if (funfirstline) error(_("\"%s\" is not a function"), copy);
  if (sym->line == 0) error(_("Line number not known for symbol \"%s\""), copy);
  symtab_and_line sal{};
  sal.symtab = sym_symtab;
  sal.line = sym->line;
  return one(sal);
}

}  // namespace linespec

namespace {

using namespace linespec;

[[noreturn]] void no_symbol_table() { error(_("No symbol table is loaded.  Use the \"file\" command.")); }

[[noreturn]] void not_found(int* not_found_ptr, const char* fmt, const char* what) {
  // Set before the throw, so that a caller who catches the error can tell an unknown name from
  // other failures.
  if (not_found_ptr != nullptr) *not_found_ptr = 1;
  throw_error(ERROR_NOT_FOUND, fmt, what);
}

// -[Class selector:] or +[Class selector:], alone or after a colon.
bool is_objc_method_format(const char* s) {
  if (s == nullptr || *s == '\0') return false;
  // The form with a colon lets the scan of a file name stop right before a method, as in
  // "a.m:-[Foo bar]".
  if (s[0] == ':' && (s[1] == '+' || s[1] == '-') && s[2] == '[') return strchr(s, ']') != nullptr;
  if ((s[0] == '+' || s[0] == '-') && s[1] == '[') return strchr(s, ']') != nullptr;
  return false;
}

// The first comma outside quotes, parentheses and angle brackets, or null.
char* find_toplevel_comma(char* s) {
  char quote = 0;
  int depth = 0;
  for (char* p = s; *p != '\0'; p++) {
    if (quote != 0) {
      // An escaped character, a quote included, cannot end the quoted part; the test for the
      // terminator keeps the step inside the text.
      if (*p == '\\' && p[1] != '\0')
        p++;
      else if (*p == quote)
        quote = 0;
    } else if (*p == '\'' || *p == '"') {
      quote = *p;
    } else if (*p == '(' || *p == '<') {
      // Both kinds of bracket share one depth. In "f<int,char>,5" the first comma is at depth 1
      // and is passed over; the second is returned.
      depth++;
    } else if ((*p == ')' || *p == '>') && depth > 0) {
      // An unmatched closing bracket is ignored, so the depth cannot fall below 0.
      depth--;
    } else if (*p == ',' && depth == 0) {
      return p;
    }
  }
  return nullptr;
}

// The end of a file name or class name at the front of the text: a tab, a "::", the
// last single colon, a blank outside a double-quoted name, or the last period of a
// package path without colons.
char* locate_first_half(char** argptr, int* is_quote_enclosed) {
  char* comma = find_toplevel_comma(*argptr);
  // Ends the text at the comma for the duration of the scan. The buffer must be writable, and each
  // way out puts the comma back.
  if (comma != nullptr) *comma = '\0';
  char* p = *argptr;
  *is_quote_enclosed = 0;
  if (*p == '"') {
    *is_quote_enclosed = 1;
    (*argptr)++;
    // *ARGPTR moves as well, so the caller sees the name without its opening quote.
    p++;
  }
  while (*p != '\0') {
    if (p[0] == '<') {
      // Skipped as a unit, so that colons and periods in template arguments are not taken for
      // separators.
      char* end = find_template_name_end(p);
      if (end == nullptr) {
        // error() does not return, so the comma is restored first.
        if (comma != nullptr) *comma = ',';
        error(_("malformed template specification in command"));
      }
      p = end;
      continue;
    }
    if (is_objc_method_format(p)) break;
    // Only the last single colon separates: "C:/src/a.c:10" passes the first colon, because
    // another follows, and stops before 10.
    if (p[0] == '\t' || (p[0] == ':' && (p[1] == ':' || strchr(p + 1, ':') == nullptr)) ||
        (p[0] == ' ' && !*is_quote_enclosed))
      break;
    // While a colon is still ahead the period belongs to a file name, as in "main.c:10". Without
    // one, "pkg.Class.method" jumps to its last period.
    if (p[0] == '.' && strchr(p, ':') == nullptr) {
      for (char* q = p; *q != '\0'; q++)
        if (*q == '.') p = q;
      break;
    }
    p++;
  }
  while (*p == ' ' || *p == '\t') p++;
  if (*is_quote_enclosed) {
    char* last = p + strlen(p);
    if (last > p && last[-1] == '"') last[-1] = '\0';
  }
  if (comma != nullptr) *comma = ',';
  return p;
}

// Finds a position for a function known from the minimal symbols alone, using the line table by
// address.
symtabs_and_lines minsym_found(int funfirstline, minimal_symbol* msymbol) {
  symtab_and_line sal = find_pc_sect_line(msymbol->ginfo.value.address, nullptr, 0);
  sal.section = msymbol->ginfo.zsection;
  if (funfirstline) {
    // The prologue is skipped from the function's real start, which may lie at an offset from the
    // symbol's address.
    CORE_ADDR pc = msymbol->ginfo.value.address + arch_function_start_offset();
    pc = arch_skip_prologue(pc);
    sal = find_pc_sect_line(pc, sal.section, 0);
    // A prologue that ends inside a line: start at the next line, when that is still
    // inside the same function.
    if (sal.pc != pc && sal.end != 0 &&
        lookup_minimal_symbol_by_pc_section(sal.end, sal.section) == lookup_minimal_symbol_by_pc_section(pc, sal.section)) {
      // If skipping ends at 0x1014 inside a line covering 0x1010 to 0x1020, the position becomes
      // the line at 0x1020.
      sal = find_pc_sect_line(sal.end, sal.section, 0);
    } else {
      // Here the skipped address itself is kept, whatever the start of its line.
      sal.pc = pc;
    }
    // The lookups above replaced the whole record, section included.
    sal.section = msymbol->ginfo.zsection;
  }
  return one(sal);
}

symtabs_and_lines decode_line_number(char** argptr, symtab* file_symtab, symtab* default_symtab, int default_line,
                                     char*** canonical) {
  symtab_and_line val{};
  // With no file from either side, the current source position is established and used.
  if (file_symtab == nullptr && default_symtab == nullptr) {
    set_default_source_symtab_and_line();
    symtab_and_line cursal = get_current_source_symtab_and_line();
    default_symtab = cursal.symtab;
    default_line = cursal.line;
  }
  char* p = *argptr;
  char sign = 0;
  // The sign is optional, and a sign without digits is accepted too.
  if (*p == '+' || *p == '-') sign = *p++;
  int number = 0;
  bool digits = false;
  while (isdigit(static_cast<unsigned char>(*p))) {
    number = number * 10 + (*p++ - '0');
    digits = true;
  }
  if (sign == '+') {
    if (!digits) number = 5;
    val.line = file_symtab == nullptr ? default_line + number : number;
  } else if (sign == '-') {
    if (!digits) number = 15;
    val.line = file_symtab == nullptr ? default_line - number : 1;
  } else {
    val.line = number;
  }
  while (*p == ' ' || *p == '\t') p++;
  *argptr = p;
  symtab* s = file_symtab != nullptr ? file_symtab : default_symtab;
  int index;
  // May choose another symtab for the same line. The requested number is kept in val, and the
  // given symtab serves when none is found.
  symtab* best = find_line_symtab(s, val.line, &index, nullptr);
  val.symtab = best != nullptr ? best : s;
  val.pc = 0;
  val.explicit_line = 1;
  symtabs_and_lines values = one(val);
  // A line typed without its file depends on the default file of the moment, so the file is
  // written into the text.
  if (file_symtab == nullptr) build_canonical_line_spec(val, nullptr, canonical);
  return values;
}

symtabs_and_lines decode_dollar(const char* copy, int funfirstline, symtab* default_symtab, char*** canonical,
                                symtab* file_symtab) {
  const char* p = copy + (copy[1] == '$' ? 2 : 1);
  // Starts as true, so a bare "$" counts as a history value, with index 0.
  bool all_digits = true;
  for (const char* q = p; *q != '\0'; q++)
    if (!isdigit(static_cast<unsigned char>(*q))) all_digits = false;
  LONGEST value;
  bool from_variable = false;
  if (all_digits) {
    int index = atoi(p);
    // "$3" is value number 3, while "$$2" asks for index -2.
    if (copy[1] == '$') index = -index;
    if (!history_value_as_line(index, &value))
      error(_("History values used in line specs must have integer values."));
  } else {
    // A dollar sign may begin a real symbol name, so symbols and minimal symbols are tried before
    // convenience variables.
    symtab* sym_symtab = nullptr;
    if (symbol* sym = lookup_symbol(copy, nullptr, VAR_DOMAIN, nullptr, &sym_symtab))
      return symbol_found(funfirstline, canonical, copy, sym, nullptr, sym_symtab);
    if (minimal_symbol* msymbol = lookup_minimal_symbol(copy, nullptr, nullptr)) return minsym_found(funfirstline, msymbol);
    if (!convenience_value_as_line(copy + 1, &value))
      error(_("Convenience variables used in line specs must have integer values."));
    from_variable = true;
    // A convenience variable's number is a line of the default file, even after an explicit file
    // name.
    file_symtab = nullptr;
  }
  symtab_and_line val{};
  val.symtab = file_symtab != nullptr ? file_symtab : default_symtab;
  val.line = static_cast<int>(value);
  symtabs_and_lines values = one(val);
  // The text records the number, so re-reading it does not depend on the variable's later value.
  if (from_variable) build_canonical_line_spec(val, nullptr, canonical);
  return values;
}

symtabs_and_lines decode_variable(const char* copy, int funfirstline, char*** canonical, symtab* file_symtab,
                                  int* not_found_ptr) {
  // With a file given, the search starts from that file's static block, so its own local function
  // is found first; otherwise from the selected scope.
  const block* scope = file_symtab != nullptr && file_symtab->blockvector != nullptr
                           ? BLOCKVECTOR_BLOCK(file_symtab->blockvector, STATIC_BLOCK)
                           : get_selected_block(nullptr);
  symtab* sym_symtab = nullptr;
  if (symbol* sym = lookup_symbol(copy, scope, VAR_DOMAIN, nullptr, &sym_symtab))
    return symbol_found(funfirstline, canonical, copy, sym, file_symtab, sym_symtab);
  if (minimal_symbol* msymbol = lookup_minimal_symbol(copy, nullptr, nullptr)) return minsym_found(funfirstline, msymbol);
  // Separates a program without any symbols from a name that is really unknown.
  if (!have_full_symbols() && !have_partial_symbols() && !have_minimal_symbols()) no_symbol_table();
  not_found(not_found_ptr, _("Function \"%s\" not defined."), copy);
}

}  // namespace

// Tries the forms from the most distinctive to the plain name. *ARGPTR ends behind the part that
// was read, so a condition or further arguments remain for the caller. The text must be writable,
// as it is altered briefly during the scan. The caller owns the returned array.
symtabs_and_lines decode_line_1(char** argptr, int funfirstline, symtab* default_symtab, int default_line,
                                char*** canonical, int* not_found_ptr) {
  if (not_found_ptr != nullptr) *not_found_ptr = 0;
  if (default_symtab == nullptr) {
    symtab_and_line cursal = get_current_source_symtab_and_line();
    default_symtab = cursal.symtab;
    default_line = cursal.line;
  }

  if (**argptr == '*') {
    (*argptr)++;
    CORE_ADDR pc = parse_and_eval_address_1(argptr);
    symtab_and_line sal = find_pc_line(pc, 0);
    // The lookup gives the start of the line; the exact address asked for replaces it.
    sal.pc = pc;
    sal.section = find_pc_overlay(pc);
    sal.explicit_pc = 1;
    return one(sal);
  }

  // A trailing condition is not part of the linespec.
  char* saved_arg = *argptr;
  std::string whole = *argptr;
  size_t cut = std::string::npos;
  for (const char* word : {" if ", "\tif ", " if\t", "\tif\t", " if(", "\tif( "}) {
    size_t at = whole.find(word);
    // The earliest match wins: "foo if x > 1" is cut at 3, leaving "foo".
    if (at != std::string::npos && (cut == std::string::npos || at < cut)) cut = at;
  }
  std::string spec = whole.substr(0, cut);
  bool is_quoted = !spec.empty() && spec[0] == '\'';
  // FUNCTION(ARGS): the last closing parenthesis after the first opening one.
  char* paren_pointer = nullptr;
  size_t open_paren = spec.find('(');
  if (open_paren != std::string::npos) {
    size_t close_paren = spec.rfind(')');
    // The offset in the copy is also valid in the original text, which must be the one pointed
    // into. For "foo(int) if (x)" this is the parenthesis after int, since the condition is
    // already cut off.
    if (close_paren != std::string::npos && close_paren > open_paren) paren_pointer = *argptr + close_paren;
  }

  // The condition ends the name as well: a period or colon in it would otherwise be taken
  // for the separator of a package path or a file name.
  char* condition = cut != std::string::npos ? *argptr + cut : nullptr;
  char condition_char = condition != nullptr ? *condition : '\0';
  if (condition != nullptr) *condition = '\0';
  int is_quote_enclosed;
  char* p;
  try {
    p = locate_first_half(argptr, &is_quote_enclosed);
  } catch (...) {
    // The caller's text has to be whole again before the error goes on.
    if (condition != nullptr) *condition = condition_char;
    throw;
  }
  if (condition != nullptr) *condition = condition_char;
  bool is_objc_method = false;
  if (is_objc_method_format(p)) {
    is_objc_method = true;
    // Parentheses in a method name enclose a category, not an argument list.
    paren_pointer = nullptr;
  }
  {
    // Tried for every text; an empty result means the other forms still apply.
    symtabs_and_lines methods = decode_objc(argptr, funfirstline, canonical);
    if (methods.nelts > 0) return methods;
  }

  // A period inside single quotes is part of the name, as in a compiler's names for the
  // parts and copies of a function (main.cold, fact.constprop.0) and its thunks.
  bool quoted_period = is_quoted && *p == '.' && strchr(p, '\'') != nullptr;
  symtab* file_symtab = nullptr;
  // With an argument list present, a colon may belong to it, as in "f(ns::T)", so the text is then
  // read as a function name.
  if ((*p == ':' || *p == '.') && paren_pointer == nullptr && !quoted_period) {
    if (is_quoted) (*argptr)++;
    // A period or a double colon means a qualified name, which is decoded elsewhere from here on.
    if (*p == '.' || p[1] == ':') return decode_compound(argptr, funfirstline, canonical, saved_arg, p);
    char* colon = p;
    std::string filename(*argptr, colon - *argptr);
    while (!filename.empty() && (filename.back() == ' ' || filename.back() == '\t')) filename.pop_back();
    // The scan removed the opening quote from the argument; the closing one still stands before
    // the colon.
    if (is_quote_enclosed && !filename.empty() && filename.back() == '"') filename.pop_back();
    file_symtab = lookup_symtab(filename.c_str());
    if (file_symtab == nullptr) {
      if (!have_full_symbols() && !have_partial_symbols()) no_symbol_table();
      not_found(not_found_ptr, _("No source file named %s."), filename.c_str());
    }
    p = colon + 1;
    while (*p == ' ' || *p == '\t') p++;
    *argptr = p;
  }

  // LINE, +OFFSET, -OFFSET.
  char* q = *argptr;
  if (*q == '-' || *q == '+') q++;
  while (*q >= '0' && *q <= '9') q++;
  // The number must end the token, so "2foo" goes on to be read as a name. A lone sign passes,
  // having moved q.
  if (q != *argptr && (*q == '\0' || *q == ' ' || *q == '\t' || *q == ','))
    return decode_line_number(argptr, file_symtab, default_symtab, default_line, canonical);

  // The token: a dollar form, a quoted name, an Objective-C method, FUNCTION(ARGS), or a word.
  if (**argptr == '$') {
    q = const_cast<char*>(skip_quoted(*argptr + ((*argptr)[1] == '$' ? 2 : 1)));
  } else if (is_quoted) {
    q = const_cast<char*>(skip_quoted(*argptr));
    if (q == *argptr || q[-1] != '\'') error(_("Unmatched single quote."));
  } else if (is_objc_method) {
    q = const_cast<char*>(skip_quoted_chars(*argptr, nullptr, ""));
  } else if (paren_pointer != nullptr && paren_pointer >= *argptr) {
    // The argument list stays part of the name that is looked up.
    q = paren_pointer + 1;
  } else {
    q = const_cast<char*>(skip_quoted(*argptr));
    // A function template's instance is named with its argument list, as in twice<int>:
    // the list belongs to the word, as an Ada operator's quoted symbol does.
    for (;;) {
      // The check of q guards the read of q[-1] in the helper.
      char* end = q != *argptr ? skip_ada_operator_name(q) : nullptr;
      if (end == nullptr && *q == '<' && q != *argptr) end = find_template_name_end(q);
      if (end == nullptr) break;
      q = const_cast<char*>(skip_quoted(end));
    }
  }
  std::string copy(*argptr, q - *argptr);
  // Two characters are required, or a lone quote would count as both ends. "'main.cold'" is looked
  // up as main.cold.
  if (copy.size() >= 2 && copy.front() == copy.back() && strchr(get_dorv_completer_quote_characters(), copy[0]) != nullptr)
    copy = copy.substr(1, copy.size() - 2);
  while (*q == ' ' || *q == '\t') q++;
  *argptr = q;
  if (copy.empty()) error(_("Function \"%s\" not defined."), copy.c_str());

  if (copy[0] == '$') return decode_dollar(copy.c_str(), funfirstline, default_symtab, canonical, file_symtab);
  return decode_variable(copy.c_str(), funfirstline, canonical, file_symtab, not_found_ptr);
}

// Decodes a complete text relative to the current source position and insists that all of it is
// used.
symtabs_and_lines decode_line_spec(const char* string, int funfirstline) {
  if (string == nullptr) error(_("Empty line specification."));
  symtab_and_line cursal = get_current_source_symtab_and_line();
  // decode_line_1 writes into its argument, so it gets a private copy.
  std::string copy = string;
  char* arg = copy.data();
  symtabs_and_lines sals = decode_line_1(&arg, funfirstline, cursal.symtab, cursal.line, nullptr, nullptr);
  if (*arg != '\0') {
    // Freed before error(), which does not return. "foo if x" ends here with "if x" left over.
    xfree(sals.sals);
    error(_("Junk at end of line specification: %s"), arg);
  }
  return sals;
}
