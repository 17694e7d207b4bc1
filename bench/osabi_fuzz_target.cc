// libFuzzer target: the OS ABI sniffers over arbitrary files, with notes of any size.
// Built and run by bench/arch_fuzz.
#include <cstdint>

#include "bench/fuzz_input.h"
#include "dorv/arch/osabi.h"
#include "dorv/errors/exceptions.h"
#include "bench/dorv_fuzz.h"
#include "zel/zel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ixo::fuzz::silence_debugger_output();
  const char* path = ixo::fuzz::write_input("osabi_fuzz", data, size);
  if (path == nullptr) return 0;
  zel* file = zel_openr(path, nullptr);
  if (file == nullptr) return 0;
  if (zel_check_format(file, zel_object) && file->target->flavour == zel_target_elf_flavour)
    try_catch(RETURN_MASK_ALL, [&] { generic_elf_osabi_sniffer(file); });
  zel_close(file);
  return 0;
}
