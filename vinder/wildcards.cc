// Matching input sections to wildcard statements and attaching them to their output
// sections, in the order the SORT forms ask, with the flags of the inputs merged into
// the output section.
#include "vinder/placement.h"

#include <algorithm>
#include <cstring>
#include <fnmatch.h>

#include <span>
#include <vector>

#include "vinder/config.h"
#include "vinder/load.h"
#include "vinder/messages.h"
#include "vinder/script/tokens.h"
#include "zel/arch.h"
#include "zel/flags.h"

lang_output_section_statement_type* default_common_section;
bool empty_sections_dropped;

namespace {

bool has_wildcard(const char* name) { return strpbrk(name, "*?[") != nullptr; }

// Compares the literal head of the pattern first: most names differ there, and the
// shell-pattern match then only sees the rest.
bool name_matches(const char* pattern, const char* name) {
  const char* p = pattern;
  const char* n = name;
  for (; *p && *p != '*' && *p != '?' && *p != '[' && *p != '\\'; ++p, ++n)
    if (*p != *n) return false;
  if (!*p) return *n == '\0';
  return fnmatch(p, n, 0) == 0;
}

typedef void (*wildcard_callback)(lang_wild_statement_type*, wildcard_list*, zel_section*,
                                  lang_input_statement_type*, void*);

void consider_section(lang_wild_statement_type* w, wildcard_list* spec, zel_section* s,
                      lang_input_statement_type* file, wildcard_callback cb, void* data) {
  if (spec) {
    for (name_list* ex = spec->spec.exclude_name_list; ex; ex = ex->next) {
      if (name_matches(ex->name, file->filename)) return;
      zel* archive = file->the_zel ? file->the_zel->containing_archive : nullptr;
      if (archive && name_matches(ex->name, archive->filename)) return;
    }
  }
  cb(w, spec, s, file, data);
}

// The first four bytes of a name (zero after its end), and of a pattern the bytes of its
// literal head with the mask that covers them: a name whose head differs cannot match,
// and the walker finds that out without reading the section or its name.
uint32_t name_head(const char* name) {
  uint32_t h = 0;
  for (unsigned i = 0; i < 4 && name[i]; ++i) h |= static_cast<uint32_t>(static_cast<uint8_t>(name[i])) << (8 * i);
  return h;
}

void pattern_head(const char* p, uint32_t* value, uint32_t* mask) {
  *value = *mask = 0;
  for (unsigned i = 0; i < 4; ++i) {
    char c = p[i];
    if (c == '*' || c == '?' || c == '[' || c == '\\') return;
    *value |= static_cast<uint32_t>(static_cast<uint8_t>(c)) << (8 * i);
    *mask |= 0xffu << (8 * i);
    if (c == '\0') return;
  }
}

}  // namespace

struct section_head {
  uint32_t head;
  zel_section* section;
};

namespace {

// The file's sections in order with their name heads, kept with its statement.
std::span<const section_head> sections_of(lang_input_statement_type* file) {
  zel* f = file->the_zel;
  if (!file->section_heads || file->section_head_count != f->section_count) {
    uint32_t n = 0;
    for (zel_section* s = f->sections; s; s = s->next) ++n;
    auto* heads = static_cast<section_head*>(stat_alloc(sizeof(section_head) * (n ? n : 1)));
    n = 0;
    for (zel_section* s = f->sections; s; s = s->next) heads[n++] = {name_head(s->name), s};
    file->section_heads = heads;
    file->section_head_count = f->section_count;
    if (n != f->section_count) file->section_head_count = n;
  }
  return {file->section_heads, file->section_head_count};
}

void walk_sections(lang_wild_statement_type* w, lang_input_statement_type* file,
                   wildcard_callback cb, void* data) {
  // A shared object's sections stay in it: the loader maps it.
  if (file->just_syms_flag || (file->the_zel->flags & DYNAMIC)) return;
  std::span<const section_head> sections = sections_of(file);
  if (!w->section_list) {
    for (const section_head& e : sections) cb(w, nullptr, e.section, file, data);
    return;
  }
  struct spec_head {
    wildcard_list* spec;
    uint32_t value, mask;
  };
  std::vector<spec_head> specs;
  for (wildcard_list* spec = w->section_list; spec; spec = spec->next) {
    spec_head h{spec, 0, 0};
    if (spec->spec.name) pattern_head(spec->spec.name, &h.value, &h.mask);
    specs.push_back(h);
  }
  for (const section_head& e : sections)
    for (const spec_head& h : specs)
      if ((e.head & h.mask) == h.value &&
          (!h.spec->spec.name || name_matches(h.spec->spec.name, e.section->name)))
        consider_section(w, h.spec, e.section, file, cb, data);
}

void walk_file(lang_wild_statement_type* w, lang_input_statement_type* file, wildcard_callback cb,
               void* data) {
  if (!file->the_zel) return;
  if (file->the_zel->format != zel_archive) {
    walk_sections(w, file, cb, data);
    return;
  }
  for (zel* member = zel_openr_next_archived_file(file->the_zel, nullptr); member;
       member = zel_openr_next_archived_file(file->the_zel, member)) {
    if (member->user_data)
      walk_sections(w, static_cast<lang_input_statement_type*>(member->user_data), cb, data);
  }
}

void walk_wildcard(lang_wild_statement_type* w, wildcard_callback cb, void* data) {
  if (!w->filename) {
    for (lang_statement_union_type* f = file_chain.head; f; f = f->input_statement.next)
      walk_file(w, &f->input_statement, cb, data);
  } else if (has_wildcard(w->filename)) {
    for (lang_statement_union_type* f = file_chain.head; f; f = f->input_statement.next)
      if (fnmatch(w->filename, f->input_statement.filename, 0) == 0)
        walk_file(w, &f->input_statement, cb, data);
  } else if (lang_input_statement_type* f = lang_load_named_file(w->filename)) {
    walk_file(w, f, cb, data);
  }
}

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

const char* file_key(lang_input_statement_type* f) {
  zel* archive = f->the_zel ? f->the_zel->containing_archive : nullptr;
  return archive ? archive->filename : f->filename;
}

struct place_data {
  lang_output_section_statement_type* os;
  // Every section pattern sorts by this one kind and the statement is not sorted by file:
  // sections are appended as they match and the children sorted once at the end.
  bool sort_at_end;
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

void place_matched_section(lang_wild_statement_type* w, wildcard_list* spec, zel_section* s,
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

void place_wild(lang_wild_statement_type* w, lang_output_section_statement_type* os) {
  // Inserting every section at its sorted place scans the children each time: a statement
  // that sorts thousands of sections by one key sorts them once instead.
  sort_type kind = single_sort_kind(w);
  place_data d{os, kind != sort_none && !w->filenames_sorted && !w->children.head};
  walk_wildcard(w, place_matched_section, &d);
  if (d.sort_at_end) sort_children(w, kind);
  if (!default_common_section)
    for (wildcard_list* l = w->section_list; l; l = l->next)
      if (l->spec.name && strcmp(l->spec.name, "COMMON") == 0) default_common_section = os;
}

void clear_readonly_if_writable(lang_wild_statement_type*, wildcard_list*, zel_section* s,
                                lang_input_statement_type*, void* data) {
  if (lang_section_is_unique(s) || s->output_section) return;
  if (!(s->flags & SEC_READONLY)) *static_cast<bool*>(data) = false;
}

void check_constraint_inputs(lang_statement_union_type* s, bool* all_readonly) {
  for (; s; s = s->header.next) {
    if (s->header.type == lang_wild_statement_enum)
      walk_wildcard(&s->wild_statement, clear_readonly_if_writable, all_readonly);
    else if (s->header.type == lang_group_statement_enum)
      check_constraint_inputs(s->group_statement.children.head, all_readonly);
  }
}

void mark_keep(lang_wild_statement_type*, wildcard_list*, zel_section* s,
               lang_input_statement_type*, void*) {
  s->flags |= SEC_KEEP;
}

}  // namespace

bool lang_section_is_unique(zel_section* s) {
  if (link_info.relocatable && zel_is_group_section(s->owner, s)) return true;
  for (name_list* n = unique_section_list; n; n = n->next)
    if (name_matches(n->name, s->name)) return true;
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
          check_constraint_inputs(t->children.head, &all_readonly);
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
        if (s->wild_statement.keep_sections) walk_wildcard(&s->wild_statement, mark_keep, nullptr);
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

// The walker of a wildcard statement: every statement uses the general one.
void lang_prepare_wild_statement(lang_wild_statement_type*) {}
