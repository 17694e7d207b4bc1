// libFuzzer target: the debugger's COFF symbol reader and PE export reader, through a
// symbol-file load and the expansion of every partial symtab. The first input byte picks
// the form:
//   even: a COFF object (the 152-byte PE window, one .text section) whose line numbers,
//         symbol table and string table are the rest of the input: 60 bytes of line
//         entries, then whole 18-byte symbols up to the first byte 0xff, then the strings;
//   odd:  lld-link's export-only library (build/fixtures/coff_exports.dll) with the rest
//         laid over its data directories and, after 132 bytes, over its export data.
// Built and run by bench/coff_symbols_fuzz.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/symbol_file_fuzz.h"
#include "dorv/arch/tests/arch_env.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/complaints.h"
#include "tests/zel_coff/coff_builder.h"

namespace {

std::string library;
size_t directories = 0;  // file offset of the data directories
size_t exports = 0;      // file offset of the export data
size_t exports_end = 0;

uint32_t get32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}

void load_library() {
  const char* path = getenv("COFF_FUZZ_LIBRARY");
  if (path == nullptr) path = "build/fixtures/coff_exports.dll";
  FILE* f = fopen(path, "rb");
  if (f == nullptr) abort();
  int c;
  while ((c = fgetc(f)) != EOF) library.push_back(static_cast<char>(c));
  fclose(f);
  size_t pe = get32(library, 0x3c);
  size_t opthdr = pe + 24;
  directories = opthdr + 92;
  uint32_t rva = get32(library, opthdr + 96);
  size_t sections = opthdr + (get32(library, pe + 20) & 0xffff);
  for (unsigned i = 0; i < (get32(library, pe + 6) & 0xffff); i++) {
    size_t h = sections + 40 * i;
    uint32_t vaddr = get32(library, h + 12), raw = get32(library, h + 16);
    if (rva >= vaddr && rva < vaddr + raw) {
      exports = get32(library, h + 20) + (rva - vaddr);
      exports_end = get32(library, h + 20) + raw;
    }
  }
  if (exports == 0 || exports_end > library.size()) abort();
}

std::string coff_object(const uint8_t* data, size_t size) {
  coff_test::Object obj;
  coff_test::Section text;
  text.name = ".text";
  text.data = std::string(64, '\x90');
  size_t at = 0;
  for (; at + 6 <= size && at < 60; at += 6) {
    uint32_t word;
    uint16_t line;
    memcpy(&word, data + at, 4);
    memcpy(&line, data + at + 4, 2);
    text.lines.push_back({word, line});
  }
  obj.sections.push_back(text);
  // Raw symbols: each 18 bytes as given, as the name field and an auxiliary entry count 0;
  // the builder lays them out, so write them as unnamed records and patch the bytes after.
  std::string raw;
  while (at + 18 <= size && data[at] != 0xff) {
    raw.append(reinterpret_cast<const char*>(data + at), 18);
    at += 18;
  }
  if (at < size && data[at] == 0xff) at++;
  obj.strings.assign(reinterpret_cast<const char*>(data + at), size - at);
  obj.symbol_count = static_cast<int64_t>(raw.size() / 18);
  std::string bytes = obj.build();
  // The symbols sit between the line numbers and the string table's length word.
  size_t symbols = bytes.size() - 4 - obj.strings.size();
  bytes.insert(symbols, raw);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path;
  if (path.empty()) {
    ixo::dorv::test::init_architecture();
    load_library();
    path = "/tmp/coff-symbols-fuzz-" + std::to_string(getpid());
    stop_whining = 1000;
  }
  if (size == 0) return 0;
  std::string file;
  if ((data[0] & 1) == 0) {
    file = coff_object(data + 1, size - 1);
  } else {
    file = library;
    for (size_t i = 1; i < size; i++) {
      size_t at = i - 1 < 132 ? directories + (i - 1) : exports + (i - 1 - 132);
      if (i - 1 >= 132 && at >= exports_end) break;
      file[at] = static_cast<char>(data[i]);
    }
  }
  ixo::fuzz::load_and_expand_symbol_file(path, file.data(), file.size());
  return 0;
}
