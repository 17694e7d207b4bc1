// libFuzzer target: arbitrary bytes opened by bundo's `open_archive_file` (every member
// opened and chained) and listed as `t` and `tv` list them. The archiver ends the process
// on a bad file, so each input runs in a child process; the parent fails when the child
// ends by a signal or with the sanitizers' exit code. Built and run by bench/bundo_fuzz.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench/fuzz_input.h"
#include "support/xexit.h"
#include "vennik/bundo/bundo.h"
#include "vennik/common/common.h"

namespace {
constexpr int kSanitizerExit = 86;

// The child's last clean-up: leave without the fuzzer's own exit hook, which counts any
// exit as a failure. Only the sanitizers' exit code and signals mean a fault.
void leave_child() { _exit(0); }
}

extern "C" const char* __asan_default_options() { return "exitcode=86:detect_leaks=0"; }
extern "C" const char* __ubsan_default_options() { return "exitcode=86:halt_on_error=1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* name = ixo::fuzz::write_input("bundo_fuzz_input", data, size);
  if (name == nullptr) return 0;
  pid_t child = fork();
  if (child == 0) {
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    program_name = "bundo";
    zel_init();
    set_default_target_or_die();
    register_exit_cleanup(leave_child);
    register_exit_cleanup(cleanup_archive_output);
    zel* archive = open_archive_file(name, nullptr);
    for_each_named_member(archive, print_member_line, nullptr, 0);
    settings.verbose = true;
    for_each_named_member(archive, print_member_line, nullptr, 0);
    xexit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == kSanitizerExit)) abort();
  return 0;
}
