// The string table of an ELF string section (section names, symbol names, the dynamic
// string table): names are added before the layout is known and get a small index;
// finalisation lets every string that is the tail of a longer kept string share that
// string's bytes, and replaces indexes with byte offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zel/hash.h"

struct zel;

struct elf_strtab_entry {
  zel_hash_entry root;
  // 0 when new; strlen + 1 once added; negative (minus the length with zero) when the
  // string is stored as a tail of another.
  int32_t len;
  uint32_t refcount;
  union {
    size_t index;                  // before finalisation
    elf_strtab_entry* suffix;      // the owner, during finalisation
    size_t offset;                 // after finalisation
  } u;
};

struct elf_strtab {
  zel_hash_table table;
  size_t size;            // slots used; index 0 is the empty string and has no entry
  size_t alloced;         // slots allocated
  size_t sec_size;        // 0 until finalised
  elf_strtab_entry** array;
};

zel_hash_entry* elf_strtab_hash_newfunc(zel_hash_entry* entry, zel_hash_table* table,
                                        const char* string);
elf_strtab* _zel_elf_strtab_init();
void _zel_elf_strtab_free(elf_strtab* tab);
// The string's index, or (size_t) -1 when memory ran out.
size_t _zel_elf_strtab_add(elf_strtab* tab, const char* str, bool copy);
void _zel_elf_strtab_addref(elf_strtab* tab, size_t idx);
void _zel_elf_strtab_delref(elf_strtab* tab, size_t idx);
void _zel_elf_strtab_clear_all_refs(elf_strtab* tab);
// The section size once finalised, else the count of index slots.
size_t _zel_elf_strtab_size(const elf_strtab* tab);
void _zel_elf_strtab_finalize(elf_strtab* tab);
// The byte offset of an index; consumes one reference.
size_t _zel_elf_strtab_offset(elf_strtab* tab, size_t idx);
// Copies the finalised contents into `out` (the finalised size).
void _zel_elf_strtab_copy(const elf_strtab* tab, uint8_t* out);
// Writes the section contents at the file's current position.
bool _zel_elf_strtab_emit(zel* file, elf_strtab* tab);
