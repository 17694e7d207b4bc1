// libFuzzer target: arbitrary bytes read as .eh_frame (first input byte even) or
// .debug_frame, then the FDE lookup of a few pcs and one unwinding step of a frame over a
// fixed register and stack image. Built and run by bench/arch_fuzz.
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/dorv_fuzz.h"
#include "dorv/arch/registry.h"
#include "dorv/dwarf/frame_cfi.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/shell/init.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/value/regcache.h"
#include "zel/zel.h"

namespace {

constexpr CORE_ADDR kStack = 0x9000;
unsigned char stack[256];
regcache* regs;

int read(CORE_ADDR addr, unsigned char* buf, int len) {
  if (addr < kStack || addr - kStack > sizeof stack || sizeof stack - (addr - kStack) < static_cast<size_t>(len))
    return 5;
  memcpy(buf, stack + (addr - kStack), len);
  return 0;
}
int write(CORE_ADDR, const unsigned char*, int) { return 5; }
const frame_target_ops image = {[] { return 1; }, [] { return 1; }, [] { return 1; }, [] { return regs; },
                                read, read, write};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static objfile* objf;
  if (objf == nullptr) {
    ixo::fuzz::start_whole_debugger();
    objf = symbol_file_add("/usr/lib/i386-linux-gnu/crt1.o", 0, nullptr, 0, 0);
    if (objf == nullptr) return 0;
    regs = regcache_xmalloc_live(current_dorvarch);
    for (int i = 0; i < dorvarch_num_regs(current_dorvarch); i++) regcache_raw_supply(regs, i, nullptr);
    unsigned char word[4] = {0, 0x90, 0, 0};
    regcache_raw_supply(regs, 4, word);  // esp
    regcache_raw_supply(regs, 5, word);  // ebp
    frame_target = &image;
  }
  if (size < 1) return 0;
  // The records point into the contents: they live as long as the object file.
  auto* contents = static_cast<unsigned char*>(obstack_alloc(&objf->objfile_obstack, size));
  memcpy(contents, data + 1, size - 1);
  zel_section section{};
  section.name = (data[0] & 1) ? ".debug_frame" : ".eh_frame";
  section.size = static_cast<zel_size_type>(size - 1);
  section.vma = 0x1000;
  dwarf2_frame_clear(objf);
  try_catch(RETURN_MASK_ERROR, [&] { dwarf2_frame_decode_bytes(objf, &section, contents, (data[0] & 1) == 0); });
  for (CORE_ADDR pc : {0u, 0x10u, 0x1000u, 0x8048000u}) {
    CORE_ADDR at = pc;
    if (dwarf2_frame_find_fde(&at) == nullptr) continue;
    unsigned char eip[4] = {static_cast<unsigned char>(pc), static_cast<unsigned char>(pc >> 8),
                            static_cast<unsigned char>(pc >> 16), static_cast<unsigned char>(pc >> 24)};
    regcache_raw_supply(regs, 8, eip);
    reinit_frame_cache();
    try_catch(RETURN_MASK_ERROR, [&] {
      frame_info* f = get_current_frame();
      get_frame_id(f);
      if (frame_info* caller = get_prev_frame(f)) get_frame_pc(caller);
    });
  }
  return 0;
}
