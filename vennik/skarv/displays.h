// The display flags set by the command line and the displays of the per-object sequence.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "vennik/skarv/reader.h"

namespace skarv {

// Display flags (each tested only for non-zero).
extern bool want_file_header, want_segments, want_sections, want_section_details,
    want_section_groups, want_symbols, want_relocs, want_unwind, want_dynamic,
    want_version_info, want_arch, want_histogram, want_notes, want_dumps, want_all_debug,
    use_dynamic;

// The DWARF selections of -w and --debug-dump.
struct dwarf_selection {
  bool info, abbrev, line, pubnames, aranges, ranges, frames, frames_interp, macro, str, loc;
};
extern dwarf_selection debug_selection;
bool any_debug_selection();

// Section dump requests by number.
enum : uint8_t { dump_hex = 1, dump_dwarf = 4 };
// The request bits of each section number, in a table that grows without throwing: a
// request whose table cannot be allocated is reported and dropped, and the run goes on.
class dump_request_bits {
 public:
  size_t size() const { return count_; }
  uint8_t operator[](size_t i) const { return bits_[i]; }
  uint8_t& operator[](size_t i) { return bits_[i]; }
  // Grows the table, zero-filled, to `count` entries; false when memory runs out.
  bool grow(uint64_t count);
  // Becomes a copy of `other`; false (and unchanged) when memory runs out.
  bool copy_from(const dump_request_bits& other);
  void zero();
  void clear();

 private:
  uint8_t* bits_ = nullptr;
  size_t count_ = 0;
};
extern dump_request_bits dump_request_table;
void request_section_dump(uint64_t section, uint8_t bits);
struct named_dump_request {
  char* name;
  uint8_t bits;
  named_dump_request* next;
};
extern named_dump_request* named_dump_requests;

// The program's entry, and the reset of every option to its start value (for callers
// that run it more than once in one process).
int displayer_main(int argc, char** argv);
void reset_displayer_options();

// ---- File header ----
bool process_elf_file_header();
const char* osabi_name(unsigned osabi);
const char* file_type_name(unsigned e_type);
const char* machine_name(unsigned e_machine);

// ---- Sections and groups ----
bool process_section_table(FILE* file);
bool process_group_sections(FILE* file);
const char* section_type_name(uint32_t sh_type);
const char* section_index_name(uint32_t st_shndx);
const char* section_flags_text(uint64_t sh_flags);
// One section group: its members in the order the group lists them (the newest is the
// last) and the group section's table index.
struct section_group {
  std::vector<uint32_t> members;
  uint32_t group_index;
};
extern std::vector<section_group> section_groups;
extern std::vector<int32_t> section_group_of;  // per table index: group number or -1
void free_section_groups();

// ---- Segments and the dynamic section ----
bool process_segment_table(FILE* file);
extern uint64_t dynamic_offset, dynamic_size;
extern char program_interpreter[4097];
bool process_dynamic_section(FILE* file);
bool process_syminfo_section();
bool process_liblist_section(FILE* file);
const char* dynamic_tag_name(uint64_t tag);
struct dynamic_entry {
  uint64_t d_tag, d_val;
};
extern std::vector<dynamic_entry> dynamic_entries;
extern uint64_t rez_hash_address;
void free_dynamic_info();

// ---- Relocations, unwind, symbols, versions ----
bool process_relocation_sections(FILE* file);
bool process_unwind(FILE* file);
bool process_symbol_tables(FILE* file);
const char* symbol_type_name(unsigned type);
const char* symbol_binding_name(unsigned binding);
const char* symbol_visibility_name(unsigned visibility);
const char* symbol_other_name(unsigned other);
bool process_version_sections(FILE* file);
const char* parisc_reloc_type_name(uint32_t type);
const char* ia64_reloc_type_name(uint32_t type);
const char* mips_reloc_type_name(uint32_t type);
const char* reloc_type_name(unsigned machine, uint32_t type);

// ---- Dumps, notes, processor-specific ----
void dump_requested_sections(FILE* file);
void free_debug_display();
void set_debug_display_object();
bool process_notes(FILE* file);
bool process_arch_specific(FILE* file);

}  // namespace skarv
