// Source files: the current source position, the source search path and the generic
// path search that also finds object files on PATH.
#pragma once

#include "dorv/symtab/symtab.h"

struct partial_symtab;

// Options of openp: try the name itself first; search the path even for a name with a
// slash.
constexpr int OPF_TRY_CWD_FIRST = 0x01;
constexpr int OPF_SEARCH_IN_PATH = 0x02;

int openp(const char* path, int opts, const char* string, int mode, int prot, char** filename_opened);

symtab_and_line get_current_source_symtab_and_line();
symtab_and_line set_current_source_symtab_and_line(const symtab_and_line* sal);
void clear_current_source_symtab_and_line();

// The source search path ("$cdir:$cwd" at start) and the rules that rewrite recorded
// source paths.
extern char* source_path;
// A rewritten copy of path by the first matching substitution rule, or null.
char* rewrite_source_path(const char* path);
int find_and_open_source(objfile* objfile, const char* filename, const char* dirname, char** fullname);
int open_source_file(symtab* s);
char* symtab_to_fullname(symtab* s);
char* psymtab_to_fullname(partial_symtab* ps);
void forget_cached_source_info();
// Frees the line offsets and full names kept for the objfile's source files.
void forget_source_info_of(objfile* objfile);
int source_full_path_of(const char* filename, char** full_pathname);

// Adds the directories of the text at the front of a colon-separated path (each word split
// at colons when parse_separators is set); mod_path parses separators.
void add_path(const char* dirname, char** which_path, int parse_separators);
void mod_path(const char* dirname, char** which_path);
void init_source_path();
void init_last_source_visited();

// The current position, the default source file, and listing.
void select_source_symtab(symtab* s);
void set_default_source_symtab_and_line();
int get_lines_to_list();
int get_first_line_listed();
int get_last_line_listed();
void find_source_lines(symtab* s, int desc);
// Prints lines [line, stopline) of the symtab's file.
void print_source_lines(symtab* s, int line, int stopline, int noerror);
int identify_source_line(symtab* s, int line, int mid_statement, CORE_ADDR pc);

// Adds directories to the source path ("directory").
void directory_switch(char* dirname, int from_tty);
