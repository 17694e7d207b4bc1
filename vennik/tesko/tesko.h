// The symbol lister's settings and the record that one listed symbol carries to the
// output formats.
#pragma once

#include "zel/zel.h"

struct tesko_settings {
  bool debug_syms = false;
  bool per_symbol_file_name = false;  // -A, -o
  bool demangle = false;
  bool dynamic = false;
  bool external_only = false;
  bool defined_only = false;
  bool undefined_only = false;
  bool special_syms = false;
  bool synthetic = false;
  bool line_numbers = false;
  bool print_size = false;
  bool print_armap = false;
  bool no_sort = false;
  bool numeric_sort = false;
  bool reverse_sort = false;
  bool size_sort = false;
  bool stats = false;
  bool file_per_file = false;
  const char* target = nullptr;
  // The three number formats, edited together by the radix option.
  char value_format[6] = "%08lx";
  char desc_format[5] = "%04x";
  char other_format[5] = "%02x";
};
extern tesko_settings settings;

// 32 or 64, chosen before each file or member is listed.
extern int print_width;

// What a symbol line prints: the library's information, the size, and for ELF
// symbols the ELF type and the section.
struct listed_symbol {
  struct zel_symbol_info info;
  zel_vma size;
  bool is_elf;
  unsigned elf_type;
  const zel_symbol* symbol;
};

// One output format's five operations.
struct output_format {
  void (*object_heading)(const char* filename);
  void (*archive_heading)(const char* archive_name);
  void (*member_heading)(const char* archive_name, const char* member_name);
  void (*symbol_prefix)(zel* archive, zel* object);
  void (*symbol_line)(const listed_symbol& s, zel* object);
};
extern const output_format bsd_format;
extern const output_format sysv_format;
extern const output_format posix_format;
extern const output_format* format;

void choose_print_width(zel* file);
void print_symbol_value(zel* file, zel_vma value);
// The symbol's name, demangled when asked.
void print_symbol_name(zel* file, const char* name, const char* layout);
