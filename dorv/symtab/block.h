// Blocks: the lexical scopes of a program with their address ranges and symbols, the
// block vector of a compilation unit, the walks up the block tree, the innermost block
// of a pc and the function around a pc (with its one-entry cache).
#pragma once

#include "dorv/shell/defs.h"

struct obstack;
struct symbol;
struct dictionary;
struct addrmap;
struct symtab;
struct zel_section;
struct frame_info;
struct using_direct;

// The C++ namespace information of a block: its scope text, and on a static block the
// file's using directives.
struct block_namespace_info {
  const char* scope;
  using_direct* using_decl;
};

struct block {
  CORE_ADDR startaddr;
  CORE_ADDR endaddr;
  // Where a function is entered, past startaddr: a function whose code is split (a cold
  // part placed before the hot one) spans startaddr..endaddr but starts elsewhere.
  CORE_ADDR entry_offset;
  // A function's call sites with the values of their arguments, where its debugging
  // information gives them (dorv/dwarf/call_sites.h); null otherwise.
  const struct function_call_sites* call_sites;
  symbol* function;
  block* superblock;
  dictionary* dict;
  union {
    struct {
      block_namespace_info* the_namespace;
    } cplus_specific;
  } language_specific;
};

struct blockvector {
  int nblocks;
  addrmap* map;
  block* block[1];
};

constexpr int GLOBAL_BLOCK = 0;
constexpr int STATIC_BLOCK = 1;
constexpr int FIRST_LOCAL_BLOCK = 2;

inline block* BLOCKVECTOR_BLOCK(const blockvector* bv, int n) { return bv->block[n]; }

int contained_in(const block* a, const block* b);
// The address a function's block is entered at (its start unless its code is split).
inline CORE_ADDR block_entry_pc(const block* b) { return b->startaddr + b->entry_offset; }
// Whether the minimal symbol names a part of FUNC's code that the compiler split off and
// named after the function's own symbol and a period (main.cold, f.part.0).
bool minimal_symbol_is_function_part(const struct minimal_symbol* msymbol, const struct symbol* func);
symbol* block_function(const block* bl);
const block* block_static_block(const block* block);
const block* block_global_block(const block* block);
const char* block_scope(const block* block);
void block_set_scope(block* block, const char* scope, obstack* obstack);
using_direct* block_using(const block* block);
void block_set_using(block* block, using_direct* using_decl, obstack* obstack);
block* allocate_block(obstack* obstack);

blockvector* blockvector_for_pc_sect(CORE_ADDR pc, zel_section* section, block** pblock, symtab* symtab);
blockvector* blockvector_for_pc(CORE_ADDR pc, block** pblock);
block* block_for_pc_sect(CORE_ADDR pc, zel_section* section);
block* block_for_pc(CORE_ADDR pc);
symbol* find_pc_sect_function(CORE_ADDR pc, zel_section* section);
symbol* find_pc_function(CORE_ADDR pc);
CORE_ADDR get_pc_function_start(CORE_ADDR pc);
int find_pc_partial_function(CORE_ADDR pc, const char** name, CORE_ADDR* address, CORE_ADDR* endaddr);
void clear_pc_function_cache();
