// libFuzzer target: arbitrary bytes opened as a core file by the core target (the note
// readers and pseudo sections of the object-file library under it), then every thread's
// registers, the auxiliary vector and some memory read back, and the core dropped again.
// Errors and warnings are expected; crashes and sanitizer reports are failures. Built and
// run by bench/core_fuzz.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bench/dorv_fuzz.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/exceptions.h"
#include "dorv/infrun/thread.h"
#include "dorv/shell/init.h"
#include "dorv/target/auxv.h"
#include "dorv/target/core.h"
#include "dorv/target/memory.h"
#include "dorv/output/ui_file.h"
#include "dorv/value/regcache.h"

namespace {

std::string core_path() {
  static std::string path;
  if (path.empty()) {
    char name[] = "/tmp/core-fuzz-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) abort();
    close(fd);
    path = name;
  }
  return path;
}

int read_thread(thread_info* tp, void*) {
  try_catch(RETURN_MASK_ERROR, [&] {
    switch_to_thread(tp->ptid);
    regcache* cache = get_current_regcache();
    unsigned char buf[16];
    regcache_raw_read(cache, 0, buf);
  });
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    // The whole debugger, its pager included: loading the vsyscall page may warn.
    ixo::fuzz::start_whole_debugger();
    ready = true;
  }
  std::string path = core_path();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  try_catch(RETURN_MASK_ALL, [&] { core_file_command(const_cast<char*>(path.c_str()), 0); });
  if (core_zel != nullptr) {
    iterate_over_threads(read_thread, nullptr);
    try_catch(RETURN_MASK_ERROR, [&] { fprint_target_auxv(dorv_stdout, &current_target); });
    unsigned char buf[64];
    for (CORE_ADDR addr : {CORE_ADDR(0), CORE_ADDR(0x8048000), CORE_ADDR(0x400000), CORE_ADDR(0xfffffff0)})
      target_read_memory(addr, buf, sizeof buf);
  }
  try_catch(RETURN_MASK_ALL, [&] { core_file_command(nullptr, 0); });
  return 0;
}
