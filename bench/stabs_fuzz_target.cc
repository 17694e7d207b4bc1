// libFuzzer target: a linked program whose ".stab" and ".stabstr" bytes are the fuzzer's,
// loaded as a symbol file (the first pass: unit headers, psymtabs, includes,
// dependencies) and then every partial symtab expanded (the full pass, descriptors,
// types, structures, fix-ups). The program is the build's hand-made stabs fixture; the
// input overwrites the bytes of its two stab sections (the section table stays intact).
// Built and run by bench/stabs_fuzz.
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
    const char* seed = getenv("STABS_FUZZ_TEMPLATE");
    image = ixo::fuzz::load_section_image(seed != nullptr ? seed : "build/fixtures/stabs_prog",
                                          [](const char* name) { return strcmp(name, ".stab") == 0 || strcmp(name, ".stabstr") == 0; });
    path = "/tmp/stabs-fuzz-" + std::to_string(getpid());
    stop_whining = 1000;
  }
  ixo::fuzz::load_and_expand_overlaid(image, path, data, size);
  return 0;
}
