// File-wide operations whose answers for ELF files come from the ELF back end: the
// small-data size and global-pointer value, address width and sign extension, alternative
// machine codes, segment records and page sizes. For other flavours they answer here.
// The ELF back end fills in the ELF branches.
#include <cstring>

#include "zel/libzel/libzel.h"

namespace {

bool is_elf(const zel* abfd) {
  return abfd->target->flavour == zel_target_elf_flavour;
}

}  // namespace

unsigned int zel_get_gp_size(zel*) { return 0; }
void zel_set_gp_size(zel*, unsigned int) {}
zel_vma _zel_get_gp_value(zel*) { return 0; }
void _zel_set_gp_value(zel* abfd, zel_vma) {
  if (abfd == nullptr) zel_abort();
}

int zel_get_arch_size(zel* abfd) { return is_elf(abfd) ? 32 : -1; }

int zel_get_sign_extend_vma(zel* abfd) {
  if (is_elf(abfd)) return 0;
  const char* name = abfd->target->name;
  static const char* const kSignExtending[] = {"pe-i386", "pei-i386", "pe-x86-64",
                                               "pei-x86-64", "pe-arm-wince-little",
                                               "pei-arm-wince-little"};
  if (strncmp(name, "coff-go32", 9) == 0) return 1;
  for (const char* n : kSignExtending)
    if (strcmp(name, n) == 0) return 1;
  zel_set_error(zel_error_wrong_format);
  return -1;
}

bool zel_alt_mach_code(zel*, int) { return false; }

bool zel_record_phdr(zel*, unsigned long, bool, uint32_t, bool, zel_vma, bool, bool,
                     unsigned int, zel_section**) {
  return true;
}

zel_vma zel_emul_get_maxpagesize(const char* emul) {
  const zel_target* target = zel_find_target(emul, nullptr);
  if (target == nullptr || target->flavour != zel_target_elf_flavour) zel_abort();
  return 0x1000;
}

zel_vma zel_emul_get_commonpagesize(const char* emul) {
  const zel_target* target = zel_find_target(emul, nullptr);
  if (target == nullptr || target->flavour != zel_target_elf_flavour) zel_abort();
  return 0x1000;
}

void zel_emul_set_maxpagesize(const char*, zel_vma) {}
void zel_emul_set_commonpagesize(const char*, zel_vma) {}

const char* (*_zel_elf_group_name_hook)(const zel_section*) = nullptr;
const char* (*_zel_coff_comdat_name_hook)(const zel_section*) = nullptr;

const char* _zel_section_group_name(const zel_section* section) {
  const zel* owner = section->owner;
  if (owner == nullptr) return nullptr;
  if (owner->target->flavour == zel_target_elf_flavour) {
    if ((section->flags & SEC_GROUP) == 0 && _zel_elf_group_name_hook != nullptr)
      return _zel_elf_group_name_hook(section);
    return nullptr;
  }
  if (owner->target->flavour == zel_target_coff_flavour && _zel_coff_comdat_name_hook != nullptr)
    return _zel_coff_comdat_name_hook(section);
  return nullptr;
}
