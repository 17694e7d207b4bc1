// libFuzzer target: recognition of arbitrary bytes as an ELF object or core file, then
// every read the library offers (bench/elf_walk.h), then a copy of an object by the
// copier into a scratch file, written and removed. The copier ends the process on some
// bad inputs (as the program does), so the copy runs in a child process, and the parent
// fails when the child ends by a signal or with the sanitizers' exit code. Built and run
// by bench/fuzz_elf.
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/elf_walk.h"
#include "support/xexit.h"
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

constexpr int kSanitizerExit = 86;

// The child's copy, and its last clean-up: remove the copy and leave without the
// fuzzer's own exit hook.
std::string copy_name;
void leave_child() {
  unlink(copy_name.c_str());
  _exit(0);
}

// The copier with its default settings (strip level none): read, copy, write. It gets a
// fresh record of the input: relocations read once are kept by their section, against
// the symbol table they were read with.
void copy_pass(zel* file) {
  copy_name = "/tmp/fuzz_elf_copy." + std::to_string(getpid());
  const std::string& name = copy_name;
  program_name = "fuzz";
  settings.strip = STRIP_NONE;
  copier_status = 0;
  zel* out = zel_openw(name.c_str(), file->target->name);
  if (out == nullptr) return;
  // Only a complete copy is written; a failed one is dropped unwritten.
  if (copy_one_object(file, out) && copier_status == 0)
    zel_close(out);
  else
    zel_close_all_done(out);
  unlink(name.c_str());
}

}  // namespace

extern "C" const char* __asan_default_options() { return "exitcode=86"; }
extern "C" const char* __ubsan_default_options() { return "exitcode=86:halt_on_error=1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zel_set_error_handler(quiet);
  Input in{data, size};
  for (zel_format format : {zel_object, zel_core}) {
    zel* file = zel_openr_iovec("fuzz", nullptr, open_input, &in, read_input, close_input, stat_input);
    if (!file) return 0;
    if (zel_check_format(file, format)) {
      ixo::bench::WalkTotals totals;
      ixo::bench::walk_object(file, &totals);
      if (FILE* null = std::fopen("/dev/null", "w")) {
        zel_print_private_zel_data(file, null);
        std::fclose(null);
      }
      if (format == zel_object) {
        pid_t child = fork();
        if (child == 0) {
          std::freopen("/dev/null", "w", stderr);
          register_exit_cleanup(leave_child);
          zel* again = zel_openr_iovec("fuzz", nullptr, open_input, &in, read_input, close_input, stat_input);
          if (again != nullptr && zel_check_format(again, zel_object)) copy_pass(again);
          leave_child();
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == kSanitizerExit)) abort();
      }
    }
    zel_close(file);
  }
  return 0;
}
