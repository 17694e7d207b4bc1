// The section walkers of wildcard statements. Every wildcard statement visits every
// section of every file it names, once to place them and again for constraints and KEEP,
// so the common shapes get walkers of their own: a literal name is looked up in the
// file's section table, and a prefix pattern such as .text.* costs one four-byte compare
// for most sections. Everything else goes through the general walker, which still tests
// a pattern's literal head before any shell-pattern match. Each file keeps an index of
// which name heads and names its sections have, so that most statements (the default
// scripts name dozens of sections most files lack) leave a file after a bit test.
#include "vinder/walkers.h"

#include <bit>
#include <cstring>
#include <fnmatch.h>

#include <span>
#include <string_view>

#include "vinder/load.h"
#include "zel/flags.h"

namespace {

bool has_wildcard(const char* name) { return strpbrk(name, "*?[") != nullptr; }

// Four bytes of a name from `name`, zero after its end.
uint32_t name_word(const char* name) {
  uint32_t h = 0;
  for (unsigned i = 0; i < 4 && name[i]; ++i)
    h |= static_cast<uint32_t>(static_cast<uint8_t>(name[i])) << (8 * i);
  return h;
}

// The first four bytes of a name, zero after its end.
uint32_t name_head(const char* name) { return name_word(name); }

// What a file's index of section names keeps of a name: its first eight bytes and its
// length, mixed.
uint32_t name_key(const char* name) {
  size_t length = strlen(name);
  uint32_t key = name_word(name) * 0x9e3779b1u;
  if (length > 4) key ^= name_word(name + 4) * 0x85ebca77u;
  return key ^ static_cast<uint32_t>(length) * 0xc2b2ae3du;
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
  uint32_t second;  // the name's next four bytes, zero after its end
  zel_section* section;
};

// One bit for each head and for each name key among a file's sections: a literal name or
// a prefix whose bit is clear matches none of them, and the walker need not look.
struct section_index {
  static constexpr uint32_t kHeadBits = 256, kNameBits = 512;
  uint32_t count;
  uint32_t built_for;  // the file's section count when the index was made
  uint32_t heads_seen[kHeadBits / 32];
  uint32_t names_seen[kNameBits / 32];
  section_head* heads;
};

namespace {

uint32_t head_bit(uint32_t head) { return (head * 0x9e3779b1u) >> 24; }
uint32_t name_bit(uint32_t key) { return key >> 23; }
bool bit_set(const uint32_t* bits, uint32_t bit) { return bits[bit / 32] >> (bit % 32) & 1; }
void set_bit(uint32_t* bits, uint32_t bit) { bits[bit / 32] |= uint32_t{1} << (bit % 32); }

// The file's index, kept with its statement.
const section_index& index_of(lang_input_statement_type* file) {
  zel* f = file->the_zel;
  section_index* x = file->section_index;
  if (!x || x->built_for != f->section_count) {
    uint32_t n = 0;
    for (zel_section* s = f->sections; s; s = s->next) ++n;
    x = static_cast<section_index*>(stat_alloc(sizeof(section_index)));
    *x = {};
    x->heads = static_cast<section_head*>(stat_alloc(sizeof(section_head) * (n ? n : 1)));
    x->built_for = f->section_count;
    for (zel_section* s = f->sections; s; s = s->next) {
      uint32_t head = name_head(s->name);
      uint32_t second = head >> 24 ? name_word(s->name + 4) : 0;
      x->heads[x->count++] = {head, second, s};
      set_bit(x->heads_seen, head_bit(head));
      set_bit(x->names_seen, name_bit(name_key(s->name)));
    }
    file->section_index = x;
  }
  return *x;
}

// Keeps the first section of the name and stops at the second.
struct first_named {
  zel_section* first = nullptr;
  bool multiple = false;
};

bool note_section(zel*, zel_section* s, void* data) {
  auto* f = static_cast<first_named*>(data);
  if (f->first) {
    f->multiple = true;
    return true;
  }
  f->first = s;
  return false;
}

// The rest of a prefix pattern after its first `from` characters, which the caller has
// compared.
bool prefix_tail_matches(const char* pattern, const char* name, size_t from = 4) {
  for (size_t i = from; pattern[i] != '*'; ++i)
    if (pattern[i] != name[i]) return false;
  return true;
}

// Whether a section's name matches a prefix pattern: through its first eight bytes kept
// in the index, and the name itself only for a longer literal part.
bool prefix_matches(const wildcard_list* p, const section_head& e) {
  if (e.head != p->head || (e.second & p->second_mask) != p->second) return false;
  size_t compared = 4 + static_cast<size_t>(std::popcount(p->second_mask)) / 8;
  return p->spec.name[compared] == '*' || prefix_tail_matches(p->spec.name, e.section->name, compared);
}

// The specialised walkers' common body: `literals` literal slots, then `prefixes` prefix
// slots. A literal name found twice in the file leaves the file to the general walker.
void walk_literals_and_prefixes(lang_wild_statement_type* w, lang_input_statement_type* file,
                                lang_wildcard_callback callback, void* data, unsigned literals,
                                unsigned prefixes) {
  const section_index& index = index_of(file);
  zel_section* found[2] = {nullptr, nullptr};
  unsigned found_count = 0, last_found = 0;
  for (unsigned i = 0; i < literals; ++i) {
    const wildcard_list* literal = w->handler_data[i];
    if (!bit_set(index.names_seen, name_bit(literal->name_key))) continue;
    bool multiple;
    found[i] = lang_find_section_named(file->the_zel, literal->spec.name, &multiple);
    if (multiple) {
      walk_general(w, file, callback, data);
      return;
    }
    if (found[i]) {
      ++found_count;
      last_found = i;
    }
  }
  wildcard_list* const* prefix = w->handler_data + literals;
  bool prefix_possible = false;
  for (unsigned j = 0; j < prefixes; ++j)
    prefix_possible |= bit_set(index.heads_seen, head_bit(prefix[j]->head));
  // Without prefixes to match, one literal section found needs no walk over the file (two
  // do, for their order).
  if (!prefix_possible && found_count <= 1) {
    if (found_count)
      lang_consider_section(w, w->handler_data[last_found], found[last_found], file, callback,
                            data);
    return;
  }
  for (const section_head& e : std::span<const section_head>(index.heads, index.count)) {
    unsigned i = 0;
    while (i < literals && e.section != found[i]) ++i;
    if (i < literals) {
      lang_consider_section(w, w->handler_data[i], e.section, file, callback, data);
      continue;
    }
    for (unsigned j = 0; j < prefixes; ++j) {
      if (prefix_matches(prefix[j], e)) {
        lang_consider_section(w, prefix[j], e.section, file, callback, data);
        break;
      }
    }
  }
}

}  // namespace

// Whether a name matches a pattern whose only wildcard is '*', as the shell match would.
// The text between two stars is found at its first place in what is left of the name
// (a later place would only leave less for the rest), and the text after the last star
// ends the name.
bool stars_match(std::string_view p, std::string_view n) {
  size_t star = p.find('*');
  if (star == std::string_view::npos) return p == n;
  if (n.substr(0, star) != p.substr(0, star)) return false;
  n.remove_prefix(star);
  p.remove_prefix(star);
  for (;;) {
    while (!p.empty() && p.front() == '*') p.remove_prefix(1);
    if (p.empty()) return true;
    size_t next = p.find('*');
    std::string_view piece = p.substr(0, next);
    if (next == std::string_view::npos) return n.ends_with(piece);
    size_t at = n.find(piece);
    if (at == std::string_view::npos) return false;
    n.remove_prefix(at + piece.size());
    p.remove_prefix(next);
  }
}

bool lang_name_matches(const char* pattern, const char* name) {
  // Most names differ from a pattern within its literal head; the shell match sees the rest.
  const char* p = pattern;
  const char* n = name;
  for (; *p && *p != '*' && *p != '?' && *p != '[' && *p != '\\'; ++p, ++n)
    if (*p != *n) return false;
  if (!*p) return *n == '\0';
  if (!has_wildcard(p)) return strcmp(p, n) == 0;
  // Section patterns such as ".text.*_unlikely" have stars only; the shell match is slow.
  if (!strpbrk(p, "?[\\")) return stars_match(p, n);
  return fnmatch(p, n, 0) == 0;
}

zel_section* lang_find_section_named(zel* file, const char* name, bool* multiple) {
  first_named f;
  zel_get_section_by_name_if(file, name, note_section, &f);
  *multiple = f.multiple;
  return f.first;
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
  const section_index& index = index_of(file);
  std::span<const section_head> sections(index.heads, index.count);
  if (!w->section_list) {
    for (const section_head& e : sections) callback(w, nullptr, e.section, file, data);
    return;
  }
  // Patterns whose four-byte heads no section of the file has match nothing in it.
  bool possible = false;
  for (wildcard_list* spec = w->section_list; spec && !possible; spec = spec->next)
    possible = spec->head_mask != 0xffffffffu || bit_set(index.heads_seen, head_bit(spec->head));
  if (!possible) return;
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

void walk_two_prefixes(lang_wild_statement_type* w, lang_input_statement_type* file,
                       lang_wildcard_callback callback, void* data) {
  walk_literals_and_prefixes(w, file, callback, data, 0, 2);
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
    l->name_key = name_key(l->spec.name);
    l->second = l->second_mask = 0;
    if (l->head_mask == 0xffffffffu && l->spec.name[3])
      pattern_head(l->spec.name + 4, &l->second, &l->second_mask);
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
    case 0x202: walker = walk_two_prefixes; break;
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
