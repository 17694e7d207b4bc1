// The copier and stripper: the settings both command lines write, the records of
// requested section and symbol changes, and the operations that copy files, archives and
// objects. Everything here is process-wide; the program is single-threaded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zel/zel.h"

// 1 for `strip`, 0 for `trasko`; a negative value decides by the invocation name. Each
// program defines it in its own small source.
extern const int copier_mode_flag;

enum strip_level {
  STRIP_UNDEF,
  STRIP_NONE,
  STRIP_DEBUG,
  STRIP_UNNEEDED,
  STRIP_NONDEBUG,  // keep only the debugging information
  STRIP_ALL,
};

enum locals_level { LOCALS_UNDEF, LOCALS_START_L, LOCALS_ALL };

enum change_kind { CHANGE_IGNORE, CHANGE_MODIFY, CHANGE_SET };

// A section named by an option, created at its first mention.
struct section_request {
  std::string name;
  bool used = false;
  bool remove = false;
  bool copy = false;
  change_kind change_vma = CHANGE_IGNORE;
  zel_vma vma_val = 0;
  change_kind change_lma = CHANGE_IGNORE;
  zel_vma lma_val = 0;
  bool set_flags = false;
  uint32_t flags = 0;
};

struct symbol_redefinition {
  std::string old_name;
  std::string new_name;
};

struct section_rename {
  std::string old_name;
  std::string new_name;
  long flags;  // -1: keep the section's own
};

struct section_addition {
  std::string name;
  std::string filename;
  std::vector<uint8_t> contents;
  zel_section* section = nullptr;
};

// A list of names or, with wildcards, of shell patterns ('!' in front: every name the
// rest does not match). Newest first.
using name_list = std::vector<std::string>;

struct copier_settings {
  strip_level strip = STRIP_UNDEF;
  locals_level discard_locals = LOCALS_UNDEF;
  name_list strip_specific, strip_unneeded, keep_specific, localize_specific,
      globalize_specific, keepglobal_specific, weaken_specific;
  bool sections_removed = false;
  bool sections_copied = false;
  bool set_start_set = false;
  zel_vma set_start = 0;
  zel_vma change_start = 0;
  zel_vma change_section_address = 0;
  bool gap_fill_set = false;
  uint8_t gap_fill = 0;
  bool pad_to_set = false;
  zel_vma pad_to = 0;
  int interleave = 4;
  int copy_byte = -1;
  int reverse_bytes = 0;
  bool change_leading_char = false;
  bool remove_leading_char = false;
  bool weaken = false;
  bool localize_hidden = false;
  bool keep_file_symbols = false;
  bool extract_symbol = false;
  bool preserve_dates = false;
  bool verbose = false;
  bool wildcard = false;
  bool convert_debugging = false;
  bool change_warn = true;
  unsigned long use_alt_mach_code = 0;
  std::string prefix_symbols, prefix_sections, prefix_alloc_sections;
  bool has_prefix_symbols = false, has_prefix_sections = false, has_prefix_alloc_sections = false;
  std::string debuglink_filename;
  const char* binary_architecture = nullptr;
  uint32_t flags_to_set = 0;
  uint32_t flags_to_clear = 0;
};
extern copier_settings settings;
// 0, or 1 after any failure; the exit status.
extern int copier_status;

// Section requests (newest first), symbol redefinitions (in order), renames and
// additions (newest first).
extern std::vector<std::unique_ptr<section_request>> section_requests;
extern std::vector<symbol_redefinition> redefinitions;
extern std::vector<section_rename> section_renames;
extern std::vector<section_addition> section_additions;

// Name lists and option arguments.
void add_name_to_list(const char* name, name_list* list);
bool name_in_symbol_list(const char* name, const name_list& list);
void read_symbol_list_file(const char* filename, name_list* list);
section_request* find_section_request(const char* name, bool create);
void add_symbol_redefinition(const char* cause, const char* old_name, const char* new_name);
void read_redefinition_file(const char* filename);
uint32_t parse_section_flag_names(const char* text);

// Copying.
bool copy_one_object(zel* input, zel* output);
bool section_is_removed(zel* input, zel_section* section);
bool group_members_all_removed(zel* input, zel_section* group);

// The input's symbol table and the filtering of it into the output's.
// The arrays live in the arena of the file they belong to: relocations read against the
// input table and the output's table are used until the output is closed.
struct symbol_table {
  zel_symbol** symbols = nullptr;  // null-terminated
  long count = 0;
};
bool read_input_symbols(zel* input, symbol_table* table);
// Marks every symbol that a relocation of a kept section names with the keep flag.
void mark_reloc_symbols_used(zel* input, zel_section* section, zel_symbol** symbols);
// Copies the kept symbols of `in` (in order) into `out`, a table in the output's arena.
void filter_symbols(zel* input, zel* output, const symbol_table& in, symbol_table* out);
// Whether the settings ask for any symbol selection at strip levels none and undecided.
bool symbol_selection_requested();

// What the exit clean-up removes when a fatal error ends the run.
void add_pending_path(const std::string& path, bool is_directory);
void remove_pending_path(const std::string& path);
void cleanup_copier_output();

// The conversion of --debugging: the input's debugging information is read into the
// generic model, and written into the output as stabs sections.
struct debug_model;
// The model, or null after a message (none found, or a stab that cannot be read).
debug_model* copier_read_debugging(zel* input, zel_symbol** symbols, long count);
// Creates and sizes the output's debugging sections; their contents go into `contents`
// (written after the symbol table is set). `output_name` is the name the user gave the
// output. False after a message.
bool copier_write_debugging(zel* output, debug_model* model, const char* output_name,
                            std::vector<section_addition>* contents);
void copier_free_debugging(debug_model* model);

// The name the output will have once written (an in-place copy writes a temporary file).
extern const char* copier_output_name;
