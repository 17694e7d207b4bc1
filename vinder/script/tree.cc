// The statement tree's lists, its output-section table and the builders that the option
// parser and the grammar call.
#include "vinder/script/tree.h"

#include <cstdlib>
#include <cstring>

#include "support/concat.h"
#include "support/objalloc.h"
#include "support/xmalloc.h"
#include "support/xstring.h"
#include "vinder/config.h"
#include "vinder/messages.h"
#include "vinder/script/regions.h"
#include "vinder/search.h"
#include "vinder/script/tokens.h"
#include "vinder/walkers.h"
#include "zel/flags.h"
#include "zel/hash.h"

// Builds the statement tree that represents the linker script and command line, plus the lists and
// settings taken from them. Builders allocate from one arena and append at `stat_ptr`, which moves
// into an output section or group and returns to the top level when that closes. Output sections
// are also kept in a hash table and an ordered list, and input files in a chain of their own.
// lang_setup must run before anything is appended, because a list's tail pointer is null until it
// is initialised. lang_walk_statements then visits the finished tree for the later link steps.
lang_statement_list_type statement_list;
lang_statement_list_type* stat_ptr = &statement_list;
// Linked through `next_real_file` rather than `header.next`, so a file can be here and in the tree
// at once.
lang_statement_list_type input_file_chain;
lang_statement_list_type file_chain;
lang_output_section_statement_type* output_section_list_head;
lang_output_section_statement_type* output_section_list_tail;
lang_output_section_statement_type* current_output_section;
lang_input_statement_type* first_input_statement;
lang_output_section_statement_type* abs_output_section;
name_list* required_symbols;
const char* entry_symbol_name;
// Records that the entry name came from the command line, which stops later script ENTRY names
// from replacing it.
bool entry_from_cmdline;
const char* default_entry_name = "start";
const char* entry_section_name = ".text";
const char* output_target;
bool output_file_named;
lang_nocrossrefs* nocrossref_lists;
bool constructors_sorted;
name_list* unique_section_list;
name_list* excluded_libraries;
bool sysrooted_script;
section_start_setting* section_start_settings;
lang_statement_list_type constructor_list;

namespace {

objalloc* arena;
bool group_open;
bool startup_set;

// An entry of the output-section table; entries of one name are chained, oldest first.
struct output_section_entry {
  // Must stay first: table entries are cast between zel_hash_entry and this type.
  zel_hash_entry root;
  // Null only in an entry the table has just created, which is how lang_get_output_section tells a
  // new name from a known one.
  lang_output_section_statement_type* s;
  output_section_entry* next_same_name;
};
zel_hash_table output_section_table;
bool table_ready;

// Constructor callback for the hash table. It allocates the full derived size when no entry is
// passed in, lets the library set up the root, then clears the added fields.
zel_hash_entry* new_output_section_entry(zel_hash_entry* entry, zel_hash_table* table,
                                         const char* string) {
  if (!entry) entry = static_cast<zel_hash_entry*>(zel_hash_allocate(table, sizeof(output_section_entry)));
  if (!entry) return nullptr;
  entry = zel_hash_newfunc(entry, table, string);
  auto* e = reinterpret_cast<output_section_entry*>(entry);
  e->s = nullptr;
  e->next_same_name = nullptr;
  return entry;
}

// Links the statement into two lists: the tree at the current `stat_ptr`, and the doubly linked
// list of all output sections. Its place in the tree therefore depends on what is open at the time
// of the call.
lang_output_section_statement_type* new_output_section(const char* name, int constraint) {
  auto* s = stat_new<lang_output_section_statement_type>();
  s->header.type = lang_output_section_statement_enum;
  s->name = stat_strdup(name);
  s->constraint = constraint;
  // -1 stands for no alignment given, the same value lang_power_of_two returns for a negative
  // input.
  s->subsection_alignment = -1;
  s->section_alignment = -1;
  s->block_value = 1;
  lang_list_init(&s->children);
  lang_statement_append(stat_ptr, reinterpret_cast<lang_statement_union_type*>(s),
                        &s->header.next);
  s->prev = output_section_list_tail;
  if (output_section_list_tail) output_section_list_tail->next = s;
  else output_section_list_head = s;
  output_section_list_tail = s;
  return s;
}

}  // namespace

// The arena is created on first use and is not freed by lang_finish, so statements and copied
// names outlive the hash table. Failure goes to report_alloc_failure instead of returning null to
// the caller.
void* stat_alloc(size_t size) {
  if (!arena && !(arena = objalloc_create())) report_alloc_failure(size);
  void* p = objalloc_alloc(arena, size);
  if (!p) report_alloc_failure(size);
  return p;
}

char* stat_strdup(const char* text) {
  size_t n = strlen(text) + 1;
  auto* p = static_cast<char*>(stat_alloc(n));
  memcpy(p, text, n);
  return p;
}

// An empty list's tail points at its own head, so the first append needs no special case. For the
// same reason an empty list must not be copied by value: the copy's tail would still point into
// the original.
void lang_list_init(lang_statement_list_type* list) {
  list->head = nullptr;
  list->tail = &list->head;
}

// `field` is the address of the element's link for this particular list. The link is not cleared
// here, so it must already be null or the list will not end at the new element.
void lang_statement_append(lang_statement_list_type* list, lang_statement_union_type* element,
                           lang_statement_union_type** field) {
  *list->tail = element;
  list->tail = field;
}

lang_statement_union_type* lang_new_statement(statement_enum kind, size_t size,
                                              lang_statement_list_type* list) {
  auto* s = static_cast<lang_statement_union_type*>(stat_alloc(size));
  // Zeroing gives the null `next` link that lang_statement_append relies on, and null or false
  // defaults for fields the builders leave alone.
  memset(static_cast<void*>(s), 0, size);
  s->header.type = kind;
  lang_statement_append(list, s, &s->header.next);
  return s;
}

void lang_setup() {
  stat_ptr = &statement_list;
  lang_walkers_reset();
  if (!table_ready) {
    if (!zel_hash_table_init_n(&output_section_table, new_output_section_entry,
                               sizeof(output_section_entry), 61))
      link_report("%P%F: can not create hash table: %E\n");
    table_ready = true;
  }
  // The lists must be ready before the marker file is made, since that appends to both the tree
  // and the input file chain.
  lang_list_init(&statement_list);
  lang_list_init(&input_file_chain);
  lang_list_init(&file_chain);
  output_section_list_head = output_section_list_tail = nullptr;
  // A nameless placeholder reserves the first position among the inputs; lang_set_startup_file
  // fills it in later.
  first_input_statement =
      lang_make_input_statement(nullptr, lang_input_file_is_marker_enum, nullptr, true);
  // Needs the hash table and the emptied section list above, so *ABS* heads a newly started list.
  abs_output_section = lang_output_section_by_name("*ABS*");
  abs_output_section->zel_section_ = &zel_abs_section;
  definedness_init();
}

// Clearing `table_ready` lets a later lang_setup build a fresh table.
void lang_finish() {
  if (table_ready) zel_hash_table_free(&output_section_table);
  table_ready = false;
}

// Calls `func` on a statement before its children. The next link is read only after that, so
// statements that `func` appends behind the current one are visited as well.
void lang_walk_statements(void (*func)(lang_statement_union_type*), lang_statement_union_type* s) {
  for (; s; s = s->header.next) {
    func(s);
    switch (s->header.type) {
      case lang_output_section_statement_enum:
        // A statement disabled by its constraint places nothing: its contents are not
        // sized, assigned or written.
        if (s->output_section_statement.constraint != -1)
          lang_walk_statements(func, s->output_section_statement.children.head);
        break;
      case lang_group_statement_enum:
        lang_walk_statements(func, s->group_statement.children.head);
        break;
      case lang_wild_statement_enum:
        lang_walk_statements(func, s->wild_statement.children.head);
        break;
      case lang_constructors_statement_enum:
        // The list is global rather than held by the statement, so every constructors statement
        // visits the same elements.
        lang_walk_statements(func, constructor_list.head);
        break;
      case lang_unused_statement_enum: VINDER_ABORT();
      default: break;
    }
  }
}

void lang_walk_all_statements(void (*func)(lang_statement_union_type*)) {
  lang_walk_statements(func, statement_list.head);
}

// Finds or creates the statement for a name and constraint. Statements disabled with -1 are passed
// over, and SPECIAL matches nothing, so each SPECIAL request makes a new statement. Constraint 0
// accepts any enabled statement unless `exact` is set, when it needs one whose constraint is also
// 0.
lang_output_section_statement_type* lang_get_output_section(const char* name, int constraint,
                                                            bool exact) {
  auto* e = reinterpret_cast<output_section_entry*>(
      zel_hash_lookup(&output_section_table, name, true, true));
  if (!e) link_report("%P%F: failed creating section `%s': %E\n", name);
  output_section_entry* last = nullptr;
  for (output_section_entry* x = e; x && x->s; x = x->next_same_name) {
    last = x;
    if (x->s->constraint != -1 &&
        ((constraint == 0 && !exact) || (constraint == x->s->constraint && constraint != SPECIAL)))
      return x->s;
  }
  output_section_entry* slot = e;
  if (last) {
    // The table holds one entry per name, so further statements hang off it. With .data present
    // under one constraint, a request for another copies the last entry, ends the copy's chain and
    // links it behind, keeping creation order.
    slot = static_cast<output_section_entry*>(stat_alloc(sizeof(output_section_entry)));
    *slot = *last;
    slot->next_same_name = nullptr;
    last->next_same_name = slot;
  }
  slot->s = new_output_section(name, constraint);
  return slot->s;
}

// Unlike lang_get_output_section it creates nothing, and returns null when the name is unknown or
// all its statements are disabled.
lang_output_section_statement_type* lang_lookup_output_section(const char* name) {
  auto* e = reinterpret_cast<output_section_entry*>(
      zel_hash_lookup(&output_section_table, name, false, false));
  for (; e && e->s; e = e->next_same_name)
    if (e->s->constraint != -1) return e->s;
  return nullptr;
}

lang_output_section_statement_type* lang_output_section_by_name(const char* name) {
  return lang_get_output_section(name, 0);
}

// Rounds up to an exponent: 0 and 1 give 0, 5 and 8 give 3, and anything above 2^30 gives 31.
// Negative values give -1.
int lang_power_of_two(zel_signed_vma value) {
  if (value < 0) return -1;
  for (int p = 0; p < 31; ++p)
    if ((static_cast<zel_vma>(1) << p) >= static_cast<zel_vma>(value)) return p;
  return 31;
}

void lang_begin_output_section(const char* name, etree_type* address, int sectype,
                               etree_type* align, etree_type* subalign, etree_type* at,
                               int constraint) {
  // Must come before `stat_ptr` moves, because a new statement is appended wherever it points;
  // afterwards it would land in its own child list.
  lang_output_section_statement_type* os = lang_get_output_section(name, constraint, true);
  current_output_section = os;
  // A reopened section keeps its first address, while the type, alignments and load address below
  // are taken from the latest description. Its contents are added after the existing children.
  if (!os->addr_tree) os->addr_tree = address;
  os->flags = sectype == noload_section ? SEC_NEVER_LOAD : 0;
  stat_ptr = &os->children;
  os->sectype = sectype;
  os->block_value = 1;
  os->subsection_alignment = lang_power_of_two(
      static_cast<zel_signed_vma>(expr_value_or(subalign, static_cast<zel_vma>(-1), "subsection alignment")));
  os->section_alignment = lang_power_of_two(
      static_cast<zel_signed_vma>(expr_value_or(align, static_cast<zel_vma>(-1), "section alignment")));
  os->load_base = at;
}

// Closes the section that lang_begin_output_section left in `current_output_section`. The address
// and load address trees stored there decide how the regions are resolved, so the two calls must
// come in pairs.
void lang_end_output_section(fill_type* fill, const char* region, lang_output_section_phdr_list* phdrs,
                             const char* lma_region) {
  lang_output_section_statement_type* os = current_output_section;
  lang_resolve_regions(&os->region, &os->lma_region, region, lma_region, os->load_base != nullptr,
                       os->addr_tree != nullptr);
  stat_ptr = &statement_list;
  os->fill = fill;
  os->phdrs = phdrs;
}

// With `append` false the file stays out of the statement tree, yet it still joins
// `input_file_chain`. `name` is stored without copying, so it must outlive the link; it may be
// null except for the -l kind, which reads its first character.
lang_input_statement_type* lang_make_input_statement(const char* name, lang_input_file_enum kind,
                                                     const char* target, bool append) {
  lang_input_statement_type* p;
  if (append) {
    p = &lang_new_statement(lang_input_statement_enum, sizeof(lang_input_statement_type), stat_ptr)
             ->input_statement;
  } else {
    p = stat_new<lang_input_statement_type>();
    p->header.type = lang_input_statement_enum;
  }
  have_input_file = true;
  p->target = target;
  p->filename = name;
  p->local_sym_name = name;
  switch (kind) {
    case lang_input_file_is_l_enum:
      // A leading colon asks for an exact file name: ":libfoo.a" searches for "libfoo.a", while
      // "m" is marked as an archive and shown as "-lm". A lone ":" takes the archive path.
      if (name[0] == ':' && name[1]) {
        p->filename = p->local_sym_name = name + 1;
        p->real = true;
        p->search_dirs_flag = true;
        p->sysrooted = sysrooted_script;
      } else {
        p->is_archive = true;
        p->search_dirs_flag = true;
        p->real = true;
        p->local_sym_name = concat("-l", name, nullptr);
      }
      break;
    case lang_input_file_is_symbols_only_enum:
      p->real = true;
      p->just_syms_flag = true;
      break;
    case lang_input_file_is_marker_enum: p->search_dirs_flag = true; break;
    case lang_input_file_is_fake_enum: break;
    case lang_input_file_is_search_file_enum:
      p->real = true;
      p->search_dirs_flag = true;
      p->sysrooted = sysrooted_script;
      break;
    case lang_input_file_is_file_enum: p->real = true; break;
    default: VINDER_ABORT();
  }
  // These copy the option state of the moment, so changing an option later affects only the files
  // named after it.
  p->dynamic = config.search_shared;
  p->add_needed = add_needed;
  p->as_needed = as_needed;
  p->whole_archive = whole_archive;
  lang_statement_append(&input_file_chain, reinterpret_cast<lang_statement_union_type*>(p),
                        &p->next_real_file);
  return p;
}

lang_input_statement_type* lang_append_input_file(const char* name, lang_input_file_enum kind,
                                                  const char* target) {
  return lang_make_input_statement(name, kind, target, true);
}

// Files added from here on become children of the group, because lang_append_input_file follows
// `stat_ptr`.
void lang_open_group() {
  auto* g = &lang_new_statement(lang_group_statement_enum, sizeof(lang_group_statement_type), stat_ptr)
                 ->group_statement;
  lang_list_init(&g->children);
  stat_ptr = &g->children;
  group_open = true;
}

void lang_close_group() {
  // Returns to the top-level list, not to a saved position, so one close leaves every open level.
  stat_ptr = &statement_list;
  group_open = false;
}

bool lang_group_open() { return group_open; }

void lang_append_assignment(etree_type* tree) {
  lang_new_statement(lang_assignment_statement_enum, sizeof(lang_assignment_statement_type), stat_ptr)
      ->assignment_statement.exp = tree;
}

void lang_append_data(int kind, etree_type* tree) {
  auto* d = &lang_new_statement(lang_data_statement_enum, sizeof(lang_data_statement_type), stat_ptr)
                 ->data_statement;
  d->type = kind;
  d->exp = tree;
}

void lang_append_fill(fill_type* fill) {
  lang_new_statement(lang_fill_statement_enum, sizeof(lang_fill_statement_type), stat_ptr)
      ->fill_statement.fill = fill;
}

void lang_append_target(const char* name) {
  lang_new_statement(lang_target_statement_enum, sizeof(lang_target_statement_type), stat_ptr)
      ->target_statement.target = name;
}

void lang_append_reloc(zel_reloc_code code, const zel_reloc_howto* howto, zel_section* section,
                       const char* name, etree_type* addend) {
  auto* r = &lang_new_statement(lang_reloc_statement_enum, sizeof(lang_reloc_statement_type), stat_ptr)
                 ->reloc_statement;
  r->reloc = code;
  r->howto = howto;
  r->section = section;
  r->name = name;
  r->addend_exp = addend;
}

void lang_append_object_symbols(statement_enum kind) {
  // Only a header is allocated, so no other member of the union may be read from such a statement.
  lang_new_statement(kind, sizeof(lang_statement_header_type), stat_ptr);
}

void lang_append_output_statement(const char* name) {
  lang_new_statement(lang_output_statement_enum, sizeof(lang_output_statement_type), stat_ptr)
      ->output_statement.name = name;
}

void lang_append_section_address(const char* section, etree_type* address,
                                 section_start_setting* setting) {
  auto* a = &lang_new_statement(lang_address_statement_enum, sizeof(lang_address_statement_type), stat_ptr)
                 ->address_statement;
  a->section_name = section;
  a->address = address;
  a->segment = setting;
}

// Reverses `section_list` in place, so the caller's pointer ends up at the last element. A null
// `filespec` and the name "*" both store a null filename, meaning that no name restricts the
// files.
void lang_new_wildcard_statement(wildcard_spec* filespec, wildcard_list* section_list, bool keep) {
  // The grammar builds the section list newest first; the statement keeps written order.
  wildcard_list* ordered = nullptr;
  while (section_list) {
    wildcard_list* next = section_list->next;
    section_list->next = ordered;
    ordered = section_list;
    section_list = next;
  }
  auto* w = &lang_new_statement(lang_wild_statement_enum, sizeof(lang_wild_statement_type), stat_ptr)
                 ->wild_statement;
  w->filename = nullptr;
  w->filenames_sorted = false;
  if (filespec) {
    if (filespec->name && strcmp(filespec->name, "*") == 0) {
      w->filename = nullptr;
    } else {
      w->filename = filespec->name;
      // A literal name such as foo.o counts as an input file; a pattern such as *.o does not,
      // since it only selects among files named elsewhere.
      if (w->filename && !strpbrk(w->filename, "?*[")) have_input_file = true;
    }
    w->filenames_sorted = filespec->sorted == sort_name;
  }
  w->section_list = ordered;
  w->keep_sections = keep;
  lang_list_init(&w->children);
  // Comes last, once the file name, sorting and section list that describe the match are in place.
  lang_choose_walker(w);
}

void lang_set_entry(const char* name, bool from_cmdline) {
  // The command line always wins. Between two scripts the later name wins, but neither replaces a
  // command-line name.
  if (!entry_symbol_name || from_cmdline || !entry_from_cmdline) {
    entry_symbol_name = name;
    entry_from_cmdline = from_cmdline;
  }
}

void lang_require_symbol(const char* name) {
  auto* n = stat_new<name_list>();
  n->name = stat_strdup(name);
  n->next = required_symbols;
  required_symbols = n;
  // Once the output file is open, the symbol is entered in the link hash table at once; before
  // that it is only recorded in `required_symbols`.
  if (output_zel) lang_make_undefined_symbol(name);
}

void lang_make_undefined_symbol(const char* name) {
  zel_link_hash_entry* h = zel_link_hash_lookup(link_info.hash, name, true, false, true);
  if (!h) link_report("%P%F: zel_link_hash_lookup failed: %E\n");
  // Only a brand new entry becomes undefined, so a symbol already defined or referenced keeps its
  // state and is not queued twice.
  if (h->type == zel_link_entry_new) {
    h->type = zel_link_entry_undefined;
    h->u.undef.file = nullptr;
    zel_link_add_undef(link_info.hash, h);
  }
}

void lang_set_output_file(const char* name, bool from_script) {
  // The first name from a script holds against later scripts, whereas a command-line name replaces
  // whatever was set.
  if (output_file_named && from_script) return;
  output_file_named = true;
  output_file_name = name;
}

namespace {

// The big- and little-endian names of the OUTPUT_FORMAT that chose the output target.
const char* output_format_big;
const char* output_format_little;

}  // namespace

void lang_set_output_format(const char* name, const char* big, const char* little, bool from_script) {
  // An ignored script format leaves the saved endian names alone too, so they keep describing the
  // format that was chosen.
  if (output_target && from_script) return;
  output_format_big = big;
  output_format_little = little;
  // The endian option picks among the three names: after -EB the `big` name is used if there is
  // one, otherwise the default `name` stays.
  if (command_line.endian == endian_big && big) name = big;
  else if (command_line.endian == endian_little && little) name = little;
  output_target = name;
}

// Affects only formats chosen later; an existing `output_target` is left as it is, and the warning
// appears only if the other name would have differed.
void lang_set_endian(bool big, const char* option) {
  command_line.endian = big ? endian_big : endian_little;
  // A script read before the option has already chosen among its names, and options are
  // taken in their order: say so rather than write a format the user did not mean.
  const char* wanted = big ? output_format_big : output_format_little;
  if (output_target && wanted && strcmp(wanted, output_target) != 0)
    link_report("%P: warning: %s comes after the OUTPUT_FORMAT that chose `%s'; give it before "
                "the script to choose `%s'\n",
                option, output_target, wanted);
}

void lang_set_startup_file(const char* name) {
  if (startup_set) link_report("%P%F: multiple STARTUP files\n");
  startup_set = true;
  // Filling in the placeholder from lang_setup puts the startup file ahead of all other inputs,
  // wherever STARTUP appears in the script.
  first_input_statement->filename = name;
  first_input_statement->local_sym_name = name;
  first_input_statement->real = true;
}

void lang_record_nocrossrefs(lang_nocrossref* list) {
  auto* n = stat_new<lang_nocrossrefs>();
  n->list = list;
  n->next = nocrossref_lists;
  nocrossref_lists = n;
  link_info.notice_all = 1;
}

// Repeated names are dropped, and new ones go to the front of the list.
void lang_note_unique_section(const char* name) {
  for (name_list* n = unique_section_list; n; n = n->next)
    if (strcmp(n->name, name) == 0) return;
  auto* n = stat_new<name_list>();
  n->name = stat_strdup(name);
  n->next = unique_section_list;
  unique_section_list = n;
}

void lang_exclude_libraries(const char* text) {
  // strtok writes into its input, so it works on an arena copy, and the list entries point into
  // that copy. "a,,b:c" yields c, b, a: empty fields vanish and the newest comes first.
  char* copy = stat_strdup(text);
  for (char* p = strtok(copy, ",:"); p; p = strtok(nullptr, ",:")) {
    auto* n = stat_new<name_list>();
    n->name = p;
    n->next = excluded_libraries;
    excluded_libraries = n;
  }
}
