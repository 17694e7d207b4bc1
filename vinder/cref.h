// The cross-reference table (--cref) and the NOCROSSREFS check, both fed by the notice
// callback with every definition, common and reference of a global symbol.
#pragma once

#include <cstdio>

#include "zel/zel.h"

// Whether the notice callback must feed the table (--cref, or a NOCROSSREFS command).
bool cross_references_wanted();
void add_cross_reference(const char* name, zel* file, zel_section* section, zel_vma value);
// The notice callback's as-needed actions: 0 a library is loaded as needed (the table is
// saved), 1 it was not needed (the table goes back to the saved state), 2 it was.
bool cross_reference_as_needed(int action);
void print_cross_reference_table(FILE* stream);
void run_nocrossrefs_checks();
