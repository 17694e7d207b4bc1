// The emulation interface: one static record of 25 slots per output format and system,
// the list of emulations this linker was built with, and the dispatch functions through
// which the rest of the linker reaches the current one (with the defaults for empty
// optional slots).
#pragma once

#include <cstdio>
#include <getopt.h>

struct lang_input_statement_type;
struct zel_section;
struct zel_version_expr;

// The option tables the emulation may extend while they are built.
struct option_tables {
  char** shortopts;          // malloc'd, may be replaced
  int* nl;                   // entries of longopts in use (without the terminator)
  struct option** longopts;  // malloc'd, may be replaced
  int* nrl;
  struct option** really_longopts;
};

struct vinder_emulation_xfer_type {
  void (*before_parse)();
  void (*syslib)(const char*);
  void (*hll)(const char*);
  void (*after_parse)();
  void (*after_open)();
  void (*after_allocation)();
  void (*set_output_arch)();
  const char* (*choose_target)(int argc, char** argv);
  void (*before_allocation)();
  const char* (*get_script)(bool* is_file);
  const char* emulation_name;
  const char* target_name;
  void (*finish)();
  void (*create_output_section_statements)();
  bool (*open_dynamic_archive)(const char* arch, const char* dir, lang_input_statement_type*);
  bool (*place_orphan)(zel_section*);
  void (*set_symbols)();
  bool (*parse_args)(int argc, char** argv);
  void (*add_options)(option_tables* tables);
  bool (*handle_option)(int code);
  bool (*unrecognized_file)(lang_input_statement_type*);
  void (*list_options)(FILE*);
  bool (*recognized_file)(lang_input_statement_type*);
  bool (*find_potential_libraries)(const char* arch, lang_input_statement_type*);
  zel_version_expr* (*new_vers_pattern)(zel_version_expr*);
};

extern const vinder_emulation_xfer_type elf_i386_emulation;
extern const vinder_emulation_xfer_type i386linux_emulation;
extern const vinder_emulation_xfer_type* const vinder_emulations[];
extern const vinder_emulation_xfer_type* vinder_emulation;

void choose_emulation_mode(const char* name);
void list_emulations(FILE* stream);
void list_emulation_options(FILE* stream);

void emulation_before_parse();
void emulation_syslib(const char* name);
void emulation_hll(const char* name);
void emulation_after_parse();
void emulation_after_open();
void emulation_after_allocation();
void emulation_set_output_arch();
const char* emulation_choose_target(int argc, char** argv);
// The target whose ELF page sizes CONSTANT(MAXPAGESIZE), CONSTANT(COMMONPAGESIZE) and -z
// max-page-size/common-page-size speak of: the default target when it is an ELF vector,
// otherwise (IXOTARGET naming binary, srec or an unknown name) the emulation's own target.
const char* page_size_target_name();
void emulation_before_allocation();
const char* emulation_get_script(bool* is_file);
void emulation_finish();
void emulation_create_output_section_statements();
bool emulation_open_dynamic_archive(const char* arch, const char* dir, lang_input_statement_type* s);
bool emulation_place_orphan(zel_section* s);
void emulation_set_symbols();
bool emulation_parse_args(int argc, char** argv);
void emulation_add_options(option_tables* tables);
bool emulation_handle_option(int code);
bool emulation_unrecognized_file(lang_input_statement_type* s);
bool emulation_recognized_file(lang_input_statement_type* s);
bool emulation_find_potential_libraries(const char* arch, lang_input_statement_type* s);
zel_version_expr* emulation_new_vers_pattern(zel_version_expr* pattern);

// Defaults that emulations put into their records.
void default_nothing();
void default_syslib(const char* name);
void default_hll(const char* name);
void default_set_output_arch();
const char* default_choose_target(int argc, char** argv);
void default_before_allocation();
void default_finish();
