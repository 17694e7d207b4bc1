// The command line: the option parser, help and version texts, the -T/-Tdata address
// settings and the name tables of --retain-symbols-file, --wrap and -y.
#pragma once

#include <cstdio>

void parse_command_line(int argc, char** argv);
void set_section_start_option(const char* section, const char* text);
void print_linker_version(int flags);
void print_linker_help(FILE* stream);
void add_keep_symbols_file(const char* filename);
void add_wrap_symbol(const char* name);
void add_trace_symbol(const char* name);
// Reads a script file (-T, -c, --version-script, --dynamic-list) through the parser.
void read_script_file(const char* name, int kind);
void parse_defsym(const char* text);
