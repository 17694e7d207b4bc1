// The PE/EFI target vectors for IA-32, one per EFI subsystem.
#pragma once

#include "zel/zel.h"

extern const zel_target zel_efi_app_ia32_vec;
extern const zel_target zel_efi_bsdrv_ia32_vec;
extern const zel_target zel_efi_rtdrv_ia32_vec;

// The COMDAT record of a COFF section: the group name, then the COMDAT symbol's index.
struct coff_comdat_info {
  const char* name;
  long symbol;
};

// The section's COMDAT record, or null unless the file is of the COFF flavour and the
// section carries one. Never fails and changes nothing.
coff_comdat_info* zel_coff_get_comdat_section(zel* file, zel_section* section);
