/*
 * Turns a File description into the bytes of an a.out object in memory. The header is zero-filled
 * first and patched as sizes become known, so symbols and relocations are encoded before the last
 * header words are set. Overrides such as a_syms change only the recorded number, not the bytes
 * appended, which lets a test describe an inconsistent file.
 */
#include "tests/zel_aout/aout_builder.h"

namespace aout_test {

namespace {

// Overwrites in place without growing the string, so four bytes must already exist at `at`.
void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
}  // namespace

std::string word(uint32_t v) {
  std::string s(4, '\0');
  put32(s, 0, v);
  return s;
}
uint32_t get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  // The uint8_t cast keeps a byte of 0x80 or more from sign-extending over the bytes already
  // gathered.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

std::string File::build() const {
  // The text in the file: for QMAGIC and a ZMAGIC entry with room for the header, a_text
  // counts the header, which is the first 32 bytes of the text's page.
  bool header_in_text = magic == 0314 || (magic == 0413 && entry % 4096 >= 32);
  uint32_t text_offset = magic == 0413 && !header_in_text ? 1024 : 32;
  uint32_t a_text = static_cast<uint32_t>(text.size()) + (header_in_text ? 32 : 0);
  std::string out(text_offset, '\0');
  // With the defaults, 0407 and 100 give 0x00640107.
  put32(out, 0, magic | (machine << 16));
  put32(out, 4, a_text);
  put32(out, 8, static_cast<uint32_t>(data.size()));
  put32(out, 12, bss);
  std::string strings;
  std::string syms;
  for (const Symbol& s : symbols) {
    uint32_t off = 0;
    if (!s.name.empty()) {
      // Offsets count from the table's own 4-byte size word: after "_a" at 4, the next name starts
      // at 7.
      off = 4 + static_cast<uint32_t>(strings.size());
      strings += s.name;
      strings += '\0';
    }
    if (s.string_offset >= 0) off = static_cast<uint32_t>(s.string_offset);
    std::string rec(12, '\0');
    put32(rec, 0, off);
    rec[4] = static_cast<char>(s.type);
    rec[5] = static_cast<char>(s.other);
    rec[6] = static_cast<char>(s.desc);
    rec[7] = static_cast<char>(s.desc >> 8);
    put32(rec, 8, s.value);
    syms += rec;
  }
  auto relocs = [](const std::vector<Reloc>& rs) {
    std::string b;
    for (const Reloc& r : rs) {
      std::string rec(8, '\0');
      put32(rec, 0, r.address);
      // The index keeps only its low 24 bits, since the flags take the record's last byte.
      rec[4] = static_cast<char>(r.index);
      rec[5] = static_cast<char>(r.index >> 8);
      rec[6] = static_cast<char>(r.index >> 16);
      rec[7] = static_cast<char>(r.flags);
      b += rec;
    }
    return b;
  };
  std::string tr = raw_text_relocs.empty() ? relocs(text_relocs) : raw_text_relocs, dr = relocs(data_relocs);
  put32(out, 16, a_syms >= 0 ? static_cast<uint32_t>(a_syms) : static_cast<uint32_t>(syms.size()));
  put32(out, 20, entry);
  put32(out, 24, a_trsize >= 0 ? static_cast<uint32_t>(a_trsize) : static_cast<uint32_t>(tr.size()));
  put32(out, 28, static_cast<uint32_t>(dr.size()));
  out += text + data + tr + dr + syms;
  // A positive a_syms forces a string table even without symbols.
  if (!symbols.empty() || a_syms > 0)
    out += word(string_table_size >= 0 ? static_cast<uint32_t>(string_table_size)
                                       : static_cast<uint32_t>(4 + strings.size())) + strings;
  return out;
}

}  // namespace aout_test
