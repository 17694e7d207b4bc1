// Hand-made a.out files: the 32-byte header, text and data bytes, 8-byte relocation
// records, 12-byte symbols and the string table, laid out by the i386 Linux position rules
// for each magic number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace aout_test {

struct Reloc {
  uint32_t address;
  uint32_t index;  // symbol index when external, else a section type code
  uint8_t flags;   // the record's flag byte
};

struct Symbol {
  std::string name;  // "" writes string offset 0
  uint8_t type;
  uint32_t value = 0;
  uint16_t desc = 0;
  uint8_t other = 0;
  int64_t string_offset = -1;  // stored instead of the name's offset when not -1
};

struct File {
  uint32_t magic = 0407;
  uint32_t machine = 100;
  uint32_t entry = 0;
  std::string text, data;
  uint32_t bss = 0;
  std::vector<Reloc> text_relocs, data_relocs;
  std::string raw_text_relocs;  // stored instead of text_relocs when not empty (12-byte records)
  std::vector<Symbol> symbols;
  int64_t a_syms = -1;              // stored instead of count x 12 when not -1
  int64_t string_table_size = -1;   // stored instead of the real size when not -1
  int64_t a_trsize = -1;

  std::string build() const;
};

// A little-endian 32-bit word, and the one at offset `at` of a file's bytes.
std::string word(uint32_t v);
uint32_t get32(const std::string& s, size_t at);

}  // namespace aout_test
