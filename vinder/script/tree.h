// The statement tree: everything the command line and the scripts say, as statements
// in lists, before any input is read. All records, names and lists live in one arena
// (`stat_alloc`) that is freed only when the program ends. A list is a head and the
// address of its last next-link, so appending is constant time.
#pragma once

#include <cstdint>
#include <type_traits>

#include "vinder/script/expr.h"
#include "zel/link/link.h"

enum statement_enum : int {
  lang_output_section_statement_enum = 0,
  lang_assignment_statement_enum = 1,
  lang_input_statement_enum = 2,
  lang_address_statement_enum = 3,
  lang_wild_statement_enum = 4,
  lang_input_section_enum = 5,
  lang_object_symbols_statement_enum = 6,
  lang_fill_statement_enum = 7,
  lang_data_statement_enum = 8,
  lang_reloc_statement_enum = 9,
  lang_target_statement_enum = 10,
  lang_output_statement_enum = 11,
  lang_padding_statement_enum = 12,
  lang_group_statement_enum = 13,
  lang_unused_statement_enum = 14,
  lang_constructors_statement_enum = 15,
};

union lang_statement_union_type;

struct lang_statement_header_type {
  lang_statement_union_type* next;
  statement_enum type;
};

struct lang_statement_list_type {
  lang_statement_union_type* head;
  lang_statement_union_type** tail;
};

// A fill pattern: a byte count followed by that many bytes.
struct fill_type {
  uint32_t size;
  uint8_t data[1];
};

enum sort_type : int {
  sort_none = 0, sort_name, sort_alignment, sort_name_then_alignment, sort_alignment_then_name,
};

struct name_list {
  name_list* next;
  const char* name;
};

struct wildcard_spec {
  const char* name;
  name_list* exclude_name_list;
  sort_type sorted;
};

struct wildcard_list {
  wildcard_list* next;
  wildcard_spec spec;
  // The first four bytes of the pattern's literal head and the mask that covers them (set
  // with the walker): a section whose name begins otherwise cannot match.
  uint32_t head, head_mask;
  // Of a specialised walker's pattern, its id in the walkers' table of patterns.
  uint32_t pattern_id;
  // How the general walker matches the pattern (set with the walker): whole, by its
  // stars after a literal head of `literal` bytes, as a literal head and then anywhere
  // `piece` (a pattern "head*piece*"), or by the shell match.
  enum : uint8_t { match_literal, match_stars, match_contains, match_shell } match;
  uint32_t literal;
  const char* piece;
};

struct lang_output_section_phdr_list {
  lang_output_section_phdr_list* next;
  const char* name;
  bool used;
};

struct lang_memory_region_type;
struct lang_nocrossrefs;

struct lang_output_section_statement_type {
  lang_statement_header_type header;
  lang_statement_list_type children;
  lang_output_section_statement_type* next;
  lang_output_section_statement_type* prev;
  const char* name;
  zel_section* zel_section_;
  lang_memory_region_type* region;
  lang_memory_region_type* lma_region;
  fill_type* fill;
  etree_type* addr_tree;
  etree_type* load_base;
  etree_type* update_dot_tree;
  lang_output_section_phdr_list* phdrs;
  unsigned block_value;
  int subsection_alignment;
  int section_alignment;
  int constraint;
  uint32_t flags;
  int sectype;  // normal 0, overlay 1, noload 2, noalloc 3
  unsigned processed_vma : 1;
  unsigned processed_lma : 1;
  unsigned all_input_readonly : 1;
  unsigned ignored : 1;
  unsigned section_relative_symbol : 1;
};

enum section_type_enum : int {
  normal_section = 0, overlay_section = 1, noload_section = 2, noalloc_section = 3,
};

struct lang_assignment_statement_type {
  lang_statement_header_type header;
  etree_type* exp;
};

struct lang_input_statement_type {
  lang_statement_header_type header;
  const char* filename;
  const char* local_sym_name;
  zel* the_zel;
  zel_symbol** asymbols;
  unsigned symbol_count;
  lang_statement_union_type* next;            // in file_list
  lang_statement_union_type* next_real_file;  // in input_file_list
  const char* target;
  unsigned is_archive : 1;  // a library (-l) statement
  unsigned search_dirs_flag : 1;
  unsigned sysrooted : 1;
  unsigned just_syms_flag : 1;
  unsigned dynamic : 1;
  unsigned add_needed : 1;
  unsigned as_needed : 1;
  unsigned whole_archive : 1;
  unsigned loaded : 1;
  unsigned real : 1;
  // The wildcard walker's index of the file's sections: their name heads in order, which
  // heads occur, and which sections the walkers' patterns match (made when the file is
  // registered, again once the file has more sections or the walkers' table more patterns).
  struct section_index* section_index;
};

struct section_start_setting;

struct lang_address_statement_type {
  lang_statement_header_type header;
  const char* section_name;
  etree_type* address;
  section_start_setting* segment;
};

struct lang_wild_statement_type;
// Called for each section a wildcard statement selects: the statement, the matching
// pattern (null for a statement without section patterns), the section, its file.
typedef void (*lang_wildcard_callback)(lang_wild_statement_type*, wildcard_list*, zel_section*,
                                       lang_input_statement_type*, void*);
// A section walker: the sections of one file that the statement selects.
typedef void (*walk_wild_section_handler_t)(lang_wild_statement_type*,
                                            lang_input_statement_type*, lang_wildcard_callback,
                                            void*);

struct lang_wild_statement_type {
  lang_statement_header_type header;
  const char* filename;
  bool filenames_sorted;
  wildcard_list* section_list;
  bool keep_sections;
  lang_statement_list_type children;
  walk_wild_section_handler_t walk_wild_section_handler;
  wildcard_list* handler_data[4];  // the walker's patterns: literal names first
};

struct lang_input_section_type {
  lang_statement_header_type header;
  zel_section* section;
};

struct lang_fill_statement_type {
  lang_statement_header_type header;
  fill_type* fill;
  int size;
  zel_section* output_section;
};

struct lang_data_statement_type {
  lang_statement_header_type header;
  int type;
  etree_type* exp;
  zel_vma value;
  zel_section* output_section;
  zel_vma output_offset;
};

struct lang_reloc_statement_type {
  lang_statement_header_type header;
  zel_reloc_code reloc;
  const zel_reloc_howto* howto;
  zel_section* section;
  const char* name;
  etree_type* addend_exp;
  zel_vma addend_value;
  zel_section* output_section;
  zel_vma output_offset;
};

struct lang_target_statement_type {
  lang_statement_header_type header;
  const char* target;
};

struct lang_output_statement_type {
  lang_statement_header_type header;
  const char* name;
};

struct lang_padding_statement_type {
  lang_statement_header_type header;
  zel_vma output_offset;
  zel_size_type size;
  zel_section* output_section;
  fill_type* fill;
};

struct lang_group_statement_type {
  lang_statement_header_type header;
  lang_statement_list_type children;
};

union lang_statement_union_type {
  lang_statement_header_type header;
  lang_output_section_statement_type output_section_statement;
  lang_assignment_statement_type assignment_statement;
  lang_input_statement_type input_statement;
  lang_address_statement_type address_statement;
  lang_wild_statement_type wild_statement;
  lang_input_section_type input_section;
  lang_fill_statement_type fill_statement;
  lang_data_statement_type data_statement;
  lang_reloc_statement_type reloc_statement;
  lang_target_statement_type target_statement;
  lang_output_statement_type output_statement;
  lang_padding_statement_type padding_statement;
  lang_group_statement_type group_statement;
};
static_assert(std::is_trivially_destructible_v<lang_statement_union_type>);

enum lang_input_file_enum : int {
  lang_input_file_is_l_enum = 0,
  lang_input_file_is_symbols_only_enum = 1,
  lang_input_file_is_marker_enum = 2,
  lang_input_file_is_fake_enum = 3,
  lang_input_file_is_search_file_enum = 4,
  lang_input_file_is_file_enum = 5,
};

// A -Tbss/-Tdata/-Ttext or --section-start setting.
struct section_start_setting {
  section_start_setting* next;
  const char* name;
  zel_vma value;
  bool used;
};
extern section_start_setting* section_start_settings;

struct lang_nocrossref { lang_nocrossref* next; const char* name; };
struct lang_nocrossrefs { lang_nocrossrefs* next; lang_nocrossref* list; };

// The arena.
void* stat_alloc(size_t size);
char* stat_strdup(const char* text);
template <typename T> T* stat_new() {
  static_assert(std::is_trivially_destructible_v<T>);
  auto* p = static_cast<T*>(stat_alloc(sizeof(T)));
  __builtin_memset(static_cast<void*>(p), 0, sizeof(T));
  return p;
}

// Globals of the tree.
extern lang_statement_list_type statement_list;
extern lang_statement_list_type* stat_ptr;  // current_list
extern lang_statement_list_type input_file_chain;  // input_file_list
extern lang_statement_list_type file_chain;        // file_list
extern lang_output_section_statement_type* output_section_list_head;
extern lang_output_section_statement_type* output_section_list_tail;
extern lang_output_section_statement_type* current_output_section;
extern lang_input_statement_type* first_input_statement;
extern lang_output_section_statement_type* abs_output_section;
extern name_list* required_symbols;
extern const char* entry_symbol_name;
extern bool entry_from_cmdline;
extern const char* default_entry_name;
extern const char* entry_section_name;
extern const char* output_target;
extern bool output_file_named;
extern lang_nocrossrefs* nocrossref_lists;
extern bool constructors_sorted;
extern name_list* unique_section_list;
extern name_list* excluded_libraries;
extern bool sysrooted_script;  // a script found inside the sysroot is being read

// The constructor statements (Part of the set vectors), walked after a constructors
// statement.
extern lang_statement_list_type constructor_list;

void lang_setup();
void lang_finish();
lang_statement_union_type* lang_new_statement(statement_enum kind, size_t size,
                                              lang_statement_list_type* list);
void lang_list_init(lang_statement_list_type* list);
void lang_statement_append(lang_statement_list_type* list, lang_statement_union_type* element,
                           lang_statement_union_type** field);
void lang_walk_statements(void (*func)(lang_statement_union_type*),
                          lang_statement_union_type* s);
void lang_walk_all_statements(void (*func)(lang_statement_union_type*));

// The statement of that name for `constraint` (made when none fits): a request with
// constraint 0 takes any enabled statement of the name unless `exact`, which takes only
// one of the same constraint (the script's own statements: an unconstrained one never
// joins an ONLY_IF_RO or ONLY_IF_RW statement, which may be disabled later).
lang_output_section_statement_type* lang_get_output_section(const char* name, int constraint,
                                                            bool exact = false);
lang_output_section_statement_type* lang_lookup_output_section(const char* name);
lang_output_section_statement_type* lang_output_section_by_name(const char* name);
void lang_begin_output_section(const char* name, etree_type* address, int sectype,
                               etree_type* align, etree_type* subalign, etree_type* at,
                               int constraint);
void lang_end_output_section(fill_type* fill, const char* region, lang_output_section_phdr_list* phdrs,
                             const char* lma_region);
int lang_power_of_two(zel_signed_vma value);

lang_input_statement_type* lang_append_input_file(const char* name, lang_input_file_enum kind,
                                                  const char* target);
lang_input_statement_type* lang_make_input_statement(const char* name, lang_input_file_enum kind,
                                                     const char* target, bool append);
void lang_open_group();
void lang_close_group();
bool lang_group_open();
void lang_append_assignment(etree_type* tree);
void lang_append_data(int kind, etree_type* tree);
void lang_append_fill(fill_type* fill);
void lang_append_target(const char* name);
void lang_append_reloc(zel_reloc_code code, const zel_reloc_howto* howto, zel_section* section,
                       const char* name, etree_type* addend);
void lang_append_object_symbols(statement_enum kind);
void lang_append_output_statement(const char* name);
void lang_append_section_address(const char* section, etree_type* address,
                                 section_start_setting* setting);
void lang_new_wildcard_statement(wildcard_spec* filespec, wildcard_list* section_list, bool keep);
void lang_set_entry(const char* name, bool from_cmdline);
void lang_require_symbol(const char* name);
void lang_make_undefined_symbol(const char* name);
void lang_set_output_file(const char* name, bool from_script);
void lang_set_output_format(const char* name, const char* big, const char* little, bool from_script);
// -EB or -EL (`option`): the byte order that chooses among OUTPUT_FORMAT's names from now on.
void lang_set_endian(bool big, const char* option);
void lang_set_startup_file(const char* name);
void lang_record_nocrossrefs(lang_nocrossref* list);
void lang_note_unique_section(const char* name);
void lang_exclude_libraries(const char* text);
