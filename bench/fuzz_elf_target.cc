// libFuzzer target: recognition of arbitrary bytes as an ELF object or core file, then
// every read the library offers (bench/elf_walk.h), then a copy of an object by the
// copier into a scratch file of this process, written and removed. Built and run by
// bench/fuzz_elf.
#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>

#include "bench/elf_walk.h"
#include "vennik/common/common.h"
#include "vennik/trasko/copier.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
};

void* open_input(zel*, void* closure) { return closure; }

file_ptr read_input(zel*, void* stream, void* buf, file_ptr nbytes, file_ptr offset) {
  const auto* in = static_cast<const Input*>(stream);
  if (offset < 0 || static_cast<uint64_t>(offset) >= in->size) return 0;
  uint64_t n = in->size - static_cast<uint64_t>(offset);
  if (static_cast<uint64_t>(nbytes) < n) n = static_cast<uint64_t>(nbytes);
  std::memcpy(buf, in->data + offset, n);
  return static_cast<file_ptr>(n);
}

int close_input(zel*, void*) { return 0; }

int stat_input(zel*, void* stream, struct stat* sb) {
  sb->st_size = static_cast<off_t>(static_cast<const Input*>(stream)->size);
  return 0;
}

void quiet(const char*, ...) {}

// The copier with its default settings (strip level none): read, copy, write. It gets a
// fresh record of the input: relocations read once are kept by their section, against
// the symbol table they were read with.
void copy_pass(zel* abfd) {
  static const std::string name = "/tmp/fuzz_elf_copy." + std::to_string(getpid());
  program_name = "fuzz";
  settings.strip = STRIP_NONE;
  copier_status = 0;
  zel* out = zel_openw(name.c_str(), abfd->target->name);
  if (out == nullptr) return;
  // Only a complete copy is written; a failed one is dropped unwritten.
  if (copy_one_object(abfd, out) && copier_status == 0)
    zel_close(out);
  else
    zel_close_all_done(out);
  unlink(name.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zel_set_error_handler(quiet);
  Input in{data, size};
  for (zel_format format : {zel_object, zel_core}) {
    zel* abfd = zel_openr_iovec("fuzz", nullptr, open_input, &in, read_input, close_input, stat_input);
    if (!abfd) return 0;
    if (zel_check_format(abfd, format)) {
      ixo::bench::WalkTotals totals;
      ixo::bench::walk_object(abfd, &totals);
      if (FILE* null = std::fopen("/dev/null", "w")) {
        zel_print_private_zel_data(abfd, null);
        std::fclose(null);
      }
      if (format == zel_object) {
        zel* again = zel_openr_iovec("fuzz", nullptr, open_input, &in, read_input, close_input, stat_input);
        if (again != nullptr && zel_check_format(again, zel_object)) copy_pass(again);
        if (again != nullptr) zel_close(again);
      }
    }
    zel_close(abfd);
  }
  return 0;
}
