// Stabs: .stabs/.stabn/.stabd entries in a .stab section with its string table, and the
// entries --gstabs writes for assembly source.
#pragma once

#include <string>

#include "kwel/read.h"

extern const directive_entry stabs_directive_table[];

void stabs_file_start(const char* name);
void stabs_line();
// Function entries for .func NAME,LABEL and the matching .endfunc.
void stabs_func(const std::string& name, const std::string& label);
void stabs_endfunc(const std::string& name, const std::string& label);
// Fills in the first entry of each entry section (count and string-table size).
void stabs_finish();
