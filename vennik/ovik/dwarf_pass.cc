// The DWARF pass (-W): the dumper's side of the shared DWARF display, which finds each
// debugging section by name, loads it on demand and hands it to the row's display.
#include <cstdlib>
#include <cstring>

#include "support/xmalloc.h"
#include "vennik/dwarf/dwarf_display.h"
#include "vennik/ovik/ovik.h"
#include "zel/link/link.h"

namespace {

constexpr int kMachOFlavour = 19;

void show_dwarf_section(zel* file, zel_section* section, void* ignored) {
  (void)ignored;
  int row = dwarf_row_for_section(section->name);
  if (row < 0) return;
  dwarf_section_slot* slot = &dwarf_section_table[row];
  if (slot->eh_frame) return;
  if (load_dwarf_section(static_cast<unsigned>(row), file)) slot->display(slot, file);
  if (row != DWARF_ROW_ABBREV && row != DWARF_ROW_INFO) free_dwarf_section(static_cast<unsigned>(row));
}

}  // namespace

bool load_dwarf_section(unsigned row, void* handle) {
  if (row >= DWARF_ROW_COUNT) return false;
  dwarf_section_slot* slot = &dwarf_section_table[row];
  if (slot->start != nullptr) return true;
  auto* file = static_cast<zel*>(handle);
  zel_section* section = zel_get_section_by_name(file, slot->name);
  if (section == nullptr) return false;
  // A relocatable file's rows that hold addresses and offsets into other sections are
  // shown relocated against the static symbols: as stored, a RELA object's fields are 0
  // and a REL object's hold only the addend.
  uint8_t* data = nullptr;
  if (dwarf_is_relocatable && slot->relocate) {
    data = zel_simple_get_relocated_section_contents(file, section, nullptr, syms);
  } else {
    data = read_section_data(file, section, false);
  }
  if (data == nullptr) {
    printf("\nCan't get contents for section '%s'.\n", slot->name);
    return false;
  }
  slot->start = data;
  slot->address = file->target->flavour == kMachOFlavour ? section->vma : 0;
  slot->size = section->size;
  return true;
}

void dump_dwarf(zel* file) {
  dwarf_is_relocatable = (file->flags & (EXEC_P | DYNAMIC)) == 0;
  dwarf_eh_addr_size = zel_get_arch_size(file) == 64 ? 8 : 4;
  switch (file->target->byteorder) {
    case ZEL_ENDIAN_BIG: dwarf_byte_get = dwarf_get_be_bytes; break;
    case ZEL_ENDIAN_LITTLE: dwarf_byte_get = dwarf_get_le_bytes; break;
    default:
      // A file of unknown byte order has nothing the display can read.
      return;
  }
  dwarf_select_section_names(file->target->flavour);
  zel_map_over_sections(file, show_dwarf_section, nullptr);
  free_dwarf_display_state();
}
