// The records through which a linker and the library talk during a link: the link
// settings and state (`zel_link_info`), the fifteen callbacks through which the library
// reports, the link hash table and its entries, and the link orders that describe an
// output section's contents.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "zel/zel.h"

enum zel_report_method : int {
  zel_report_not_set = 0,
  zel_report_ignore = 1,
  zel_report_warning = 2,
  zel_report_error = 3,
};
enum zel_strip_kind : int32_t {
  zel_strip_none = 0,
  zel_strip_debugger = 1,
  zel_strip_some = 2,
  zel_strip_all = 3,
};
enum zel_discard_kind : int32_t {
  zel_discard_merged_locals = 0,
  zel_discard_none = 1,
  zel_discard_local_labels = 2,
  zel_discard_all = 3,
};

// ---------------------------------------------------------------------------------------
// The link hash table.

enum zel_link_table_kind : int { zel_link_table_generic = 0, zel_link_table_elf = 1 };

enum zel_link_entry_type : int32_t {
  zel_link_entry_new = 0,
  zel_link_entry_undefined = 1,
  zel_link_entry_weak_undefined = 2,
  zel_link_entry_defined = 3,
  zel_link_entry_weak_defined = 4,
  zel_link_entry_common = 5,
  zel_link_entry_indirect = 6,
  zel_link_entry_warning = 7,
};

struct zel_link_common_info {
  uint32_t alignment_power;
  zel_section* section;
};

struct zel_link_hash_entry {
  zel_hash_entry root;
  zel_link_entry_type type;
  zel_link_hash_entry* next_undefined;
  // The two words whose meaning depends on `type`.
  union {
    struct {
      zel* file;
      zel* weak_file;
    } undef;
    struct {
      zel_section* section;
      zel_vma value;
    } def;
    struct {
      zel_link_common_info* common_info;
      zel_size_type common_size;
    } c;
    struct {
      zel_link_hash_entry* link;
      const char* warning_text;
    } i;
  } u;
};
static_assert(std::is_trivially_destructible_v<zel_link_hash_entry>);

struct zel_link_hash_table {
  zel_hash_table table;
  zel_link_hash_entry* undefined_head;
  zel_link_hash_entry* undefined_tail;
  zel_link_table_kind kind;
};

struct zel_generic_link_hash_entry {
  zel_link_hash_entry root;
  uint32_t written;
  zel_symbol* symbol;
};

struct zel_generic_link_hash_table {
  zel_link_hash_table root;
};

// ---------------------------------------------------------------------------------------
// Callbacks and settings.

struct zel_link_callbacks {
  bool (*add_archive_element)(zel_link_info*, zel* member, const char* name);
  bool (*multiple_definition)(zel_link_info*, const char* name, zel* old_file,
                              zel_section* old_section, zel_vma old_value, zel* new_file,
                              zel_section* new_section, zel_vma new_value);
  bool (*multiple_common)(zel_link_info*, const char* name, zel* old_file,
                          zel_link_entry_type old_type, zel_vma old_size, zel* new_file,
                          zel_link_entry_type new_type, zel_vma new_size);
  bool (*add_to_set)(zel_link_info*, zel_link_hash_entry* entry, zel_reloc_code code,
                     zel* file, zel_section* section, zel_vma value);
  bool (*constructor)(zel_link_info*, bool constructor, const char* name, zel* file,
                      zel_section* section, zel_vma value);
  bool (*warning)(zel_link_info*, const char* warning, const char* symbol, zel* file,
                  zel_section* section, zel_vma address);
  bool (*undefined_symbol)(zel_link_info*, const char* name, zel* file, zel_section* section,
                           zel_vma address, bool fatal);
  bool (*reloc_overflow)(zel_link_info*, zel_link_hash_entry* entry, const char* name,
                         const char* reloc_name, zel_vma addend, zel* file,
                         zel_section* section, zel_vma address);
  bool (*reloc_dangerous)(zel_link_info*, const char* message, zel* file,
                          zel_section* section, zel_vma address);
  bool (*unattached_reloc)(zel_link_info*, const char* name, zel* file, zel_section* section,
                           zel_vma address);
  bool (*notice)(zel_link_info*, const char* name, zel* file, zel_section* section,
                 zel_vma value);
  void (*message)(const char* format, ...);
  void (*info)(const char* format, ...);
  void (*map_info)(const char* format, ...);
  bool (*segment_override)(zel* output, zel_section* section, zel_section* last,
                           bool new_segment);
};

// Version scripts and dynamic lists as the linker parses them: pattern lists tied to a
// language, version nodes in script order, and the match function the ELF back end
// calls on each list.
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

struct zel_version_literals;  // the linker's table of a list's literals, by name

struct zel_version_expr_head {
  zel_version_expr* list;
  zel_version_literals* literals;  // after finalizing: the literals (null when none)
  zel_version_expr* remaining;     // the globs, after finalizing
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

// A name that roots section garbage collection.
struct zel_gc_symbol {
  zel_gc_symbol* next;
  const char* name;
};

struct zel_link_info {
  unsigned int relocatable : 1;
  unsigned int emit_relocations : 1;
  unsigned int task_link : 1;
  unsigned int shared : 1;
  unsigned int symbolic : 1;
  unsigned int export_dynamic : 1;
  unsigned int reserved_6 : 1;
  unsigned int traditional_format : 1;
  unsigned int optimize : 1;
  unsigned int allow_multiple_definition : 1;
  unsigned int allow_undefined_version : 1;
  unsigned int create_default_version : 1;
  unsigned int default_imported_version : 1;
  unsigned int keep_memory : 1;
  unsigned int notice_all : 1;
  unsigned int no_copy_relocs : 1;
  unsigned int new_dynamic_tags : 1;
  unsigned int combine_relocs : 1;
  unsigned int eh_frame_header : 1;
  unsigned int strip_discarded : 1;
  unsigned int pie : 1;
  unsigned int executable : 1;
  unsigned int exec_stack : 1;
  unsigned int no_exec_stack : 1;
  unsigned int relro : 1;
  unsigned int warn_shared_textrel : 1;
  unsigned int gc_sections : 1;
  unsigned int print_gc_sections : 1;
  unsigned int emit_hash : 1;
  unsigned int emit_rez_hash : 1;
  unsigned int reduce_memory_overheads : 1;
  unsigned int dynamic_data : 1;
  unsigned int dynamic : 1;
  const char* build_id_style;
  zel_report_method unresolved_in_objects;
  zel_report_method unresolved_in_shared;
  zel_strip_kind strip;
  zel_discard_kind discard;
  int32_t common_skip_archive_symbols;
  char wrap_char;
  char path_separator;
  const zel_link_callbacks* callbacks;
  zel_link_hash_table* hash;
  zel_hash_table* keep_hash;
  zel_hash_table* notice_hash;
  zel_hash_table* wrap_hash;
  zel* output_file;
  zel* input_files;
  zel** input_files_tail;
  zel_section* create_object_symbols_section;
  zel_gc_symbol* gc_symbol_list;
  const char* init_function;
  const char* fini_function;
  int relax_pass;
  int relax_trip;
  int auto_import;
  unsigned int spare_dynamic_tags;
  zel_vma dt_flags;
  zel_vma dt_flags_1;
  zel_vma relro_start;
  zel_vma relro_end;
  zel_dynamic_list* dynamic_list;
};

// ---------------------------------------------------------------------------------------
// Link orders.

enum zel_link_order_type : int32_t {
  zel_undefined_link_order = 0,
  zel_indirect_link_order = 1,
  zel_data_link_order = 2,
  zel_section_reloc_link_order = 3,
  zel_symbol_reloc_link_order = 4,
};

struct zel_link_order_reloc {
  zel_reloc_code code;
  union {
    zel_section* section;
    const char* name;
  } u;
  zel_vma addend;
};

struct zel_link_order {
  zel_link_order* next;
  zel_link_order_type type;
  zel_vma offset;
  zel_size_type size;
  union {
    struct {
      zel_section* section;
    } indirect;
    struct {
      uint32_t size;
      uint8_t* contents;
    } data;
    struct {
      zel_link_order_reloc* p;
    } reloc;
  } u;
};
static_assert(std::is_trivially_destructible_v<zel_link_order>);

// ---------------------------------------------------------------------------------------
// The link hash table's operations.

zel_hash_entry* _zel_link_hash_newfunc(zel_hash_entry* entry, zel_hash_table* table,
                                       const char* name);
bool _zel_link_hash_table_init(zel_link_hash_table* table, zel* file,
                               zel_hash_newfunc_t newfunc, unsigned int entry_size);
zel_link_hash_entry* zel_link_hash_lookup(zel_link_hash_table* table, const char* name,
                                          bool create, bool copy, bool follow);
void zel_link_hash_traverse(zel_link_hash_table* table,
                            bool (*func)(zel_link_hash_entry*, void*), void* data);
void zel_link_add_undef(zel_link_hash_table* table, zel_link_hash_entry* entry);
void zel_link_repair_undef_list(zel_link_hash_table* table);
zel_hash_entry* _zel_generic_link_hash_newfunc(zel_hash_entry* entry, zel_hash_table* table,
                                               const char* name);
zel_link_hash_table* _zel_generic_link_hash_table_create(zel* file);
void _zel_generic_link_hash_table_free(zel_link_hash_table* table);
bool _zel_generic_link_add_symbols(zel* file, zel_link_info* info);
bool _zel_generic_link_add_symbols_collect(zel* file, zel_link_info* info);
void _zel_generic_link_just_syms(zel_section* section, zel_link_info* info);
// Adds the members of an archive that define undefined (or common) entries; `check`
// decides whether a member is needed and, if so, adds its symbols.
bool _zel_generic_link_add_archive_symbols(zel* file, zel_link_info* info,
                                           bool (*check)(zel* member, zel_link_info* info,
                                                         bool* needed));
// Reports a symbol of `file` through the notice callback when notice_all is on or
// notice_hash holds the name; false when the callback fails the link.
bool zel_link_notice(zel_link_info* info, const char* name, zel* file, zel_section* section,
                     zel_vma value);
// Merges one symbol into its entry of the link hash table (the entry found or made is
// stored in *hashp when hashp is given).
bool _zel_generic_link_add_one_symbol(zel_link_info* info, zel* file, const char* name,
                                      uint32_t flags, zel_section* section, zel_vma value,
                                      const char* string, bool copy, bool collect,
                                      zel_link_hash_entry** hashp);
zel_link_hash_entry* zel_wrapped_link_hash_lookup(zel* file, zel_link_info* info,
                                                  const char* name, bool create, bool copy,
                                                  bool follow);

// Link orders.
zel_link_order* zel_new_link_order(zel* file, zel_section* section);
// Writes an indirect order (the input section's relocated contents) or a data order (the
// fill pattern repeated over the order's size) into the output section.
bool _zel_default_link_order(zel* file, zel_link_info* info, zel_section* section,
                             zel_link_order* order);
unsigned int _zel_count_link_order_relocs(zel_link_order* order);
// Writes the addend of a relocation order whose howto keeps it in place into the output
// section's field at the order's offset; an addend the field cannot hold is reported
// through the overflow callback, naming the target `name`.
bool _zel_reloc_link_order_in_place(zel* output, zel_link_info* info, zel_section* section,
                                    const zel_link_order* order, const zel_reloc_howto* howto,
                                    zel_vma addend, const char* name);
bool _zel_generic_link_split_section(zel* file, zel_section* section);
// Copies an input section's relocated contents into its output section. `generic_linker`
// says the caller has already set the input's global symbols from their hash entries (the
// generic final link); other formats' linkers pass false and the symbols are set here.
bool _zel_default_indirect_link_order(zel* output, zel_link_info* info, zel_section* section,
                                      zel_link_order* order, bool generic_linker);

// Reads a file's canonical symbols once into its own `output_symbols` and `symbol_count`
// (the generic linker keeps an input's symbols there and changes them in place).
bool _zel_generic_link_read_symbols(zel* file);

// Whether a symbol takes part in the link hash table (global, weak, constructor, warning,
// indirect, undefined or common), and its entry there (null when it has none).
bool _zel_generic_symbol_is_global_like(const zel_symbol* symbol);
zel_generic_link_hash_entry* _zel_generic_symbol_entry(zel* input, zel_link_info* info,
                                                       zel_symbol* symbol);
// Gives a symbol the section, value and flags its hash entry settled on.
void _zel_generic_set_symbol_from_hash(zel_symbol* symbol, zel_link_hash_entry* entry);

// The generic final link: the output symbol table from the inputs' symbols and the hash
// table, the output relocations of a relocatable link, and every link order written.
bool _zel_generic_final_link(zel* output, zel_link_info* info);
// Whether every input of the link has the output's byte order (or no byte order); each
// that has the other one is reported.
bool _zel_link_inputs_match_endian(zel* output, zel_link_info* info);
// Appends one input's symbols to the output symbol array (`allocated` is the array's
// room, in entries).
bool _zel_generic_link_output_symbols(zel* output, zel* input, zel_link_info* info,
                                      size_t* allocated);
// The state of the global-symbol traversal; `failed` records a failure the traversal
// itself cannot return.
struct zel_generic_write_global_symbol_info {
  zel_link_info* info;
  zel* output;
  size_t* allocated;
  bool failed;
};
// Traversal step: writes one global symbol not yet written from its input.
bool _zel_generic_link_write_global_symbol(zel_link_hash_entry* entry, void* data);
// Writes a section-reloc or symbol-reloc order as an output relocation (relocatable
// links only).
bool _zel_generic_reloc_link_order(zel* output, zel_link_info* info, zel_section* section,
                                   zel_link_order* order);
// Moves the symbols defined in output sections that were excluded and taken off the
// output's section list to the nearest kept section, keeping their addresses.
void _zel_fix_excluded_sec_syms(zel* output, zel_link_info* info);

// A section's contents with its relocations applied, outside a link: the service of the
// debugging-information readers (DWARF, stabs) for relocatable objects.
uint8_t* zel_simple_get_relocated_section_contents(zel* file, zel_section* section,
                                                   uint8_t* outbuf, zel_symbol** symbols);
