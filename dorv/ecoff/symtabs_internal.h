// The pieces of the full pass that live in separate files: procedure descriptors,
// externals, the packed line numbers and the block order.
#pragma once

#include "dorv/shell/defs.h"
#include "zel/ecoff.h"

struct block;
struct linetable;
struct objfile;
struct partial_symtab;
struct symbol;
struct symtab;

void parse_procedure(PDR* pr, symtab* search_symtab, partial_symtab* pst);
void parse_external(EXTR* es, int bigend, const CORE_ADDR* section_offsets, objfile* objfile);
void parse_lines(const FDR* fh, const PDR* pr, int npdrs, linetable* lt, int maxlines, partial_symtab* pst,
                 CORE_ADDR lowest_pdr_addr);
void sort_blocks(symtab* s);
symbol* mylookup_symbol(const char* name, const block* b, int domain, int cls);
symbol* new_procedure_info_symbol(int num_args);
const char* mdebug_next_symbol_text(objfile* objfile);
