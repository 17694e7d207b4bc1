// File-wide operations of the ELF vectors: architecture and OS ABI setting, close-time
// cleanup, and the slots that must never be called.
#include "zel/dwarf/dwarf_lines.h"
#include "zel/elf/elf_internal.h"
#include "zel/elf/elf_strtab.h"

bool _zel_elf_set_arch_mach(zel* file, zel_architecture arch, unsigned long machine) {
  const elf_backend_data* bed = get_elf_backend_data(file);
  if (arch != zel_arch_unknown && bed->arch != zel_arch_unknown && bed->arch != arch) return false;
  // The unknown architecture is in no chain of the architecture list, so the generic
  // setter would refuse it; asking for it always succeeds.
  if (arch == zel_arch_unknown) {
    file->arch_info = &zel_default_arch_struct;
    return true;
  }
  return zel_default_set_arch_mach(file, arch, machine);
}

void _zel_elf_set_osabi(zel* file, zel_link_info* info) {
  (void)info;
  elf_elfheader(file)->e_ident[EI_OSABI] = static_cast<uint8_t>(get_elf_backend_data(file)->osabi);
}

bool _zel_elf_close_and_cleanup(zel* file) {
  // The section-name string table of an output file and the DWARF line readers hold heap
  // memory of their own.
  if ((file->format == zel_object || file->format == zel_core) && file->private_data != nullptr &&
      elf_tdata(file)->section_name_strings) {
    _zel_elf_strtab_free(elf_tdata(file)->section_name_strings);
    elf_tdata(file)->section_name_strings = nullptr;
  }
  if (file->format == zel_object && file->private_data != nullptr) {
    elf_object_data* t = elf_tdata(file);
    _zel_dwarf2_cleanup_debug_info(file, &t->dwarf2_line_info);
    _zel_dwarf1_cleanup_debug_info(file, &t->dwarf1_line_info);
  }
  if ((file->format == zel_object || file->format == zel_core) && file->private_data != nullptr)
    _zel_elf_free_function_index(&elf_tdata(file)->function_index);
  return true;
}

zel_line_entry* _zel_elf_get_lineno(zel* file, zel_symbol* symbol) {
  (void)file, (void)symbol;
  _zel_abort(__FILE__, __LINE__, "_zel_elf_get_lineno");
}

zel* zel_elf_zel_from_remote_memory(zel* templ, zel_vma ehdr_vma, zel_vma* loadbasep,
                                    int (*target_read_memory)(zel_vma, uint8_t*, int)) {
  const elf_backend_data* bed = get_elf_backend_data(templ);
  return bed->zel_from_remote_memory(templ, ehdr_vma, loadbasep, target_read_memory);
}
