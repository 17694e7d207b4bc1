// The vector list of the object-file utilities, the assembler, the linker and the profile
// tool: the EFI driver vectors and the traditional core files are left out.
#include "zel/aout/vectors.h"
#include "zel/coff/efi_vectors.h"
#include "zel/elf/vectors.h"
#include "zel/zel.h"

const zel_target* const zel_target_vector[] = {
    &zel_elf32_i386_vec, &i386linux_vec,     &zel_efi_app_ia32_vec, &zel_elf32_little_vec,
    &zel_elf32_big_vec,  &zel_srec_vec,      &zel_symbolsrec_vec,   &zel_tekhex_vec,
    &zel_binary_vec,     &zel_ihex_vec,      nullptr,
};
const unsigned int _zel_target_vector_entries =
    sizeof(zel_target_vector) / sizeof(zel_target_vector[0]);
