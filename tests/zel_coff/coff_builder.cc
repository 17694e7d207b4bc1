/*
 * Serialises an Object into one byte string, front to back: window, section headers, each
 * section's data, relocations and line numbers, then symbols and strings. Since pieces are
 * appended in file order, the string's current size is the file offset of the next piece, and
 * build() patches that offset back into headers already reserved. Long names are collected on the
 * way, so the string table has to be written last.
 */
#include "tests/zel_coff/coff_builder.h"

#include <cstring>

namespace coff_test {

// Both stores overwrite bytes that must already exist; the string never grows. Here bits above the
// low 16 are dropped.
void put16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
uint32_t get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  // The cast to uint8_t keeps a byte such as 0xff from sign-extending over the others.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

namespace {

std::string pad(std::string s, size_t n) {
  s.resize(n, '\0');
  return s;
}

}  // namespace

std::string section_aux(uint32_t length, uint16_t nreloc, uint16_t nlinno, uint16_t associated,
                        uint8_t selection, uint32_t checksum) {
  std::string a(18, '\0');
  put32(a, 0, length);
  put16(a, 4, nreloc);
  put16(a, 6, nlinno);
  put32(a, 8, checksum);
  put16(a, 12, associated);
  a[14] = static_cast<char>(selection);
  return a;
}

std::string line_aux(uint16_t line) {
  std::string a(18, '\0');
  put16(a, 4, line);
  return a;
}

uint32_t Object::add_string(const std::string& name) {
  // Offsets count from the table's size word, so the first name gets 4; a repeated name is stored
  // again under a new offset.
  uint32_t off = 4 + static_cast<uint32_t>(strings.size());
  strings += name;
  strings += '\0';
  return off;
}

std::string Object::build() const {
  Object self = *this;  // long names join the string table
  std::string out(152 + 40 * sections.size(), '\0');
  out[0] = 'M';
  out[1] = 'Z';
  put32(out, 60, lfanew);
  std::memcpy(&out[128], "PE\0\0", 4);
  put16(out, 132, machine);
  put16(out, 134, static_cast<uint32_t>(sections.size()));
  put16(out, 150, characteristics);
  if (lfanew != 0x80) {
    // The signature goes where e_lfanew points; the window is moved with it.
    std::string moved(lfanew, '\0');
    // lfanew has to be at least 64, or the 64 header bytes copied next would land on the
    // signature.
    moved += out.substr(128);
    std::memcpy(&moved[0], out.data(), 64);
    out = moved;
  }
  size_t hdr = lfanew + 24;
  for (size_t i = 0; i < sections.size(); ++i) {
    const Section& s = sections[i];
    size_t h = hdr + 40 * i;
    std::string header_name =
        s.name.size() > 8 ? "/" + std::to_string(self.add_string(s.name)) : s.name;
    std::memcpy(&out[h], pad(header_name, 8).data(), 8);
    put32(out, h + 8, s.paddr);
    put32(out, h + 12, s.vaddr);
    put32(out, h + 16, static_cast<uint32_t>(s.data.size()));
    // Taken before the data is appended; an empty section keeps a zero pointer.
    if (!s.data.empty()) put32(out, h + 20, static_cast<uint32_t>(out.size()));
    out += s.data;
    uint32_t characteristics = s.characteristics;
    size_t nrel = s.relocs.size();
    if (nrel != 0 || s.overflow) {
      put32(out, h + 24, static_cast<uint32_t>(out.size()));
      if (s.overflow) {
        std::string r(10, '\0');
        // The record counts itself: three relocations store 4 here and 0xffff in the header.
        put32(r, 0, s.overflow_record >= 0 ? static_cast<uint32_t>(s.overflow_record)
                                           : static_cast<uint32_t>(nrel + 1));
        out += r;
        characteristics |= 0x1000000;
      }
      for (const Reloc& rel : s.relocs) {
        std::string r(10, '\0');
        put32(r, 0, rel.address);
        put32(r, 4, static_cast<uint32_t>(rel.symbol));
        put16(r, 8, rel.type);
        out += r;
      }
    }
    uint32_t count_field = s.overflow ? 0xffff : static_cast<uint32_t>(nrel);
    // An explicit count wins even over the overflow marker.
    if (s.nreloc_field >= 0) count_field = static_cast<uint32_t>(s.nreloc_field);
    put16(out, h + 32, count_field);
    if (!s.lines.empty()) {
      put32(out, h + 28, static_cast<uint32_t>(out.size()));
      put16(out, h + 34, static_cast<uint32_t>(s.lines.size()));
      for (const Line& l : s.lines) {
        std::string r(6, '\0');
        put32(r, 0, l.word);
        put16(r, 4, l.line);
        out += r;
      }
    }
    put32(out, h + 36, characteristics);
  }
  size_t entries = 0;
  std::string table;
  for (const Symbol& sym : symbols) {
    std::string e(18, '\0');
    if (!sym.raw_name.empty()) {
      std::memcpy(&e[0], pad(sym.raw_name, 8).data(), 8);
    } else if (sym.name.size() <= 8) {
      std::memcpy(&e[0], sym.name.data(), sym.name.size());
    } else {
      // The first four name bytes stay zero, which marks the next four as a string-table offset.
      put32(e, 4, self.add_string(sym.name));
    }
    put32(e, 8, sym.value);
    put16(e, 12, static_cast<uint16_t>(sym.section));
    put16(e, 14, sym.type);
    e[16] = static_cast<char>(sym.storage_class);
    e[17] = static_cast<char>(sym.aux.size());
    table += e;
    for (const std::string& a : sym.aux) table += pad(a, 18);
    entries += 1 + sym.aux.size();
  }
  // self.strings is tested, so a long section name alone also gets the table position written.
  if (!symbols.empty() || symbol_count >= 0 || !self.strings.empty()) {
    put32(out, lfanew + 12, no_symbol_pointer ? 0 : static_cast<uint32_t>(out.size()));
    put32(out, lfanew + 16, symbol_count >= 0 ? static_cast<uint32_t>(symbol_count)
                                              : static_cast<uint32_t>(entries));
  }
  out += table;
  std::string size(4, '\0');
  // The size includes its own four bytes, so an empty table stores 4.
  put32(size, 0, string_table_size >= 0 ? static_cast<uint32_t>(string_table_size)
                                        : static_cast<uint32_t>(4 + self.strings.size()));
  out += size;
  out += self.strings;
  return out;
}

}  // namespace coff_test
