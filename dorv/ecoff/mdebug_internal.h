// What the passes of the ECOFF reader share: the reader's module state, the private data
// of its partial symtabs, bounded access to the symbolic information, section offsets,
// the complaints, and the type decoding the full pass calls.
#pragma once

#include <cstdint>
#include <type_traits>

#include "dorv/shell/defs.h"
#include "dorv/ecoff/mdebugread.h"
#include "zel/ecoff.h"

struct objfile;
struct partial_symtab;
struct symbol;
struct type;
struct zel;

// One entry of a file's list of types made for defining symbols, so that every reference
// to the symbol yields the same type.
struct pending_type {
  pending_type* next;
  const void* symbol_record;  // the defining symbol's raw record
  struct type* type;
};
static_assert(std::is_trivially_destructible_v<pending_type>);

struct ecoff_psymtab_private {
  int fdr_index;  // -1: the placeholder
  zel* zel_file;
  const ecoff_swap_ops* swap_ops;
  ecoff_symbolic_info* symbolic_info;
  pending_type** pending_types;
  EXTR* extern_table;
  int extern_count;
  int language;
};
static_assert(std::is_trivially_destructible_v<ecoff_psymtab_private>);

ecoff_psymtab_private* PST_PRIVATE(partial_symtab* pst);

// The reader's module state, valid while one file is read or one psymtab expanded.
struct mdebug_reader_state {
  zel* cur_zel;
  const ecoff_swap_ops* debug_swap;
  ecoff_symbolic_info* debug_info;
  FDR* cur_fdr;
  int cur_fd;
  int cur_sdx;
  enum language psymtab_language;
  pending_type** pending_list;
  objfile* objfile;
  // Set by the native symbols that carry debugging information.
  int found_ecoff_debugging_info;
  int n_undef_symbols, n_undef_vars, n_undef_procs, n_undef_labels;
};
extern mdebug_reader_state mdebug_state;
// The objfile whose types and symbols are being made.
extern objfile* current_objfile;

// Makes the records of a psymtab (or of a file being read) current.
void mdebug_set_current(objfile* objfile, zel* file, const ecoff_swap_ops* swap, ecoff_symbolic_info* info,
                        pending_type** pending);

// Bounded access to the current information. Counts and indexes come from the file, so
// every access checks them against the header's tables; a failed one answers false, an
// empty string or a null record.
bool mdebug_local_symbol(const FDR* fdr, long index, SYMR* out, const void** raw = nullptr);
const char* mdebug_local_string(const FDR* fdr, long iss);
const char* mdebug_external_string(long iss);
// The FDR of an index, null outside the table.
FDR* mdebug_fdr(long fd);
int mdebug_fdr_index(const FDR* fdr);
// Auxiliary entries by absolute index.
// The absolute index of a file's auxiliary entry at index from its base, or -1 (which no
// table holds) when the sum leaves a long: both numbers come from the file.
long mdebug_aux_index(const FDR* fdr, long index);
bool mdebug_aux_word(long index, bool bigend, uint32_t* out);
bool mdebug_aux_tir(long index, bool bigend, TIR* out);
bool mdebug_aux_rndx(long index, bool bigend, RNDXR* out);
bool mdebug_pdr(long index, PDR* out);
bool mdebug_rfd(long index, RFDT* out);
const char* fdr_name(const FDR* fdr);
// The file reached from file fd through its relative-file table; -1 when the index
// leaves a table.
int get_rfd(int fd, long rf);

// Section offsets of the current objfile; an unset index is complained of and answers
// false (the symbol that needs it is skipped).
bool mdebug_text_offset(CORE_ADDR* out);
bool mdebug_data_offset(CORE_ADDR* out);
bool mdebug_bss_offset(CORE_ADDR* out);
bool mdebug_sbss_offset(CORE_ADDR* out);
// The offset a symbol of this class gets (0 for the classes that get none); false when
// the section it needs is missing.
bool mdebug_class_offset(unsigned sc, bool is_end, CORE_ADDR* out);

// Storage-class groups.
inline bool sc_is_undefined(unsigned sc) { return sc == scUndefined || sc == scSUndefined; }
inline bool sc_is_text(unsigned sc) { return sc == scText || sc == scRConst; }
inline bool sc_is_data(unsigned sc) {
  return sc == scData || sc == scSData || sc == scRData || sc == scPData || sc == scXData;
}
inline bool sc_is_common(unsigned sc) { return sc == scCommon || sc == scSCommon; }

// Complaints shared by the passes.
void index_complaint(const char* name);
void unknown_ext_complaint(const char* name);
void basic_type_complaint(int bt, const char* name);
void bad_tag_guess_complaint(const char* name);
void bad_rfd_entry_complaint(const char* name, int file, int index);
void unexpected_type_code_complaint(const char* name);
void function_outside_compilation_unit_complaint(const char* name);

// Whether an stMember that follows a block marks an enumeration.
bool member_marks_enum(const FDR* fdr, const SYMR* member, zel_vma block_value);

// Type decoding.
struct type* parse_type(int fd, long aux_base, unsigned aux_index, int* bs, int bigend, const char* sym_name);
int upgrade_type(int fd, struct type** tpp, int tq, long ax, int bigend, const char* sym_name);
int cross_ref(int fd, long ax, struct type** tpp, int type_code, const char** pname, int bigend,
              const char* sym_name);
bool has_opaque_xref(const FDR* fdr, const SYMR* sh);
struct type* new_type(const char* name);
pending_type* is_pending_symbol(const FDR* fh, const void* sh);
void add_pending(const FDR* fh, const void* sh, struct type* t);

// The full pass's symbol walk, and the structured types and typedefs of it.
struct block;
struct symtab;
int parse_symbol(SYMR* sh, long aux_base, const void* ext_sh, int bigend, const CORE_ADDR* section_offsets,
                 objfile* objfile);
int parse_structured_type(SYMR* sh, const char* name, long aux_base, const void* ext_sh, int bigend,
                          objfile* objfile);
void parse_typedef(SYMR* sh, const char* name, long aux_base, const void* ext_sh, int bigend);

// Symbols and blocks of the native symtabs.
symbol* mdebug_new_symbol(const char* name);
void mdebug_add_symbol(symbol* s, block* b);
block* mdebug_current_block();

// One level of the full pass's parse stack.
struct parse_stack_entry {
  parse_stack_entry* next;  // the enclosing level
  parse_stack_entry* prev;  // a spare inner level kept for reuse
  struct symtab* cur_symtab;
  struct block* cur_block;
  int block_kind;
  struct type* cur_type;
  int cur_field;
  CORE_ADDR proc_address;
  int num_args;
};
extern parse_stack_entry* top_stack;
void push_parse_stack();
void pop_parse_stack();

// The native symtab's growing blockvector.
void add_block(struct block* b, struct symtab* s);
struct block* new_block(bool function_block);
