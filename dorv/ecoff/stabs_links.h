// The stabs reader's entries that the ECOFF reader uses for stabs wrapped in ECOFF
// records: closing a partial symtab, the full pass over single stabs, and the fix-ups.
#pragma once

#include "dorv/defs.h"

struct objfile;
struct partial_symtab;

partial_symtab* end_psymtab(partial_symtab* pst, const char** include_list, int num_includes,
                            int capping_symbol_offset, CORE_ADDR capping_text,
                            partial_symtab** dependency_list, int number_dependencies, int textlow_not_set);
extern const char* (*next_symbol_text_func)(objfile*);
void process_one_symbol(int type, int desc, CORE_ADDR valu, const char* name, const CORE_ADDR* section_offsets,
                        objfile* objfile);
void end_stabs();
void init_header_files();
void free_header_files();
extern unsigned char previous_stab_code;
void scan_file_globals(objfile* objfile);
void stabsread_new_init();
// The objfile whose types and symbols are being made.
extern objfile* current_objfile;
