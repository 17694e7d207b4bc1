// Version nodes and pattern lists.
#include "vinder/versions.h"

#include <cstdlib>
#include <cstring>
#include <fnmatch.h>
#include <strings.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "support/xmalloc.h"
#include "support/xstring.h"
#include "vinder/config.h"
#include "vinder/emul/emulation.h"
#include "vinder/messages.h"
#include "vinder/script/tree.h"
#include "zel/zel.h"

// A list's literals by name: the patterns of one name, each of another language.
struct zel_version_literals {
  // Holds pointers into the head's own expression chain. vers_finalize_head keeps at most one
  // entry per language in each vector, so a lookup by name and mask has one answer.
  std::unordered_map<std::string, std::vector<zel_version_expr*>> by_symbol;
};

// In order of registration; vers_register_node appends at the tail.
zel_version_tree* version_list;
unsigned version_count;

namespace {

// A backslash hides the character after it, so `a\*` has no wildcard while `a\\*` has one: the
// first backslash uses up the second. A lone backslash at the end counts as plain text.
bool has_unescaped_wildcard(const char* text) {
  for (const char* p = text; *p; ++p) {
    if (*p == '\\' && p[1]) {
      ++p;
      continue;
    }
    if (*p == '*' || *p == '?' || *p == '[') return true;
  }
  return false;
}

// Drops the backslash of each escape pair, so `foo\*` becomes `foo*`. The result is never longer
// than the input, which is why a duplicate of it is a large enough buffer.
char* unescape(const char* text) {
  char* out = stat_strdup(text);
  char* q = out;
  for (const char* p = text; *p; ++p) {
    if (*p == '\\' && p[1]) ++p;
    *q++ = *p;
  }
  *q = '\0';
  return out;
}

// Compares spelling only: globs that overlap but are written differently, such as `a*` and `ab*`,
// are not the same.
bool same_glob(const zel_version_expr* a, const zel_version_expr* b) {
  return !a->symbol && !b->symbol && a->pattern && b->pattern && a->mask == b->mask &&
         strcmp(a->pattern, b->pattern) == 0;
}

// The literal of `lang` named `symbol`, or null.
zel_version_expr* find_literal(const zel_version_expr_head* head, const char* symbol,
                               unsigned lang) {
  if (!head->literals) return nullptr;
  auto it = head->literals->by_symbol.find(symbol);
  if (it == head->literals->by_symbol.end()) return nullptr;
  for (zel_version_expr* e : it->second)
    if (e->mask == lang) return e;
  return nullptr;
}

// Both heads must have been through vers_finalize_head, since literals are sought in the other's
// table and globs in its `remaining` chain. A literal that the other side covers only by a glob is
// no clash.
void check_against(zel_version_expr_head* mine, zel_version_expr_head* theirs) {
  for (zel_version_expr* e = mine->list; e; e = e->next) {
    bool clash = false;
    if (e->symbol) {
      clash = find_literal(theirs, e->symbol, e->mask) != nullptr;
    } else {
      for (zel_version_expr* o = theirs->remaining; o && !clash; o = o->next)
        clash = same_glob(e, o);
    }
    if (clash)
      link_report("%X%P: duplicate expression `%s' in version information\n",
                  e->symbol ? e->symbol : e->pattern);
  }
}

}  // namespace

// Prepends to `list`, so a chain built by repeated calls runs from last to first. A set `symbol`
// is what makes an expression a literal everywhere else; a glob has only `pattern`. Unless
// unescaped, `text` is stored without a copy and must outlive the expression.
zel_version_expr* vers_new_pattern(zel_version_expr* list, const char* text, const char* lang,
                                   bool literal) {
  auto* e = stat_new<zel_version_expr>();
  e->next = list;
  if (literal) {
    e->symbol = text;
  } else {
    e->pattern = text;
    if (!strpbrk(text, "*?[")) e->symbol = text;
    else if (!has_unescaped_wildcard(text)) e->symbol = unescape(text);
  }
  if (!lang || strcasecmp(lang, "C") == 0) {
    e->mask = lang_c;
  } else if (strcasecmp(lang, "C++") == 0) {
    e->mask = lang_cplusplus;
  } else if (strcasecmp(lang, "Java") == 0) {
    e->mask = lang_java;
  } else {
    link_report("%X%P: unknown language `%s' in version information\n", lang);
    e->mask = lang_c;
  }
  return emulation_new_vers_pattern(e);
}

zel_version_tree* vers_new_node(zel_version_expr* globals, zel_version_expr* locals) {
  auto* n = stat_new<zel_version_tree>();
  n->globals.list = globals;
  n->locals.list = locals;
  n->name_indx = -1;
  n->match = vers_match;
  return n;
}

// Searches only nodes registered so far, so a version must be registered before another can depend
// on it. An unknown tag is reported and the entry still returned, with no version attached.
zel_version_deps* vers_add_dependency(zel_version_deps* list, const char* tag) {
  auto* d = stat_new<zel_version_deps>();
  d->next = list;
  for (zel_version_tree* t = version_list; t; t = t->next)
    if (strcmp(t->name, tag) == 0) d->version_needed = t;
  if (!d->version_needed) link_report("%X%P: unable to find version dependency `%s'\n", tag);
  return d;
}

void vers_finalize_head(zel_version_expr_head* head) {
  // Literals first (each symbol and language once), then the globs in their order; the
  // literals are found by name through their table.
  zel_version_expr* literals = nullptr;
  zel_version_expr** lit_tail = &literals;
  zel_version_expr* globs = nullptr;
  zel_version_expr** glob_tail = &globs;
  head->mask = 0;
  head->literals = nullptr;
  for (zel_version_expr* e = head->list; e;) {
    // Saved first because the expression is cut loose here and relinked, if kept, through one of
    // the two tails.
    zel_version_expr* next = e->next;
    e->next = nullptr;
    // Collects the languages in use, which tells vers_match which demanglings it needs.
    head->mask |= e->mask;
    if (e->symbol) {
      if (!head->literals) head->literals = new zel_version_literals;
      std::vector<zel_version_expr*>& same = head->literals->by_symbol[e->symbol];
      bool dup = false;
      for (zel_version_expr* l : same) dup |= l->mask == e->mask;
      // A repeated literal of the same language is left out of both the table and the chain.
      if (!dup) {
        same.push_back(e);
        *lit_tail = e;
        lit_tail = &e->next;
      }
    } else {
      *glob_tail = e;
      glob_tail = &e->next;
    }
    e = next;
  }
  *lit_tail = globs;
  // Without literals, `lit_tail` still points at `literals`, so the list starts at the first glob.
  head->list = literals;
  head->remaining = globs;
}

// Yields one match per call: pass null to start, then the previous result to get the next, until
// null comes back. The head must be finalized first.
zel_version_expr* vers_match(zel_version_expr_head* head, zel_version_expr* prev,
                             const char* name) {
  char* cxx = (head->mask & lang_cplusplus) ? zel_demangle(output_zel, name, 3) : nullptr;
  char* java = (head->mask & lang_java) ? zel_demangle(output_zel, name, 4 | 1) : nullptr;
  // A name that does not demangle is matched in its raw form.
  auto subject = [&](unsigned lang) -> const char* {
    if (lang == lang_cplusplus && cxx) return cxx;
    if (lang == lang_java && java) return java;
    return name;
  };
  zel_version_expr* found = nullptr;
  // The literals by name, C then C++ then Java (resuming after the language of a
  // literal found before); then the globs in order.
  zel_version_expr* glob_from = head->remaining;
  // A glob as `prev` means the literals are already exhausted, so the search goes on just behind
  // it.
  if (prev && !prev->symbol) {
    glob_from = prev->next;
  } else if (head->literals) {
    static constexpr unsigned order[] = {lang_c, lang_cplusplus, lang_java};
    size_t k = 0;
    if (prev)
      while (k < 3 && order[k] != prev->mask) ++k;
    // After a C++ literal `k` is 1, so only Java is still tried before the globs.
    for (k = prev ? k + 1 : 0; k < 3 && !found; ++k)
      if (head->mask & order[k]) found = find_literal(head, subject(order[k]), order[k]);
  }
  if (!found)
    for (zel_version_expr* e = glob_from; e && !found; e = e->next)
      if (strcmp(e->pattern, "*") == 0 || fnmatch(e->pattern, subject(e->mask), 0) == 0)
        found = e;
  free(cxx);
  free(java);
  return found;
}

void vers_register_node(const char* tag, zel_version_tree* node, zel_version_deps* deps) {
  if (!tag) tag = "";
  // Looking at the first node is enough: an anonymous node is accepted only into an empty list and
  // blocks later ones, so it can only stand first.
  if ((*tag == '\0' && version_list) || (*tag && version_list && *version_list->name == '\0')) {
    link_report("%X%P: anonymous version tag cannot be combined with other version tags\n");
    return;
  }
  if (*tag)
    for (zel_version_tree* t = version_list; t; t = t->next)
      if (strcmp(t->name, tag) == 0) link_report("%X%P: duplicate version tag `%s'\n", tag);
  // Must come before the checks below, which read the tables and `remaining` chains made here.
  vers_finalize_head(&node->globals);
  vers_finalize_head(&node->locals);
  // Only opposite scopes are compared, against earlier nodes; the new node is linked in afterwards
  // and never meets itself.
  for (zel_version_tree* t = version_list; t; t = t->next) {
    check_against(&node->globals, &t->locals);
    check_against(&node->locals, &t->globals);
  }
  node->deps = deps;
  node->name = tag;
  // Named nodes count up from 1 and the anonymous one gets 0.
  node->vernum = *tag ? ++version_count : 0;
  zel_version_tree** tail = &version_list;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
}

void dynlist_append(zel_version_expr* patterns) {
  if (link_info.dynamic_list) {
    // The new patterns go in front of the existing ones, so their last element has to be found to
    // join the chains. An empty chain changes nothing.
    zel_version_expr* last = patterns;
    while (last && last->next) last = last->next;
    if (last) {
      last->next = link_info.dynamic_list->head.list;
      link_info.dynamic_list->head.list = patterns;
    }
    return;
  }
  auto* d = stat_new<zel_dynamic_list>();
  d->head.list = patterns;
  d->match = vers_match;
  link_info.dynamic_list = d;
}

void dynlist_add_cpp_new() {
  // Matched against demangled names because of the C++ mask, so `operator new*` also takes in
  // `operator new[]`.
  zel_version_expr* e = vers_new_pattern(nullptr, "operator new*", "C++", false);
  e = vers_new_pattern(e, "operator delete*", "C++", false);
  dynlist_append(e);
}

void dynlist_add_cpp_typeinfo() {
  // These fit demangled names such as `typeinfo for Foo`, the readable form of `_ZTI3Foo`.
  zel_version_expr* e = vers_new_pattern(nullptr, "typeinfo name for*", "C++", false);
  e = vers_new_pattern(e, "typeinfo for*", "C++", false);
  dynlist_append(e);
}
