// Copies a PE/EFI image or wrapped COFF object through the library, as the copier does,
// and reports the checksum stored in the copy. The benchmark bench/coff_write times it.
#include <cstdio>

#include "tests/zel_coff/coff_copy.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s INPUT OUTPUT\n", argv[0]);
    return 2;
  }
  if (!coff_test::copy_file(argv[1], argv[2])) {
    std::fprintf(stderr, "%s: %s\n", argv[1], zel_errmsg(zel_get_error()));
    return 1;
  }
  return 0;
}
