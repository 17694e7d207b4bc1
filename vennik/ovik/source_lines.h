// Source file names, function names, line numbers and source text between the lines of
// a disassembly.
#pragma once

#include "zel/zel.h"

// Forgets the source files and the last line shown, before each file's disassembly.
void reset_source_interleave();
// Shows what changed at `offset` of `section`: function, file and line, source text.
void show_source_at(zel* file, zel_section* section, zel_vma offset);
