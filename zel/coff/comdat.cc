// COMDAT records of COFF sections. Until the COFF back end attaches its per-section data,
// no section carries one.
#include "zel/coff/efi_vectors.h"

coff_comdat_info* zel_coff_get_comdat_section(zel* abfd, zel_section*) {
  if (abfd == nullptr || abfd->target->flavour != zel_target_coff_flavour) return nullptr;
  return nullptr;
}
