// The records of the DWARF 2 nearest-line reader, shared by its files: the per-file stash,
// compilation units, abbreviations, line tables and the function and variable lists, and
// the routines that one file of the reader calls in another.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/byte_reader.h"
#include "support/dwarf2_numbers.h"
#include "zel/libzel/libzel.h"
#include "zel/zel.h"

namespace ixo::dwarf2 {

constexpr unsigned kAbbrevBuckets = 121;
// How deep DW_AT_abstract_origin and DW_AT_specification references are followed.
constexpr int kMaxNameDepth = 16;

struct arange {
  arange* next;
  zel_vma low;
  zel_vma high;
};

struct abbrev_attr {
  unsigned name;
  unsigned form;
};

struct abbrev_info {
  unsigned number;
  unsigned tag;
  bool has_children;
  std::vector<abbrev_attr> attrs;
};

struct abbrev_table {
  // Buckets of abbreviation indices (number mod 121), newest first.
  std::vector<abbrev_info> entries;
  std::vector<int> bucket_head;
  std::vector<int> next_in_bucket;
  const abbrev_info* find(unsigned number) const {
    for (int i = bucket_head[number % kAbbrevBuckets]; i >= 0; i = next_in_bucket[i])
      if (entries[i].number == number) return &entries[i];
    return nullptr;
  }
};

struct attribute {
  unsigned name = 0;
  unsigned form = 0;
  const char* str = nullptr;
  uint64_t val = 0;
  int64_t sval = 0;
  const uint8_t* block = nullptr;
  uint64_t block_size = 0;
  bool is_block = false;
  bool is_string = false;
};

struct line_row {
  zel_vma address;
  const char* filename;
  unsigned line;
  unsigned column;
  bool end_sequence;
};

struct file_entry {
  const char* name;
  unsigned dir;
};

struct line_table {
  std::vector<const char*> dirs;
  std::vector<file_entry> files;
  // Rows sorted by address upwards; at equal addresses an end-of-sequence row first.
  std::vector<line_row> rows;
};

struct funcinfo {
  funcinfo* caller = nullptr;
  std::string call_file;
  unsigned call_line = 0;
  std::string decl_file;
  unsigned decl_line = 0;
  unsigned tag = 0;
  const char* name = nullptr;
  arange ranges{};
  zel_section* section = nullptr;
};

struct varinfo {
  std::string file;
  unsigned line = 0;
  unsigned tag = 0;
  const char* name = nullptr;
  zel_vma addr = 0;
  zel_section* section = nullptr;
  bool stack = true;
};

struct dwarf2_debug;

struct indexed_range {
  zel_vma low;
  zel_vma high;
  uint32_t func;     // place of the function in the unit's list
  uint32_t ordinal;  // place of the range in the function's range list
};

// The unit's function ranges sorted by low address, with a complete binary tree (root 1,
// `leaves` leaves) of the highest end below each node.
struct function_index {
  std::vector<indexed_range> ranges;
  std::vector<zel_vma> max_high;
  size_t leaves = 0;
};

struct comp_unit {
  dwarf2_debug* stash = nullptr;
  arange ranges{};
  const char* name = nullptr;
  abbrev_table abbrevs;
  bool error = false;
  const char* comp_dir = nullptr;
  bool stmtlist = false;
  uint64_t line_offset = 0;
  size_t begin = 0;         // offset of the unit's header in the info buffer
  size_t first_child = 0;   // offset of the DIE after the unit's own
  size_t end = 0;           // offset just past the unit
  bool decoded = false;
  std::unique_ptr<line_table> lines;
  std::deque<funcinfo> functions;  // in DIE order; searched newest first
  std::deque<varinfo> variables;
  // Built once the DIEs are scanned.
  function_index function_ranges;
  std::vector<std::pair<zel_vma, uint32_t>> variables_by_address;  // address, list place
  unsigned addr_size = 4;
  unsigned offset_size = 4;
  zel_vma base_address = 0;
};

struct loadable_section {
  zel_section* section;
  zel_vma address;
};

struct dwarf2_debug {
  zel* owner = nullptr;      // the file the information comes from
  zel* debug_file = nullptr; // a separate debug file opened here, closed with the stash
  zel_symbol** syms = nullptr;
  std::vector<uint8_t> info;
  size_t info_ptr = 0;
  bool reading_stopped = false;
  std::deque<comp_unit> units;  // oldest first
  bool abbrev_loaded = false, line_loaded = false, ranges_loaded = false, str_loaded = false;
  uint8_t* abbrev = nullptr;
  zel_size_type abbrev_size = 0;
  uint8_t* line = nullptr;
  zel_size_type line_size = 0;
  uint8_t* ranges = nullptr;
  zel_size_type ranges_size = 0;
  uint8_t* str = nullptr;
  zel_size_type str_size = 0;
  funcinfo* inliner_chain = nullptr;
  bool placed = false;
  std::vector<loadable_section> loadable;
  // Strings made here (joined file names) live as long as the stash.
  std::deque<std::string> strings;
  bool big_endian = false;

  ~dwarf2_debug() {
    std::free(abbrev);
    std::free(line);
    std::free(ranges);
    std::free(str);
    if (debug_file) zel_close(debug_file);
  }
};

inline ixo::ByteReader reader_over(const dwarf2_debug& st, const uint8_t* data, size_t size) {
  return ixo::ByteReader(data, size, st.big_endian);
}


// Reports a "Dwarf Error: " message and sets zel_error_bad_value.
void dwarf_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Whether a size claimed by a section header fits in the file; when not, sets
// zel_error_file_truncated.
// Loads a whole section once: relocated, or plain (with a NUL after it) for .debug_str.
bool load_section(dwarf2_debug& st, const char* name, bool relocate, bool& loaded,
                  uint8_t*& data, zel_size_type& size);

void arange_add(arange* first, zel_vma low, zel_vma high);
void arange_free(arange* first);
bool arange_contains(const arange* first, zel_vma addr);
void read_rangelist(comp_unit& u, arange* target, uint64_t offset);
bool read_abbrevs(comp_unit& u, uint64_t offset);
bool read_attribute_value(attribute& attr, unsigned form, comp_unit& u, ixo::ByteReader& r);
const abbrev_info* read_die_abbrev(comp_unit& u, ixo::ByteReader& r, unsigned& number,
                                   bool& bad);
ixo::ByteReader unit_reader(comp_unit& u);
bool scan_unit_for_symbols(comp_unit& u);

// The unit's lookup indexes over its scanned functions and variables, and the lookups
// through them (each the same choice as a pass over the lists, newest first).
void build_unit_indexes(comp_unit& u);
funcinfo* lookup_address_in_function_table(comp_unit& u, zel_vma addr);
funcinfo* lookup_symbol_in_function_table(comp_unit& u, const zel_symbol* sym, zel_vma addr);
varinfo* lookup_symbol_in_variable_table(comp_unit& u, const zel_symbol* sym, zel_vma addr);

std::string concat_filename(const line_table* table, const char* comp_dir, uint64_t file);
bool decode_line_info(comp_unit& u);
bool lookup_address_in_line_info_table(comp_unit& u, zel_vma addr, const funcinfo* function,
                                       const char** filename_ptr, unsigned* linenumber_ptr);

}  // namespace ixo::dwarf2
