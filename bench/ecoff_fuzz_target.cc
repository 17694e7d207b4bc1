// libFuzzer target: arbitrary bytes as one object's ECOFF symbolic information in the
// unit tests' external layout (dorv/ecoff/tests/test_swap.cc): a few count bytes, then
// the tables, through the partial pass and the expansion of the first partial symtab.
// Built and run by bench/ecoff_fuzz.
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/dorv_fuzz.h"
#include "dorv/arch/registry.h"
#include "dorv/ecoff/mdebugread.h"
#include "dorv/ecoff/tests/test_swap.h"
#include "dorv/errors/exceptions.h"
#include "dorv/shell/init.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "zel/zel.h"

namespace {

// Takes n bytes of the input (zero-filled past its end) into storage that outlives the run.
struct Input {
  const uint8_t* data;
  size_t size;
  std::vector<std::vector<uint8_t>> kept;
  uint8_t* take(size_t n) {
    kept.emplace_back(n + 1, 0);
    size_t k = n < size ? n : size;
    memcpy(kept.back().data(), data, k);
    data += k;
    size -= k;
    return kept.back().data();
  }
  int count() { return size > 0 ? (size--, *data++) : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ixo::fuzz::start_whole_debugger();
  zel* file = zel_openr("/usr/lib/i386-linux-gnu/crt1.o", "default");
  if (file == nullptr || !zel_check_format(file, zel_object)) return 0;
  objfile* obj = allocate_objfile(file, 0);
  obj->num_sections = static_cast<int>(file->section_count);
  obj->section_offsets = static_cast<CORE_ADDR*>(obstack_alloc(&obj->objfile_obstack, sizeof(CORE_ADDR) * (obj->num_sections + 1)));
  memset(obj->section_offsets, 0, sizeof(CORE_ADDR) * (obj->num_sections + 1));
  init_objfile_sect_indices(obj);
  init_psymbol_list(obj, 0);

  using namespace ecoff_test;
  Input in{data, size, {}};
  auto* info = static_cast<ecoff_symbolic_info*>(obstack_alloc(&obj->objfile_obstack, sizeof(ecoff_symbolic_info)));
  memset(info, 0, sizeof *info);
  HDRR& h = info->symbolic_header;
  h.ifdMax = in.count() % 8;
  h.isymMax = in.count();
  h.iextMax = in.count();
  h.ipdMax = in.count() % 16;
  h.crfd = in.count() % 16;
  h.iauxMax = in.count();
  h.issMax = in.count() * 4;
  h.issExtMax = in.count() * 4;
  h.cbLine = in.count() * 2;
  info->external_fdr = in.take(h.ifdMax * kFdrWords * 4);
  info->external_sym = in.take(h.isymMax * kSymWords * 4);
  info->external_ext = in.take(h.iextMax * kExtWords * 4);
  info->external_pdr = in.take(h.ipdMax * kPdrWords * 4);
  info->external_rfd = in.take(h.crfd * kRfdWords * 4);
  info->external_aux = reinterpret_cast<aux_ext*>(in.take(h.iauxMax * 4));
  info->ss = reinterpret_cast<char*>(in.take(h.issMax));
  info->ssext = reinterpret_cast<char*>(in.take(h.issExtMax));
  info->line = in.take(h.cbLine);

  try_catch(RETURN_MASK_ALL, [&] {
    init_minimal_symbol_collection();
    mdebug_build_psymtabs(obj, &test_swap, info);
    install_minimal_symbols(obj);
    for (partial_symtab* p = obj->psymtabs; p != nullptr; p = p->next) {
      if (p->read_symtab_private == nullptr) continue;
      psymtab_to_symtab(p);
      break;
    }
  });
  free_objfile(obj);
  return 0;
}
