// Section dumps: -x hex dumps by number or name, and the DWARF display of -w, for which
// this file supplies the section loader (relocating debug sections of relocatable
// objects so that the display sees final offsets).
#include <cinttypes>
#include <cstring>

#include "support/byte_reader.h"
#include "vennik/skarv/displays.h"
#include "vennik/skarv/elf_defs.h"

#include "vennik/dwarf/dwarf_display.h"

namespace skarv {

namespace {

// Scans the section headers for a non-empty RELA or REL section whose sh_info names this section
// and whose sh_link is a valid section number. The argument is an index into section_table, so
// sh_info is converted from a section number before the two are compared. hex_dump uses the answer
// to decide whether to print its note.
bool has_relocations_against(size_t index) {
  for (const section_record& r : section_table) {
    if ((r.sh_type != SHT_RELA && r.sh_type != SHT_REL) || r.sh_size == 0 ||
        !valid_section_number(r.sh_link))
      continue;
    if (section_number_to_index(r.sh_info) == index && valid_section_number(r.sh_info))
      return true;
  }
  return false;
}

void hex_dump(FILE* file, const section_record& s, size_t index) {
  const char* name = section_name_text(&s);
  // NOBITS sections are turned away with the empty ones because they occupy no bytes in the file:
  // their sh_size describes memory, not data that could be read.
  if (s.sh_size == 0 || s.sh_type == SHT_NOBITS) {
    printf("\nSection '%s' has no data to dump.\n", name);
    return;
  }
  printf("\nHex dump of section '%s':\n", name);
  Data d = read_file_data(file, s.sh_offset, 1, s.sh_size, "section data");
  if (!d) return;
  if (has_relocations_against(index))
    printf(" NOTE: This section has relocations against it, but these have NOT been applied "
           "to this dump.\n");
  const uint8_t* p = d.get();
  for (uint64_t off = 0; off < d.size(); off += 16) {
    // The last row may be short: with 20 bytes, off = 16 leaves n = 4, and the other 12 columns
    // are filled with two blanks each so that the text column still lines up.
    uint64_t n = d.size() - off < 16 ? d.size() - off : 16;
    printf("  0x%8.8" PRIx32 " ", static_cast<uint32_t>(s.sh_addr + off));
    for (unsigned j = 0; j < 16; ++j) {
      if (j < n)
        printf("%2.2x", p[off + j]);
      else
        printf("  ");
      // Closes each group of four bytes, after j = 3, 7, 11 and 15. Short rows get these blanks
      // too, which keeps the row widths equal.
      if ((j & 3) == 3) printf(" ");
    }
    for (unsigned j = 0; j < n; ++j) {
      uint8_t c = p[off + j];
      putchar(c >= ' ' && c < 0x7f ? c : '.');
    }
    putchar('\n');
  }
  putchar('\n');
}

// Relocates a loaded debug section from the first RELA section that applies to it: each
// field takes the entry's addend.
void relocate_debug_section(FILE* file, const section_record& target, dwarf_section_slot& row) {
  // The index comes from pointer subtraction, so target must refer to an element of section_table
  // itself, not to a copy of a header.
  const size_t target_index = &target - section_table.data();
  for (const section_record& r : section_table) {
    if (r.sh_type != SHT_RELA || r.sh_size == 0 || !valid_section_number(r.sh_link) ||
        !valid_section_number(r.sh_info) || section_number_to_index(r.sh_info) != target_index)
      continue;
    std::vector<relocation_record> rels;
    if (!read_relocation_entries(file, r.sh_offset, r.sh_size, rels)) return;
    std::vector<symbol_record> symbols;
    const section_record& symsec = *section_by_number(r.sh_link);
    if (!read_symbols(file, symsec, symbols)) return;
    const unsigned m = elf_header.e_machine;
    for (const relocation_record& e : rels) {
      const uint64_t info = relocation_info_word(e.r_info);
      // Two bytes are stored for relocation type 17 on machines 46 to 49, a test that relies on
      // the H8 values being consecutive; otherwise the width is four. The range check below uses
      // the same width.
      int width = (m >= EM_H8_300 && m <= EM_H8_500 && (info & 0xff) == 17) ? 2 : 4;
      if (!ixo::range_inside(e.r_offset, width, row.size)) {
        warn("skipping invalid relocation offset 0x%" PRIx64 " in section %s\n", e.r_offset,
             section_name_text(&target));
        continue;
      }
      // The symbol index sits above the type: from bit 8 in 32-bit objects, from bit 32 in 64-bit
      // ones. A 32-bit word of 0x0503 gives symbol 5. Index 0 means no symbol, so such an entry
      // skips the symbol checks.
      uint64_t sym = file_is_32bit ? info >> 8 : info >> 32;
      if (sym != 0) {
        if (sym >= symbols.size()) {
          warn("skipping invalid symbol index %" PRIu64 " in relocation in section .rela%s\n",
               sym, section_name_text(&target));
          continue;
        }
        // The low four bits hold the symbol type. An st_info of 0x12 yields 2, STT_FUNC, and that
        // entry is skipped with a warning while the loop goes on.
        unsigned type = symbols[sym].st_info & 0xf;
        if (type != STT_NOTYPE && type != STT_OBJECT && type != STT_SECTION) {
          warn("skipping unexpected symbol type %s in relocation in section .rela%s\n",
               symbol_type_name(type), section_name_text(&target));
          continue;
        }
      }
      store_target_value(row.start + e.r_offset, e.r_addend, width);
    }
    return;
  }
}

void dump_debug_section(FILE* file, const section_record& s) {
  const char* name = section_name_text(&s);
  if (s.sh_size == 0) {
    printf("\nSection '%s' has no debugging data.\n", name);
    return;
  }
  int row = dwarf_row_for_section(name);
  if (row < 0) {
    printf("Unrecognized debug section: %s\n", name);
    return;
  }
  if (!load_dwarf_section(row, file)) return;
  dwarf_section_slot& slot = dwarf_section_table[row];
  slot.display(&slot, file);
  // The info and abbrev rows stay loaded, so load_dwarf_section returns at once when they are
  // wanted again. Other rows are released as soon as they have been displayed.
  if (row != DWARF_ROW_INFO && row != DWARF_ROW_ABBREV) free_dwarf_section(row);
}

}  // namespace

void dump_requested_sections(FILE* file) {
  if (!want_dumps) return;
  // Named requests are turned into numbered ones first, because the loop below looks only at
  // dump_request_table. The search does not stop at a match, so every section bearing the name is
  // marked.
  for (named_dump_request* r = named_dump_requests; r; r = r->next) {
    bool found = false;
    for (size_t i = 0; i < section_table.size(); ++i)
      if (strcmp(section_name_text(&section_table[i]), r->name) == 0) {
        request_section_dump(i, r->bits);
        found = true;
      }
    if (!found) warn("Section '%s' was not dumped because it does not exist!\n", r->name);
  }
  size_t i = 0;
  for (; i < elf_header.e_shnum && i < section_table.size() && i < dump_request_table.size(); ++i) {
    uint8_t req = dump_request_table[i];
    if (req & dump_hex) hex_dump(file, section_table[i], i);
    if (req & dump_dwarf) dump_debug_section(file, section_table[i]);
  }
  // Continues with the same i, so that requests beyond the last section that could be dumped are
  // reported instead of being dropped silently.
  for (; i < dump_request_table.size(); ++i)
    if (dump_request_table[i])
      warn("Section %d was not dumped because it does not exist!\n", static_cast<int>(i));
}

void set_debug_display_object() {
  const dwarf_selection& d = debug_selection;
  // Taken from elf_header, so the header of the current object must have been read before this
  // call.
  dwarf_is_relocatable = elf_header.e_type == ET_REL;
  dwarf_flag_info = d.info;
  dwarf_flag_abbrev = d.abbrev;
  dwarf_flag_lines = d.line;
  dwarf_flag_pubnames = d.pubnames;
  dwarf_flag_aranges = d.aranges;
  dwarf_flag_ranges = d.ranges;
  dwarf_flag_frames = d.frames;
  dwarf_flag_frames_interp = d.frames_interp;
  dwarf_flag_macinfo = d.macro;
  dwarf_flag_str = d.str;
  dwarf_flag_loc = d.loc;
}

void free_debug_display() { free_dwarf_display_state(); }

}  // namespace skarv

// The display's host callback: finds, reads and (in relocatable objects) relocates the
// section a row names.
bool load_dwarf_section(unsigned row, void* handle) {
  using namespace skarv;
  if (row >= DWARF_ROW_COUNT) return false;
  dwarf_section_slot& slot = dwarf_section_table[row];
  // Reading a loaded row again would overwrite start and lose the buffer that the row owns.
  if (slot.start) return true;
  FILE* file = static_cast<FILE*>(handle);
  const section_record* s = find_section_by_name(slot.name);
  if (!s) return false;
  slot.address = s->sh_addr;
  slot.size = s->sh_size;
  char reason[64];
  snprintf(reason, sizeof reason, "%s section data", slot.name);
  Data d = read_file_data(file, s->sh_offset, 1, s->sh_size, reason);
  if (!d) {
    // Undoes the address and size set above, so that a failed row does not describe bytes it does
    // not hold.
    slot.address = slot.size = 0;
    return false;
  }
  // The row owns the malloc'd bytes from here on.
  slot.start = d.release();
  // Comes last because relocation patches slot.start in place and checks offsets against
  // slot.size. A relocation problem does not change the result: the row still counts as loaded.
  if (slot.relocate && elf_header.e_type == ET_REL && elf_header.e_machine != EM_SH)
    relocate_debug_section(file, *s, slot);
  return true;
}
