// Version nodes and pattern lists.
#include "vinder/versions.h"

#include <cstdlib>
#include <cstring>
#include <fnmatch.h>
#include <strings.h>

#include "support/xmalloc.h"
#include "support/xstring.h"
#include "vinder/config.h"
#include "vinder/emul/emulation.h"
#include "vinder/messages.h"
#include "vinder/script/tree.h"
#include "zel/zel.h"

zel_version_tree* version_list;
unsigned version_count;

namespace {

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

bool same_literal(const zel_version_expr* a, const zel_version_expr* b) {
  return a->symbol && b->symbol && a->mask == b->mask && strcmp(a->symbol, b->symbol) == 0;
}
bool same_glob(const zel_version_expr* a, const zel_version_expr* b) {
  return !a->symbol && !b->symbol && a->pattern && b->pattern && a->mask == b->mask &&
         strcmp(a->pattern, b->pattern) == 0;
}

void check_against(zel_version_expr_head* mine, zel_version_expr_head* theirs) {
  for (zel_version_expr* e = mine->list; e; e = e->next)
    for (zel_version_expr* o = theirs->list; o; o = o->next)
      if (same_literal(e, o) || same_glob(e, o))
        link_report("%X%P: duplicate expression `%s' in version information\n",
                    e->symbol ? e->symbol : e->pattern);
}

}  // namespace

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

zel_version_deps* vers_add_dependency(zel_version_deps* list, const char* tag) {
  auto* d = stat_new<zel_version_deps>();
  d->next = list;
  for (zel_version_tree* t = version_list; t; t = t->next)
    if (strcmp(t->name, tag) == 0) d->version_needed = t;
  if (!d->version_needed) link_report("%X%P: unable to find version dependency `%s'\n", tag);
  return d;
}

void vers_finalize_head(zel_version_expr_head* head) {
  // Literals first (each symbol and language once), then the globs in their order.
  zel_version_expr* literals = nullptr;
  zel_version_expr** lit_tail = &literals;
  zel_version_expr* globs = nullptr;
  zel_version_expr** glob_tail = &globs;
  head->mask = 0;
  for (zel_version_expr* e = head->list; e;) {
    zel_version_expr* next = e->next;
    e->next = nullptr;
    head->mask |= e->mask;
    if (e->symbol) {
      bool dup = false;
      for (zel_version_expr* l = literals; l; l = l->next) dup |= same_literal(l, e);
      if (!dup) {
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
  head->list = literals;
  head->remaining = globs;
}

zel_version_expr* vers_match(zel_version_expr_head* head, zel_version_expr* prev,
                             const char* name) {
  char* cxx = (head->mask & lang_cplusplus) ? zel_demangle(output_zel, name, 3) : nullptr;
  char* java = (head->mask & lang_java) ? zel_demangle(output_zel, name, 4 | 1) : nullptr;
  zel_version_expr* found = nullptr;
  for (zel_version_expr* e = prev ? prev->next : head->list; e && !found; e = e->next) {
    const char* subject = e->mask == lang_cplusplus ? (cxx ? cxx : name)
                          : e->mask == lang_java   ? (java ? java : name)
                                                   : name;
    if (e->symbol ? strcmp(e->symbol, subject) == 0
                  : strcmp(e->pattern, "*") == 0 || fnmatch(e->pattern, subject, 0) == 0)
      found = e;
  }
  free(cxx);
  free(java);
  return found;
}

void vers_register_node(const char* tag, zel_version_tree* node, zel_version_deps* deps) {
  if (!tag) tag = "";
  if ((*tag == '\0' && version_list) || (*tag && version_list && *version_list->name == '\0')) {
    link_report("%X%P: anonymous version tag cannot be combined with other version tags\n");
    return;
  }
  if (*tag)
    for (zel_version_tree* t = version_list; t; t = t->next)
      if (strcmp(t->name, tag) == 0) link_report("%X%P: duplicate version tag `%s'\n", tag);
  vers_finalize_head(&node->globals);
  vers_finalize_head(&node->locals);
  for (zel_version_tree* t = version_list; t; t = t->next) {
    check_against(&node->globals, &t->locals);
    check_against(&node->locals, &t->globals);
  }
  node->deps = deps;
  node->name = tag;
  node->vernum = *tag ? ++version_count : 0;
  zel_version_tree** tail = &version_list;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
}

void dynlist_append(zel_version_expr* patterns) {
  if (link_info.dynamic_list) {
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
  zel_version_expr* e = vers_new_pattern(nullptr, "operator new*", "C++", false);
  e = vers_new_pattern(e, "operator delete*", "C++", false);
  dynlist_append(e);
}

void dynlist_add_cpp_typeinfo() {
  zel_version_expr* e = vers_new_pattern(nullptr, "typeinfo name for*", "C++", false);
  e = vers_new_pattern(e, "typeinfo for*", "C++", false);
  dynlist_append(e);
}
