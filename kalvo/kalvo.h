// kalvo, the profile report tool: the records of a run (symbols, arcs, source files,
// histograms, symbol tables), the run settings, and every routine one file of the
// program offers to another.
#pragma once

#include <cstdint>
#include <cstdio>

#include "zel/zel.h"

struct profile_source_file;
struct call_arc;

// Number of basic-block slots of one symbol.
constexpr int kBlockSlots = 10;

// One entry of a symbol table: a function, a source line (-l), a sentinel or a cycle
// header. Tables never grow once built, so other records point at entries freely.
struct profile_symbol {
  zel_vma addr;
  zel_vma last_addr;  // inclusive; 0 while not yet known
  const char* name;   // not owned
  profile_source_file* source;
  int32_t line;
  unsigned is_function : 1;
  unsigned is_local : 1;
  unsigned is_mapped : 1;
  unsigned placed : 1;
  uint32_t calls;
  int32_t heavy_uses;
  zel_vma block_addr[kBlockSlots];
  uint32_t block_count[kBlockSlots];
  profile_symbol* chain_next;
  profile_symbol* chain_prev;
  double self_ticks;
  zel_vma scaled_addr;
  uint32_t recursive_calls;
  double child_ticks;
  int32_t index;
  int32_t top_order;  // 0 not numbered, -1 being visited
  bool printable;
  double prop_fraction;
  double prop_self;
  double prop_child;
  int32_t cycle;
  profile_symbol* cycle_head;
  profile_symbol* cycle_next;
  call_arc* parents;
  call_arc* children;
};

struct call_arc {
  profile_symbol* parent;
  profile_symbol* child;
  uint32_t count;
  double ticks;
  double child_ticks;
  call_arc* next_in_parents;
  call_arc* next_in_children;
  int placed;
};

struct profile_source_file {
  profile_source_file* next;
  char* name;
  uint32_t calls;
  int32_t lines;
  profile_symbol** line_table;
};

struct histogram_record {
  zel_vma lowpc;
  zel_vma highpc;
  uint32_t bins;
  int32_t* samples;
};

struct profile_symbol_table {
  profile_symbol* base;
  uint32_t len;
  profile_symbol* limit() const { return base + len; }
};

struct function_map_entry {
  char* function_name;
  char* file_name;
};

// Output styles.
enum : unsigned {
  STYLE_FLAT_PROFILE = 1u << 0,
  STYLE_CALL_GRAPH = 1u << 1,
  STYLE_SUMMARY_FILE = 1u << 2,
  STYLE_EXEC_COUNTS = 1u << 3,
  STYLE_ANNOTATED_SOURCE = 1u << 4,
  STYLE_FILE_INFO = 1u << 5,
  STYLE_FUNCTION_ORDER = 1u << 6,
  STYLE_FILE_ORDER = 1u << 7,
};

enum profile_file_format { FF_AUTO = 0, FF_MAGIC, FF_BSD, FF_BSD44, FF_PROF };

// Inputs seen while reading.
enum : unsigned { INPUT_HISTOGRAM = 1, INPUT_CALL_GRAPH = 2, INPUT_BB_COUNTS = 4 };

// Debug bits (-d).
enum : unsigned {
  ANYDEBUG = 0x1,
  DFNDEBUG = 0x2,
  CYCLEDEBUG = 0x4,
  TALLYDEBUG = 0x10,
  TIMEDEBUG = 0x20,
  SAMPLEDEBUG = 0x40,
  AOUTDEBUG = 0x80,
  CALLDEBUG = 0x100,
  LOOKUPDEBUG = 0x200,
  PROPDEBUG = 0x400,
  BBDEBUG = 0x800,
  IDDEBUG = 0x1000,
  SRCDEBUG = 0x2000,
};

struct kalvo_settings {
  unsigned output_style = 0;
  unsigned user_specified = 0;
  profile_file_format file_format = FF_AUTO;
  bool line_granularity = false;
  bool all_lines = false;
  bool separate_files = false;
  bool print_path = false;
  bool static_calls = false;
  bool no_local_functions = false;
  bool only_marked_functions = false;
  bool traditional = false;
  bool descriptions = true;
  bool hide_zeros = true;
  bool demangle = true;
  int output_width = 80;
  unsigned long min_count = 1;
  int table_length = 10;
  unsigned debug_level = 0;
  bool first_output = true;
  const char* whoami = "kalvo";
  const char* function_mapping_file = nullptr;

  // Filled while reading.
  int profiling_rate = 0;
  double bin_scale = 0;
  char dimension_name[16] = "seconds";
  char dimension_abbrev = 's';
  unsigned input_seen = 0;
  int file_version = 0;
};
extern kalvo_settings settings;

inline bool debugging(unsigned bits) { return (settings.debug_level & bits) != 0; }

// The twelve specification tables and the right-side table of from/to specifications.
enum spec_table_id {
  INCL_GRAPH = 0, EXCL_GRAPH, INCL_ARCS, EXCL_ARCS, INCL_FLAT, EXCL_FLAT,
  INCL_TIME, EXCL_TIME, INCL_ANNO, EXCL_ANNO, INCL_EXEC, EXCL_EXEC, NUM_TABLES
};
extern profile_symbol_table syms[NUM_TABLES];
extern profile_symbol_table right_ids;
extern const char* const table_name[NUM_TABLES];

// The main table: functions, or lines and functions with -l.
extern profile_symbol_table symtab;

// The executable.
extern zel* core_zel;
extern zel_section* core_text_sect;
extern zel_symbol** core_syms;
extern long core_num_syms;
extern uint8_t* core_text_space;
extern int min_insn_size;
extern int offset_to_code;
extern function_map_entry* symbol_map;
extern unsigned symbol_map_count;

// Histogram records, in the order first seen.
extern histogram_record* histograms;
extern unsigned num_histograms;

// The arc list (arcs between distinct symbols, in creation order).
extern call_arc** arcs;
extern unsigned numarcs;

// Cycle headers, numbered from 1 (cycle_header[0] is cycle 1).
extern profile_symbol* cycle_header;
extern unsigned num_cycles;

extern double total_ticks;
extern double print_ticks;

extern profile_source_file* first_src_file;

// Directories searched for sources (-I, KALVO_PATH).
struct search_list_elem {
  search_list_elem* next;
  char* path;
};
struct search_list {
  search_list_elem* head;
  search_list_elem* tail;
};
extern search_list src_search_list;

// Messages on standard error end the run with status 1.
[[noreturn]] void profile_done(int status);
[[noreturn]] void profile_usage(FILE* stream, int status);
// Prints the form-feed line unless this is the first output, which it marks as done.
void begin_output_section();

// records.cc
void init_symbol(profile_symbol* sym);
bool symbol_selected(spec_table_id incl, spec_table_id excl, zel_vma address);
int print_symbol_name(const profile_symbol* sym);
void print_symbol_label(const profile_symbol* sym);
const char* base_name_of(const char* path);
const char* source_name_for_print(const profile_source_file* source);

// symspec.cc
void add_symbol_spec(const char* text, spec_table_id which);
void sym_id_parse();

// core.cc, core_syms.cc
void open_executable_core(const char* name);
int core_sym_class(zel_symbol* sym);
bool get_src_info(zel_vma addr, const char** filename, const char** name, int* line_num);
void core_create_function_syms();
void core_create_line_syms();
void read_text_space();

// symtab.cc
void symtab_finalize(profile_symbol_table* tab);
profile_symbol* sym_lookup(const profile_symbol_table* tab, zel_vma address);
profile_source_file* get_source_file(const char* path);
profile_source_file* find_source_file_by_base_name(const char* name);
extern profile_source_file non_existent_file;

// gmon_read.cc, gmon_write.cc
void gmon_out_read(const char* filename);
void write_profile_data_file(const char* filename);

// hist.cc
int profiling_clock_rate();
bool histogram_covers_address(zel_vma address);
void clip_to_histogram(zel_vma* low, zel_vma* high);
void assign_samples();
histogram_record* find_histogram_for_range(zel_vma lowpc, zel_vma highpc);

// flat_profile.cc
void print_flat_profile();

// cg_arcs.cc
call_arc* arc_lookup(profile_symbol* parent, profile_symbol* child);
void arc_add(profile_symbol* parent, profile_symbol* child, uint32_t count);
// The arc of a from/to specification, between entries of its filter tables.
void filter_arc_add(profile_symbol* left, profile_symbol* right);
void cg_tally(zel_vma from_pc, zel_vma self_pc, uint32_t count);

// cg_dfn.cc, cg_assemble.cc
void dfn(profile_symbol* parent);
profile_symbol** cg_assemble();

// cg_print.cc
void print_call_graph(profile_symbol** sorted);
void print_function_index();
int cmp_arc(const call_arc* left, const call_arc* right);

// ordering.cc
void print_function_ordering();
void print_file_ordering();

// blurbs.cc
void print_flat_blurb(FILE* stream);
void print_graph_blurb(FILE* stream);
void print_traditional_graph_blurb(FILE* stream);

// basic_blocks.cc, annotate.cc
void append_search_path(search_list* list, const char* paths);
void print_block_execution_counts();
void print_annotated_source();

// findcall.cc
void find_static_calls(profile_symbol* parent, zel_vma low, zel_vma high);
