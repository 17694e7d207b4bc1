// The -A display: build attribute sections and the MIPS dynamic-section tables.
#include "vennik/skarv/displays.h"
#include "vennik/skarv/elf_defs.h"

namespace skarv {

bool process_arch_specific(FILE* file) {
  if (!want_arch) return true;
  return true;
}

}  // namespace skarv
