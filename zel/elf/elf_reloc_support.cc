// Relocation routines shared by the ELF back ends: the howto hooks of the relocation
// tables, the conversion of a foreign relocation into this file's howtos, and the
// generic classes and howtos of back ends that know no processor.
#include "zel/elf/elf_internal.h"

namespace {

// The one howto of the generic back ends.
const zel_reloc_howto dummy = {0, 0, 0, 0, false, 0, zel_overflow_none, nullptr, "UNKNOWN", false, 0, 0, false};

}  // namespace

// Handles the plain cases itself and passes on the rest. When there is an output file and the
// symbol is not a section symbol, the relocation is kept and only moved, unless it has a nonzero
// addend stored in place. zel_reloc_continue hands every other case, a final link included, back
// to the caller's general processing.
zel_reloc_status zel_elf_generic_reloc(zel* file, zel_reloc_entry* reloc_entry, zel_symbol* symbol,
                                       void* data, zel_section* input_section, zel* output_file,
                                       char** error_message) {
  (void)file;
  (void)data;
  (void)error_message;
  if (output_file && !(symbol->flags & SYM_SECTION_SYM) &&
      (!reloc_entry->howto->partial_in_place || reloc_entry->addend == 0)) {
    // A relocation at 0x10 of an input section placed at 0x200 of its output section is now at
    // 0x210.
    reloc_entry->address += input_section->output_offset;
    return zel_reloc_ok;
  }
  return zel_reloc_continue;
}

// Reports success without touching the data or the entry, so a relocation with this hook changes
// no bytes.
zel_reloc_status _zel_elf_rel_vtable_reloc_fn(zel* file, zel_reloc_entry* re, zel_symbol* symbol,
                                              void* data, zel_section* is, zel* output,
                                              char** errmsg) {
  (void)file, (void)re, (void)symbol, (void)data, (void)is, (void)output, (void)errmsg;
  return zel_reloc_ok;
}

// A relocation whose symbol belongs to a file of the same target passes as it stands. For the
// others the old howto is reduced to its width and whether it is pc-relative, and this file's
// howto of that kind is looked up. On failure the entry is left unchanged.
bool _zel_elf_validate_reloc(zel* file, zel_reloc_entry* areloc) {
  zel_symbol* sym = *areloc->symbol_slot;
  if (sym && sym->owner && sym->owner->target == file->target) return true;
  const zel_reloc_howto* old = areloc->howto;
  zel_reloc_code code;
  bool known = true;
  if (old->pc_relative) {
    switch (old->bit_size) {
      case 8: code = ZEL_RELOC_8_PCREL; break;
      case 12: code = ZEL_RELOC_12_PCREL; break;
      case 16: code = ZEL_RELOC_16_PCREL; break;
      case 24: code = ZEL_RELOC_24_PCREL; break;
      case 32: code = ZEL_RELOC_32_PCREL; break;
      case 64: code = ZEL_RELOC_64_PCREL; break;
      default: known = false; code = ZEL_RELOC_NONE; break;
    }
  } else {
    switch (old->bit_size) {
      case 8: code = ZEL_RELOC_8; break;
      case 14: code = ZEL_RELOC_14; break;
      case 16: code = ZEL_RELOC_16; break;
      case 26: code = ZEL_RELOC_26; break;
      case 32: code = ZEL_RELOC_32; break;
      case 64: code = ZEL_RELOC_64; break;
      default: known = false; code = ZEL_RELOC_NONE; break;
    }
  }
  const zel_reloc_howto* howto = known ? zel_reloc_type_lookup(file, code) : nullptr;
  if (!howto) {
    _zel_error_handler("%B: unsupported relocation type %s", file, old->name ? old->name : "");
    zel_set_error(zel_error_bad_value);
    return false;
  }
  // The howtos differ on whether the addend already allows for the relocation's address. At
  // address 0x20, an old addend of -0x24 becomes -4 when the new howto has pc_relative_offset set.
  if (old->pc_relative && howto->pc_relative_offset != old->pc_relative_offset) {
    if (howto->pc_relative_offset)
      areloc->addend += areloc->address;
    else
      areloc->addend -= areloc->address;
  }
  areloc->howto = howto;
  return true;
}

// Every record falls in class 0, so the class never tells two relocations apart.
int _zel_elf_reloc_type_class(const elf_rela* rela) {
  (void)rela;
  return 0;
}

void elf_generic_info_to_howto(zel* file, zel_reloc_entry* cache_ptr, elf_rela* dst) {
  (void)file, (void)dst;
  cache_ptr->howto = &dummy;
}

void elf_generic_info_to_howto_rel(zel* file, zel_reloc_entry* cache_ptr, elf_rela* dst) {
  (void)file, (void)dst;
  cache_ptr->howto = &dummy;
}

// Stops the program, so a back end may use this only where no record is ever converted through it.
void _zel_elf_no_info_to_howto(zel* file, zel_reloc_entry* cache_ptr, elf_rela* dst) {
  (void)file, (void)cache_ptr, (void)dst;
  _zel_abort(__FILE__, __LINE__, "_zel_elf_no_info_to_howto");
}
