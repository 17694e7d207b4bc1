// libFuzzer target: the i386 prologue analyser, prologue skipping and the Linux signal
// trampoline recognisers over arbitrary code bytes. The first four bytes choose the pc
// where the program is taken to stand. Built and run by bench/arch_fuzz.
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/i386/i386_prologue.h"
#include "dorv/i386/i386_tdep.h"
#include "bench/dorv_fuzz.h"

namespace {

constexpr CORE_ADDR kBase = 0x08048000;
const uint8_t* code;
size_t code_size;

int read_code(CORE_ADDR addr, unsigned char* buf, int len) {
  if (addr < kBase || addr - kBase > code_size || code_size - (addr - kBase) < static_cast<size_t>(len)) return EIO;
  memcpy(buf, code + (addr - kBase), len);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ixo::fuzz::silence_debugger_output();
  static frame_target_ops fuzz_reader = *frame_target;
  fuzz_reader.read_nobpt = read_code;
  fuzz_reader.read = read_code;
  frame_target = &fuzz_reader;
  if (size < 4) return 0;
  uint32_t current;
  memcpy(&current, data, 4);
  code = data + 4;
  code_size = size - 4;
  // Operands that cannot be read raise the memory error, which is the only way out.
  try_catch(RETURN_MASK_ERROR, [&] {
    i386_prologue_cache cache;
    i386_init_frame_cache(&cache);
    i386_analyze_prologue(kBase, kBase + current % 64, &cache);
  });
  try_catch(RETURN_MASK_ERROR, [&] { i386_skip_prologue(nullptr, kBase); });
  for (CORE_ADDR pc = kBase; pc < kBase + code_size && pc < kBase + 16; pc++) {
    i386_linux_sigtramp_start_at(pc);
    i386_linux_rt_sigtramp_start_at(pc);
  }
  return 0;
}
