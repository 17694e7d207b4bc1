// libFuzzer target: the IEEE-695 debugging reader on the input as a ".debug" stream, the
// model printed to /dev/null and, when it was read, written back by the IEEE-695 writer
// into an ELF output closed onto /dev/null. Messages are expected; crashes, reads outside
// the input, writer assertions and hangs are failures. Built and run by
// bench/ieee_debug_fuzz.
#include <cstdint>
#include <cstdio>

#include "vennik/debug/ieee.h"
#include "vennik/debug/print.h"
#include "zel/flags.h"
#include "zel/zel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* sink = fopen("/dev/null", "w");
  debug_model* m = debug_model_new();
  if (read_ieee_debug_records(m, nullptr, data, size)) {
    print_debugging_model(sink, m, nullptr, nullptr, nullptr);
    zel* out = zel_openw("/dev/null", "elf32-i386");
    if (out != nullptr && zel_set_format(out, zel_object)) {
      zel_section* text = zel_make_section_with_flags(out, ".text", SEC_ALLOC | SEC_HAS_CONTENTS | SEC_CODE);
      zel_set_section_size(out, text, 0x100);
      write_ieee_debug_section(out, m);
      zel_set_symtab(out, nullptr, 0);
      zel_close(out);
    }
  }
  debug_model_free(m);
  return 0;
}
