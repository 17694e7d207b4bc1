// libFuzzer target: the COFF debugging reader over decoded symbol tables made from the
// input, eight bytes a symbol (name choice, storage class, type word, value, auxiliary
// flag) and, after a flagged one, the bytes of its auxiliary entry. The model is printed
// to /dev/null. Messages are expected; crashes, reads outside the input and hangs are
// failures. Built and run by bench/coff_debug_fuzz.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vennik/debug/coff_read.h"
#include "vennik/debug/print.h"
#include "zel/zel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* sink = fopen("/dev/null", "w");
  static const char* const names[] = {"a.c", ".bf", ".ef", ".bb", ".eb", "x", "s", ".eos"};
  static const zel_line_entry lines[] = {{0, {nullptr}}, {3, {.offset = 4}}, {0, {nullptr}}};
  std::vector<coff_debug_symbol> syms;
  for (size_t i = 0; i + 8 <= size && syms.size() < 4096;) {
    coff_debug_symbol s{};
    s.name = names[data[i] & 7];
    s.syment.n_sclass = data[i + 1];
    s.syment.n_type = static_cast<uint16_t>(data[i + 2] | data[i + 3] << 8);
    uint32_t value;
    memcpy(&value, data + i + 4, 4);
    s.syment.n_value = value;
    s.value = value;
    s.lines = (data[i] & 8) ? lines : nullptr;
    bool aux = (data[i] & 0x10) != 0;
    i += 8;
    if (aux) {
      size_t n = size - i < sizeof s.aux ? size - i : sizeof s.aux;
      memcpy(&s.aux, data + i, n);
      i += n;
      s.has_aux = true;
      s.syment.n_numaux = 1;
    }
    syms.push_back(s);
  }
  debug_model* m = debug_model_new();
  if (read_coff_debug_records(m, syms)) print_debugging_model(sink, m, nullptr, nullptr, nullptr);
  debug_model_free(m);
  return 0;
}
