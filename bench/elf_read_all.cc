// Reads every section, symbol and relocation of the files named on the command line
// through the object-file library (archives member by member) and prints the totals.
// The benchmark bench/elf_read times it; the fuzz target shares its walk.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/elf_walk.h"

int main(int argc, char** argv) {
  ixo::bench::WalkTotals totals;
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    zel* file = zel_openr(argv[i], nullptr);
    if (!file) {
      std::fprintf(stderr, "%s: %s\n", argv[i], zel_errmsg(zel_get_error()));
      status = 1;
      continue;
    }
    if (zel_check_format(file, zel_archive)) {
      for (zel* m = zel_openr_next_archived_file(file, nullptr); m; m = zel_openr_next_archived_file(file, m))
        if (zel_check_format(m, zel_object)) ixo::bench::walk_object(m, &totals);
    } else if (zel_check_format(file, zel_object)) {
      ixo::bench::walk_object(file, &totals);
    } else {
      std::fprintf(stderr, "%s: %s\n", argv[i], zel_errmsg(zel_get_error()));
      status = 1;
    }
    zel_close(file);
  }
  std::printf("files %lu sections %lu bytes %llu symbols %lu relocations %lu\n", totals.files,
              totals.sections, static_cast<unsigned long long>(totals.bytes), totals.symbols,
              totals.relocations);
  return status;
}
