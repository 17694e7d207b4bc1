/*
 * Feeds the DWARF display from a plain ELF32 file held wholly in memory. Opening a file parses its
 * section headers and names; the display then asks for a row by number, and the loader looks up
 * that row's current name in the file g_host_file points to, copies the bytes, relocates them if
 * the row wants it, and fills the shared section table. So g_host_file must be set before a row is
 * loaded, and loaded rows must be released before the next file.
 */
#include "vennik/dwarf/tests/elf_host.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "support/byte_reader.h"
#include "vennik/dwarf/dwarf_display.h"

namespace ixo::test {

const ElfFile* g_host_file = nullptr;

namespace {
constexpr uint32_t kShtRel = 9;
constexpr uint32_t kShtNobits = 8;
constexpr unsigned kR386_32 = 1;
}  // namespace

bool ElfFile::open(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error_ = "cannot open " + path;
    return false;
  }
  data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // 52 bytes is the size of an ELF32 header, so the fixed-offset reads below stay inside the data.
  if (data_.size() < 52 || memcmp(data_.data(), "\x7f" "ELF", 4) != 0 || data_[4] != 1) {
    error_ = path + ": not an ELF32 file";
    return false;
  }
  big_ = data_[5] == 2;
  ByteReader r(data_.data(), data_.size(), big_);
  uint32_t shoff;
  uint16_t shentsize, shnum, shstrndx;
  r.seek(16);
  r.get_u16(type_);
  r.seek(32);
  r.get_u32(shoff);
  r.seek(46);
  r.get_u16(shentsize);
  r.get_u16(shnum);
  r.get_u16(shstrndx);
  if (shentsize != 40 || !range_inside(shoff, uint64_t{shnum} * 40, data_.size())) {
    error_ = path + ": bad section table";
    return false;
  }
  std::vector<uint32_t> names;
  for (unsigned i = 0; i < shnum; ++i) {
    ElfSection s;
    uint32_t name, flags, align, entsize;
    r.seek(shoff + i * 40);
    r.get_u32(name);
    r.get_u32(s.type);
    r.get_u32(flags);
    r.get_u32(s.addr);
    r.get_u32(s.offset);
    r.get_u32(s.size);
    r.get_u32(s.link);
    r.get_u32(s.info);
    r.get_u32(align);
    r.get_u32(entsize);
    // Names and sections grow together, so position i is also the section header index that link,
    // info and relocation targets refer to.
    names.push_back(name);
    sections_.push_back(s);
  }
  if (shstrndx < sections_.size()) {
    const ElfSection& strtab = sections_[shstrndx];
    for (size_t i = 0; i < sections_.size(); ++i) {
      // A section whose name can't be read stays in the list unnamed, which keeps the indexes
      // right. A name with no terminator stops at the table's end.
      if (!range_inside(strtab.offset, strtab.size, data_.size()) || names[i] >= strtab.size)
        continue;
      const char* p = reinterpret_cast<const char*>(data_.data() + strtab.offset + names[i]);
      sections_[i].name.assign(p, strnlen(p, strtab.size - names[i]));
    }
  }
  return true;
}

const ElfSection* ElfFile::find(const std::string& name) const {
  for (const ElfSection& s : sections_)
    if (s.name == name) return &s;
  return nullptr;
}

bool ElfFile::contents(const ElfSection& s, bool relocate, std::vector<uint8_t>& out) const {
  if (s.type == kShtNobits) {
    out.assign(s.size, 0);
    return true;
  }
  if (!range_inside(s.offset, s.size, data_.size())) return false;
  out.assign(data_.begin() + s.offset, data_.begin() + s.offset + s.size);
  // The index comes from pointer arithmetic, so s must be an element of this file's own list, not
  // a copy.
  if (relocate && relocatable()) apply_relocations(&s - sections_.data(), out);
  return true;
}

// Adds the symbol's value to each 32-bit absolute field that a REL section aims at this
// section. Pc-relative fields keep their stored value (the display shows them unchanged
// in a relocatable file). Fields and symbols outside their sections are left alone.
void ElfFile::apply_relocations(size_t target, std::vector<uint8_t>& out) const {
  for (const ElfSection& rel : sections_) {
    if (rel.type != kShtRel || rel.info != target || rel.link >= sections_.size()) continue;
    const ElfSection& symtab = sections_[rel.link];
    if (!range_inside(rel.offset, rel.size, data_.size()) ||
        !range_inside(symtab.offset, symtab.size, data_.size()))
      continue;
    ByteReader rr(data_.data() + rel.offset, rel.size, big_);
    uint32_t offset, info;
    while (rr.get_u32(offset) && rr.get_u32(info)) {
      // With info 0x301 the type is 1 and the symbol 3; its value is read at 3 * 16 + 4 = 52 bytes
      // into the symbol table.
      unsigned type = info & 0xff, sym = info >> 8;
      if (type != kR386_32 || !range_inside(offset, 4, out.size()) ||
          !range_inside(uint64_t{sym} * 16, 16, symtab.size))
        continue;
      ByteReader sr(data_.data() + symtab.offset + sym * 16 + 4, 4, big_);
      uint32_t value, field;
      sr.get_u32(value);
      ByteReader fr(out.data() + offset, 4, big_);
      fr.get_u32(field);
      field += value;
      // Byte i holds bits 8i and up: for 0x11223344, 0x44 goes to offset in a little-endian file
      // and to offset + 3 in a big-endian one.
      for (int i = 0; i < 4; ++i)
        out[offset + (big_ ? 3 - i : i)] = static_cast<uint8_t>(field >> (8 * i));
    }
  }
}

}  // namespace ixo::test

// The host side of the display: rows come from the current test file.
bool load_dwarf_section(unsigned row, void*) {
  using ixo::test::g_host_file;
  if (row >= DWARF_ROW_COUNT) return false;
  dwarf_section_slot& slot = dwarf_section_table[row];
  // A non-null start means the row is loaded, so asking again costs nothing and does not relocate
  // twice.
  if (slot.start) return true;
  if (!g_host_file) return false;
  const ixo::test::ElfSection* s = g_host_file->find(slot.name);
  if (!s) return false;
  std::vector<uint8_t> bytes;
  if (!g_host_file->contents(*s, slot.relocate, bytes)) {
    printf("\nCan't get contents for section '%s'.\n", slot.name);
    return false;
  }
  // An empty section still gets one byte, because a null start would read as not loaded.
  slot.start = static_cast<unsigned char*>(malloc(bytes.size() ? bytes.size() : 1));
  if (!bytes.empty()) memcpy(slot.start, bytes.data(), bytes.size());
  slot.size = bytes.size();
  slot.address = s->addr;  // .eh_frame needs it for pc-relative values; 0 for the others
  return true;
}
