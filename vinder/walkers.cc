// The section walkers of wildcard statements. Every wildcard statement visits every
// file it names, once to place its sections and again for constraints and KEEP, so the
// common shapes get walkers of their own. The literal names and prefix patterns of their
// statements are kept once each in a table of the link's patterns, and each file's index
// is made in one pass over its sections that tests every name against that table: it
// lists, for each pattern, where the sections it matches are. A specialised walk then
// costs a lookup per pattern and a step per section it hands over, and a statement whose
// patterns match nothing in a file (the default scripts name dozens of sections most
// files lack) leaves it at once. Everything else goes through the general walker, which
// still tests a pattern's literal head before any shell-pattern match.
#include "vinder/walkers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <fnmatch.h>

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/prefetch.h"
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

// The four bytes after a name's head, zero after its end (and for a name of three bytes
// or fewer).
uint32_t name_second(const char* name, uint32_t head) {
  return head >> 24 ? name_word(name + 4) : 0;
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

// A prefix pattern: at least four literal characters, then one asterisk that ends it. A
// backslash, which the shell match reads as an escape, leaves the pattern to it.
bool is_prefix_pattern(const char* name) {
  size_t literal = strcspn(name, "*?[\\");
  return literal >= 4 && name[literal] == '*' && name[literal + 1] == '\0';
}

// The length of a name's literal part, counting the terminating NUL of a literal name.
size_t literal_length(const char* name) {
  size_t literal = strcspn(name, "*?[");
  return name[literal] ? literal : literal + 1;
}

uint32_t head_bit(uint32_t head) { return (head * 0x9e3779b1u) >> 24; }
bool bit_set(const uint32_t* bits, uint32_t bit) { return bits[bit / 32] >> (bit % 32) & 1; }
void set_bit(uint32_t* bits, uint32_t bit) { bits[bit / 32] |= uint32_t{1} << (bit % 32); }

// The patterns of the specialised walkers' statements, each kept once by its text. Within
// one generation an id never changes its pattern and the table only grows, so a file's
// index made with the first `n` patterns is complete for them; a new script state starts
// a new generation with an empty table.
struct walker_pattern {
  std::string text;
  bool prefix;
  size_t literal;  // the length of the literal part (of a literal name, the whole name)
  uint32_t head, second, second_mask;
  uint32_t next;  // the next pattern of the same chain
};

struct pattern_table {
  static constexpr uint32_t kChains = 256, kNone = ~0u;
  std::vector<walker_pattern> patterns;
  std::unordered_map<std::string, uint32_t> ids;
  // Literal names chained by their first eight bytes, prefix patterns by their heads.
  std::array<uint32_t, kChains> literals, prefixes;
  uint32_t generation = 0;
  pattern_table() { clear(); }
  void clear() {
    patterns.clear();
    ids.clear();
    literals.fill(kNone);
    prefixes.fill(kNone);
    ++generation;
  }
};

pattern_table& walker_patterns() {
  static pattern_table table;
  return table;
}

uint32_t literal_chain(uint32_t head, uint32_t second) {
  return (head * 0x9e3779b1u ^ second * 0x85ebca77u) >> 24;
}

uint32_t pattern_id(const char* text) {
  pattern_table& t = walker_patterns();
  auto [at, added] = t.ids.try_emplace(text, static_cast<uint32_t>(t.patterns.size()));
  if (!added) return at->second;
  walker_pattern p{text, has_wildcard(text), 0, name_head(text), 0, 0, pattern_table::kNone};
  if (p.prefix) {
    p.literal = strcspn(text, "*");
    pattern_head(text + 4, &p.second, &p.second_mask);
    p.next = t.prefixes[head_bit(p.head)];
    t.prefixes[head_bit(p.head)] = at->second;
  } else {
    p.literal = strlen(text);
    p.second = name_second(text, p.head);
    uint32_t& chain = t.literals[literal_chain(p.head, p.second)];
    p.next = chain;
    chain = at->second;
  }
  t.patterns.push_back(std::move(p));
  return at->second;
}

// Whether a section named `name`, whose first eight bytes are `head` and `second`,
// matches the pattern.
bool literal_matches(const walker_pattern& p, const char* name, uint32_t head, uint32_t second) {
  return p.head == head && p.second == second &&
         (p.literal < 8 || strcmp(name + 8, p.text.c_str() + 8) == 0);
}

bool prefix_matches(const walker_pattern& p, const char* name, uint32_t head, uint32_t second) {
  if (p.head != head || (second & p.second_mask) != p.second) return false;
  for (size_t i = 8; i < p.literal; ++i)
    if (p.text[i] != name[i]) return false;
  return true;
}

}  // namespace

// A file's sections in order with their name heads, a bit for each head among them, and
// where the sections each pattern of the table matches are: a run of positions for each
// pattern that matches any, found by its id (most lookups end at the bit for the id).
struct section_index {
  static constexpr uint32_t kHeadBits = 256, kIdBits = 256;
  uint32_t count;
  uint32_t built_for;       // the file's section count when the index was made
  uint32_t patterns_known;  // the patterns the table had then
  uint32_t generation;      // and its generation
  uint32_t heads_seen[kHeadBits / 32];
  uint32_t ids_seen[kIdBits / 32];
  uint32_t runs;
  section_head* heads;
  uint32_t* run_ids;    // the ids of the patterns that match, ascending
  uint32_t* run_start;  // for each of them, where its run begins; then the end
  uint32_t* positions;
};

namespace {

uint32_t id_bit(uint32_t id) { return (id * 0x9e3779b1u) >> 24; }

// The matches of one build in file order, to be grouped by pattern: `count` (zero between
// builds) holds each pattern's matches, then where its next one goes.
struct index_scratch {
  std::vector<uint32_t> match_ids, match_at, count, present_ids;
  void add(uint32_t id, uint32_t at) {
    match_ids.push_back(id);
    match_at.push_back(at);
    if (count[id]++ == 0) present_ids.push_back(id);
  }
};

// Makes the file's index.
__attribute__((noinline)) const section_index& build_index(lang_input_statement_type* file) {
  zel* f = file->the_zel;
  const pattern_table& table = walker_patterns();
  section_index* x;
  uint32_t n = 0;
  for (zel_section* s = f->sections; s; s = s->next) ++n;
  x = static_cast<section_index*>(stat_alloc(sizeof(section_index)));
  *x = {};
  x->heads = static_cast<section_head*>(stat_alloc(sizeof(section_head) * (n ? n : 1)));
  x->built_for = f->section_count;
  x->patterns_known = static_cast<uint32_t>(table.patterns.size());
  x->generation = table.generation;
  static index_scratch scratch;
  auto& [match_ids, match_at, count, present_ids] = scratch;
  match_ids.clear();
  match_at.clear();
  present_ids.clear();
  if (count.size() < x->patterns_known) count.resize(x->patterns_known);
  for (zel_section* s = f->sections; s; s = s->next) {
    const char* name = s->name;
    uint32_t head = name_head(name);
    uint32_t second = name_second(name, head);
    uint32_t at = x->count;
    x->heads[x->count++] = {head, s};
    set_bit(x->heads_seen, head_bit(head));
    for (uint32_t id = table.literals[literal_chain(head, second)]; id != pattern_table::kNone;
         id = table.patterns[id].next)
      if (literal_matches(table.patterns[id], name, head, second)) scratch.add(id, at);
    for (uint32_t id = table.prefixes[head_bit(head)]; id != pattern_table::kNone;
         id = table.patterns[id].next)
      if (prefix_matches(table.patterns[id], name, head, second)) scratch.add(id, at);
  }
  std::sort(present_ids.begin(), present_ids.end());
  x->runs = static_cast<uint32_t>(present_ids.size());
  x->run_ids = static_cast<uint32_t*>(stat_alloc(sizeof(uint32_t) * (2 * x->runs + 1)));
  x->run_start = x->run_ids + x->runs;
  x->positions = static_cast<uint32_t*>(stat_alloc(sizeof(uint32_t) * (match_at.size() + 1)));
  uint32_t next = 0;
  for (size_t run = 0; run < present_ids.size(); ++run) {
    uint32_t id = present_ids[run];
    set_bit(x->ids_seen, id_bit(id));
    x->run_ids[run] = id;
    x->run_start[run] = next;
    next += count[id];
    count[id] = x->run_start[run];
  }
  x->run_start[present_ids.size()] = next;
  for (size_t i = 0; i < match_at.size(); ++i) x->positions[count[match_ids[i]]++] = match_at[i];
  for (uint32_t id : present_ids) count[id] = 0;
  file->section_index = x;
  return *x;
}

// The file's index, kept with its statement: made again once the file has gained sections
// or the table patterns.
const section_index& index_of(lang_input_statement_type* file) {
  const pattern_table& table = walker_patterns();
  const section_index* x = file->section_index;
  if (x && x->built_for == file->the_zel->section_count &&
      x->patterns_known == table.patterns.size() && x->generation == table.generation)
    return *x;
  return build_index(file);
}

// The positions of the file's sections that the pattern matches, in order.
std::span<const uint32_t> matches_of(const section_index& index, uint32_t id) {
  if (!bit_set(index.ids_seen, id_bit(id))) return {};
  const uint32_t* ids = index.run_ids;
  const uint32_t* end = ids + index.runs;
  const uint32_t* at = std::lower_bound(ids, end, id);
  if (at == end || *at != id) return {};
  size_t run = static_cast<size_t>(at - ids);
  return {index.positions + index.run_start[run], index.positions + index.run_start[run + 1]};
}

// Starts loading the fields of a section that the walks' callbacks read and write (its
// flags and output section, its entry size, its links to the sections placed beside it):
// the sections handed over are far apart in memory, and their positions are known ahead.
__attribute__((always_inline)) inline void prefetch_section(const zel_section* s) {
  prefetch_line(&s->flags);
  prefetch_line(&s->entry_size);
  prefetch_line(&s->link_list_tail);
}

// How many sections ahead of the one handed over the walks start loading.
constexpr ptrdiff_t kPrefetchAhead = 4;

// The specialised walkers' common body over the statement's `patterns` slots. No two of
// them match one section, so the sections they match are handed over in file order by
// merging their runs.
void walk_literals_and_prefixes(lang_wild_statement_type* w, lang_input_statement_type* file,
                                lang_wildcard_callback callback, void* data, unsigned patterns) {
  const section_index& index = index_of(file);
  struct run {
    const uint32_t* at;
    const uint32_t* end;
    wildcard_list* spec;
  } runs[4];
  unsigned n = 0;
  for (unsigned i = 0; i < patterns; ++i) {
    wildcard_list* spec = w->handler_data[i];
    std::span<const uint32_t> m = matches_of(index, spec->pattern_id);
    if (!m.empty()) runs[n++] = {m.data(), m.data() + m.size(), spec};
  }
  for (unsigned j = 0; j < n; ++j)
    for (const uint32_t* p = runs[j].at; p != runs[j].end && p - runs[j].at < kPrefetchAhead; ++p)
      prefetch_section(index.heads[*p].section);
  if (n == 1) {
    for (const uint32_t* p = runs[0].at; p != runs[0].end; ++p) {
      if (runs[0].end - p > kPrefetchAhead)
        prefetch_section(index.heads[p[kPrefetchAhead]].section);
      lang_consider_section(w, runs[0].spec, index.heads[*p].section, file, callback, data);
    }
    return;
  }
  while (n) {
    unsigned first = 0;
    for (unsigned j = 1; j < n; ++j)
      if (*runs[j].at < *runs[first].at) first = j;
    run& r = runs[first];
    if (r.end - r.at > kPrefetchAhead) prefetch_section(index.heads[r.at[kPrefetchAhead]].section);
    lang_consider_section(w, r.spec, index.heads[*r.at].section, file, callback, data);
    if (++r.at == r.end) runs[first] = runs[--n];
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

bool prefix_pattern_match(const char* pattern, const char* name) {
  return strncmp(pattern, name, strcspn(pattern, "*")) == 0;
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

namespace {

// lang_name_matches for a statement's pattern, through what lang_choose_walker found in it.
bool spec_matches(const wildcard_list* spec, const char* name) {
  const char* p = spec->spec.name;
  switch (spec->match) {
    case wildcard_list::match_literal: return strcmp(p, name) == 0;
    case wildcard_list::match_stars:
      return strncmp(p, name, spec->literal) == 0 &&
             stars_match(p + spec->literal, name + spec->literal);
    case wildcard_list::match_contains: {
      if (strncmp(p, name, spec->literal) != 0) return false;
      // The piece's first byte is looked for, and the rest compared where it is.
      std::string_view rest(name + spec->literal), piece(spec->piece);
      for (size_t at = rest.find(piece.front()); at != std::string_view::npos;
           at = rest.find(piece.front(), at + 1)) {
        if (rest.size() - at < piece.size()) return false;
        if (rest.compare(at, piece.size(), piece) == 0) return true;
      }
      return false;
    }
    case wildcard_list::match_shell: break;
  }
  return lang_name_matches(p, name);
}

}  // namespace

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
          (!spec->spec.name || spec_matches(spec, e.section->name)))
        lang_consider_section(w, spec, e.section, file, callback, data);
}

void walk_one_literal(lang_wild_statement_type* w, lang_input_statement_type* file,
                      lang_wildcard_callback callback, void* data) {
  walk_literals_and_prefixes(w, file, callback, data, 1);
}

void walk_one_prefix(lang_wild_statement_type* w, lang_input_statement_type* file,
                     lang_wildcard_callback callback, void* data) {
  walk_literals_and_prefixes(w, file, callback, data, 1);
}

void walk_two_prefixes(lang_wild_statement_type* w, lang_input_statement_type* file,
                       lang_wildcard_callback callback, void* data) {
  walk_literals_and_prefixes(w, file, callback, data, 2);
}

void walk_literal_prefix(lang_wild_statement_type* w, lang_input_statement_type* file,
                         lang_wildcard_callback callback, void* data) {
  walk_literals_and_prefixes(w, file, callback, data, 2);
}

void walk_literal_two_prefixes(lang_wild_statement_type* w, lang_input_statement_type* file,
                               lang_wildcard_callback callback, void* data) {
  walk_literals_and_prefixes(w, file, callback, data, 3);
}

void walk_two_literals_two_prefixes(lang_wild_statement_type* w, lang_input_statement_type* file,
                                    lang_wildcard_callback callback, void* data) {
  walk_literals_and_prefixes(w, file, callback, data, 4);
}

void lang_walkers_reset() { walker_patterns().clear(); }

void lang_index_sections(lang_input_statement_type* file) { index_of(file); }

std::span<const section_head> lang_indexed_sections(lang_input_statement_type* file) {
  const section_index& index = index_of(file);
  return {index.heads, index.count};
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
    l->literal = static_cast<uint32_t>(strcspn(l->spec.name, "*?[\\"));
    l->match = !has_wildcard(l->spec.name)           ? wildcard_list::match_literal
               : !strpbrk(l->spec.name, "?[\\") ? wildcard_list::match_stars
                                                   : wildcard_list::match_shell;
    // "head*piece*", such as ".text.*personality*": the piece anywhere after the head.
    std::string_view rest = l->spec.name + l->literal;
    if (l->match == wildcard_list::match_stars && rest.size() > 2 && rest.front() == '*' &&
        rest.back() == '*' && rest.substr(1, rest.size() - 2).find('*') == std::string_view::npos) {
      l->match = wildcard_list::match_contains;
      std::string piece(rest.substr(1, rest.size() - 2));
      l->piece = stat_strdup(piece.c_str());
    }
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
      if (has_wildcard(l->spec.name) == wildcards) {
        l->pattern_id = pattern_id(l->spec.name);
        w->handler_data[slot++] = l;
      }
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

namespace {

// The files of a walk phase in the order of the file chain, and for each pattern of the
// table then, a bit for each file whose index has a run of it; `always` marks the files
// every walk visits (archives, whose members are walked). `tail` is where the chain
// ended: a file that joins it afterwards leaves the walks to go over the whole chain.
struct walk_phase_state {
  unsigned depth = 0;
  uint32_t patterns = 0, generation = 0, words = 0;
  lang_statement_union_type** tail = nullptr;
  std::vector<lang_input_statement_type*> files;
  std::vector<uint32_t> bits;  // the words of pattern `id` start at id * words
  std::vector<uint32_t> always;
};

walk_phase_state& walk_phase() {
  static walk_phase_state phase;
  return phase;
}

// Walks the files of the phase in which some pattern of the statement's walker matches,
// if the phase knows all its patterns.
bool walk_phase_files(lang_wild_statement_type* w, lang_wildcard_callback callback, void* data) {
  const walk_phase_state& phase = walk_phase();
  const pattern_table& table = walker_patterns();
  walk_wild_section_handler_t walker = w->walk_wild_section_handler;
  if (!phase.depth || !walker || walker == walk_general || phase.generation != table.generation ||
      phase.tail != file_chain.tail)
    return false;
  const uint32_t* of[4];
  unsigned n = 0;
  for (wildcard_list* spec : w->handler_data) {
    if (!spec) break;
    if (spec->pattern_id >= phase.patterns) return false;
    of[n++] = phase.bits.data() + spec->pattern_id * phase.words;
  }
  for (uint32_t word = 0; word < phase.words; ++word) {
    uint32_t bits = phase.always[word];
    for (unsigned i = 0; i < n; ++i) bits |= of[i][word];
    for (; bits; bits &= bits - 1) {
      uint32_t k = 32 * word + static_cast<uint32_t>(std::countr_zero(bits));
      lang_walk_wildcard_file(w, phase.files[k], callback, data);
    }
  }
  return true;
}

}  // namespace

lang_walk_phase::lang_walk_phase() {
  walk_phase_state& phase = walk_phase();
  if (phase.depth++) return;
  const pattern_table& table = walker_patterns();
  phase.files.clear();
  for (lang_statement_union_type* f = file_chain.head; f; f = f->input_statement.next)
    phase.files.push_back(&f->input_statement);
  phase.tail = file_chain.tail;
  phase.patterns = static_cast<uint32_t>(table.patterns.size());
  phase.generation = table.generation;
  phase.words = static_cast<uint32_t>((phase.files.size() + 31) / 32);
  phase.bits.assign(size_t{phase.patterns} * phase.words, 0);
  phase.always.assign(phase.words, 0);
  for (uint32_t k = 0; k < phase.files.size(); ++k) {
    lang_input_statement_type* file = phase.files[k];
    zel* f = file->the_zel;
    uint32_t word = k / 32, bit = uint32_t{1} << (k % 32);
    if (!f) continue;
    if (f->format == zel_archive) {
      phase.always[word] |= bit;
      continue;
    }
    // The walks take nothing from these.
    if (file->just_syms_flag || (f->flags & DYNAMIC)) continue;
    const section_index& index = index_of(file);
    for (uint32_t r = 0; r < index.runs; ++r)
      phase.bits[size_t{index.run_ids[r]} * phase.words + word] |= bit;
  }
}

lang_walk_phase::~lang_walk_phase() { --walk_phase().depth; }

void lang_walk_wildcard(lang_wild_statement_type* w, lang_wildcard_callback callback, void* data) {
  if (!w->filename && walk_phase_files(w, callback, data)) return;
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
