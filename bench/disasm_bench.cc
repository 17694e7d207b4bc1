// Benchmark walker for bench/disasm: disassembles the .text of an ELF32 file in one
// syntax and reports instructions, time, instructions per second and peak memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "disassembler/dis_asm.h"
#include "support/byte_reader.h"

namespace {

// Loads the whole file into memory and copies out its .text bytes before the clock starts, so file
// reading stays out of the measured time. The decoder then walks those bytes from offset 0 in each
// round, passing its text in pieces to a callback that appends them to one shared string. That
// string is emptied before each instruction, and its length is added to the character total.
int collect(void* stream, const char* format, ...) {
  auto* line = static_cast<std::string*>(stream);
  char buf[256];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  line->append(buf);
  return n;
}

// Returns false on a truncated header or when no section matches; out is written only on success.
bool text_section(const std::vector<uint8_t>& file, std::vector<uint8_t>* out) {
  ixo::ByteReader r(file.data(), file.size());
  uint32_t shoff, off, size, name, stroff;
  uint16_t shentsize, shnum, shstrndx;
  if (!r.seek(0x20) || !r.get_u32(shoff) || !r.seek(0x2e) || !r.get_u16(shentsize) ||
      !r.get_u16(shnum) || !r.get_u16(shstrndx))
    return false;
  // Offset 16 in a 32-bit section header holds the section's file offset. The 64-bit arithmetic
  // keeps large header values from wrapping before seek checks them.
  if (!r.seek(uint64_t{shoff} + uint64_t{shstrndx} * shentsize + 16) || !r.get_u32(stroff))
    return false;
  for (unsigned i = 0; i < shnum; ++i) {
    // Skipping 12 bytes after the 4-byte name also lands on offset 16, where file offset and size
    // are adjacent.
    if (!r.seek(uint64_t{shoff} + uint64_t{i} * shentsize) || !r.get_u32(name) || !r.skip(12) ||
        !r.get_u32(off) || !r.get_u32(size))
      return false;
    // Six bytes include the terminating NUL, so .text.hot does not match.
    if (!ixo::range_inside(uint64_t{stroff} + name, 6, file.size()) ||
        std::memcmp(&file[stroff + name], ".text", 6) != 0)
      continue;
    if (!ixo::range_inside(off, size, file.size())) return false;
    out->assign(file.begin() + off, file.begin() + off + size);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: disasm_bench FILE [OPTIONS [ROUNDS]]\n");
    return 2;
  }
  std::ifstream f(argv[1], std::ios::binary);
  std::vector<uint8_t> file{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  std::vector<uint8_t> code;
  if (!text_section(file, &code)) {
    std::fprintf(stderr, "%s: no .text section\n", argv[1]);
    return 1;
  }
  // An empty OPTIONS argument keeps the default syntax while still allowing ROUNDS to be given.
  const char* options = argc > 2 && argv[2][0] ? argv[2] : nullptr;
  int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  std::string line;
  disassemble_info info;
  init_disassemble_info(&info, &line, collect);
  info.buffer = code.data();
  info.buffer_length = static_cast<unsigned>(code.size());
  info.mach = 1;
  info.options = options;
  size_t insns = 0, chars = 0;
  auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round) {
    for (uint32_t pc = 0; pc < code.size();) {
      line.clear();
      int n = print_insn_i386(pc, &info);
      // A non-positive length would stall pc, so it ends this round; later rounds still run.
      if (n <= 0) break;
      chars += line.size();
      pc += static_cast<uint32_t>(n);
      ++insns;
    }
  }
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  std::printf("%-6s %zu bytes of .text x %d: %zu instructions, %zu characters, %.3f s, "
              "%.0f instructions/s, peak RSS %ld KB\n",
              options ? options : "att", code.size(), rounds, insns, chars, seconds,
              insns / seconds, ru.ru_maxrss);
  return 0;
}
