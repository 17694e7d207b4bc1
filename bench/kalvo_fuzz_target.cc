// libFuzzer target: gmon_out_read over arbitrary bytes, against the profiled fixture
// (build/fixtures/kalvo_calls) with line symbols, so that every record kind reaches the
// tables. A refused file ends the read through profile_done, which throws here instead
// of exiting. Built and run by bench/kalvo_fuzz.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kalvo/kalvo.h"

namespace {

struct profile_exit {
  int status;
};

std::string input_path() {
  static std::string path = [] {
    char name[] = "/tmp/kalvo-fuzz-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) abort();
    close(fd);
    return std::string(name);
  }();
  return path;
}

// Forgets what the previous input added.
void reset_run() {
  for (unsigned i = 0; i < num_histograms; ++i) free(histograms[i].samples);
  free(histograms);
  histograms = nullptr;
  num_histograms = 0;
  for (profile_symbol* s = symtab.base; s < symtab.limit(); ++s) {
    s->parents = s->children = nullptr;
    s->calls = 0;
    for (int i = 0; i < kBlockSlots; ++i) s->block_addr[i] = s->block_count[i] = 0;
  }
  numarcs = 0;
  settings.input_seen = 0;
  settings.file_version = 0;
  settings.profiling_rate = 0;
}

}  // namespace

void profile_done(int status) { throw profile_exit{status}; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!freopen("/dev/null", "w", stdout)) abort();
  settings.whoami = "kalvo";
  settings.line_granularity = true;
  zel_init();
  open_executable_core("build/fixtures/kalvo_calls");
  core_create_line_syms();
  sym_id_parse();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = fopen(input_path().c_str(), "wb");
  if (f == nullptr) abort();
  fwrite(data, 1, size, f);
  fclose(f);
  reset_run();
  try {
    gmon_out_read(input_path().c_str());
  } catch (const profile_exit&) {
  }
  return 0;
}
