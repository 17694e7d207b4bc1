// libFuzzer target: a DWARF program whose debugging sections hold the fuzzer's bytes,
// loaded as a symbol file (unit table, abbreviations, partial symtabs, include psymtabs)
// and then every partial symtab expanded (DIE trees, line programs, scopes, symbols,
// types, structures). The program is the build's hand-made DWARF fixture; the input
// overwrites the bytes of its DWARF sections (the section table stays intact).
// Built and run by bench/dwarf_fuzz.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/symbol_file_fuzz.h"
#include "dorv/arch/tests/arch_env.h"
#include "dorv/exceptions.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/complaints.h"
#include "zel/zel.h"

namespace {

std::vector<uint8_t> image;
size_t debug_start;
size_t debug_end;

void load_template() {
  const char* seed = getenv("DWARF_FUZZ_TEMPLATE");
  if (seed == nullptr) seed = "build/fixtures/dwarf_hand";
  FILE* f = fopen(seed, "rb");
  if (f == nullptr) abort();
  int c;
  while ((c = fgetc(f)) != EOF) image.push_back(static_cast<uint8_t>(c));
  fclose(f);
  zel* abfd = zel_openr(seed, "default");
  if (abfd == nullptr || !zel_check_format(abfd, zel_object)) abort();
  debug_start = image.size();
  debug_end = 0;
  for (zel_section* s = abfd->sections; s != nullptr; s = s->next)
    if (strncmp(s->name, ".debug_", 7) == 0) {
      size_t start = static_cast<size_t>(s->contents_position);
      debug_start = std::min(debug_start, start);
      debug_end = std::max(debug_end, start + static_cast<size_t>(s->size));
    }
  if (debug_end > image.size()) debug_end = image.size();
  zel_close(abfd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path;
  if (path.empty()) {
    ixo::dorv::test::init_architecture();
    load_template();
    path = "/tmp/dwarf-fuzz-" + std::to_string(getpid());
    stop_whining = 1000;
  }
  std::vector<uint8_t> file = image;
  for (size_t i = 0; i < size && debug_start + i < debug_end; i++) file[debug_start + i] = data[i];
  ixo::fuzz::load_and_expand_symbol_file(path, file.data(), file.size());
  return 0;
}
