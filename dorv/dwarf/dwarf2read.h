// The records of the DWARF 2/3 symbol reader shared by its files: the per-objfile state
// with the section buffers and the unit table, unit headers, loaded units, abbreviations,
// attribute values, partial and full DIEs, the line-program header, and the routines one
// file of the reader calls in another. Every read of section data is bounded by the end
// of what contains it; running past it is a "Dwarf Error".
#pragma once

#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "dorv/shell/defs.h"
#include "dorv/memory/obstack.h"
#include "support/dwarf2_numbers.h"

struct objfile;
struct zel;
struct zel_section;
struct type;
struct symbol;
struct partial_symtab;
struct pending;
struct htab;
struct block;
struct symtab;
struct dwarf2_per_cu_data;
struct dwarf2_cu;
struct dwarf2_die;
struct line_header;

struct dwarf2_per_objfile {
  uint32_t info_size, abbrev_size, line_size, pubnames_size, aranges_size, loc_size, macinfo_size, macro_size, str_size,
      ranges_size, frame_size, eh_frame_size;
  const uint8_t* info_buffer;
  const uint8_t* abbrev_buffer;
  const uint8_t* line_buffer;
  const uint8_t* str_buffer;
  const uint8_t* macinfo_buffer;
  // .debug_macro: the macro history in the later format, with string references and shared
  // parts.
  const uint8_t* macro_buffer;
  const uint8_t* ranges_buffer;
  const uint8_t* loc_buffer;
  dwarf2_per_cu_data** all_comp_units;
  int n_comp_units;
  dwarf2_per_cu_data* read_in_chain;
  int has_section_at_zero;
};
static_assert(std::is_trivially_destructible_v<dwarf2_per_objfile>);

// The record of the objfile being read.
extern struct dwarf2_per_objfile* dwarf2_per_objfile;
extern zel_section* dwarf_info_section;
extern zel_section* dwarf_abbrev_section;
extern zel_section* dwarf_line_section;
extern zel_section* dwarf_pubnames_section;
extern zel_section* dwarf_aranges_section;
extern zel_section* dwarf_loc_section;
extern zel_section* dwarf_macinfo_section;
extern zel_section* dwarf_macro_section;
extern zel_section* dwarf_str_section;
extern zel_section* dwarf_ranges_section;
extern zel_section* dwarf_frame_section;
extern zel_section* dwarf_eh_frame_section;
extern const struct objfile_data* dwarf2_objfile_data_key;
extern int dwarf2_max_cache_age;

struct comp_unit_head {
  uint32_t length;
  unsigned short version;
  uint32_t abbrev_offset;
  uint8_t addr_size;
  uint8_t signed_addr_p;
  unsigned offset_size;
  unsigned initial_length_size;
};

struct dwarf2_per_cu_data {
  uint32_t offset;
  uint32_t length : 30;
  uint32_t queued : 1;
  uint32_t load_all_dies : 1;
  dwarf2_cu* cu;
  htab* type_hash;
  partial_symtab* psymtab;
};
static_assert(std::is_trivially_destructible_v<dwarf2_per_cu_data>);

struct attr_spec {
  unsigned name;
  unsigned form;
};

struct abbrev_entry {
  unsigned number;
  unsigned tag;
  bool has_children;
  unsigned short num_attrs;
  attr_spec* attrs;
  abbrev_entry* next;
  // The bytes of an entry's attributes when every form has a size of its own in the unit
  // and none is DW_AT_sibling, so that a walk passes over them at once; else -1.
  int fixed_size;
};
constexpr int ABBREV_HASH_SIZE = 121;

struct dwarf2_block {
  unsigned size;
  const uint8_t* data;
};

struct dwarf2_attribute {
  unsigned name;
  unsigned form;
  // The high 32 bits of a DW_FORM_data8 value (a 64-bit constant), whose low half is
  // u.unsnd; 0 for every other form.
  uint32_t high;
  union {
    const char* str;
    dwarf2_block* blk;
    uint32_t unsnd;
    int32_t snd;
    CORE_ADDR addr;
  } u;
};
inline uint32_t DW_UNSND(const dwarf2_attribute* a) { return a->u.unsnd; }
inline int32_t DW_SND(const dwarf2_attribute* a) { return a->u.snd; }
// The whole value of a constant form, DW_FORM_data8's 64 bits included.
inline uint64_t DW_UNSND64(const dwarf2_attribute* a) { return (uint64_t{a->high} << 32) | a->u.unsnd; }
// A string or block only for the forms that hold one: an attribute of another form (a
// corrupt abbreviation) reads as absent, never as a pointer made from a number.
inline const char* DW_STRING(const dwarf2_attribute* a) {
  return a->form == DW_FORM_string || a->form == DW_FORM_strp ? a->u.str : nullptr;
}
inline dwarf2_block* DW_BLOCK(const dwarf2_attribute* a) {
  static dwarf2_block empty = {0, nullptr};
  bool block = a->form == DW_FORM_block1 || a->form == DW_FORM_block2 || a->form == DW_FORM_block4 ||
               a->form == DW_FORM_block;
  return block ? a->u.blk : &empty;
}
inline CORE_ADDR DW_ADDR(const dwarf2_attribute* a) { return a->u.addr; }

// One function of the unit, for moving its first line row (line program).
struct cu_function_range {
  const char* name;
  CORE_ADDR lowpc, highpc;
  int seen_line;
  cu_function_range* next;
};

struct partial_die_info {
  uint32_t offset;
  unsigned short tag;
  unsigned char language;
  unsigned has_children : 1, is_external : 1, is_declaration : 1, has_type : 1, has_specification : 1,
      has_stmt_list : 1, has_pc_info : 1, scope_set : 1, has_byte_size : 1;
  const char* name;
  const char* dirname;
  const char* scope;
  dwarf2_block* locdesc;
  CORE_ADDR lowpc, highpc;
  const uint8_t* sibling_ptr;
  uint32_t spec_offset;
  uint32_t line_offset;
  partial_die_info* die_parent;
  partial_die_info* die_child;
  partial_die_info* die_sibling;
};

struct dwarf2_die {
  unsigned tag;
  unsigned abbrev;
  uint32_t offset;
  unsigned short num_attrs;
  dwarf2_attribute* attrs;
  dwarf2_die* next_ref;
  dwarf2_die* child;
  dwarf2_die* sibling;
  dwarf2_die* parent;
  struct type* type;
};
constexpr int REF_HASH_SIZE = 1021;

struct dwarf2_cu {
  struct objfile* objfile = nullptr;
  comp_unit_head header{};
  uint32_t offset = 0;
  const uint8_t* start = nullptr;
  const uint8_t* first_die = nullptr;
  // One past the unit's last byte: every DIE read of the unit stops here.
  const uint8_t* end = nullptr;
  CORE_ADDR base_address = 0;
  int base_known = 0;
  cu_function_range* first_fn = nullptr;
  cu_function_range* last_fn = nullptr;
  cu_function_range* cached_fn = nullptr;
  enum language language = language_minimal;
  const char* producer = nullptr;
  pending** list_in_scope = nullptr;
  abbrev_entry** dwarf2_abbrevs = nullptr;
  // The same abbreviations by number, 0 to abbrevs_by_number_count - 1, for tables whose
  // numbers are dense (in abbrev_obstack); null while the table is read, or when sparse.
  abbrev_entry** abbrevs_by_number = nullptr;
  unsigned abbrevs_by_number_count = 0;
  struct obstack abbrev_obstack;
  std::unordered_map<uint32_t, partial_die_info*>* partial_dies = nullptr;
  bool comp_unit_obstack_live = false;
  struct obstack comp_unit_obstack;
  dwarf2_per_cu_data* read_in_chain = nullptr;
  dwarf2_per_cu_data* per_cu = nullptr;
  int last_used = 0;
  dwarf2_die* die_ref_table[REF_HASH_SIZE] = {};
  dwarf2_die* dies = nullptr;
  std::vector<dwarf2_per_cu_data*> dependencies;
  line_header* line_header = nullptr;
  unsigned mark : 1 = 0;
  unsigned has_namespace_info : 1 = 0;
};

struct line_file_entry {
  const char* name;
  unsigned dir_index;
  unsigned mod_time;
  unsigned length;
  int included_p;
  struct symtab* symtab;
};

struct line_header {
  uint32_t total_length;
  unsigned short version;
  uint32_t header_length;
  unsigned char minimum_instruction_length;
  unsigned char default_is_stmt;
  int line_base;
  unsigned char line_range;
  unsigned char opcode_base;
  std::vector<unsigned char> standard_opcode_lengths;
  std::vector<const char*> include_dirs;
  std::vector<line_file_entry> file_names;
  const uint8_t* statement_program_start;
  const uint8_t* statement_program_end;
};

// Unit headers, the unit table, sections (sections.cc).
const uint8_t* read_comp_unit_head(comp_unit_head* cu_header, const uint8_t* info_ptr, const uint8_t* end, zel* file);
const uint8_t* partial_read_comp_unit_head(comp_unit_head* header, const uint8_t* info_ptr, zel* file);
void create_all_comp_units(struct objfile* objfile);
dwarf2_per_cu_data* dwarf2_find_containing_comp_unit(uint32_t offset, struct objfile* objfile);
dwarf2_per_cu_data* dwarf2_find_comp_unit(uint32_t offset, struct objfile* objfile);
const uint8_t* dwarf2_read_section(struct objfile* objfile, zel_section* sectp);
CORE_ADDR text_offset(struct objfile* objfile);
// "Dwarf Error: " ... " [in module FILE]" of the objfile being read.
[[noreturn]] void dwarf2_error(const char* fmt, ...) ATTRIBUTE_PRINTF(1, 2);
const char* dwarf2_module_name();

// Primitive readers, bounded by `end` (attributes.cc).
unsigned read_1_byte(zel* file, const uint8_t* buf, const uint8_t* end);
int read_1_signed_byte(zel* file, const uint8_t* buf, const uint8_t* end);
unsigned read_2_bytes(zel* file, const uint8_t* buf, const uint8_t* end);
int read_2_signed_bytes(zel* file, const uint8_t* buf, const uint8_t* end);
uint32_t read_4_bytes(zel* file, const uint8_t* buf, const uint8_t* end);
int32_t read_4_signed_bytes(zel* file, const uint8_t* buf, const uint8_t* end);
uint64_t read_8_bytes(zel* file, const uint8_t* buf, const uint8_t* end);
CORE_ADDR read_address(zel* file, const uint8_t* buf, const uint8_t* end, const comp_unit_head* header,
                       unsigned* bytes_read);
uint32_t read_initial_length(zel* file, const uint8_t* buf, const uint8_t* end, comp_unit_head* header,
                             unsigned* bytes_read);
uint32_t read_offset(zel* file, const uint8_t* buf, const uint8_t* end, const comp_unit_head* header,
                     unsigned* bytes_read);
const char* read_string(zel* file, const uint8_t* buf, const uint8_t* end, unsigned* bytes_read);
uint32_t read_unsigned_leb128(zel* file, const uint8_t* buf, const uint8_t* end, unsigned* bytes_read);
int32_t read_signed_leb128(zel* file, const uint8_t* buf, const uint8_t* end, unsigned* bytes_read);
const uint8_t* skip_leb128(zel* file, const uint8_t* buf, const uint8_t* end);

// Abbreviations and attribute values (attributes.cc).
void dwarf2_read_abbrevs(zel* file, dwarf2_cu* cu);
void dwarf2_free_abbrev_table(void* cu);
abbrev_entry* dwarf2_lookup_abbrev(unsigned number, dwarf2_cu* cu);
abbrev_entry* peek_die_abbrev(const uint8_t* info_ptr, unsigned* bytes_read, dwarf2_cu* cu);
const uint8_t* read_attribute(dwarf2_attribute* attr, const attr_spec* abbrev, zel* file, const uint8_t* info_ptr,
                              dwarf2_cu* cu);
const uint8_t* read_attribute_value(dwarf2_attribute* attr, unsigned form, zel* file, const uint8_t* info_ptr,
                                    dwarf2_cu* cu);
const uint8_t* skip_one_die(const uint8_t* info_ptr, abbrev_entry* abbrev, dwarf2_cu* cu);
const uint8_t* skip_children(const uint8_t* info_ptr, dwarf2_cu* cu);
void set_cu_language(unsigned lang, dwarf2_cu* cu);
bool attr_form_is_block(const dwarf2_attribute* attr);
bool attr_form_is_section_offset(const dwarf2_attribute* attr);
bool attr_form_is_constant(const dwarf2_attribute* attr);
void dwarf2_complex_location_expr_complaint();
void dwarf2_invalid_attrib_class_complaint(const char* arg1, const char* arg2);
inline bool cu_is_cplus_or_java(const dwarf2_cu* cu) {
  return cu->language == language_cplus || cu->language == language_java;
}

// Names for messages (names.cc).
const char* dwarf_tag_name(unsigned tag);
const char* dwarf_attr_name(unsigned attr);
const char* dwarf_form_name(unsigned form);
const char* dwarf_stack_op_name(unsigned op);
const char* dwarf_type_encoding_name(unsigned enc);
const char* dwarf_bool_name(unsigned mybool);

// The unit cache (unit_cache.cc).
void free_one_comp_unit(dwarf2_cu* cu);
void free_stack_comp_unit(void* data);
void free_cached_comp_units(void* data);
void free_one_cached_comp_unit(dwarf2_cu* target_cu);
void age_cached_comp_units();
void dwarf2_add_dependence(dwarf2_cu* cu, dwarf2_per_cu_data* ref_per_cu);
void start_comp_unit_obstack(dwarf2_cu* cu);

// Full DIE trees, references and attribute queries (die_tree.cc).
dwarf2_die* read_comp_unit(const uint8_t* info_ptr, zel* file, dwarf2_cu* cu);
void free_die_list(dwarf2_die* dies);
dwarf2_die* follow_die_ref(dwarf2_die* src_die, const dwarf2_attribute* attr, dwarf2_cu** ref_cu);
// The DIE at OFFSET among the loaded unit's own; null when it holds none there.
dwarf2_die* find_die_in_cu(dwarf2_cu* cu, uint32_t offset);
uint32_t dwarf2_get_ref_die_offset(const dwarf2_attribute* attr);
LONGEST dwarf2_get_attr_constant_value(const dwarf2_attribute* attr, int default_value);
dwarf2_attribute* dwarf2_attr(dwarf2_die* die, unsigned name, dwarf2_cu* cu);
// The same, telling in which unit the DIE that answered lies.
dwarf2_attribute* dwarf2_attr_in(dwarf2_die* die, unsigned name, dwarf2_cu** cu);
int dwarf2_flag_true_p(dwarf2_die* die, unsigned name, dwarf2_cu* cu);
int die_is_declaration(dwarf2_die* die, dwarf2_cu* cu);
dwarf2_die* die_specification(dwarf2_die* die, dwarf2_cu** spec_cu);
dwarf2_die* dwarf2_extension(dwarf2_die* die, dwarf2_cu** ext_cu);
const char* dwarf2_name(dwarf2_die* die, dwarf2_cu* cu);
const char* dwarf2_linkage_name(dwarf2_die* die, dwarf2_cu* cu);
dwarf2_die* sibling_die(dwarf2_die* die);
CORE_ADDR decode_locdesc(const dwarf2_block* blk, dwarf2_cu* cu);
void dump_die(dwarf2_die* die);
// How far DW_AT_specification, origin and extension chains are followed.
constexpr int MAX_REFERENCE_DEPTH = 64;

// Partial DIEs and the partial pass (psymtabs.cc).
partial_die_info* find_partial_die(uint32_t offset, dwarf2_cu* cu);
void dwarf2_create_include_psymtab(const char* name, partial_symtab* pst, struct objfile* objfile);

// Ranges (scopes.cc).
int dwarf2_ranges_read(uint32_t offset, CORE_ADDR* low_return, CORE_ADDR* high_return, dwarf2_cu* cu);

// The line program (line_program.cc).
line_header* dwarf_decode_line_header(uint32_t offset, zel* file, dwarf2_cu* cu);
void free_line_header(line_header* lh);
void dwarf_decode_lines(line_header* lh, const char* comp_dir, zel* file, dwarf2_cu* cu, partial_symtab* pst);
void add_to_cu_func_list(const char* name, CORE_ADDR lowpc, CORE_ADDR highpc, dwarf2_cu* cu);

// Macros (macros.cc).
void dwarf_decode_macros(line_header* lh, uint32_t offset, const char* comp_dir, zel* file, dwarf2_cu* cu);
// The same history in .debug_macro, where a unit's DW_AT_macros (or the earlier vendor
// attribute) points.
void dwarf_decode_macro_section(line_header* lh, uint32_t offset, const char* comp_dir, zel* file, dwarf2_cu* cu);

// The full pass (full_symtab.cc, scopes.cc).
extern const char* processing_current_prefix;
extern int processing_has_namespace_info;
void dwarf2_psymtab_to_symtab(partial_symtab* pst);
void process_die(dwarf2_die* die, dwarf2_cu* cu);
symbol* new_symbol(dwarf2_die* die, struct type* type, dwarf2_cu* cu);
int dwarf2_get_pc_bounds(dwarf2_die* die, CORE_ADDR* lowpc, CORE_ADDR* highpc, dwarf2_cu* cu);
void get_scope_pc_bounds(dwarf2_die* die, CORE_ADDR* lowpc, CORE_ADDR* highpc, dwarf2_cu* cu);
void dwarf2_record_block_ranges(dwarf2_die* die, block* block, CORE_ADDR baseaddr, dwarf2_cu* cu);
void read_file_scope(dwarf2_die* die, dwarf2_cu* cu);
void read_func_scope(dwarf2_die* die, dwarf2_cu* cu);
void read_lexical_block_scope(dwarf2_die* die, dwarf2_cu* cu);
void dwarf2_queue_unit(dwarf2_per_cu_data* per_cu);
dwarf2_cu* load_full_comp_unit(dwarf2_per_cu_data* per_cu, struct objfile* objfile);

// Types (types.cc).
struct type* die_type(dwarf2_die* die, dwarf2_cu* cu);
struct type* die_containing_type(dwarf2_die* die, dwarf2_cu* cu);
struct type* tag_type_to_type(dwarf2_die* die, dwarf2_cu* cu);
void read_type_die(dwarf2_die* die, dwarf2_cu* cu);
void set_die_type(dwarf2_die* die, struct type* type, dwarf2_cu* cu);
void reset_die_and_siblings_types(dwarf2_die* die, dwarf2_cu* cu);
void read_subroutine_type(dwarf2_die* die, dwarf2_cu* cu);
void process_enumeration_scope(dwarf2_die* die, dwarf2_cu* cu);
void read_common_block(dwarf2_die* die, dwarf2_cu* cu);

// Structures and scope names (structures.cc).
void read_structure_type(dwarf2_die* die, dwarf2_cu* cu);
void process_structure_scope(dwarf2_die* die, dwarf2_cu* cu);
char* determine_prefix(dwarf2_die* die, dwarf2_cu* cu);
char* typename_concat(struct obstack* obs, const char* prefix, const char* suffix, dwarf2_cu* cu);
void read_namespace(dwarf2_die* die, dwarf2_cu* cu);
void read_import_statement(dwarf2_die* die, dwarf2_cu* cu);
const char* namespace_name(dwarf2_die* die, int* is_anonymous, dwarf2_cu* cu);
// The class part of a C++ function's physical (linkage) name, as a heap string; null when
// it has none.
char* class_name_from_physname(const char* physname, dwarf2_cu* cu);

// The symbol-file readers' entry points: whether the file has DWARF sections, its partial
// symbol tables, and the reader's data freed with the objfile.
bool dwarf2_has_info(objfile* objfile);
void dwarf2_build_psymtabs(objfile* objfile, int mainline);
void dwarf2_free_objfile(objfile* objfile);
