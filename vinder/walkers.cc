// The section walkers of wildcard statements. Every wildcard statement visits every
// section of every file it names, once to place them and again for constraints and KEEP,
// so the common shapes get walkers of their own: a literal name is looked up in the
// file's section table, and a prefix pattern such as .text.* costs one four-byte compare
// for most sections. Everything else goes through the general walker, which still tests
// a pattern's literal head before any shell-pattern match.
#include "vinder/walkers.h"

#include <cstring>
#include <fnmatch.h>

#include <span>

#include "vinder/load.h"
#include "zel/flags.h"

namespace {

bool has_wildcard(const char* name) { return strpbrk(name, "*?[") != nullptr; }

// The first four bytes of a name, zero after its end.
uint32_t name_head(const char* name) {
  uint32_t h = 0;
  for (unsigned i = 0; i < 4 && name[i]; ++i)
    h |= static_cast<uint32_t>(static_cast<uint8_t>(name[i])) << (8 * i);
  return h;
}

// The bytes of a pattern's literal head among its first four, and the mask covering them
// (the terminating NUL of a literal name included).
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

// A prefix pattern: at least four literal characters, then one asterisk that ends it.
bool is_prefix_pattern(const char* name) {
  size_t literal = strcspn(name, "*?[");
  return literal >= 4 && name[literal] == '*' && name[literal + 1] == '\0';
}

// The length of a name's literal part, counting the terminating NUL of a literal name.
size_t literal_length(const char* name) {
  size_t literal = strcspn(name, "*?[");
  return name[literal] ? literal : literal + 1;
}

}  // namespace

struct section_head {
  uint32_t head;
  zel_section* section;
};

namespace {

// The file's sections in order with their name heads, kept with its statement (made on
// the first walk, again when the file has gained sections since).
std::span<const section_head> sections_of(lang_input_statement_type* file) {
  zel* f = file->the_zel;
  if (!file->section_heads || file->section_head_count != f->section_count) {
    uint32_t n = 0;
    for (zel_section* s = f->sections; s; s = s->next) ++n;
    auto* heads = static_cast<section_head*>(stat_alloc(sizeof(section_head) * (n ? n : 1)));
    n = 0;
    for (zel_section* s = f->sections; s; s = s->next) heads[n++] = {name_head(s->name), s};
    file->section_heads = heads;
    file->section_head_count = n;
  }
  return {file->section_heads, file->section_head_count};
}

bool count_section(zel*, zel_section*, void* count) {
  ++*static_cast<unsigned*>(count);
  return false;
}

// The rest of a prefix pattern after its first four characters, which the caller has
// compared through the name heads.
bool prefix_tail_matches(const char* pattern, const char* name) {
  for (size_t i = 4; pattern[i] != '*'; ++i)
    if (pattern[i] != name[i]) return false;
  return true;
}

// The specialised walkers' common body: `literals` literal slots, then `prefixes` prefix
// slots. A literal name found twice in the file leaves the file to the general walker.
void walk_literals_and_prefixes(lang_wild_statement_type* w, lang_input_statement_type* file,
                                lang_wildcard_callback callback, void* data, unsigned literals,
                                unsigned prefixes) {
  zel_section* found[2] = {nullptr, nullptr};
  for (unsigned i = 0; i < literals; ++i) {
    bool multiple;
    found[i] = lang_find_section_named(file->the_zel, w->handler_data[i]->spec.name, &multiple);
    if (multiple) {
      walk_general(w, file, callback, data);
      return;
    }
  }
  if (prefixes == 0) {
    if (found[0]) lang_consider_section(w, w->handler_data[0], found[0], file, callback, data);
    return;
  }
  wildcard_list* const* prefix = w->handler_data + literals;
  for (const section_head& e : sections_of(file)) {
    unsigned i = 0;
    while (i < literals && e.section != found[i]) ++i;
    if (i < literals) {
      lang_consider_section(w, w->handler_data[i], e.section, file, callback, data);
      continue;
    }
    for (unsigned j = 0; j < prefixes; ++j) {
      if (e.head == prefix[j]->head && prefix_tail_matches(prefix[j]->spec.name, e.section->name)) {
        lang_consider_section(w, prefix[j], e.section, file, callback, data);
        break;
      }
    }
  }
}

}  // namespace

bool lang_name_matches(const char* pattern, const char* name) {
  // Most names differ from a pattern within its literal head; the shell match sees the rest.
  const char* p = pattern;
  const char* n = name;
  for (; *p && *p != '*' && *p != '?' && *p != '[' && *p != '\\'; ++p, ++n)
    if (*p != *n) return false;
  if (!*p) return *n == '\0';
  if (!has_wildcard(p)) return strcmp(p, n) == 0;
  return fnmatch(p, n, 0) == 0;
}

zel_section* lang_find_section_named(zel* file, const char* name, bool* multiple) {
  unsigned count = 0;
  zel_get_section_by_name_if(file, name, count_section, &count);
  *multiple = count > 1;
  return count ? zel_get_section_by_name(file, name) : nullptr;
}

bool prefix_pattern_match(const char* pattern, const char* name) {
  for (size_t i = 0; i < 4; ++i)
    if (pattern[i] != name[i]) return false;
  return prefix_tail_matches(pattern, name);
}

void lang_consider_section(lang_wild_statement_type* w, wildcard_list* spec, zel_section* section,
                           lang_input_statement_type* file, lang_wildcard_callback callback,
                           void* data) {
  if (spec) {
    zel* archive = file->the_zel ? file->the_zel->containing_archive : nullptr;
    for (name_list* ex = spec->spec.exclude_name_list; ex; ex = ex->next)
      if (lang_name_matches(ex->name, file->filename) ||
          (archive && lang_name_matches(ex->name, archive->filename)))
        return;
  }
  callback(w, spec, section, file, data);
}

void walk_general(lang_wild_statement_type* w, lang_input_statement_type* file,
                  lang_wildcard_callback callback, void* data) {
  std::span<const section_head> sections = sections_of(file);
  if (!w->section_list) {
    for (const section_head& e : sections) callback(w, nullptr, e.section, file, data);
    return;
  }
  for (const section_head& e : sections)
    for (wildcard_list* spec = w->section_list; spec; spec = spec->next)
      if ((e.head & spec->head_mask) == spec->head &&
          (!spec->spec.name || lang_name_matches(spec->spec.name, e.section->name)))
        lang_consider_section(w, spec, e.section, file, callback, data);
}

void walk_one_literal(lang_wild_statement_type* w, lang_input_statement_type* file,
                      lang_wildcard_callback callback, void* data) {
  walk_literals_and_prefixes(w, file, callback, data, 1, 0);
}

void walk_one_prefix(lang_wild_statement_type* w, lang_input_statement_type* file,
                     lang_wildcard_callback callback, void* data) {
  walk_literals_and_prefixes(w, file, callback, data, 0, 1);
}

void walk_literal_prefix(lang_wild_statement_type* w, lang_input_statement_type* file,
                         lang_wildcard_callback callback, void* data) {
  walk_literals_and_prefixes(w, file, callback, data, 1, 1);
}

void walk_literal_two_prefixes(lang_wild_statement_type* w, lang_input_statement_type* file,
                               lang_wildcard_callback callback, void* data) {
  walk_literals_and_prefixes(w, file, callback, data, 1, 2);
}

void walk_two_literals_two_prefixes(lang_wild_statement_type* w, lang_input_statement_type* file,
                                    lang_wildcard_callback callback, void* data) {
  walk_literals_and_prefixes(w, file, callback, data, 2, 2);
}

void lang_choose_walker(lang_wild_statement_type* w) {
  w->walk_wild_section_handler = walk_general;
  for (wildcard_list*& slot : w->handler_data) slot = nullptr;
  unsigned count = 0, wild = 0;
  bool general = false;
  for (wildcard_list* l = w->section_list; l; l = l->next) {
    l->head = l->head_mask = 0;
    if (!l->spec.name) {
      general = true;
      continue;
    }
    pattern_head(l->spec.name, &l->head, &l->head_mask);
    ++count;
    if (has_wildcard(l->spec.name)) {
      ++wild;
      if (!is_prefix_pattern(l->spec.name)) general = true;
    }
  }
  if (general || count == 0 || count > 4) return;
  // Two patterns whose literal parts agree as far as the shorter one goes could both
  // match one section.
  for (wildcard_list* a = w->section_list; a; a = a->next) {
    size_t la = literal_length(a->spec.name);
    for (wildcard_list* b = a->next; b; b = b->next) {
      size_t lb = literal_length(b->spec.name);
      if (memcmp(a->spec.name, b->spec.name, la < lb ? la : lb) == 0) return;
    }
  }
  walk_wild_section_handler_t walker;
  switch (256 * count + wild) {
    case 0x100: walker = walk_one_literal; break;
    case 0x101: walker = walk_one_prefix; break;
    case 0x201: walker = walk_literal_prefix; break;
    case 0x302: walker = walk_literal_two_prefixes; break;
    case 0x402: walker = walk_two_literals_two_prefixes; break;
    default: return;
  }
  w->walk_wild_section_handler = walker;
  unsigned slot = 0;
  for (bool wildcards : {false, true})
    for (wildcard_list* l = w->section_list; l; l = l->next)
      if (has_wildcard(l->spec.name) == wildcards) w->handler_data[slot++] = l;
}

void lang_walk_wildcard_sections(lang_wild_statement_type* w, lang_input_statement_type* file,
                                 lang_wildcard_callback callback, void* data) {
  // A shared object's sections stay in it: the loader maps it.
  if (file->just_syms_flag || (file->the_zel->flags & DYNAMIC)) return;
  walk_wild_section_handler_t walker = w->walk_wild_section_handler;
  (walker ? walker : walk_general)(w, file, callback, data);
}

void lang_walk_wildcard_file(lang_wild_statement_type* w, lang_input_statement_type* file,
                             lang_wildcard_callback callback, void* data) {
  if (!file->the_zel) return;
  if (file->the_zel->format != zel_archive) {
    lang_walk_wildcard_sections(w, file, callback, data);
    return;
  }
  for (zel* member = zel_openr_next_archived_file(file->the_zel, nullptr); member;
       member = zel_openr_next_archived_file(file->the_zel, member)) {
    if (member->user_data)
      lang_walk_wildcard_sections(w, static_cast<lang_input_statement_type*>(member->user_data),
                                  callback, data);
  }
}

void lang_walk_wildcard(lang_wild_statement_type* w, lang_wildcard_callback callback, void* data) {
  if (!w->filename) {
    for (lang_statement_union_type* f = file_chain.head; f; f = f->input_statement.next)
      lang_walk_wildcard_file(w, &f->input_statement, callback, data);
  } else if (has_wildcard(w->filename)) {
    for (lang_statement_union_type* f = file_chain.head; f; f = f->input_statement.next)
      if (fnmatch(w->filename, f->input_statement.filename, 0) == 0)
        lang_walk_wildcard_file(w, &f->input_statement, callback, data);
  } else if (lang_input_statement_type* f = lang_load_named_file(w->filename)) {
    lang_walk_wildcard_file(w, f, callback, data);
  }
}
