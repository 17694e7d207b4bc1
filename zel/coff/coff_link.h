// The COFF linker's records: the link hash table entry that carries what the output will
// say of a global symbol (type, class, auxiliary entries), the table with its stabs
// state, and the state of one final link, shared by the files that enter symbols, copy
// inputs and write globals.
#pragma once

#include <cstdint>
#include <type_traits>

#include "zel/coff/coff_backend.h"
#include "zel/hash.h"
#include "zel/link/link.h"
#include "zel/link/stab_merge.h"

constexpr uint16_t COFF_LINK_HASH_PE_SECTION_SYMBOL = 0x1;

struct coff_link_entry {
  zel_link_hash_entry root;
  // The index in the output symbol table once written; -1 when made; -2 when a relocation
  // needs it and it must be written even under stripping.
  int32_t indx;
  uint16_t type;
  uint8_t symbol_class;
  uint8_t numaux;
  coff_aux_entry* aux;  // copies, in the table's memory
  zel* aux_input;       // the input they were copied from
  uint16_t coff_link_hash_flags;
};
static_assert(std::is_trivially_destructible_v<coff_link_entry>);

struct coff_link_table {
  zel_link_hash_table root;
  stab_info stab;
};

inline coff_link_table* coff_hash_table(zel_link_info* info) {
  return reinterpret_cast<coff_link_table*>(info->hash);
}
inline coff_link_entry** obj_coff_sym_hashes(zel* file) {
  return reinterpret_cast<coff_link_entry**>(coff_data(file)->sym_hashes);
}

struct coff_debug_merge_element {
  coff_debug_merge_element* next;
  const char* name;
  unsigned type;
  long tagndx;
};

struct coff_debug_merge_type {
  coff_debug_merge_type* next;
  int type_class;
  coff_debug_merge_element* elements;
  long indx;
};

struct coff_debug_merge_entry {
  zel_hash_entry root;
  coff_debug_merge_type* types;
};

// The output relocations of one output section in a relocatable link, and for each the
// hash entry whose output index is not known yet.
struct coff_link_section_info {
  coff_reloc_record* relocs;
  coff_link_entry** rel_hashes;
};

struct coff_link_state {
  zel_link_info* info;
  zel* output_zel;
  bool failed;
  bool global_to_static;
  zel_strtab_hash* strtab;
  coff_link_section_info* section_info;
  long last_file_index;
  coff_symbol_entry last_file;
  long last_bf_index;
  coff_aux_entry last_bf;
  zel_hash_table debug_merge;
  bool debug_merge_made;
  coff_symbol_entry* internal_syms;
  zel_section** sec_ptrs;
  long* sym_indices;
  uint8_t* outsyms;
  uint8_t* linenos;
  uint8_t* contents;
  uint8_t* external_relocs;
  coff_reloc_record* internal_relocs;
};

// Link hash table and symbol entry (coff_link_add.cc).
zel_hash_entry* _zel_coff_link_hash_newfunc(zel_hash_entry* entry, zel_hash_table* table,
                                            const char* name);
bool _zel_coff_link_hash_table_init(coff_link_table* table, zel* file,
                                    zel_hash_newfunc_t newfunc, unsigned int entry_size);
zel_link_hash_table* _zel_coff_link_hash_table_create(zel* file);
void _zel_coff_link_hash_table_free(zel_link_hash_table* table);
zel_hash_entry* _zel_coff_debug_merge_hash_newfunc(zel_hash_entry* entry, zel_hash_table* table,
                                                   const char* name);
bool _zel_coff_link_add_symbols(zel* file, zel_link_info* info);
// Applies an input's ".drectve" directives to the output (PE outputs).
bool process_embedded_commands(zel* output, zel_link_info* info, zel* file);

// The final link (coff_final_link.cc) and its input copy (coff_link_input.cc).
bool _zel_coff_final_link(zel* file, zel_link_info* info);
bool _zel_coff_link_input_zel(coff_link_state* flaginfo, zel* input_zel);
// Whether an input section's contents, relocations and (with `lines`) line numbers lie in
// its file; if not, the section is reported and the error is "file truncated".
bool _zel_coff_section_in_file(zel_section* sec, bool lines);

// Globals, relocation link orders and section relocation (coff_link_globals.cc).
bool _zel_coff_write_global_sym(zel_link_hash_entry* entry, void* data);
bool _zel_coff_write_task_globals(zel_link_hash_entry* entry, void* data);
bool _zel_coff_reloc_link_order(zel* output, coff_link_state* flaginfo, zel_section* section,
                                zel_link_order* order);
