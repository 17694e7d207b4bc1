// Printing an ELF symbol for the dumper's symbol listings, and the version text shown
// beside it.
#include <cstdio>
#include <cstring>

#include "zel/elf/elf_internal.h"

namespace {

const char* version_text(zel* file, unsigned vernum) {
  elf_object_data* t = elf_tdata(file);
  if (vernum == 0) return "";
  if (vernum == 1) return "Base";
  if (vernum <= t->verdef_count) {
    const char* name = t->verdefs[vernum - 1].vd_name;
    return name ? name : "";
  }
  // Several needs may carry the number; the last one listed wins.
  const char* found = "";
  for (unsigned i = 0; i < t->verneed_count; ++i) {
    const elf_verneed* need = &t->verneeds[i];
    for (const elf_vernaux* a = need->vn_aux_list; a; a = a->vna_next_aux)
      if (a->vna_other == vernum && a->vna_text) found = a->vna_text;
  }
  return found;
}

}  // namespace

void zel_elf_print_symbol(zel* file, void* filep, zel_symbol* symbol, zel_print_symbol_type how) {
  auto* stream = static_cast<FILE*>(filep);
  switch (how) {
    case zel_print_symbol_name:
      std::fprintf(stream, "%s", symbol->name);
      break;
    case zel_print_symbol_more:
      std::fprintf(stream, "elf ");
      zel_fprintf_vma(file, stream, symbol->value);
      std::fprintf(stream, " %lx", static_cast<unsigned long>(symbol->flags));
      break;
    case zel_print_symbol_all: {
      const char* section_name = symbol->section ? symbol->section->name : "(*none*)";
      const elf_backend_data* bed = get_elf_backend_data(file);
      const char* name = nullptr;
      if (bed->print_symbol_all) name = bed->print_symbol_all(file, filep, symbol);
      if (!name) {
        name = symbol->name;
        zel_print_symbol_vandf(file, stream, symbol);
      }
      std::fprintf(stream, " %s\t", section_name);
      const auto* esym = reinterpret_cast<const elf_symbol*>(symbol);
      zel_vma val = zel_is_com_section(symbol->section) ? esym->internal_elf_sym.st_value
                                                       : esym->internal_elf_sym.st_size;
      zel_fprintf_vma(file, stream, val);
      elf_object_data* t = elf_tdata(file);
      if (t->versym_index != 0 && (t->verdef_index != 0 || t->verneed_index != 0)) {
        const char* vtext = version_text(file, esym->version & VERSYM_VERSION);
        if (esym->version & VERSYM_HIDDEN) {
          std::fprintf(stream, " (%s)", vtext);
          for (size_t n = std::strlen(vtext); n < 10; ++n) std::fputc(' ', stream);
        } else {
          std::fprintf(stream, "  %-11s", vtext);
        }
      }
      switch (esym->internal_elf_sym.st_other) {
        case 0: break;
        case STV_INTERNAL: std::fprintf(stream, " .internal"); break;
        case STV_HIDDEN: std::fprintf(stream, " .hidden"); break;
        case STV_PROTECTED: std::fprintf(stream, " .protected"); break;
        default: std::fprintf(stream, " 0x%02x", esym->internal_elf_sym.st_other); break;
      }
      std::fprintf(stream, " %s", name);
      break;
    }
  }
}
