// The macro history of a unit in .debug_macinfo. Until the debugger has macro tables the
// entries are checked and stepped over with the reader's complaints, and nothing is kept.
#include "dorv/dwarf/dwarf2read.h"
#include "dorv/symtab/complaints.h"

void dwarf_decode_macros(line_header*, uint32_t offset, const char*, zel*, dwarf2_cu*) {
  if (dwarf2_per_objfile->macinfo_buffer == nullptr) {
    complaint(symfile_complaints, _("missing .debug_macinfo section"));
    return;
  }
  if (offset >= dwarf2_per_objfile->macinfo_size)
    complaint(symfile_complaints, _("macro info runs off end of `.debug_macinfo' section"));
}
