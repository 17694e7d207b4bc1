// Fix-ups: bytes of a frag that depend on a value not known when they were emitted. After
// relaxation the writer resolves what it can into the bytes and turns the rest into
// relocations of the object file.
#pragma once

#include <cstdint>
#include <type_traits>

#include "zel/reloc_codes.h"

struct asm_symbol;
struct expr_rec;
struct frag;
struct zel_reloc_entry;
struct zel_reloc_howto;
struct zel_section;

struct fixup {
  bool fx_pcrel;
  bool fx_tcbit;
  bool fx_tcbit_second;
  bool fx_done;
  bool fx_no_overflow_check;
  bool fx_signed_range;
  uint8_t fx_size;
  frag* fx_frag;
  int32_t fx_where;
  asm_symbol* fx_add_symbol;
  asm_symbol* fx_sub_symbol;
  int32_t fx_offset;
  uint32_t fx_dot;
  fixup* next;
  zel_reloc_code fx_reloc_type;
  int32_t fx_addnumber;
  const char* fx_source_file;
  unsigned fx_source_line;
};
static_assert(std::is_trivially_destructible_v<fixup>);

// While set (during relaxation), new fix-ups join this section's joined list.
extern zel_section* fixup_section_override;

fixup* fix_new_internal(frag* f, int32_t where, int size, asm_symbol* add, asm_symbol* sub, int32_t offset,
                        bool pcrel, zel_reloc_code code);
fixup* fix_new(frag* f, int32_t where, int size, asm_symbol* add, int32_t offset, bool pcrel, zel_reloc_code code);
fixup* fix_new_exp(frag* f, int32_t where, int size, expr_rec* e, bool pcrel, zel_reloc_code code);
bool generic_force_reloc(const fixup* fix);

void adjust_reloc_syms(zel_section* section);
void fixup_segment(fixup* list, zel_section* section);
void write_relocs(zel_section* section);
unsigned long fixup_count();
// The error for a fix-up whose difference (add - sub) no relocation can hold, at its
// place. Symbols the source never named (registers, expressions) are not shown by their
// internal names.
void report_unresolved_difference(const fixup* fix);
// Whether a symbol is one the source names (or a section's), so that it can be shown
// and written.
bool symbol_of_source(const asm_symbol* s);
// A relocation entry of the output naming s (a section's symbol by the section's own).
zel_reloc_entry* new_reloc_entry(asm_symbol* s, uint32_t address, const zel_reloc_howto* howto, uint32_t addend);
