// The link pass: everything between reading the scripts and writing the output.
#pragma once

#include "vinder/script/tree.h"

// The base-2 logarithm of the output's octets per addressable unit (0 for i386).
extern unsigned octets_shift;

// A vector to write the output with in place of the one the output target names: for a
// program built on the linker's library that links for a vector no name lookup finds.
extern const zel_target* link_output_vector;
// Reads INPUT, opened for the vector the output target names, with the vector handed in
// its place: the inputs of such a link are that vector's files.
void adopt_output_vector(zel* input);

void lang_link_pass();
// Frees the link's symbol table, made by the link pass for the output, once the output is
// closed.
void lang_free_link_table();
const char* lang_output_target_name();
// Makes the output-file section of a statement (SIZEOF, ADDR and LOADADDR need it).
void lang_realize_output_section(lang_output_section_statement_type* os);
void lang_drop_empty_output_sections();
