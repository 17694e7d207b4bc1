// Loading input files into the link.
#pragma once

#include "vinder/script/tree.h"

// The target name in force for input statements met from now on.
extern const char* current_input_target;

void lang_load_inputs(lang_statement_union_type* list, bool force);
bool load_symbols(lang_input_statement_type* entry, lang_statement_list_type* place);
lang_input_statement_type* lang_load_named_file(const char* name);
void lang_register_loaded_file(lang_input_statement_type* entry);

struct zel_target;
// The output target under -EB or -EL: the named one when its byte order is the wanted
// one, else its alternative of that order, else the target of that order and the same
// flavour whose name is most like it; the name itself (with a warning) when none is.
const char* lang_target_of_byte_order(const char* name);
int lang_best_target_match(const zel_target* candidate, void* data);
int lang_target_name_similarity(const char* a, const char* b);
