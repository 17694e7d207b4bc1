// Row names by object-file flavour: Mach-O files keep their DWARF sections in the
// __DWARFA segment under segment-qualified names; every other flavour uses the plain
// ELF-style names of the table.
#include "vennik/dwarf/dwarf_display.h"

namespace {

constexpr int kMachOFlavour = 19;

const char* const kMachONames[DWARF_ROW_COUNT] = {
    "LC_SEGMENT.__DWARFA.__debug_abbrev",   "LC_SEGMENT.__DWARFA.__debug_aranges",
    "LC_SEGMENT.__DWARFA.__debug_frame",    "LC_SEGMENT.__DWARFA.__debug_info",
    "LC_SEGMENT.__DWARFA.__debug_line",     "LC_SEGMENT.__DWARFA.__debug_pubnames",
    ".eh_frame",                            "LC_SEGMENT.__DWARFA.__debug_macinfo",
    "LC_SEGMENT.__DWARFA.__debug_str",      "LC_SEGMENT.__DWARFA.__debug_loc",
    "LC_SEGMENT.__DWARFA.__debug_pubtypes", "LC_SEGMENT.__DWARFA.__debug_ranges",
    "LC_SEGMENT.__DWARFA.__debug_static_func", "LC_SEGMENT.__DWARFA.__debug_static_vars",
    "LC_SEGMENT.__DWARFA.__debug_types",    "LC_SEGMENT.__DWARFA.__debug_weaknames",
};

const char* g_saved[DWARF_ROW_COUNT];
bool g_saved_once;
int g_flavour = -1;

}  // namespace

void dwarf_select_section_names(int flavour) {
  if (!g_saved_once) {
    for (unsigned i = 0; i < DWARF_ROW_COUNT; ++i) g_saved[i] = dwarf_section_table[i].name;
    g_saved_once = true;
  }
  if (flavour != g_flavour) {
    if (flavour == kMachOFlavour)
      for (unsigned i = 0; i < DWARF_ROW_COUNT; ++i) dwarf_section_table[i].name = kMachONames[i];
    else if (g_flavour == kMachOFlavour)
      for (unsigned i = 0; i < DWARF_ROW_COUNT; ++i) dwarf_section_table[i].name = g_saved[i];
  }
  g_flavour = flavour;
}
