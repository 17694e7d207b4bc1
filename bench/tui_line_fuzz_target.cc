// libFuzzer target: the source window's line builder over arbitrary bytes. The first four
// bytes choose the line number, the tab length, the window width and the horizontal
// offset; the rest is the file. Every line must fit its limit, start with its number and
// hold no character the window cannot draw.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/tui/tui_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  int line_no = data[0] * 997 + 1;
  int tab_len = data[1] % 64 + 1;
  int width = data[2] % 200 + 3;
  int offset = data[3] % 100;
  std::string file(reinterpret_cast<const char*>(data + 4), size - 4);
  FILE* stream = file.empty() ? fopen("/dev/null", "r") : fmemopen(file.data(), file.size(), "r");
  if (stream == nullptr) return 0;
  int limit = width - 2 + offset;
  std::vector<char> out(limit + 1);
  char number[16];
  snprintf(number, sizeof number, "%d", line_no);
  // Each line takes at least one byte of the file until its end.
  for (size_t i = 0; i <= file.size() + 1; i++, line_no++) {
    snprintf(number, sizeof number, "%d", line_no);
    tui_build_source_line(stream, line_no, tab_len, limit, out.data());
    size_t length = strlen(out.data());
    if (length > static_cast<size_t>(limit)) abort();
    if (strncmp(out.data(), number, std::min(length, strlen(number))) != 0) abort();
    for (size_t j = 0; j < length; j++) {
      unsigned char c = out[j];
      if (c < 040 || c == 0177) abort();
    }
    if (feof(stream)) break;
  }
  fclose(stream);
  return 0;
}
