// The ELF object format: the output file, its standard sections, the ELF directives and
// the hooks the generic writer calls.
#pragma once

#include <cstdint>

#include "kwel/read.h"

struct zel;
struct zel_section;
struct asm_symbol;
struct frag;

extern zel* stdoutput;
extern zel_section* text_section;
extern zel_section* data_section;
extern zel_section* bss_section;
extern const directive_entry obj_pseudo_table[];

void obj_elf_begin();
// The .file directive with a bare name: the file symbol.
void obj_elf_file(int);
// .comm NAME, SIZE[, ALIGN] (also what .largecomm is outside 64-bit code).
void obj_elf_common(int);
void obj_new_source_file(const char* name);
void obj_line_debug_hook();
// Called before the first byte of each instruction.
void obj_line_debug_for_insn();
void obj_elf_label_hook(asm_symbol* s);
void obj_elf_copy_symbol_attributes(asm_symbol* dest, asm_symbol* src);
void obj_elf_set_size(asm_symbol* s, uint32_t size);
// The alignment of a common symbol (its ELF value).
void obj_elf_set_common_alignment(asm_symbol* s, uint32_t alignment);
// Whether .type made the symbol an indirect function.
bool obj_elf_is_ifunc(asm_symbol* s);
uint32_t obj_relax_frag_size(frag* f);
void obj_frob_file_before_symbols();
// The directives of obj_elf_versions.cc and the pass that names versioned symbols.
void obj_elf_symver(int);
void obj_elf_vtable_inherit(int);
void obj_elf_vtable_entry(int);
void obj_elf_version(int);
void obj_elf_apply_versions();
void obj_frob_symbol(asm_symbol* s);
void obj_frob_file_after_relocs();
