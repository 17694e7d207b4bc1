// libFuzzer target: a linked program whose ".stab" and ".stabstr" bytes are the fuzzer's,
// loaded as a symbol file (the first pass: unit headers, psymtabs, includes,
// dependencies) and then every partial symtab expanded (the full pass, descriptors,
// types, structures, fix-ups); the methods of every class type are then completed, as a
// first use does (stub methods read back from their old-scheme names). The program is the build's hand-made stabs fixture; the
// input overwrites the bytes of its two stab sections (the section table stays intact).
// Built and run by bench/stabs_fuzz.
#include <unistd.h>

#include <cstring>
#include <string>

#include "bench/symbol_file_fuzz.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/dorvtypes.h"

namespace {

void complete_methods(type* t) {
  if (t == nullptr || (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION) ||
      TYPE_CPLUS_SPECIFIC(t) == nullptr)
    return;
  for (int i = 0; i < TYPE_NFN_FIELDS(t); i++)
    try_catch(RETURN_MASK_ALL, [&] { check_stub_method_group(t, i); });
}

void complete_all_methods(objfile* obj) {
  symtab* s;
  ALL_OBJFILE_SYMTABS(obj, s) {
    if (s->blockvector == nullptr) continue;
    for (int b = GLOBAL_BLOCK; b <= STATIC_BLOCK && b < s->blockvector->nblocks; b++) {
      dict_iterator iter;
      symbol* sym;
      ALL_DICT_SYMBOLS(BLOCKVECTOR_BLOCK(s->blockvector, b)->dict, iter, sym) complete_methods(sym->type);
    }
  }
}

}  // namespace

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
  ixo::fuzz::load_and_expand_overlaid(image, path, data, size, complete_all_methods);
  return 0;
}
