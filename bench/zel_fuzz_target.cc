// libFuzzer target: open arbitrary bytes through the object-file library and read
// everything it offers (recognition as object, archive and core under several vector
// names, every section's contents, the symbol table), then close.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench/fuzz_input.h"
#include "zel/zel.h"

namespace {

void read_everything(zel* f) {
  for (zel_section* s = f->sections; s != nullptr; s = s->next) {
    uint8_t* buf = nullptr;
    if (zel_section_disk_size(s) <= (1u << 24)) zel_malloc_and_get_section(f, s, &buf);
    free(buf);
  }
  long bound = zel_get_symtab_upper_bound(f);
  if (bound > 0 && bound < (1 << 24)) {
    auto** syms = static_cast<zel_symbol**>(malloc(static_cast<size_t>(bound)));
    long n = zel_canonicalize_symtab(f, syms);
    for (long i = 0; i < n; ++i) {
      symbol_info info;
      zel_get_symbol_info(f, syms[i], &info);
    }
    free(syms);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* name = ixo::fuzz::write_input("zel_fuzz_input", data, size);
  if (name == nullptr) return 0;
  const char* targets[] = {nullptr, "binary", "srec", "symbolsrec", "tekhex", "ihex", "trad-core"};
  const zel_format formats[] = {zel_object, zel_archive, zel_core};
  for (const char* target : targets) {
    for (zel_format format : formats) {
      zel* f = zel_openr(name, target);
      if (f == nullptr) continue;
      char** matching = nullptr;
      if (zel_check_format_matches(f, format, &matching)) read_everything(f);
      free(matching);
      zel_close(f);
    }
  }
  return 0;
}
