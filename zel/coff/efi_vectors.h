// The PE/EFI target vectors for IA-32, one per EFI subsystem.
#pragma once

#include "zel/zel.h"

extern const zel_target zel_efi_app_ia32_vec;
extern const zel_target zel_efi_bsdrv_ia32_vec;
extern const zel_target zel_efi_rtdrv_ia32_vec;
