// The dumper's shared state: the options fixed by the command line, the symbol arrays of
// the file being dumped, and the displays the driver calls in its fixed order.
#pragma once

#include <cstdio>

#include "zel/zel.h"

struct disassemble_info;

// Option state, set only by the option loop.
struct ovik_options {
  bool archive_headers = false;    // -a
  bool file_header = false;        // -f
  bool private_headers = false;    // -p
  bool section_headers = false;    // -h
  bool disassemble = false;        // -d
  bool disassemble_all = false;    // -D
  bool with_source = false;        // -S
  bool line_numbers = false;       // -l
  bool full_contents = false;      // -s
  bool debugging = false;          // -g
  bool debugging_tags = false;     // -e
  bool stabs = false;              // -G
  bool dwarf = false;              // -W
  bool syms = false;               // -t
  bool dynamic_syms = false;       // -T
  bool relocs = false;             // -r
  bool dynamic_relocs = false;     // -R
  bool demangle = false;           // -C
  bool wide = false;               // -w
  bool disassemble_zeroes = false; // -z
  int file_start_context = 0;      // --file-start-context
  int prefix_addresses = 0;        // --prefix-addresses
  int show_raw_insn = 0;           // 1 --show-raw-insn, -1 --no-show-raw-insn
  int special_syms = 0;            // --special-syms
  const char* machine = nullptr;   // -m
  const char* disassembler_options = nullptr;  // -M
  zel_endian endian = ZEL_ENDIAN_UNKNOWN;      // -EB / -EL / --endian
  zel_vma start_address = ~zel_vma(0);         // all ones: none given
  zel_vma stop_address = ~zel_vma(0);
  zel_signed_vma adjust_vma = 0;
  // -j names and -I directories: the argument strings themselves.
  const char** only = nullptr;
  unsigned only_count = 0, only_capacity = 0;
  const char** include_paths = nullptr;
  unsigned include_path_count = 0;
};
extern ovik_options opt;

// The process's exit status: 1 once any non-fatal failure happened.
extern int exit_status;

// Symbols of the file being dumped (loaded by dump_object_file, freed after it).
extern zel_symbol** syms;
extern long symcount;
extern zel_symbol** dynsyms;
extern long dynsymcount;
extern zel_symbol* synthsyms;
extern long synthcount;

void report_file_failure(const char* name);

// A new buffer (free with free) holding the section's bytes, or null when the file
// cannot hold or give them (reported when `report`; the library error tells why).
uint8_t* read_section_data(zel* file, zel_section* section, bool report);
// The byte count of a symbol or relocation array asked for by the library; a negative
// count, or one larger than the file could describe, ends the program.
long checked_table_bytes(zel* file, long bytes);
bool section_wanted(zel_section* section);

// Header, section, symbol and relocation displays.
void dump_file_header(zel* file);
void show_section_header_line(zel* file, zel_section* section, void* ignored);
void show_section_table(zel* file);
void show_symbol_table(bool dynamic);
void print_symbol_display_name(zel* file, disassemble_info* info, zel_symbol* sym);
void show_section_relocs(zel* file, zel_section* section, void* ignored);
void show_dynamic_relocs(zel* file);
void print_reloc_table(zel* file, zel_section* section, zel_reloc_entry** relocs, long count);
int reloc_address_order(const void* a, const void* b);

// Section contents and stabs.
void show_section_contents(zel* file, zel_section* section, void* ignored);
void show_stabs_pair(zel* file, const char* stab_name, const char* str_name);

// Disassembly.
void disassemble_file(zel* file);

// The DWARF pass.
void dump_dwarf(zel* file);
