// Lookups by pc and by line.
#pragma once

#include "dorv/symtab/symtab.h"

struct partial_symtab;
struct partial_symbol;
struct zel_section;

partial_symtab* find_pc_sect_psymtab(CORE_ADDR pc, zel_section* section);
partial_symtab* find_pc_psymtab(CORE_ADDR pc);
partial_symbol* find_pc_sect_psymbol(partial_symtab* psymtab, CORE_ADDR pc, zel_section* section);
partial_symbol* find_pc_psymbol(partial_symtab* psymtab, CORE_ADDR pc);
symtab* find_pc_sect_symtab(CORE_ADDR pc, zel_section* section);
symtab* find_pc_symtab(CORE_ADDR pc);
symtab_and_line find_pc_sect_line(CORE_ADDR pc, zel_section* section, int notcurrent);
symtab_and_line find_pc_line(CORE_ADDR pc, int notcurrent);
symtab* find_line_symtab(symtab* s, int line, int* index, int* exact_match);
int find_line_pc(symtab* s, int line, CORE_ADDR* pc);
int find_line_pc_range(symtab_and_line sal, CORE_ADDR* startptr, CORE_ADDR* endptr);
int find_pc_line_pc_range(CORE_ADDR pc, CORE_ADDR* startptr, CORE_ADDR* endptr);
symtab_and_line find_function_start_sal(symbol* sym, int funfirstline);
int in_prologue(CORE_ADDR pc, CORE_ADDR func_start);
CORE_ADDR skip_prologue_using_sal(CORE_ADDR func_addr);
// Every code location of a line; the caller frees the array.
symtabs_and_lines expand_line_sal(symtab_and_line sal);
// The current architecture's prologue skipper (an architecture without one skips
// nothing) and its function start offset.
CORE_ADDR arch_skip_prologue(CORE_ADDR pc);
CORE_ADDR arch_function_start_offset();
