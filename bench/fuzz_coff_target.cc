// libFuzzer target: arbitrary bytes recognised as a PE/EFI image or wrapped COFF object (or,
// built by bench/fuzz_aout, an a.out file),
// then every section's contents, the symbols and relocations, and a nearest-line lookup at
// a few offsets of every section, which reads the COFF line numbers (and any DWARF or
// stabs the file has). Built and run by bench/fuzz_coff.
#include <cstdint>
#include <cstring>

#include "bench/elf_walk.h"
#include "bench/fuzz_input.h"

// The vector the input is read with; bench/fuzz_aout builds the target for a.out.
#ifndef FUZZ_VECTOR
#define FUZZ_VECTOR "efi-app-ia32"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = ixo::fuzz::write_input("fuzz_coff", data, size);
  if (path == nullptr) return 0;
  zel* file = zel_openr(path, FUZZ_VECTOR);
  if (file == nullptr) return 0;
  if (zel_check_format(file, zel_object)) {
    // One symbol array serves every read: cached relocations point into the array they
    // were first read with.
    std::vector<zel_symbol*> syms = ixo::bench::symbols_of(file, false);
    zel_symbol** table = syms.empty() ? nullptr : syms.data();
    std::vector<uint8_t> buf;
    for (zel_section* s = file->sections; s != nullptr; s = s->next) {
      if ((s->flags & SEC_HAS_CONTENTS) && s->size > 0 && s->size < (1u << 20)) {
        buf.resize(s->size);
        zel_get_section_contents(file, s, buf.data(), 0, s->size);
      }
      long bound = zel_get_reloc_upper_bound(file, s);
      if (bound > 0) {
        std::vector<zel_reloc_entry*> relocs(static_cast<size_t>(bound) / sizeof(zel_reloc_entry*) + 1);
        zel_canonicalize_reloc(file, s, relocs.data(), table);
      }
    }
    for (zel_section* s = file->sections; s != nullptr; s = s->next) {
      for (zel_vma offset : {zel_vma{0}, zel_vma{0x10}, s->size / 2, s->size + 0x200}) {
        const char* filename = nullptr;
        const char* function = nullptr;
        unsigned line = 0;
        zel_find_nearest_line(file, s, table, offset, &filename, &function, &line);
      }
    }
  }
  zel_close(file);
  return 0;
}
