// libFuzzer target: a DWARF program whose debugging sections hold the fuzzer's bytes,
// loaded as a symbol file (unit table, abbreviations, partial symtabs, include psymtabs)
// and then every partial symtab expanded (DIE trees, line programs, scopes, symbols,
// types, structures). The program is the build's hand-made DWARF fixture; the input
// overwrites the bytes of its DWARF sections (the section table stays intact).
// Built and run by bench/dwarf_fuzz.
#include <unistd.h>

#include <cstring>
#include <string>

#include "bench/symbol_file_fuzz.h"
#include "dorv/symtab/complaints.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ixo::fuzz::section_image image;
  static std::string path;
  if (path.empty()) {
    ixo::dorv::test::init_architecture();
    const char* seed = getenv("DWARF_FUZZ_TEMPLATE");
    image = ixo::fuzz::load_section_image(seed != nullptr ? seed : "build/fixtures/dwarf_hand",
                                          [](const char* name) { return strncmp(name, ".debug_", 7) == 0; });
    path = "/tmp/dwarf-fuzz-" + std::to_string(getpid());
    stop_whining = 1000;
  }
  ixo::fuzz::load_and_expand_overlaid(image, path, data, size);
  return 0;
}
