// libFuzzer target: the stabs reader and the C-like and tags printers over random stabs. The input
// is a list of stabs, each a type byte, a description byte and a NUL-terminated string;
// the model they build is printed to /dev/null. Messages are expected; crashes, reads
// outside the input, and hangs are failures (the messages go to standard error). Built and run by bench/stabs_fuzz.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "vennik/debug/print.h"
#include "vennik/debug/stabs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* sink = fopen("/dev/null", "w");
  debug_model* m = debug_model_new();
  stab_reader* r = stab_reader_start(m, nullptr, true, nullptr, 0);
  bool ok = true;
  debug_addr value = 0;
  for (size_t i = 0; ok && i + 2 <= size;) {
    int type = data[i], desc = data[i + 1];
    i += 2;
    const void* nul = std::memchr(data + i, 0, size - i);
    size_t len = nul ? static_cast<const uint8_t*>(nul) - (data + i) : size - i;
    char* s = m->arena.copy(reinterpret_cast<const char*>(data + i), len);
    i += len + 1;
    value += 4;
    ok = stab_reader_parse(m, r, type, desc, value, s);
  }
  if (ok && stab_reader_finish(m, r)) {
    print_debugging_model(sink, m, nullptr, nullptr, nullptr);
    print_debugging_model(sink, m, nullptr, nullptr, nullptr, true);
  }
  debug_model_free(m);
  return 0;
}
