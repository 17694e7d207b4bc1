// Source-line lookup for an address in an ELF file, and the function that contains an
// address by the file's symbols.
#include "zel/dwarf/dwarf_lines.h"
#include "zel/elf/elf_internal.h"

bool elf_find_function(zel* abfd, zel_section* section, zel_symbol** symbols, zel_vma offset,
                       const char** filename_ptr, const char** functionname_ptr) {
  (void)abfd;
  enum { nothing_seen, symbol_seen, file_after_symbol_seen } state = nothing_seen;
  const char* filename = nullptr;
  zel_symbol* func = nullptr;
  zel_vma low_func = 0;
  const zel_symbol* file_sym = nullptr;
  for (zel_symbol** p = symbols; *p; ++p) {
    zel_symbol* q = *p;
    const auto* esym = reinterpret_cast<const elf_symbol*>(q);
    unsigned type = ELF_ST_TYPE(esym->internal_elf_sym.st_info);
    if (type == STT_FILE) {
      file_sym = q;
      if (state == symbol_seen) state = file_after_symbol_seen;
      continue;
    }
    if ((type == STT_NOTYPE || type == STT_FUNC) && q->section == section &&
        q->value >= low_func && q->value <= offset) {
      func = q;
      low_func = q->value;
      if (file_sym && (ELF_ST_BIND(esym->internal_elf_sym.st_info) == STB_LOCAL ||
                       state != file_after_symbol_seen))
        filename = file_sym->name;
      else
        filename = nullptr;
    }
    if (state == nothing_seen) state = symbol_seen;
  }
  if (!func) return false;
  if (filename_ptr) *filename_ptr = filename;
  if (functionname_ptr) *functionname_ptr = func->name;
  return true;
}

bool _zel_elf_find_nearest_line(zel* abfd, zel_section* section, zel_symbol** symbols,
                                zel_vma offset, const char** filename_ptr,
                                const char** functionname_ptr, unsigned int* line_ptr) {
  elf_object_data* t = elf_tdata(abfd);
  // A DWARF answer without a function name (or file name) is completed from the symbols.
  auto complete = [&]() {
    if (*functionname_ptr == nullptr && symbols != nullptr)
      elf_find_function(abfd, section, symbols, offset,
                        *filename_ptr ? nullptr : filename_ptr, functionname_ptr);
    return true;
  };
  if (_zel_dwarf1_find_nearest_line(abfd, section, symbols, offset, filename_ptr,
                                    functionname_ptr, line_ptr, &t->dwarf1_line_info))
    return complete();
  if (_zel_dwarf2_find_nearest_line(abfd, section, symbols, offset, filename_ptr,
                                    functionname_ptr, line_ptr, 0, &t->dwarf2_line_info))
    return complete();
  bool found = false;
  if (!_zel_stab_section_find_nearest_line(abfd, symbols, section, offset, &found, filename_ptr,
                                           functionname_ptr, line_ptr, &t->stabs_line_info))
    return false;
  if (found && (*functionname_ptr != nullptr || *line_ptr != 0)) return true;
  if (!symbols) return false;
  if (!elf_find_function(abfd, section, symbols, offset, filename_ptr, functionname_ptr))
    return false;
  *line_ptr = 0;
  return true;
}

bool _zel_elf_find_line(zel* abfd, zel_symbol** symbols, zel_symbol* symbol,
                        const char** filename_ptr, unsigned int* line_ptr) {
  return _zel_dwarf2_find_line(abfd, symbols, symbol, filename_ptr, line_ptr, 0,
                               &elf_tdata(abfd)->dwarf2_line_info);
}

bool _zel_elf_find_inliner_info(zel* abfd, const char** filename_ptr, const char** functionname_ptr,
                                unsigned int* line_ptr) {
  return _zel_dwarf2_find_inliner_info(abfd, filename_ptr, functionname_ptr, line_ptr,
                                       &elf_tdata(abfd)->dwarf2_line_info);
}
