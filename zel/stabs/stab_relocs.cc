// The relocations of a stab section of a relocatable object, applied to its contents in
// memory, so that the values of its entries are addresses as in a linked file.
#include <vector>

#include "zel/libzel/libzel.h"

bool zel_relocate_stab_section(zel* file, zel_section* section, uint8_t* contents, zel_size_type size,
                               zel_symbol** symbols) {
  long reloc_size = zel_get_reloc_upper_bound(file, section);
  if (reloc_size < 0) return false;
  std::vector<zel_reloc_entry*> relocs(static_cast<size_t>(reloc_size) / sizeof(zel_reloc_entry*) + 1);
  long reloc_count = zel_canonicalize_reloc(file, section, relocs.data(), symbols);
  if (reloc_count < 0) return false;
  for (long i = 0; i < reloc_count; ++i) {
    zel_reloc_entry* r = relocs[static_cast<size_t>(i)];
    if (r == nullptr || r->howto == nullptr || r->howto->destination_mask == 0) continue;
    const zel_reloc_howto* h = r->howto;
    if (h->right_shift != 0 || h->size != 2 || h->bit_size != 32 || h->pc_relative ||
        h->bit_position != 0 || h->destination_mask != 0xffffffffu) {
      _zel_error_handler(ZEL_TEXT("Unsupported .stab relocation"));
      zel_set_error(zel_error_invalid_operation);
      return false;
    }
    // The whole field must lie inside the section.
    if (r->address > size || size - r->address < 4) continue;
    zel_symbol* sym = r->symbol_slot != nullptr ? *r->symbol_slot : nullptr;
    zel_vma value = r->addend;
    if (sym != nullptr) {
      value += sym->value;
      if (sym->section != nullptr) value += sym->section->vma;
    }
    uint8_t* field = contents + r->address;
    zel_vma word = file->target->zel_getx32(field);
    file->target->zel_putx32((word & h->source_mask) + value, field);
  }
  return true;
}
