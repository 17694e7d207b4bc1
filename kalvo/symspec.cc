// Symbol specifications ("file:", "name", "file:line", "from/to") and the twelve filter
// tables built from them. Runs of adjacent main-table entries that match one
// specification become one table entry covering their whole range.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kalvo/kalvo.h"
#include "support/xstring.h"

// Turns the specifications given by the user into address ranges in the filter tables.
// add_symbol_spec only queues text; sym_id_parse later parses it, matches it against symtab in a
// counting pass and a filling pass, and creates the from/to arcs. Only then are the selection
// tables merged and finalised, because the arc step follows pointers into the tables. symtab must
// be complete and core_zel open before sym_id_parse runs.
profile_symbol_table syms[NUM_TABLES];
profile_symbol_table right_ids;
// Indexed by spec_table_id, so the names must keep the order of that enum.
const char* const table_name[NUM_TABLES] = {
    "INCL_GRAPH", "EXCL_GRAPH", "INCL_ARCS", "EXCL_ARCS", "INCL_FLAT", "EXCL_FLAT",
    "INCL_TIME",  "EXCL_TIME",  "INCL_ANNO", "EXCL_ANNO", "INCL_EXEC", "EXCL_EXEC"};

namespace {

struct spec_match {
  uint32_t prev_index;             // table entry being extended
  const profile_symbol* prev_match;  // main-table entry matched last
  profile_symbol* first_match;     // list of table entries, through chain_next
  profile_symbol sym;              // the pattern
};

struct symbol_spec {
  symbol_spec* next;
  // An owned copy that parsing cuts up. The name in a pattern points into it, so it must live as
  // long as the patterns.
  char* spec;
  spec_table_id which;
  bool has_right;
  spec_match left;
  spec_match right;
};

symbol_spec* id_list = nullptr;

// Fills only the fields the text names; the rest stay null or zero and match anything. "a.c:foo"
// sets file and name, "a.c:12" file and line, "a.c" just the file because of its dot, and "foo"
// just the name. A name with a dot needs a leading colon, as in ":x.y".
void parse_symbol_spec(char* text, profile_symbol* pattern) {
  init_symbol(pattern);
  auto set_file = [&](const char* name) {
    pattern->source = find_source_file_by_base_name(name);
    // A null source would match every file, so an unknown file name gets a record of its own
    // instead of widening the pattern.
    if (pattern->source == nullptr) pattern->source = &non_existent_file;
  };
  auto set_name_or_line = [&](char* part) {
    if (part[0] >= '0' && part[0] <= '9')
      pattern->line = static_cast<int32_t>(strtol(part, nullptr, 10));
    else
      pattern->name = part;
  };
  char* colon = strrchr(text, ':');
  if (colon != nullptr) {
    *colon = '\0';
    if (text[0] != '\0') set_file(text);
    if (colon[1] != '\0') set_name_or_line(colon + 1);
  } else if (text[0] != '\0') {
    if (strchr(text, '.') != nullptr)
      set_file(text);
    else
      set_name_or_line(text);
  }
}

bool spec_matches_symbol(const profile_symbol* pattern, const profile_symbol* sym) {
  if (pattern->source != nullptr && pattern->source != sym->source) return false;
  if (pattern->line != 0 && pattern->line != sym->line) return false;
  if (pattern->name != nullptr) {
    const char* name = sym->name != nullptr ? sym->name : "";
    char lead = core_zel->target->symbol_leading_char;
    // Where the target puts a leading character before symbol names, it is skipped, so with '_'
    // the pattern "main" matches "_main".
    if (lead != '\0' && name[0] == lead) ++name;
    return strcmp(pattern->name, name) == 0;
  }
  return true;
}

// Called for each match in symtab order. A match that directly follows the previous one extends
// the same entry, and any other starts a new one: matches at indexes 4, 5, 6 and 9 make two
// entries. Without `fill` only the length is counted.
void extend_spec_match(spec_match* m, const profile_symbol* sym, profile_symbol_table* tab,
                       bool fill) {
  if (m->prev_match != sym - 1) {
    if (fill) {
      profile_symbol* entry = &tab->base[tab->len];
      *entry = *sym;
      // Several specifications can fill one table in turn, so the last entry may belong to
      // another; the index finds this specification's own entry again.
      m->prev_index = tab->len;
      entry->chain_next = m->first_match;
      m->first_match = entry;
    }
    ++tab->len;
  }
  if (fill) tab->base[m->prev_index].last_addr = sym->last_addr;
  m->prev_match = sym;
}

void print_pattern(const profile_symbol* p) {
  printf("%s:", p->source != nullptr ? p->source->name : "*");
  if (p->name != nullptr)
    printf("%s", p->name);
  else if (p->line != 0)
    printf("%d", p->line);
  else
    printf("*");
}

const char* file_or_star(const profile_symbol* s) {
  return s->source != nullptr ? s->source->name : "*";
}
const char* name_or_star(const profile_symbol* s) {
  return s->name != nullptr ? s->name : "*";
}

// Entries of different specifications may overlap or start at one address (a file and
// one of its functions). A selection table is searched for one range per address, so
// such entries become one covering both ranges: the table selects their union.
void merge_overlapping(profile_symbol_table* tab) {
  // An empty table must return here, since the length computed at the end is at least 1.
  if (tab->len == 0) return;
  std::stable_sort(tab->base, tab->limit(),
                   [](const profile_symbol& l, const profile_symbol& r) { return l.addr < r.addr; });
  profile_symbol* kept = tab->base;
  for (profile_symbol* entry = tab->base + 1; entry < tab->limit(); ++entry) {
    // last_addr is inclusive, so ranges that merely touch stay separate. 0x100-0x1ff, 0x180-0x18f
    // and 0x1f0-0x24f become one entry, 0x100-0x24f, with the other fields of the first.
    if (entry->addr > kept->last_addr) {
      *++kept = *entry;
    } else if (entry->last_addr > kept->last_addr) {
      kept->last_addr = entry->last_addr;
    }
  }
  tab->len = static_cast<uint32_t>(kept - tab->base + 1);
}

bool is_arc_table(int table) { return table == INCL_ARCS || table == EXCL_ARCS; }

}  // namespace

void add_symbol_spec(const char* text, spec_table_id which) {
  auto* id = new symbol_spec{};
  id->spec = xstrdup(text);
  id->which = which;
  id->next = id_list;
  id_list = id;
}

// Meant for a single call: it cuts the stored texts and counts on the tables starting with length
// zero.
void sym_id_parse() {
  for (symbol_spec* id = id_list; id != nullptr; id = id->next) {
    // The first slash splits the text, so "a.c:foo/bar" is an arc from foo in a.c to bar. An empty
    // side, as in "/bar", leaves a pattern that matches every symbol.
    char* slash = strchr(id->spec, '/');
    if (slash != nullptr) {
      parse_symbol_spec(slash + 1, &id->right.sym);
      *slash = '\0';
      id->has_right = true;
    }
    parse_symbol_spec(id->spec, &id->left.sym);
    if (debugging(IDDEBUG)) {
      printf("[parse_id] %s -> ", id->spec);
      print_pattern(&id->left.sym);
      if (id->has_right) {
        printf("/");
        print_pattern(&id->right.sym);
      }
      printf("\n");
    }
  }

  for (int pass = 0; pass < 2; ++pass) {
    bool fill = pass == 1;
    for (symbol_spec* id = id_list; id != nullptr; id = id->next) {
      // Both passes must start from the same state, so that the filling pass makes exactly as many
      // entries as were counted and allocated.
      id->left.prev_match = nullptr;
      id->right.prev_match = nullptr;
    }
    for (const profile_symbol* sym = symtab.base; sym < symtab.limit(); ++sym) {
      for (symbol_spec* id = id_list; id != nullptr; id = id->next) {
        if (spec_matches_symbol(&id->left.sym, sym))
          extend_spec_match(&id->left, sym, &syms[id->which], fill);
        if (id->has_right && spec_matches_symbol(&id->right.sym, sym))
          extend_spec_match(&id->right, sym, &right_ids, fill);
      }
    }
    if (!fill) {
      for (profile_symbol_table* tab = syms; tab < syms + NUM_TABLES; ++tab) {
        if (tab->len != 0) {
          tab->base = new profile_symbol[tab->len];
          // The length now serves as the fill position and grows back to the counted size.
          tab->len = 0;
        }
      }
      if (right_ids.len != 0) {
        right_ids.base = new profile_symbol[right_ids.len];
        right_ids.len = 0;
      }
    }
  }

  for (symbol_spec* id = id_list; id != nullptr; id = id->next) {
    if (!id->has_right) continue;
    // Each left entry is paired with each right entry, so 2 runs on the left and 3 on the right
    // give 6 arcs. This has to precede the merging below, which moves entries that these lists
    // point to.
    for (profile_symbol* left = id->left.first_match; left != nullptr; left = left->chain_next) {
      for (profile_symbol* right = id->right.first_match; right != nullptr;
           right = right->chain_next) {
        if (debugging(IDDEBUG))
          printf("[sym_id_parse]: arc %s:%s(%lx-%lx) -> %s:%s(%lx-%lx) to %s\n",
                 file_or_star(left), name_or_star(left), static_cast<unsigned long>(left->addr),
                 static_cast<unsigned long>(left->last_addr), file_or_star(right),
                 name_or_star(right), static_cast<unsigned long>(right->addr),
                 static_cast<unsigned long>(right->last_addr), table_name[id->which]);
        filter_arc_add(left, right);
      }
    }
  }

  for (int i = 0; i < NUM_TABLES; ++i) {
    if (debugging(IDDEBUG)) printf("[sym_id_parse] syms[%s]:\n", table_name[i]);
    // The arc filters scan their whole table for every entry holding the caller, each
    // with the arcs of its own specification: finalising would drop an entry that
    // starts where another does, and its arcs with it.
    if (is_arc_table(i)) continue;
    merge_overlapping(&syms[i]);
    symtab_finalize(&syms[i]);
  }
}
