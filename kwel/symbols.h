// The assembler's symbol table: every name the source defines or uses, with its value
// expression, its frag and its library symbol.
#pragma once

#include <cstdint>
#include <cstdio>

#include "kwel/expr.h"

struct frag;
struct zel_symbol;
struct zel_section;

// The ELF part of a symbol: the pending `.size` expression and the `.symver` name.
struct elf_symbol_data {
  bool local;
  expr_rec* size;
  const char* versioned_name;
};

enum : uint32_t {
  SYMF_WRITTEN = 1u << 0,
  SYMF_RESOLVED = 1u << 1,
  SYMF_RESOLVING = 1u << 2,
  SYMF_USED_IN_RELOC = 1u << 3,
  SYMF_USED = 1u << 4,
  SYMF_VOLATILE = 1u << 5,
  SYMF_FORWARD_REF = 1u << 6,
  SYMF_MRI_COMMON = 1u << 7,
  SYMF_WEAKREF_ALIAS = 1u << 8,
  SYMF_WEAKREF_TARGET = 1u << 9,
  SYMF_IN_CHAIN = 1u << 10,
  SYMF_LOOP = 1u << 11,  // resolving it came back to it once values were final
};

struct asm_symbol {
  zel_symbol* bsym;
  expr_rec value;
  frag* sy_frag;
  uint32_t flags;
  asm_symbol* next;
  asm_symbol* prev;
  elf_symbol_data elf;
};
static_assert(std::is_trivially_destructible_v<asm_symbol>);

void symbols_init();
// The statistics of the symbol tables. Every symbol here is a full one from the start:
// no mini local symbols are made or converted.
void symbols_print_statistics(FILE* stream);

asm_symbol* symbol_new(const char* name, zel_section* section, uint32_t value, frag* f);
// A symbol outside the chain and the table (copies, temporaries).
asm_symbol* symbol_create(const char* name, zel_section* section, uint32_t value, frag* f);
asm_symbol* symbol_lookup(const char* name);
asm_symbol* symbol_find_or_make(const char* name);
asm_symbol* symbol_lookup_or_create(const char* name);
void symbol_table_insert(asm_symbol* s);
asm_symbol* symbol_temp_here();
asm_symbol* symbol_temp_make();
asm_symbol* symbol_make_undefined(const char* name);
asm_symbol* symbol_copy(asm_symbol* s, bool replace);
// A use of a symbol defined with .eqv or "==" sees the operands of its value as they
// are now: the returned copy names the current symbol of every redefinable operand
// (through expression symbols too). Any other symbol is returned as it is, unless
// `forced` or an expression symbol's operands changed.
asm_symbol* symbol_copy_forward_refs(asm_symbol* s, bool forced);
asm_symbol* label_define(const char* name);
void symbol_set_here(asm_symbol* s);
void symbol_append(asm_symbol* s, asm_symbol* after);
void symbol_remove(asm_symbol* s);

asm_symbol* symbol_root();
asm_symbol* symbol_next(asm_symbol* s);

uint32_t resolve_symbol_value(asm_symbol* s);
uint32_t symbol_value_of(asm_symbol* s);
void symbols_set_final(bool final);
bool symbols_final();

const char* symbol_name_of(const asm_symbol* s);
zel_section* symbol_section_of(const asm_symbol* s);
void S_SET_SEGMENT(asm_symbol* s, zel_section* section);
void symbol_assign_value(asm_symbol* s, uint32_t v);
void symbol_assign_expr(asm_symbol* s, const expr_rec& e);

bool symbol_is_defined(const asm_symbol* s);
bool symbol_is_common(const asm_symbol* s);
bool symbol_must_keep_reloc(const asm_symbol* s, bool strict);
bool S_IS_EXTERNAL(const asm_symbol* s);
bool S_IS_LOCAL(const asm_symbol* s);
bool symbol_is_weak(const asm_symbol* s);
bool symbol_is_section_symbol(const asm_symbol* s);
bool symbol_is_equated(const asm_symbol* s);
bool symbol_is_expression_equate(const asm_symbol* s);
void symbol_note_use(asm_symbol* s);
void symbol_make_global(asm_symbol* s);
void symbol_make_nonglobal(asm_symbol* s);
void symbol_make_weak(asm_symbol* s);
void symbol_make_volatile(asm_symbol* s);
// Marks a symbol reached through a thread-local relocation; a function, or a symbol
// defined outside a thread-local section, is an error at the given place.
void symbol_make_thread_local(asm_symbol* s, const char* file, unsigned line);

// Numeric local labels.
const char* fb_label_name(long n, int augend);
void fb_label_bump(long n);
const char* local_label_display_name(const char* name);
// A symbol's name as the source wrote it, for messages: a numeric local label in its
// readable form, "." for a temporary that marks a location, the symbol an expression
// symbol of a symbol plus a number stands on; null for any other expression symbol
// (its operands have their own messages).
const char* symbol_display_name(const asm_symbol* s);
