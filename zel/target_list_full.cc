// The vector list of the full library: every vector this system offers.
#include "zel/aout/vectors.h"
#include "zel/coff/efi_vectors.h"
#include "zel/elf/vectors.h"
#include "zel/zel.h"

const zel_target* const zel_target_vector[] = {
    &zel_elf32_i386_vec,    &i386linux_vec,     &zel_efi_app_ia32_vec,
    &zel_efi_bsdrv_ia32_vec, &zel_efi_rtdrv_ia32_vec, &zel_elf32_little_vec,
    &zel_elf32_big_vec,     &zel_srec_vec,      &zel_symbolsrec_vec,
    &zel_tekhex_vec,        &zel_binary_vec,    &zel_ihex_vec,
    &zel_trad_core_vec,     nullptr,
};
const unsigned int _zel_target_vector_entries =
    sizeof(zel_target_vector) / sizeof(zel_target_vector[0]);
