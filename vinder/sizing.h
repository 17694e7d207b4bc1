// Section sizing and address assignment.
#pragma once

#include "vinder/link_pass.h"
#include "vinder/script/tree.h"

void lang_size_all_sections(bool* relax, bool check_regions);
void lang_reset_regions();
void lang_assign_final();
// Octets of a data statement of the kind (QUAD, SQUAD, LONG, SHORT, BYTE).
zel_size_type lang_data_size(int kind);
