// Writing the relocations of an output section into its REL or RELA section, and the
// output symbol-table index that each relocation's symbol has.
#include "zel/elf/elf_internal.h"

namespace {

uintptr_t output_index(const zel_symbol* sym) { return reinterpret_cast<uintptr_t>(sym->user_data); }

}  // namespace

int _zel_elf_symbol_from_zel_symbol(zel* file, zel_symbol** asym_ptr_ptr) {
  zel_symbol* asym = *asym_ptr_ptr;
  uintptr_t idx = output_index(asym);
  if (idx == 0 && (asym->flags & SYM_SECTION_SYM) && asym->section) {
    zel_section* sec = asym->section;
    if (sec->owner != file && sec->output_section) sec = sec->output_section;
    elf_object_data* t = elf_tdata(file);
    elf_section_data* esd = sec->owner == file ? elf_section_data_of(sec) : nullptr;
    if (esd && t->section_symbols && esd->this_index < static_cast<unsigned>(t->section_symbol_count) &&
        t->section_symbols[esd->this_index]) {
      idx = output_index(t->section_symbols[esd->this_index]);
      asym->user_data = reinterpret_cast<void*>(idx);
    }
  }
  if (idx == 0) {
    _zel_error_handler("%B: symbol `%s' required but not present", file, asym->name ? asym->name : "");
    zel_set_error(zel_error_no_symbols);
    return -1;
  }
  return static_cast<int>(idx);
}

void zel_elf32_write_relocs(zel* file, zel_section* sec, void* data) {
  bool* failedp = static_cast<bool*>(data);
  if (*failedp) return;
  if (!(sec->flags & SEC_RELOC) || sec->relocation_count == 0 || !sec->output_relocations) return;
  const elf_backend_data* bed = get_elf_backend_data(file);
  elf_section_data* esd = elf_section_data_of(sec);
  elf_shdr* rela_hdr = &esd->rel_header;
  rela_hdr->sh_size = rela_hdr->sh_entsize * sec->relocation_count;
  rela_hdr->contents = static_cast<uint8_t*>(zel_alloc(file, rela_hdr->sh_size));
  if (!rela_hdr->contents) {
    *failedp = true;
    return;
  }
  void (*swap_out)(zel*, const elf_rela*, uint8_t*);
  uint32_t extsize;
  if (rela_hdr->sh_type == SHT_RELA) {
    swap_out = bed->size_info->swap_reloca_out;
    extsize = bed->size_info->sizeof_rela;
  } else if (rela_hdr->sh_type == SHT_REL) {
    swap_out = bed->size_info->swap_reloc_out;
    extsize = bed->size_info->sizeof_rel;
  } else {
    _zel_abort(__FILE__, __LINE__, "zel_elf32_write_relocs");
  }
  zel_vma addr_offset = (file->flags & (EXEC_P | DYNAMIC)) ? sec->vma : 0;
  zel_symbol* last_sym = nullptr;
  int last_sym_idx = 0;
  uint8_t* dst = rela_hdr->contents;
  for (uint32_t i = 0; i < sec->relocation_count; ++i, dst += extsize) {
    zel_reloc_entry* ptr = sec->output_relocations[i];
    zel_symbol* sym = *ptr->symbol_slot;
    int n;
    if (sym == last_sym) {
      n = last_sym_idx;
    } else if (zel_is_abs_section(sym->section) && sym->value == 0) {
      n = 0;
    } else {
      last_sym = sym;
      n = _zel_elf_symbol_from_zel_symbol(file, ptr->symbol_slot);
      if (n < 0) {
        *failedp = true;
        return;
      }
      last_sym_idx = n;
    }
    if (sym->owner && sym->owner->target != file->target && !_zel_elf_validate_reloc(file, ptr)) {
      *failedp = true;
      return;
    }
    elf_rela rel;
    rel.r_offset = ptr->address + addr_offset;
    rel.r_info = ELF32_R_INFO(static_cast<uint32_t>(n), ptr->howto->type);
    rel.r_addend = static_cast<int32_t>(ptr->addend);
    swap_out(file, &rel, dst);
  }
}
