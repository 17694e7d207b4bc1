// The symbol-table maintenance commands that dump symbols and tables, registered with the
// others by the maintenance module.
#pragma once

#include <functional>

struct objfile;
struct ui_file;

// Opens the output file named by the first word of a dump's arguments (MISSING is the
// error without any); the second word, if any, is returned through *SECOND. The file and
// the words are freed by cleanups on the chain.
ui_file* open_dump_file(char* args, const char* missing, char** second);
// With the output file of a dump's arguments open (MISSING as above), runs DUMP for every
// objfile with the optional source-file name of the arguments (null when absent).
void dump_objfiles_to_file(char* args, const char* missing,
                           const std::function<void(objfile*, const char* source, ui_file*)>& dump);

void maintenance_print_symbols(char* args, int from_tty);
void maintenance_print_psymbols(char* args, int from_tty);
void maintenance_info_symtabs(char* regexp, int from_tty);
void maintenance_info_psymtabs(char* regexp, int from_tty);
void maintenance_check_symtabs(char* args, int from_tty);
