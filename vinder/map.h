// The map file (-M, -Map): discarded input sections, the memory configuration, and the
// statement tree with the final address and size of everything placed.
#pragma once

#include "vinder/script/tree.h"

void lang_print_map();
void map_print_statements(lang_statement_union_type* s, lang_output_section_statement_type* os);
// Lists one common symbol as it is allocated (size, and the file that defined it).
void lang_map_common_symbol(const char* name, zel_size_type size, zel* file);
