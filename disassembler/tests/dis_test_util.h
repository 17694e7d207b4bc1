// Helpers for the disassembler's tests: decode a byte string into its text and length.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "disassembler/dis_asm.h"

namespace ixo::test {

// Collects everything the printer writes.
inline int append_output(void* stream, const char* format, ...) {
  auto* out = static_cast<std::string*>(stream);
  char buf[512];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  out->append(buf);
  return n;
}

struct Decoded {
  std::string text;
  int length;
};

// The machine numbers of the i386 decoding modes.
constexpr unsigned long kI386 = 1, kI8086 = 2, kI386Intel = 3, kX86_64 = 64, kX86_64Intel = 65;

inline Decoded decode(const std::vector<uint8_t>& bytes, const char* options = nullptr,
                      unsigned long mach = kI386, zel_vma address = 0x1000,
                      print_insn_func printer = print_insn_i386) {
  std::string out;
  disassemble_info info;
  init_disassemble_info(&info, &out, append_output);
  info.buffer = bytes.data();
  info.buffer_length = static_cast<unsigned>(bytes.size());
  info.buffer_address = address;
  info.mach = mach;
  info.options = options;
  int n = printer(address, &info);
  return {out, n};
}

// Parses "8b 45 f8" into bytes.
inline std::vector<uint8_t> hex(const char* text) {
  std::vector<uint8_t> v;
  unsigned b;
  int used;
  while (std::sscanf(text, " %2x%n", &b, &used) == 1) {
    v.push_back(static_cast<uint8_t>(b));
    text += used;
  }
  return v;
}

}  // namespace ixo::test
