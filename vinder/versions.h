// Version scripts and dynamic lists: pattern lists tied to a language, version nodes
// registered in script order, and the dynamic list the ELF back end consults.
#pragma once

#include "zel/link/link.h"

enum vers_language : unsigned { lang_c = 1, lang_cplusplus = 2, lang_java = 4 };

struct zel_version_expr {
  zel_version_expr* next;
  const char* pattern;  // null for a literal given in quotes
  const char* symbol;   // the literal to look up, or null for a glob
  unsigned symver : 1;
  unsigned script : 1;
  unsigned mask : 3;
};

struct zel_version_tree;

struct zel_version_expr_head {
  zel_version_expr* list;
  zel_version_expr* remaining;  // the globs, after finalizing
  unsigned mask;
};

struct zel_version_deps {
  zel_version_deps* next;
  zel_version_tree* version_needed;
};

struct zel_version_tree {
  zel_version_tree* next;
  const char* name;
  unsigned vernum;
  zel_version_expr_head globals;
  zel_version_expr_head locals;
  zel_version_deps* deps;
  int name_indx;
  bool used;
  zel_version_expr* (*match)(zel_version_expr_head*, zel_version_expr*, const char*);
};

struct zel_dynamic_list {
  zel_version_expr_head head;
  zel_version_expr* (*match)(zel_version_expr_head*, zel_version_expr*, const char*);
};

extern zel_version_tree* version_list;
extern unsigned version_count;

zel_version_expr* vers_new_pattern(zel_version_expr* list, const char* text, const char* lang,
                                   bool literal);
zel_version_tree* vers_new_node(zel_version_expr* globals, zel_version_expr* locals);
zel_version_deps* vers_add_dependency(zel_version_deps* list, const char* tag);
void vers_register_node(const char* tag, zel_version_tree* node, zel_version_deps* deps);
void vers_finalize_head(zel_version_expr_head* head);
zel_version_expr* vers_match(zel_version_expr_head* head, zel_version_expr* prev, const char* name);
void dynlist_append(zel_version_expr* patterns);
void dynlist_add_cpp_new();
void dynlist_add_cpp_typeinfo();
