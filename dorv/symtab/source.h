// Source files: the current source position, the source search path and the generic
// path search that also finds object files on PATH.
#pragma once

#include "dorv/symtab/symtab.h"

// Options of openp: try the name itself first; search the path even for a name with a
// slash.
constexpr int OPF_TRY_CWD_FIRST = 0x01;
constexpr int OPF_SEARCH_IN_PATH = 0x02;

int openp(const char* path, int opts, const char* string, int mode, int prot, char** filename_opened);

symtab_and_line get_current_source_symtab_and_line();
symtab_and_line set_current_source_symtab_and_line(const symtab_and_line* sal);
void clear_current_source_symtab_and_line();
