// The link pass: everything between reading the scripts and writing the output.
#pragma once

#include "vinder/script/tree.h"

// The base-2 logarithm of the output's octets per addressable unit (0 for i386).
extern unsigned octets_shift;

void lang_link_pass();
const char* lang_output_target_name();
// Makes the output-file section of a statement (SIZEOF, ADDR and LOADADDR need it).
void lang_realize_output_section(lang_output_section_statement_type* os);
void lang_drop_empty_output_sections();
