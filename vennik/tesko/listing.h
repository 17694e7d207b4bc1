// One object's symbol listing: read, filter, sort and print.
#pragma once

#include <string_view>
#include <unordered_map>
#include <vector>

#include "vennik/tesko/tesko.h"
#include "zel/zel.h"

struct sized_symbol {
  zel_symbol* symbol;
  zel_vma size;
};

class symbol_listing {
 public:
  ~symbol_listing();
  // Reads the object's symbols (and synthetic ones when asked); false after a reported
  // failure. An object without symbols is reported and leaves the list empty.
  bool read(zel* file);
  void filter(zel* file);
  void sort();
  void print(zel* archive);

 private:
  void add_synthetic(zel* file);
  void sort_by_size();
  bool is_elf_symbol(const zel_symbol* s) const;
  zel_vma elf_size(const zel_symbol* s) const;
  void print_line(zel* archive, zel_symbol* sym, zel_vma recorded_size);
  void print_source_line(zel_symbol* sym);

  zel* object_ = nullptr;
  void* minisyms_ = nullptr;
  zel_symbol* synthetic_ = nullptr;
  long synthetic_count_ = 0;
  std::vector<zel_symbol*> symbols_;
  std::vector<sized_symbol> sized_;
};

// The line-number caches: the symbol table of the last object whose lines were looked
// up, and, for undefined symbols, every section's relocations of the last object.
struct section_relocs {
  zel_section* section;
  zel_reloc_entry** relocs;
  long count;
};
struct line_caches {
  ~line_caches();
  void forget();
  zel* symbols_of = nullptr;
  zel_symbol** symbols = nullptr;
  zel* relocs_of = nullptr;
  std::vector<section_relocs> relocs;
  // The relocations of each named symbol, in section and relocation order, as
  // (index into `relocs`, index of the relocation), so that a lookup reads only its own.
  std::unordered_multimap<std::string_view, std::pair<size_t, long>> by_name;
};
extern line_caches lines;
