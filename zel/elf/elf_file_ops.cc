// File-wide operations of the ELF vectors: architecture and OS ABI setting, close-time
// cleanup, and the slots that must never be called.
#include "zel/dwarf/dwarf_lines.h"
#include "zel/elf/elf_internal.h"
#include "zel/elf/elf_strtab.h"

bool _zel_elf_set_arch_mach(zel* abfd, zel_architecture arch, unsigned long machine) {
  const elf_backend_data* bed = get_elf_backend_data(abfd);
  if (arch != zel_arch_unknown && bed->arch != zel_arch_unknown && bed->arch != arch) return false;
  // The unknown architecture is in no chain of the architecture list, so the generic
  // setter would refuse it; asking for it always succeeds.
  if (arch == zel_arch_unknown) {
    abfd->arch_info = &zel_default_arch_struct;
    return true;
  }
  return zel_default_set_arch_mach(abfd, arch, machine);
}

void _zel_elf_set_osabi(zel* abfd, zel_link_info* info) {
  (void)info;
  elf_elfheader(abfd)->e_ident[EI_OSABI] = static_cast<uint8_t>(get_elf_backend_data(abfd)->osabi);
}

bool _zel_elf_close_and_cleanup(zel* abfd) {
  // The section-name string table of an output file and the DWARF line readers hold heap
  // memory of their own.
  if ((abfd->format == zel_object || abfd->format == zel_core) && abfd->private_data != nullptr &&
      elf_tdata(abfd)->section_name_strings) {
    _zel_elf_strtab_free(elf_tdata(abfd)->section_name_strings);
    elf_tdata(abfd)->section_name_strings = nullptr;
  }
  if (abfd->format == zel_object && abfd->private_data != nullptr) {
    elf_object_data* t = elf_tdata(abfd);
    _zel_dwarf2_cleanup_debug_info(abfd, &t->dwarf2_line_info);
    _zel_dwarf1_cleanup_debug_info(abfd, &t->dwarf1_line_info);
  }
  if ((abfd->format == zel_object || abfd->format == zel_core) && abfd->private_data != nullptr)
    _zel_elf_free_function_index(&elf_tdata(abfd)->function_index);
  return true;
}

zel_line_entry* _zel_elf_get_lineno(zel* abfd, zel_symbol* symbol) {
  (void)abfd, (void)symbol;
  _zel_abort(__FILE__, __LINE__, "_zel_elf_get_lineno");
}

zel* zel_elf_zel_from_remote_memory(zel* templ, zel_vma ehdr_vma, zel_vma* loadbasep,
                                    int (*target_read_memory)(zel_vma, uint8_t*, int)) {
  const elf_backend_data* bed = get_elf_backend_data(templ);
  return bed->zel_from_remote_memory(templ, ehdr_vma, loadbasep, target_read_memory);
}
