// Relaxation and object writing: addresses for every frag, section sizes, symbol values,
// fix-ups and relocations, and the contents handed to the object library.
#pragma once

#include <cstdint>
#include <vector>

struct asm_symbol;
struct frag;
struct zel_reloc_entry;
struct zel_reloc_howto;
struct zel_section;

void write_object();
// Set once the output symbol table has been built.
bool symbol_table_frozen();
// The second-pass flag: handlers parse but emit nothing.
extern bool need_pass_2;
// The `.reloc` directive's entries: kept until the section's relocations are written.
// The offset symbol's value gives the section and address; symbol may be null.
void reloc_list_add(asm_symbol* offset, const zel_reloc_howto* howto, asm_symbol* symbol, int32_t addend);
void reloc_entries_for_section(zel_section* section, std::vector<zel_reloc_entry*>* out);
// The size of a frag's variable part during relaxation.
uint32_t relax_frag_size(frag* f);
