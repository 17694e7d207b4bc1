// Source-line lookup for an address in an ELF file, and the function that contains an
// address by the file's symbols.
#include "zel/dwarf/dwarf_lines.h"
#include "zel/elf/elf_internal.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// One symbol that can name the function containing an address, with the file name the
// lookup gives when this symbol wins.
struct function_candidate {
  zel_vma value;
  zel_symbol* symbol;
  const char* filename;
};

// The candidates of one symbol table, per section, sorted by value; among symbols at one
// value, table order is kept, so the last of them is the one that wins.
struct elf_function_index {
  zel_symbol** symbols = nullptr;
  zel_symbol* first = nullptr;
  std::unordered_map<const zel_section*, std::vector<function_candidate>> by_section;
};

// The file name goes with a symbol when a file symbol precedes it, unless a file symbol has
// already followed some other symbol (the table then mixes files) and this one is global.
elf_function_index* build_function_index(zel_symbol** symbols) {
  auto index = std::make_unique<elf_function_index>();
  index->symbols = symbols;
  index->first = symbols[0];
  bool symbol_seen = false, file_after_symbol = false;
  const zel_symbol* file_sym = nullptr;
  for (zel_symbol** p = symbols; *p; ++p) {
    zel_symbol* q = *p;
    const auto* esym = reinterpret_cast<const elf_symbol*>(q);
    unsigned type = ELF_ST_TYPE(esym->internal_elf_sym.st_info);
    if (type == STT_FILE) {
      file_sym = q;
      if (symbol_seen) file_after_symbol = true;
      continue;
    }
    if (type == STT_NOTYPE || type == STT_FUNC) {
      const char* filename = nullptr;
      if (file_sym && (ELF_ST_BIND(esym->internal_elf_sym.st_info) == STB_LOCAL ||
                       !file_after_symbol))
        filename = file_sym->name;
      index->by_section[q->section].push_back({q->value, q, filename});
    }
    symbol_seen = true;
  }
  for (auto& [section, list] : index->by_section)
    std::stable_sort(list.begin(), list.end(),
                     [](const function_candidate& a, const function_candidate& b) {
                       return a.value < b.value;
                     });
  return index.release();
}

}  // namespace

void _zel_elf_free_function_index(void** slot) {
  delete static_cast<elf_function_index*>(*slot);
  *slot = nullptr;
}

// Answers from an index built once per symbol table: callers hand the same table for every
// address of one file, and a different table (or one whose first entry changed) rebuilds it.
bool elf_find_function(zel* file, zel_section* section, zel_symbol** symbols, zel_vma offset,
                       const char** filename_ptr, const char** functionname_ptr) {
  if (symbols == nullptr || symbols[0] == nullptr) return false;
  void** slot = &elf_tdata(file)->function_index;
  auto* index = static_cast<elf_function_index*>(*slot);
  if (index == nullptr || index->symbols != symbols || index->first != symbols[0]) {
    _zel_elf_free_function_index(slot);
    index = build_function_index(symbols);
    *slot = index;
  }
  auto it = index->by_section.find(section);
  if (it == index->by_section.end()) return false;
  const auto& list = it->second;
  auto after = std::upper_bound(list.begin(), list.end(), offset,
                                [](zel_vma v, const function_candidate& c) { return v < c.value; });
  if (after == list.begin()) return false;
  const function_candidate& best = *(after - 1);
  if (filename_ptr) *filename_ptr = best.filename;
  if (functionname_ptr) *functionname_ptr = best.symbol->name;
  return true;
}

bool _zel_elf_find_nearest_line(zel* file, zel_section* section, zel_symbol** symbols,
                                zel_vma offset, const char** filename_ptr,
                                const char** functionname_ptr, unsigned int* line_ptr) {
  elf_object_data* t = elf_tdata(file);
  // A DWARF answer without a function name (or file name) is completed from the symbols.
  auto complete = [&]() {
    if (*functionname_ptr == nullptr && symbols != nullptr)
      elf_find_function(file, section, symbols, offset,
                        *filename_ptr ? nullptr : filename_ptr, functionname_ptr);
    return true;
  };
  if (_zel_dwarf1_find_nearest_line(file, section, symbols, offset, filename_ptr,
                                    functionname_ptr, line_ptr, &t->dwarf1_line_info))
    return complete();
  if (_zel_dwarf2_find_nearest_line(file, section, symbols, offset, filename_ptr,
                                    functionname_ptr, line_ptr, 0, &t->dwarf2_line_info))
    return complete();
  bool found = false;
  if (!_zel_stab_section_find_nearest_line(file, symbols, section, offset, &found, filename_ptr,
                                           functionname_ptr, line_ptr, &t->stabs_line_info))
    return false;
  if (found && (*functionname_ptr != nullptr || *line_ptr != 0)) return true;
  if (!symbols) return false;
  if (!elf_find_function(file, section, symbols, offset, filename_ptr, functionname_ptr))
    return false;
  *line_ptr = 0;
  return true;
}

bool _zel_elf_find_line(zel* file, zel_symbol** symbols, zel_symbol* symbol,
                        const char** filename_ptr, unsigned int* line_ptr) {
  return _zel_dwarf2_find_line(file, symbols, symbol, filename_ptr, line_ptr, 0,
                               &elf_tdata(file)->dwarf2_line_info);
}

bool _zel_elf_find_inliner_info(zel* file, const char** filename_ptr, const char** functionname_ptr,
                                unsigned int* line_ptr) {
  return _zel_dwarf2_find_inliner_info(file, filename_ptr, functionname_ptr, line_ptr,
                                       &elf_tdata(file)->dwarf2_line_info);
}
