// libFuzzer target: arbitrary bytes opened as an archive (System V and BSD vectors), every
// member walked, read and recognised (nested archives too, one level), every index entry
// opened, every member's status taken; then closed. Built and run by bench/archive_fuzz.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench/fuzz_input.h"
#include "zel/archive/archive.h"

namespace {

void walk(zel* arch, int depth) {
  char buf[512];
  int count = 0;
  for (zel* m = zel_openr_next_archived_file(arch, nullptr); m != nullptr && count < 10000;
       m = zel_openr_next_archived_file(arch, m), ++count) {
    struct stat st;
    zel_stat_arch_elt(m, &st);
    if (zel_seek(m, 0, SEEK_SET) == 0)
      while (zel_bread(buf, sizeof buf, m) == sizeof buf) {
      }
    if (depth == 0 && zel_check_format(m, zel_archive)) walk(m, 1);
    else zel_check_format(m, zel_object);
  }
  armap_entry* entry;
  long i = -1;
  while ((i = zel_get_next_mapent(arch, i, &entry)) != -1)
    _zel_get_elt_at_index(arch, static_cast<unsigned long>(i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* name = ixo::fuzz::write_input("archive_fuzz_input", data, size);
  if (name == nullptr) return 0;
  for (const char* target : {static_cast<const char*>(nullptr), "a.out-i386-linux"}) {
    zel* f = zel_openr(name, target);
    if (f == nullptr) continue;
    if (zel_check_format(f, zel_archive)) walk(f, 0);
    zel_close(f);
  }
  return 0;
}
