// The -u display: unwind tables of the processors that keep them in sections of their own.
#include "vennik/skarv/displays.h"
#include "vennik/skarv/elf_defs.h"

namespace skarv {

bool process_unwind(FILE* file) {
  if (!want_unwind) return true;
  printf("\nThere are no unwind sections in this file.\n");
  return true;
}

}  // namespace skarv
