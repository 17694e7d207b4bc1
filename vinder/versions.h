// Version scripts and dynamic lists: pattern lists tied to a language, version nodes
// registered in script order, and the dynamic list the ELF back end consults.
#pragma once

#include "zel/link/link.h"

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
