// The a.out linker's records: the link hash table entry (written flag and output index),
// the state of one final link, and the i386 Linux table with its shared-library fix-ups.
#pragma once

#include <cstdint>
#include <type_traits>

#include "zel/aout/aout.h"
#include "zel/hash.h"
#include "zel/link/link.h"

struct aout_link_entry {
  zel_link_hash_entry root;
  bool written;
  // The index in the output symbol table; -1 when made; -2 when a relocation needs it.
  int32_t indx;
};
static_assert(std::is_trivially_destructible_v<aout_link_entry>);

inline bool aout_entry_defined(const aout_link_entry* h) {
  return h->root.type == zel_link_entry_defined || h->root.type == zel_link_entry_weak_defined;
}
// The final address of a defined entry: its value in its section's output section.
inline zel_vma aout_entry_address(const aout_link_entry* h) {
  zel_section* s = h->root.u.def.section;
  zel_section* os = s->output_section != nullptr ? s->output_section : s;
  return h->root.u.def.value + (zel_is_abs_section(os) ? 0 : os->vma) + s->output_offset;
}

inline aout_link_entry** aout_sym_hashes(zel* file) {
  return reinterpret_cast<aout_link_entry**>(adata(file)->sym_hashes);
}

// Raw 12-byte symbol records: string offset, type, other, description, value.
inline uint32_t raw_strx(zel* file, const uint8_t* s) { return H_GET_32(file, s); }
inline uint8_t raw_type(const uint8_t* s) { return s[4]; }
inline uint32_t raw_value(zel* file, const uint8_t* s) { return H_GET_32(file, s + 8); }

struct aout_include_sum {
  aout_include_sum* next;
  int32_t sum;
};
struct aout_include_entry {
  zel_hash_entry root;
  aout_include_sum* sums;
};

struct aout_link_state {
  zel_link_info* info;
  zel* output_zel;
  file_ptr treloff, dreloff, symoff;
  zel_strtab_hash* strtab;
  zel_hash_table includes;
  bool includes_made;
  uint8_t* contents;
  uint8_t* relocs;
  int32_t* symbol_map;
  uint8_t* output_syms;
  // A failure met inside a table traversal (string-table addition or write).
  bool failed;
};

typedef bool (*aout_final_link_callback)(zel*, file_ptr* treloff, file_ptr* dreloff,
                                         file_ptr* symoff);

// Link hash table and symbol entry (aout_link_add.cc).
zel_hash_entry* aout_32_link_hash_newfunc(zel_hash_entry* entry, zel_hash_table* table,
                                          const char* name);
bool aout_32_link_hash_table_init(zel_link_hash_table* table, zel* file,
                                  zel_hash_newfunc_t newfunc, unsigned int entry_size);
zel_link_hash_table* aout_32_link_hash_table_create(zel* file);
bool aout_32_link_add_symbols(zel* file, zel_link_info* info);
bool aout_link_free_symbols(zel* file);
// The name of a raw record, or null when its string offset lies outside the table.
const char* aout_raw_name(zel* file, const uint8_t* sym);

// The final link (aout_final_link.cc).
bool aout_32_final_link(zel* file, zel_link_info* info, aout_final_link_callback callback);
bool aout_link_write_other_symbol(zel_link_hash_entry* entry, void* data);

// Input sections and relocation link orders (aout_link_reloc.cc).
bool aout_link_input_section(aout_link_state* f, zel* input, zel_section* section,
                             file_ptr* reloff, zel_size_type rel_size);
bool aout_link_reloc_link_order(aout_link_state* f, zel_section* o, zel_link_order* p);
// The output string-table offset of a name (0 for the empty name); -1 on failure.
long aout_link_add_string(aout_link_state* f, const char* name, bool copy);

// The i386 Linux target's linking (i386linux_link.cc).
struct linux_fixup_record {
  linux_fixup_record* next;
  aout_link_entry* h;
  uint32_t value;
  bool jump;
  bool builtin;
};

struct linux_link_table {
  zel_link_hash_table root;
  zel* dynobj;
  uint32_t fixup_count;
  uint32_t local_builtins;
  linux_fixup_record* fixup_list;
  // Set by the tally when the link cannot go on: a shared library the output needs.
  bool needs_shared_library;
};

zel_link_hash_table* linux_link_hash_table_create(zel* file);
bool linux_add_one_symbol(zel_link_info* info, zel* file, const char* name, uint32_t flags,
                          zel_section* section, zel_vma value, const char* string, bool copy,
                          bool collect, zel_link_hash_entry** hashp);
bool linux_finish_dynamic_link(zel* output, zel_link_info* info);
bool i386linux_zel_final_link(zel* file, zel_link_info* info);
bool zel_i386linux_size_dynamic_sections(zel* output, zel_link_info* info);
