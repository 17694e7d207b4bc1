// One walk over everything the library can read of an object file: section contents,
// symbols, dynamic symbols, relocations, dynamic relocations, synthetic symbols and the
// private-data listing. The benchmark and the fuzz target both run it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "zel/elf/elf.h"
#include "zel/zel.h"

namespace ixo::bench {

// Callers own the zeroing: a walk only adds to these counters, so one instance can sum several
// files or archive members.
struct WalkTotals {
  unsigned long files = 0, sections = 0, symbols = 0, relocations = 0;
  uint64_t bytes = 0;
};

// Returns the symbols plus one extra slot, so the count is size() - 1. An empty vector means no
// table or a failed read, while a table with zero symbols still gives size 1.
inline std::vector<zel_symbol*> symbols_of(zel* file, bool dynamic) {
  long bound = dynamic ? zel_get_dynamic_symtab_upper_bound(file) : zel_get_symtab_upper_bound(file);
  if (bound <= 0) return {};
  // The bound is in bytes: with 8-byte pointers, 24 gives 3 + 1 = 4 slots, and if 2 symbols are
  // then read, the vector shrinks to 3.
  std::vector<zel_symbol*> syms(static_cast<size_t>(bound) / sizeof(zel_symbol*) + 1);
  long n = dynamic ? zel_canonicalize_dynamic_symtab(file, syms.data()) : zel_canonicalize_symtab(file, syms.data());
  if (n < 0) return {};
  syms.resize(static_cast<size_t>(n) + 1);
  return syms;
}

inline void walk_object(zel* file, WalkTotals* t) {
  ++t->files;
  std::vector<uint8_t> buf;
  for (zel_section* s = file->sections; s; s = s->next) {
    ++t->sections;
    // A section of 64 MiB or more is counted but not read, which caps the buffer a size claimed by
    // the file can demand.
    if ((s->flags & SEC_HAS_CONTENTS) && s->size > 0 && s->size < (64u << 20)) {
      buf.resize(s->size);
      if (zel_get_section_contents(file, s, buf.data(), 0, s->size)) t->bytes += s->size;
    }
  }
  std::vector<zel_symbol*> syms = symbols_of(file, false);
  // The flavour test must come first, since the ELF data is meaningful only for an ELF file.
  std::vector<zel_symbol*> dyn = file->target->flavour == zel_target_elf_flavour &&
                                         elf_tdata(file) && elf_tdata(file)->dynsym_index != 0
                                     ? symbols_of(file, true)
                                     : std::vector<zel_symbol*>();
  t->symbols += syms.empty() ? 0 : syms.size() - 1;
  t->symbols += dyn.empty() ? 0 : dyn.size() - 1;
  for (zel_section* s = file->sections; s; s = s->next) {
    long bound = zel_get_reloc_upper_bound(file, s);
    if (bound <= 0) continue;
    std::vector<zel_reloc_entry*> relocs(static_cast<size_t>(bound) / sizeof(zel_reloc_entry*) + 1);
    // Relocations cached by the section may point into syms, which dies on return, so a caller
    // needing them afterwards should reopen the file.
    long n = zel_canonicalize_reloc(file, s, relocs.data(), syms.empty() ? nullptr : syms.data());
    if (n > 0) t->relocations += static_cast<unsigned long>(n);
  }
  if (!dyn.empty()) {
    long bound = zel_get_dynamic_reloc_upper_bound(file);
    if (bound > 0) {
      std::vector<zel_reloc_entry*> relocs(static_cast<size_t>(bound) / sizeof(zel_reloc_entry*) + 1);
      long n = zel_canonicalize_dynamic_reloc(file, relocs.data(), dyn.data());
      if (n > 0) t->relocations += static_cast<unsigned long>(n);
    }
    zel_symbol* synthetic = nullptr;
    // The count leaves out the extra slot; the non-empty check above keeps the subtraction from
    // wrapping.
    if (zel_get_synthetic_symtab(file, 0, nullptr, static_cast<long>(dyn.size() - 1), dyn.data(), &synthetic) > 0)
      std::free(synthetic);
  }
}

}  // namespace ixo::bench
