// Matching input sections to wildcard statements and attaching them to their output
// sections, in the order the SORT forms ask, with the flags of the inputs merged into
// the output section.
#include "vinder/placement.h"

#include <algorithm>
#include <cstring>

#include <set>
#include <vector>

#include "vinder/config.h"
#include "vinder/load.h"
#include "vinder/messages.h"
#include "vinder/script/tokens.h"
#include "vinder/walkers.h"
#include "zel/arch.h"
#include "zel/flags.h"

lang_output_section_statement_type* default_common_section;
bool empty_sections_dropped;

int compare_section(sort_type kind, zel_section* a, zel_section* b) {
  int by_name = strcmp(a->name, b->name);
  int by_align = static_cast<int>(b->alignment_power) - static_cast<int>(a->alignment_power);
  switch (kind) {
    case sort_name: return by_name;
    case sort_alignment: return by_align;
    case sort_name_then_alignment: return by_name ? by_name : by_align;
    case sort_alignment_then_name: return by_align ? by_align : by_name;
    default: VINDER_ABORT();
  }
}

namespace {

const char* file_key(lang_input_statement_type* f) {
  zel* archive = f->the_zel ? f->the_zel->containing_archive : nullptr;
  return archive ? archive->filename : f->filename;
}

// Orders sections by one sort kind.
struct section_order {
  sort_type kind;
  bool operator()(zel_section* a, zel_section* b) const { return compare_section(kind, a, b) < 0; }
};

struct place_data {
  lang_output_section_statement_type* os;
  // Every section pattern sorts by this one kind and the statement is not sorted by file:
  // sections are appended as they match and the children sorted once at the end.
  bool sort_at_end;
  // The sorted fast path's search tree. A section goes after every section that does not
  // sort after it, so that equal keys keep the order they matched in. The tree is
  // balanced: sections that match in nearly sorted order, as generated names of files
  // named alike do, would make a plain one a long chain.
  std::multiset<zel_section*, section_order> tree;
};

// The one sort kind of all of the statement's section patterns, or sort_none.
sort_type single_sort_kind(const lang_wild_statement_type* w) {
  sort_type kind = sort_none;
  for (const wildcard_list* l = w->section_list; l; l = l->next) {
    if (l->spec.sorted == sort_none || (kind != sort_none && l->spec.sorted != kind)) return sort_none;
    kind = l->spec.sorted;
  }
  return kind;
}

// Sorts the children of `w` (input sections only, as the walk made them) by `kind`,
// keeping the order of equal ones: what inserting each before the first greater one gives.
void sort_children(lang_wild_statement_type* w, sort_type kind) {
  std::vector<lang_statement_union_type*> nodes;
  for (lang_statement_union_type* c = w->children.head; c; c = c->header.next) nodes.push_back(c);
  if (nodes.size() < 2) return;
  std::stable_sort(nodes.begin(), nodes.end(), [kind](lang_statement_union_type* a, lang_statement_union_type* b) {
    return compare_section(kind, a->input_section.section, b->input_section.section) < 0;
  });
  lang_statement_union_type** link = &w->children.head;
  for (lang_statement_union_type* n : nodes) {
    *link = n;
    link = &n->header.next;
  }
  *link = nullptr;
  w->children.tail = link;
}

// The sorted fast path: the section joins the statement's search tree.
void lang_place_matched_section_sorted(lang_wild_statement_type*, wildcard_list*, zel_section* s,
                                       lang_input_statement_type*, void* data) {
  auto* d = static_cast<place_data*>(data);
  if (!lang_section_is_unique(s)) d->tree.insert(s);
}

// Attaches the tree's sections in order to the statement's children and empties the tree.
void lang_flush_sorted_sections(lang_wild_statement_type* w, place_data* d) {
  for (zel_section* s : d->tree) lang_attach_input_section(&w->children, s, d->os);
  d->tree.clear();
}

void lang_place_matched_section(lang_wild_statement_type* w, wildcard_list* spec, zel_section* s,
                                lang_input_statement_type* file, void* data) {
  auto* d = static_cast<place_data*>(data);
  if (lang_section_is_unique(s)) return;
  sort_type kind = spec && !d->sort_at_end ? spec->spec.sorted : sort_none;
  lang_statement_union_type** link = w->children.tail;
  if (w->filenames_sorted || kind != sort_none) {
    for (link = &w->children.head; *link; link = &(*link)->header.next) {
      if ((*link)->header.type != lang_input_section_enum) continue;
      zel_section* other = (*link)->input_section.section;
      if (w->filenames_sorted) {
        auto* of = static_cast<lang_input_statement_type*>(other->owner->user_data);
        int c = strcmp(file_key(file), file_key(of));
        if (c == 0 && (file->the_zel->containing_archive || other->owner->containing_archive))
          c = strcmp(file->filename, of->filename);
        if (c > 0) continue;
        if (c < 0) break;
      }
      if (kind != sort_none && compare_section(kind, s, other) < 0) break;
    }
  }
  lang_statement_list_type one;
  lang_list_init(&one);
  lang_attach_input_section(&one, s, d->os);
  if (!one.head) return;
  VINDER_ASSERT(one.head->header.next == nullptr);
  one.head->header.next = *link;
  if (!*link) w->children.tail = &one.head->header.next;
  *link = one.head;
}

bool has_specialised_walker(const lang_wild_statement_type* w) {
  return w->walk_wild_section_handler && w->walk_wild_section_handler != walk_general;
}

void place_wild(lang_wild_statement_type* w, lang_output_section_statement_type* os) {
  sort_type kind = single_sort_kind(w);
  place_data d{os, false, std::multiset<zel_section*, section_order>(section_order{kind})};
  // The fast path takes statements whose patterns all sort by name alike (the tree, which
  // sorts by one key, then places every section where inserting it into the children
  // would); statements whose patterns sort by different keys, or not at all, are placed
  // by insertion whatever their walker.
  if (has_specialised_walker(w) && kind == sort_name && !w->filenames_sorted) {
    lang_walk_wildcard(w, lang_place_matched_section_sorted, &d);
    lang_flush_sorted_sections(w, &d);
  } else {
    // Inserting every section at its sorted place scans the children each time: a
    // statement that sorts thousands of sections by one key sorts them once instead.
    d.sort_at_end = kind != sort_none && !w->filenames_sorted && !w->children.head;
    lang_walk_wildcard(w, lang_place_matched_section, &d);
    if (d.sort_at_end) sort_children(w, kind);
  }
  if (!default_common_section)
    for (wildcard_list* l = w->section_list; l; l = l->next)
      if (l->spec.name && strcmp(l->spec.name, "COMMON") == 0) default_common_section = os;
}

void clear_readonly_if_writable(lang_wild_statement_type*, wildcard_list*, zel_section* s,
                                lang_input_statement_type*, void* data) {
  if (lang_section_is_unique(s) || s->output_section) return;
  if (!(s->flags & SEC_READONLY)) *static_cast<bool*>(data) = false;
}

void lang_check_constraint_inputs(lang_statement_union_type* s, bool* all_readonly) {
  for (; s; s = s->header.next) {
    if (s->header.type == lang_wild_statement_enum)
      lang_walk_wildcard(&s->wild_statement, clear_readonly_if_writable, all_readonly);
    else if (s->header.type == lang_group_statement_enum)
      lang_check_constraint_inputs(s->group_statement.children.head, all_readonly);
  }
}

void mark_keep(lang_wild_statement_type*, wildcard_list*, zel_section* s,
               lang_input_statement_type*, void*) {
  s->flags |= SEC_KEEP;
}

}  // namespace

void lang_map_list_append(zel_section* out, zel_section* s) {
  zel_section* last = out->link_list_tail.s;
  out->link_list_tail.s = s;
  s->link_list_head.s = nullptr;
  s->link_list_tail.s = last;
  if (last) last->link_list_head.s = s;
  else out->link_list_head.s = s;
}

void lang_clear_map_lists() {
  for (lang_output_section_statement_type* os = output_section_list_head; os; os = os->next)
    if (zel_section* o = os->zel_section_; o && !zel_is_abs_section(o))
      o->link_list_head.s = o->link_list_tail.s = nullptr;
  empty_sections_dropped = true;
}

bool lang_section_is_unique(zel_section* s) {
  if (link_info.relocatable && zel_is_group_section(s->owner, s)) return true;
  for (name_list* n = unique_section_list; n; n = n->next)
    if (lang_name_matches(n->name, s->name)) return true;
  return false;
}

void lang_attach_input_section(lang_statement_list_type* list, zel_section* s,
                               lang_output_section_statement_type* os) {
  if ((s->flags & SEC_EXCLUDE) || strcmp(os->name, "/DISCARD/") == 0 ||
      ((link_info.strip == zel_strip_debugger || link_info.strip == zel_strip_all) &&
       (s->flags & SEC_DEBUGGING))) {
    if (!s->output_section) s->output_section = &zel_abs_section;
    return;
  }
  if (s->output_section) return;
  uint32_t flags = s->flags & ~SEC_NEVER_LOAD;
  if (os->sectype == noload_section) flags = (flags & ~SEC_LOAD) | SEC_NEVER_LOAD;
  else if (os->sectype == noalloc_section) flags &= ~SEC_ALLOC;
  if (!os->zel_section_) lang_realize_output_section(os, s, flags);
  zel_section* out = os->zel_section_;
  bool first = !out->linker_has_input;
  out->linker_has_input = 1;
  if (!link_info.relocatable && !empty_sections_dropped) lang_map_list_append(out, s);
  auto* stmt = &lang_new_statement(lang_input_section_enum, sizeof(lang_input_section_type), list)
                    ->input_section;
  stmt->section = s;
  s->output_section = out;
  if (!link_info.relocatable) flags &= ~(SEC_LINK_ONCE | SEC_LINK_DUPLICATES);
  if (!first && !(out->flags & SEC_READONLY)) flags &= ~SEC_READONLY;
  if (!first && (((flags ^ out->flags) & (SEC_MERGE | SEC_STRINGS)) ||
                 ((flags & SEC_MERGE) && out->entry_size != s->entry_size))) {
    out->flags &= ~(SEC_MERGE | SEC_STRINGS);
    flags &= ~(SEC_MERGE | SEC_STRINGS);
  }
  out->flags |= flags;
  if (flags & SEC_MERGE) out->entry_size = s->entry_size;
  if (!(flags & SEC_READONLY)) out->flags &= ~SEC_READONLY;
  if (s->alignment_power > out->alignment_power) out->alignment_power = s->alignment_power;
}

void lang_map_inputs(lang_statement_union_type* s, lang_output_section_statement_type* os) {
  for (; s; s = s->header.next) {
    switch (s->header.type) {
      case lang_wild_statement_enum: place_wild(&s->wild_statement, os); break;
      case lang_constructors_statement_enum: lang_map_inputs(constructor_list.head, os); break;
      case lang_output_section_statement_enum: {
        lang_output_section_statement_type* t = &s->output_section_statement;
        if (t->constraint == -1 || t->constraint == SPECIAL) break;
        if (t->constraint) {
          bool all_readonly = true;
          lang_check_constraint_inputs(t->children.head, &all_readonly);
          if ((t->constraint == ONLY_IF_RW && all_readonly) ||
              (t->constraint == ONLY_IF_RO && !all_readonly)) {
            t->constraint = -1;
            break;
          }
          t->all_input_readonly = all_readonly;
        }
        lang_map_inputs(t->children.head, t);
        break;
      }
      case lang_group_statement_enum: lang_map_inputs(s->group_statement.children.head, os); break;
      case lang_data_statement_enum: {
        expr_prepare_sections(s->data_statement.exp);
        uint32_t flags = SEC_HAS_CONTENTS;
        if (!(os->flags & SEC_NEVER_LOAD)) flags |= SEC_ALLOC | SEC_LOAD;
        if (!os->zel_section_) lang_realize_output_section(os, nullptr, flags);
        else os->zel_section_->flags |= flags;
        break;
      }
      case lang_fill_statement_enum:
      case lang_object_symbols_statement_enum:
      case lang_reloc_statement_enum:
      case lang_padding_statement_enum:
      case lang_input_statement_enum:
        if (!os->zel_section_) lang_realize_output_section(os, nullptr, 0);
        break;
      case lang_assignment_statement_enum:
        if (!os->zel_section_) lang_realize_output_section(os, nullptr, 0);
        expr_prepare_sections(s->assignment_statement.exp);
        break;
      case lang_address_statement_enum: {
        lang_address_statement_type* a = &s->address_statement;
        if (a->segment && a->segment->used) break;
        lang_output_section_statement_type* t = lang_output_section_by_name(a->section_name);
        if (!t->zel_section_) lang_realize_output_section(t, nullptr, 0);
        t->addr_tree = a->address;
        break;
      }
      case lang_unused_statement_enum: VINDER_ABORT();
      default: break;
    }
  }
}

void lang_mark_kept_sections(lang_statement_union_type* s) {
  for (; s; s = s->header.next) {
    switch (s->header.type) {
      case lang_wild_statement_enum:
        if (s->wild_statement.keep_sections) lang_walk_wildcard(&s->wild_statement, mark_keep, nullptr);
        break;
      case lang_output_section_statement_enum:
        lang_mark_kept_sections(s->output_section_statement.children.head);
        break;
      case lang_group_statement_enum: lang_mark_kept_sections(s->group_statement.children.head); break;
      case lang_constructors_statement_enum: lang_mark_kept_sections(constructor_list.head); break;
      default: break;
    }
  }
}

void lang_apply_sort_option(lang_statement_union_type* s) {
  if (command_line.section_sort == sort_by_none) return;
  for (; s; s = s->header.next) {
    switch (s->header.type) {
      case lang_wild_statement_enum:
        for (wildcard_list* l = s->wild_statement.section_list; l; l = l->next) {
          sort_type& k = l->spec.sorted;
          if (k == sort_none)
            k = command_line.section_sort == sort_by_name ? sort_name : sort_alignment;
          else if (k == sort_name && command_line.section_sort == sort_by_alignment)
            k = sort_name_then_alignment;
          else if (k == sort_alignment && command_line.section_sort == sort_by_name)
            k = sort_alignment_then_name;
        }
        break;
      case lang_output_section_statement_enum:
        lang_apply_sort_option(s->output_section_statement.children.head);
        break;
      case lang_group_statement_enum: lang_apply_sort_option(s->group_statement.children.head); break;
      case lang_constructors_statement_enum: lang_apply_sort_option(constructor_list.head); break;
      default: break;
    }
  }
}

