// Loading input files into the link.
#pragma once

#include "vinder/script/tree.h"

// The target name in force for input statements met from now on.
extern const char* current_input_target;

void lang_load_inputs(lang_statement_union_type* list, bool force);
bool load_symbols(lang_input_statement_type* entry, lang_statement_list_type* place);
lang_input_statement_type* lang_load_named_file(const char* name);
void lang_register_loaded_file(lang_input_statement_type* entry);
