// Hand-made PE-window COFF objects for the cases no tool writes: odd section names and
// characteristics, class-104 symbols, COFF line numbers, overflowing relocation counts and
// damaged tables. The layout is the plain one: the 152-byte window, the section headers,
// each section's data, relocations and line numbers, the symbols and the string table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace coff_test {

struct Reloc {
  uint32_t address;
  int32_t symbol;
  uint16_t type;
};

struct Line {
  uint32_t word;  // a symbol index when line is 0, an address otherwise
  uint16_t line;
};

struct Section {
  std::string name;  // up to 8 header bytes as given ("/4", ".text"); longer ones as "/N"
  uint32_t characteristics = 0x60000020;
  std::string data;
  uint32_t vaddr = 0;
  uint32_t paddr = 0;
  std::vector<Reloc> relocs;
  std::vector<Line> lines;
  // Relocations are written with the overflow record and characteristic when set.
  bool overflow = false;
  int64_t overflow_record = -1;  // the overflow record's address when not -1
  // Stored as the relocation count when not -1.
  int64_t nreloc_field = -1;
};

struct Symbol {
  std::string name;  // longer than 8 goes to the string table
  uint32_t value = 0;
  int16_t section = 0;
  uint16_t type = 0;
  uint8_t storage_class = 2;
  std::vector<std::string> aux;  // each padded to 18 bytes
  // The name field as raw bytes instead (8 bytes).
  std::string raw_name;
};

// Little-endian stores into a byte string (hand-made files and patches of real ones),
// and the load of a word.
void put16(std::string& s, size_t at, uint32_t v);
void put32(std::string& s, size_t at, uint32_t v);
uint32_t get32(const std::string& s, size_t at);

// An 18-byte section-form auxiliary entry.
std::string section_aux(uint32_t length, uint16_t nreloc, uint16_t nlinno, uint16_t associated,
                        uint8_t selection, uint32_t checksum = 0);
// An 18-byte symbol-form auxiliary entry holding a line number at offset 4 (as ".bf" has).
std::string line_aux(uint16_t line);

struct Object {
  std::vector<Section> sections;
  std::vector<Symbol> symbols;
  std::string strings;              // extra names placed first in the string table
  int64_t string_table_size = -1;   // the stored size when not -1
  int64_t symbol_count = -1;        // the stored count when not -1
  bool no_symbol_pointer = false;   // the table position is stored as 0
  uint16_t machine = 0x14c;
  uint16_t characteristics = 0;
  uint32_t lfanew = 0x80;

  // Adds a name to the string table and answers its offset.
  uint32_t add_string(const std::string& name);
  std::string build() const;
};

}  // namespace coff_test
