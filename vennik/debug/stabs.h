// Reading stabs into the generic debugging model: the per-stab state machine (units,
// functions, blocks, include files, lines, deferred locals) and the type grammar.
#pragma once

#include "vennik/debug/debug.h"

struct zel;
struct zel_symbol;

// Stab type codes this reader knows.
enum : int {
  N_FN_SEQ = 0x0c,
  N_WARNING = 0x1e,
  N_FN = 0x1f,
  N_GSYM = 0x20,
  N_FUN = 0x24,
  N_STSYM = 0x26,
  N_LCSYM = 0x28,
  N_MAIN = 0x2a,
  N_OBJ = 0x38,
  N_OPT = 0x3c,
  N_RSYM = 0x40,
  N_SLINE = 0x44,
  N_ENDM = 0x62,
  N_SO = 0x64,
  N_LSYM = 0x80,
  N_BINCL = 0x82,
  N_SOL = 0x84,
  N_PSYM = 0xa0,
  N_EINCL = 0xa2,
  N_LBRAC = 0xc0,
  N_EXCL = 0xc2,
  N_RBRAC = 0xe0,
  N_BCOMM = 0xe2,
  N_ECOMM = 0xe4,
};

constexpr int STAB_TYPE_SLOTS = 16;
constexpr int STAB_BUILTIN_COUNT = 34;
// Type indexes above this are refused: no real file numbers that many types.
constexpr long STAB_MAX_TYPE_INDEX = 1048576;

// A block of type slots; a file's vector is a chain of them that never moves, because
// indirect types hold the addresses of slots.
struct stab_types {
  stab_types* next;
  debug_type* types[STAB_TYPE_SLOTS];
};

// One file number's types: the chain, with an index of its blocks for direct access.
struct stab_type_vector {
  stab_types* head;
  stab_types** blocks;
  int count;
  int room;
};

struct stab_bincl_list {
  stab_bincl_list* next_list;   // the list of every header seen
  stab_bincl_list* next_stack;  // the stack of open headers
  const char* name;
  debug_addr hash;
  int file;
  stab_type_vector* file_types;  // saved at N_EINCL, null when it had no types
};

struct stab_pending_var {
  stab_pending_var* next;
  const char* name;
  debug_type* type;
  debug_var_kind kind;
  debug_addr val;
};

struct stab_tag {
  stab_tag* next;
  const char* name;
  debug_type_kind kind;
  debug_type* slot;
  debug_type* type;
};

struct stab_reader {
  zel* file;
  bool sections;
  zel_symbol** syms;
  long symcount;
  char* so_string;
  debug_addr so_value;
  debug_addr file_start_offset;
  debug_addr function_start_offset;
  int gcc_compiled;
  bool n_opt_found;
  const char* main_filename;
  stab_bincl_list* bincl_stack;
  stab_bincl_list* bincl_list;
  bool within_function;
  debug_addr function_end;
  int block_depth;
  stab_pending_var* pending;
  int files;
  stab_type_vector** file_types;
  int file_types_room;
  debug_type* xcoff_types[STAB_BUILTIN_COUNT];
  stab_tag* tags;
  bool self_crossref;
};

stab_reader* stab_reader_start(debug_model* m, zel* file, bool sections, zel_symbol** syms,
                               long symcount);
bool stab_reader_parse(debug_model* m, stab_reader* r, int type, int desc, debug_addr value,
                       const char* string);
bool stab_reader_finish(debug_model* m, stab_reader* r);

// Shared with the type grammar.
void stab_complain_bad(const char* text);
void stab_warn(const char* message, const char* text);
debug_saddr stab_parse_number(const char** pp, bool* poverflow);
bool stab_parse_type_number(const char** pp, int typenums[2]);
debug_type** stab_find_slot(debug_model* m, stab_reader* r, const int typenums[2]);
debug_type* stab_find_type(debug_model* m, stab_reader* r, const int typenums[2]);
bool stab_record_type(debug_model* m, stab_reader* r, const int typenums[2], debug_type* type);
debug_type* stab_find_tagged_type(debug_model* m, stab_reader* r, const char* name, int len,
                                  debug_type_kind kind);
debug_type* stab_parse_type(debug_model* m, stab_reader* r, const char* type_name, const char** pp,
                            debug_type*** slotp, int depth = 0);
// The text from `p` to `end` as a string of the model.
char* stab_savestring(debug_model* m, const char* p, size_t len);
