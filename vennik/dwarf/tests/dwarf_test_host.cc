// A small host program for the DWARF display: shows the DWARF sections of an ELF32 file
// in file order, the way the dumper and the ELF displayer drive the display.
//   dwarf_test_host [--interp] [--linked] [--no-eh-frame] [--only=NAME]... FILE...
// --linked treats a relocatable file as linked (pc-relative values are adjusted);
// --no-eh-frame leaves .eh_frame out, as the dumper does.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vennik/dwarf/dwarf_display.h"
#include "vennik/dwarf/tests/elf_host.h"

int main(int argc, char** argv) {
  dwarf_program_name = "host";
  std::vector<std::string> only, files;
  bool linked = false, no_eh_frame = false;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--interp") == 0)
      dwarf_flag_frames_interp = 1;
    else if (strcmp(argv[i], "--linked") == 0)
      linked = true;
    else if (strcmp(argv[i], "--no-eh-frame") == 0)
      no_eh_frame = true;
    else if (strncmp(argv[i], "--only=", 7) == 0)
      only.push_back(argv[i] + 7);
    else
      files.push_back(argv[i]);
  }
  dwarf_flag_loc = dwarf_flag_ranges = 1;
  int status = 0;
  for (const std::string& path : files) {
    ixo::test::ElfFile elf;
    if (!elf.open(path)) {
      fprintf(stderr, "host: %s\n", elf.error().c_str());
      status = 1;
      continue;
    }
    ixo::test::g_host_file = &elf;
    dwarf_byte_get = elf.big_endian() ? dwarf_get_be_bytes : dwarf_get_le_bytes;
    dwarf_eh_addr_size = 4;
    dwarf_is_relocatable = elf.relocatable() && !linked;
    for (const ixo::test::ElfSection& s : elf.sections()) {
      int row = dwarf_row_for_section(s.name.c_str());
      if (row < 0 || (no_eh_frame && dwarf_section_table[row].eh_frame)) continue;
      bool wanted = only.empty();
      for (const std::string& o : only) wanted |= o == s.name;
      if (!wanted) continue;
      if (load_dwarf_section(row, nullptr))
        dwarf_section_table[row].display(&dwarf_section_table[row], nullptr);
      if (row != DWARF_ROW_ABBREV && row != DWARF_ROW_INFO) free_dwarf_section(row);
    }
    free_dwarf_display_state();
    ixo::test::g_host_file = nullptr;
  }
  return status;
}
