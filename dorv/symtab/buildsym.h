// The symbol-table builder: every debugging-information reader turns one compilation unit
// at a time into blocks, a block vector, one symtab per source file with its sorted line
// table, through these scope lists, lexical contexts and subfiles.
#pragma once

#include "dorv/shell/defs.h"
#include "dorv/symtab/dictionary.h"

struct symbol;
struct block;
struct objfile;
struct symtab;
struct linetable;
struct macro_table;
struct addrmap;

// Symbols per `pending` record.
constexpr int PENDINGSIZE = 100;

struct pending_block {
  pending_block* next;
  struct block* block;
};

struct context_stack {
  pending* locals;
  pending* params;
  pending_block* old_blocks;
  symbol* name;
  CORE_ADDR start_addr;
  CORE_ADDR end_addr;
  int depth;
};

struct subfile {
  subfile* next;
  char* name;
  char* dirname;
  struct linetable* line_vector;
  int line_vector_length;
  enum language language;
  char* producer;
  char* debugformat;
  struct symtab* symtab;
};

struct subfile_stack {
  subfile_stack* next;
  char* name;
};

// The unit in progress.
extern pending* file_symbols;
extern pending* global_symbols;
extern pending* local_symbols;
extern pending* param_symbols;
extern pending* free_pendings;
extern pending_block* pending_blocks;
extern context_stack* context_stack;
extern int context_stack_depth;
extern int context_stack_size;
extern subfile* subfiles;
extern subfile* current_subfile;
extern char* last_source_file;
extern CORE_ADDR last_source_start_addr;
extern int have_line_numbers;
extern macro_table* pending_macros;
extern int within_function;
// Shared among the readers; the builder does not read them.
constexpr int HASHSIZE = 127;
extern symbol* global_sym_chain[HASHSIZE];
extern unsigned char processing_vorc_compilation;
extern unsigned char processing_acc_compilation;

void buildsym_init();
void buildsym_new_init();
void really_free_pendings(void* dummy);
void start_symtab(const char* name, const char* dirname, CORE_ADDR start_addr);
// Gives up the unit being built (a read that stopped on an error): its name, subfiles
// and pending symbol lists.
void discard_symtab();
// Frees a pending list's records (not its symbols) and empties it.
void free_pending_list(pending** list);
void start_subfile(const char* name, const char* dirname);
void patch_subfile_names(subfile* subfile, const char* name);
void push_subfile();
char* pop_subfile();
void record_line(subfile* subfile, int line, CORE_ADDR pc);
void record_debugformat(const char* format);
void record_producer(const char* producer);
void add_symbol_to_list(symbol* symbol, pending** listhead);
symbol* find_symbol_in_list(pending* list, const char* name, int length);
void merge_symbol_lists(pending** srclist, pending** targetlist);
struct context_stack* push_context(int desc, CORE_ADDR valu);
struct context_stack* pop_context();
block* finish_block(symbol* symbol, pending** listhead, pending_block* old_blocks, CORE_ADDR start,
                    CORE_ADDR end, objfile* objfile);
void record_block_range(block* block, CORE_ADDR start, CORE_ADDR end_inclusive);
symtab* end_symtab(CORE_ADDR end_addr, objfile* objfile, int section);
int hashname(const char* name);

// A reader that starts a unit while another is being built (an expansion set off from
// inside a reader) saves the builder's whole state first and restores it afterwards.
struct buildsym_saved_state;
buildsym_saved_state* buildsym_save_state();
void buildsym_restore_state(buildsym_saved_state* saved);
