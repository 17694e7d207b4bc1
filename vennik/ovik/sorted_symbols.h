// The address-sorted symbol table of the file being disassembled, and the search that
// names an address by the symbol at or before it.
#pragma once

#include <vector>

#include "zel/zel.h"

struct disassemble_info;

// The context handed to the disassembler as its caller pointer.
struct disasm_context {
  zel* file = nullptr;
  zel_section* sec = nullptr;
  // While on, a symbol must lie in `sec` to name an address.
  bool require_sec = false;
  zel_reloc_entry** dynrelbuf = nullptr;
  long dynrelcount = 0;
  // The relocation that falls into the instruction being decoded, or null.
  zel_reloc_entry* reloc = nullptr;
};

inline zel_vma symbol_address(const zel_symbol* sym) { return sym->value + sym->section->vma; }

// The sorted array of one file: built before its disassembly, freed after it.
extern zel_symbol** sorted_syms;
extern long sorted_symcount;

void build_sorted_symbols();
void free_sorted_symbols();

int symbol_sort_order(const void* a, const void* b);

// The number of sorted symbols whose address is below `vma`, or not above it.
long symbols_below(zel_vma vma);
long symbols_not_above(zel_vma vma);

// The symbol to name `vma` by, or null; its index in the sorted array goes to `place`.
zel_symbol* lookup_symbol_at_address(zel_vma vma, disassemble_info* info, long* place);

// The first symbol of `section` at an index of at least `from` whose address is above
// `above` and that the record accepts; its index goes to `place` (sorted_symcount when
// there is none).
zel_symbol* next_symbol_in_section(zel_section* section, long from, zel_vma above,
                                   disassemble_info* info, long* place);
