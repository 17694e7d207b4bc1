// Finding and opening the linker's inputs: library search directories (with the
// sysroot's "=" prefix), architecture suffixes, script files, input files and the
// output architecture.
#pragma once

#include "zel/arch.h"

struct lang_input_statement_type;

struct search_dirs_type {
  search_dirs_type* next;
  const char* name;
  bool cmdline;
  bool sysrooted;
};
extern search_dirs_type* search_head;

extern const zel_arch_info* output_arch;  // the chosen architecture and machine
extern const char* output_machine_name;

void add_search_dir(const char* name, bool cmdline);
void add_search_arch(const char* name);
void set_output_arch_by_name(const char* name, const zel_arch_info* default_arch);
bool lies_in_sysroot(const char* path, bool must_differ);
void open_script_file(const char* name);
bool try_open_input(const char* path, lang_input_statement_type* entry);
bool search_dirs_open_input(const char* arch, lang_input_statement_type* entry,
                            const char* prefix, const char* suffix);
// Tries DIR/libNAMEARCHSUFFIX for a library statement; on success the path becomes the
// statement's file name.
bool try_open_library(const char* dir, lang_input_statement_type* entry, const char* arch,
                      const char* suffix);
void open_input_file(lang_input_statement_type* entry);
