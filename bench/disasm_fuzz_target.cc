// libFuzzer target for the i386 printer (built and run by bench/disasm_fuzz). The first
// input byte chooses the machine and the option words, the second where reads start to
// fail; the rest is code, walked instruction by instruction from a buffer of exactly its
// size, so that any read past it is caught by the address sanitizer.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "disassembler/dis_asm.h"

namespace {

struct Job {
  const uint8_t* code;
  size_t size;
  size_t fail_from;
};

int sink(void*, const char* format, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return n;
}

int read(zel_vma address, uint8_t* dest, unsigned length, disassemble_info* info) {
  auto* job = static_cast<Job*>(info->caller_data);
  if (address >= job->size || length > job->size - address) return 5;
  if (address + length > job->fail_from) return 3;
  std::memcpy(dest, job->code + address, length);
  return 0;
}

void quiet_error(int, zel_vma, disassemble_info*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const unsigned long machs[] = {0, 1, 2, 3, 64, 65};
  static const char* const options[] = {
      nullptr,  "intel",  "att",    "suffix",         "addr16,data16", "intel,addr16,data16",
      "x86-64", "i8086",  "i8086,data32,addr32", "intel-mnemonic", "att-mnemonic,suffix",
      "intel,suffix"};
  std::vector<uint8_t> code(data + 2, data + size);
  Job job{code.data(), code.size(), data[1] == 0xff ? code.size() : data[1]};
  disassemble_info info;
  init_disassemble_info(&info, nullptr, sink);
  info.caller_data = &job;
  info.read_memory = read;
  info.memory_error = quiet_error;
  info.mach = machs[data[0] % 6];
  info.options = options[(data[0] / 6) % 12];
  for (size_t pc = 0; pc < code.size();) {
    int n = print_insn_i386(static_cast<zel_vma>(pc), &info);
    if (n == -1) {
      pc++;
      continue;
    }
    if (n < 1 || n > 16) std::abort();
    pc += static_cast<size_t>(n);
  }
  return 0;
}
