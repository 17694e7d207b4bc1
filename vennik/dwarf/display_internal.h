// What the section displays share beyond the public interface: bounded cursors over
// loaded rows, the abbreviation list and the messages for data that runs out.
#pragma once

#include <cstdint>
#include <vector>

#include "support/byte_reader.h"
#include "vennik/dwarf/dwarf_display.h"

namespace ixo::dwarf {

// True when the host chose the big-endian reader.
bool big_endian();

// A cursor over [begin, end) in the file's byte order.
inline ByteReader reader(const uint8_t* begin, const uint8_t* end) {
  return ByteReader(begin, static_cast<size_t>(end - begin), big_endian());
}
// A cursor over a whole loaded row.
inline ByteReader reader(const dwarf_section_slot& row) {
  return ByteReader(row.start, static_cast<size_t>(row.size), big_endian());
}

// Warnings for data that ends too early: a record that runs past the end of the
// section (or of its unit), and a string without its terminating NUL.
void warn_truncated(const dwarf_section_slot& row, uint64_t offset);
void warn_unterminated(const dwarf_section_slot& row, uint64_t offset);

// A 32-bit LEB128 value (groups beyond bit 31 contribute nothing), as the displays
// show them; false when the encoding runs off the end.
bool get_uleb32(ByteReader& r, unsigned long& v);
bool get_sleb32(ByteReader& r, long& v);

// Reads the initial length of a unit: 4 bytes, or the escape 0xffffffff followed by 8.
struct InitialLength {
  uint64_t length = 0;
  unsigned offset_size = 4;   // 4, or 8 after the escape
  unsigned field_size = 4;    // 4, or 12 after the escape
};
bool get_initial_length(ByteReader& r, InitialLength& out);

// A NUL-terminated string at `offset` of a loaded row, or null when it has none there.
const char* string_at(const dwarf_section_slot& row, uint64_t offset, bool& unterminated);

// The abbreviation list of the unit or table being shown.
struct AbbrevAttr {
  unsigned long attribute;
  unsigned long form;
};
struct AbbrevEntry {
  unsigned long number;
  unsigned long tag;
  uint8_t children;
  std::vector<AbbrevAttr> attrs;
};
const std::vector<AbbrevEntry>& abbrevs();
const AbbrevEntry* find_abbrev(unsigned long number);
void free_abbrevs();
// Parses one table from [start, end) of the abbreviation row into the list (nothing when
// the list is not empty); the position of the next table, or null.
const uint8_t* parse_abbrevs(const uint8_t* start, const uint8_t* end);

// The .debug_info walk (silent or printing).
bool walk_units(dwarf_section_slot* row, void* file, bool silent);

// Name of a DW_OP code, or null when it has none.
const char* op_name(unsigned op);

// Highest usable register column of the call-frame display.
constexpr unsigned long kMaxFrameColumns = 4096;

}  // namespace ixo::dwarf
