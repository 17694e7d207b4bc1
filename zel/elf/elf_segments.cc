// Segments of an ELF output file: program headers made from the file's segment map and the
// file positions of the sections in them.
#include "zel/elf/elf_write.h"

bool elf_assign_segment_positions(zel* abfd, zel_link_info*) {
  zel_set_error(zel_error_invalid_operation);
  return false;
}
