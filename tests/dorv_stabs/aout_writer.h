// A tiny generator of a.out files for i386 Linux: an OMAGIC file with 8 bytes of text at 0
// and a 4-byte datum at 8, then the given symbol-table entries over their string table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ixo::test {

struct AoutWriter {
  struct Entry {
    std::string name;
    uint8_t type;
    uint16_t desc;
    uint32_t value;
  };
  std::vector<Entry> entries;
  // Replaces the string table's size word when non-zero.
  uint32_t forced_string_size = 0;
  // A shared object: the header's flag byte has its top bit set.
  bool dynamic = false;
  // The last string of the table has no NUL of its own.
  bool unterminated = false;

  static void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  }
  std::string bytes() const {
    std::string strings;
    std::vector<uint32_t> offsets;
    for (const Entry& e : entries) {
      offsets.push_back(static_cast<uint32_t>(4 + strings.size()));
      strings += e.name;
      strings.push_back('\0');
    }
    if (unterminated && !strings.empty()) strings.pop_back();
    std::string symtab;
    for (size_t i = 0; i < entries.size(); i++) {
      put32(symtab, offsets[i]);
      symtab.push_back(static_cast<char>(entries[i].type));
      symtab.push_back(0);
      symtab.push_back(static_cast<char>(entries[i].desc & 0xff));
      symtab.push_back(static_cast<char>(entries[i].desc >> 8));
      put32(symtab, entries[i].value);
    }
    std::string out;
    put32(out, (dynamic ? 0x80000000u : 0u) | (100u << 16) | 0407);
    for (uint32_t v : {8u, 4u, 0u, static_cast<uint32_t>(symtab.size()), 0u, 0u, 0u}) put32(out, v);
    out += std::string("\x55\x89\xe5\x90\x5d\xc3\x90\x90", 8);
    put32(out, 42);
    out += symtab;
    put32(out, forced_string_size != 0 ? forced_string_size : static_cast<uint32_t>(4 + strings.size()));
    return out + strings;
  }
};

}  // namespace ixo::test
