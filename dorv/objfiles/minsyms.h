// Minimal symbols: the linker-level symbols of an object file (name, address, kind,
// size), collected by a reader in fixed bunches and installed in one step as an
// address-sorted array with two 2039-chain name hashes.
#pragma once

#include "dorv/symtab/symtab.h"

struct frame_info;
struct cleanup;
struct objfile;
struct zel;

enum minimal_symbol_type {
  mst_unknown = 0,
  mst_text = 1,
  mst_data = 2,
  mst_bss = 3,
  mst_abs = 4,
  mst_solib_trampoline = 5,  // a PLT stub standing for a function defined elsewhere
  mst_file_text = 6,
  mst_file_data = 7,
  mst_file_bss = 8,
};

struct minimal_symbol {
  general_symbol_info ginfo;
  char* info;
  unsigned long size;
  char* filename;
  unsigned char type;  // minimal_symbol_type
  // An indirect function: the code at the address is a resolver that returns the address
  // of the implementation chosen for this machine.
  unsigned char indirect;
  minimal_symbol* hash_next;
  minimal_symbol* demangled_hash_next;
};
static_assert(std::is_trivially_destructible_v<minimal_symbol>);

inline CORE_ADDR SYMBOL_VALUE_ADDRESS(const minimal_symbol* m) { return m->ginfo.value.address; }
inline minimal_symbol_type MSYMBOL_TYPE(const minimal_symbol* m) { return static_cast<minimal_symbol_type>(m->type); }

unsigned int msymbol_hash(const char* string);
unsigned int msymbol_hash_iw(const char* string);
void add_minsym_to_hash_table(minimal_symbol* sym, minimal_symbol** table);
void add_minsym_to_demangled_hash_table(minimal_symbol* sym, minimal_symbol** table);

void init_minimal_symbol_collection();
cleanup* make_cleanup_discard_minimal_symbols();
void prim_record_minimal_symbol(const char* name, CORE_ADDR address, minimal_symbol_type ms_type,
                                objfile* objfile);
minimal_symbol* prim_record_minimal_symbol_and_info(const char* name, CORE_ADDR address,
                                                    minimal_symbol_type ms_type, char* info,
                                                    int section, zel_section* zel_section,
                                                    objfile* objfile);
void install_minimal_symbols(objfile* objfile);
void msymbols_sort(objfile* objfile);

minimal_symbol* lookup_minimal_symbol(const char* name, const char* sfile, objfile* objf);
minimal_symbol* lookup_minimal_symbol_text(const char* name, objfile* objf);
minimal_symbol* lookup_minimal_symbol_by_pc_section(CORE_ADDR pc, zel_section* section);
minimal_symbol* lookup_minimal_symbol_by_pc(CORE_ADDR pc);
minimal_symbol* lookup_solib_trampoline_symbol_by_pc(CORE_ADDR pc);
CORE_ADDR find_solib_trampoline_target(frame_info* frame, CORE_ADDR pc);
int get_symbol_leading_char(zel* file);
