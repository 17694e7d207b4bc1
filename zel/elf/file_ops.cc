// File-wide operations whose answers for ELF files come from the ELF back end: the
// small-data size and global-pointer value, address width and sign extension, alternative
// machine codes, segment records and page sizes. For other flavours they answer here.
#include <cstring>

#include "zel/elf/elf_internal.h"
#include "zel/libzel/libzel.h"

namespace {

bool is_elf(const zel* file) {
  return file->target->flavour == zel_target_elf_flavour;
}

// The global-pointer value and small-data size live in the private data of ELF object
// files.
bool has_elf_data(const zel* file) {
  return file != nullptr && is_elf(file) && file->format == zel_object && file->private_data != nullptr;
}

// Stores a page size in an ELF vector's back end and along its chain of alternatives.
void set_page_size(const char* emul, zel_vma size, zel_vma elf_backend_data::*field) {
  const zel_target* first = zel_find_target(emul, nullptr);
  for (const zel_target* t = first; t != nullptr;) {
    if (t->flavour == zel_target_elf_flavour && t->backend_data != nullptr)
      static_cast<elf_backend_data*>(t->backend_data)->*field = size;
    t = t->alternative_target;
    if (t == first) break;
  }
}

zel_vma get_page_size(const char* emul, zel_vma elf_backend_data::*field) {
  const zel_target* target = zel_find_target(emul, nullptr);
  if (target == nullptr || target->flavour != zel_target_elf_flavour || target->backend_data == nullptr)
    zel_abort();
  return static_cast<const elf_backend_data*>(target->backend_data)->*field;
}

}  // namespace

unsigned int zel_get_gp_size(zel* file) { return has_elf_data(file) ? elf_tdata(file)->gp_size : 0; }

void zel_set_gp_size(zel* file, unsigned int value) {
  if (has_elf_data(file)) elf_tdata(file)->gp_size = value;
}

zel_vma _zel_get_gp_value(zel* file) { return has_elf_data(file) ? elf_tdata(file)->gp_value : 0; }

void _zel_set_gp_value(zel* file, zel_vma value) {
  if (file == nullptr) zel_abort();
  if (has_elf_data(file)) elf_tdata(file)->gp_value = value;
}

int zel_get_arch_size(zel* file) {
  return is_elf(file) ? get_elf_backend_data(file)->size_info->arch_size : -1;
}

int zel_get_sign_extend_vma(zel* file) {
  if (is_elf(file)) return get_elf_backend_data(file)->sign_extend_vma() ? 1 : 0;
  const char* name = file->target->name;
  static const char* const kSignExtending[] = {"pe-i386", "pei-i386", "pe-x86-64",
                                               "pei-x86-64", "pe-arm-wince-little",
                                               "pei-arm-wince-little"};
  if (strncmp(name, "coff-go32", 9) == 0) return 1;
  for (const char* n : kSignExtending)
    if (strcmp(name, n) == 0) return 1;
  zel_set_error(zel_error_wrong_format);
  return -1;
}

bool zel_alt_mach_code(zel* file, int alternative) {
  if (!is_elf(file) || file->private_data == nullptr) return false;
  const elf_backend_data* bed = get_elf_backend_data(file);
  int code;
  switch (alternative) {
    case 0: code = bed->machine; break;
    case 1: code = bed->machine_alt1; break;
    case 2: code = bed->machine_alt2; break;
    default: return false;
  }
  if (code == 0 && alternative != 0) return false;
  elf_elfheader(file)->e_machine = static_cast<uint16_t>(code);
  return true;
}

zel_vma zel_emul_get_maxpagesize(const char* emul) {
  return get_page_size(emul, &elf_backend_data::max_page_size);
}

zel_vma zel_emul_get_commonpagesize(const char* emul) {
  return get_page_size(emul, &elf_backend_data::common_page_size);
}

void zel_emul_set_maxpagesize(const char* emul, zel_vma size) {
  set_page_size(emul, size, &elf_backend_data::max_page_size);
}

void zel_emul_set_commonpagesize(const char* emul, zel_vma size) {
  set_page_size(emul, size, &elf_backend_data::common_page_size);
}

const char* (*_zel_elf_group_name_hook)(const zel_section*) = nullptr;
const char* (*_zel_coff_comdat_name_hook)(const zel_section*) = nullptr;

const char* _zel_section_group_name(const zel_section* section) {
  const zel* owner = section->owner;
  if (owner == nullptr) return nullptr;
  if (owner->target->flavour == zel_target_elf_flavour) {
    if ((section->flags & SEC_GROUP) != 0) return nullptr;
    if (_zel_elf_group_name_hook != nullptr) return _zel_elf_group_name_hook(section);
    const elf_section_data* esd = elf_section_data_of(section);
    if (esd == nullptr) return nullptr;
    // While a file is read the group is known by name; while one is written, by its key
    // symbol.
    if (owner->direction == read_direction) return esd->group.name;
    return esd->group.id != nullptr ? esd->group.id->name : nullptr;
  }
  if (owner->target->flavour == zel_target_coff_flavour && _zel_coff_comdat_name_hook != nullptr)
    return _zel_coff_comdat_name_hook(section);
  return nullptr;
}
