// A tiny writer of ELF32 little-endian files for tests: sections with given bytes, an
// optional program header table, and the section-name string table made from the names.
// Tests change the bytes it returns to make the malformed files they need.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace skarv_test {

struct Section {
  std::string name;
  uint32_t type = 1;
  uint32_t flags = 0;
  std::string data;
  uint32_t link = 0, info = 0, entsize = 0, addr = 0, align = 1;
};

struct Segment {
  uint32_t type, offset, vaddr, filesz, memsz, flags, align;
};

inline void put16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}
inline void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
inline std::string le32(uint32_t v) {
  std::string s(4, 0);
  put32(s, 0, v);
  return s;
}
inline std::string le16(uint32_t v) {
  std::string s(2, 0);
  put16(s, 0, v);
  return s;
}

// A note: sizes, type, then the padded name and descriptor.
inline std::string note(const std::string& name, uint32_t type, const std::string& desc) {
  std::string n = name.empty() ? "" : name + std::string(1, '\0');
  std::string s = le32(n.size()) + le32(desc.size()) + le32(type) + n;
  s.resize((s.size() + 3) & ~size_t{3}, '\0');
  s += desc;
  s.resize((s.size() + 3) & ~size_t{3}, '\0');
  return s;
}

// Section 0 is added; the string table of names is the last section.
struct Layout {
  std::string bytes;
  uint32_t shoff = 0, phoff = 0;
  std::vector<uint32_t> section_offsets;  // by section index
};

inline Layout build_elf(std::vector<Section> sections, uint16_t type = 1,
                        const std::vector<Segment>& segments = {}, uint16_t machine = 3) {
  std::string shstr(1, '\0');
  std::vector<uint32_t> names;
  sections.push_back({.name = ".shstrtab", .type = 3});
  for (const Section& s : sections) {
    names.push_back(shstr.size());
    shstr += s.name + std::string(1, '\0');
  }
  sections.back().data = shstr;
  Layout l;
  std::string& b = l.bytes;
  b.assign(52, '\0');
  memcpy(&b[0], "\177ELF\1\1\1", 7);
  put16(b, 16, type);
  put16(b, 18, machine);
  put32(b, 20, 1);
  put16(b, 40, 52);
  if (!segments.empty()) {
    l.phoff = b.size();
    b.append(32 * segments.size(), '\0');
  }
  l.section_offsets.push_back(0);
  for (const Section& s : sections) {
    while (b.size() % 4) b += '\0';
    l.section_offsets.push_back(b.size());
    if (s.type != 8) b += s.data;
  }
  while (b.size() % 4) b += '\0';
  l.shoff = b.size();
  b.append(40 * (sections.size() + 1), '\0');
  for (size_t i = 0; i < sections.size(); ++i) {
    const Section& s = sections[i];
    size_t at = l.shoff + 40 * (i + 1);
    put32(b, at, names[i]);
    put32(b, at + 4, s.type);
    put32(b, at + 8, s.flags);
    put32(b, at + 12, s.addr);
    put32(b, at + 16, l.section_offsets[i + 1]);
    put32(b, at + 20, s.data.size());
    put32(b, at + 24, s.link);
    put32(b, at + 28, s.info);
    put32(b, at + 32, s.align);
    put32(b, at + 36, s.entsize);
  }
  for (size_t i = 0; i < segments.size(); ++i) {
    const Segment& p = segments[i];
    size_t at = l.phoff + 32 * i;
    put32(b, at, p.type);
    put32(b, at + 4, p.offset);
    put32(b, at + 8, p.vaddr);
    put32(b, at + 12, p.vaddr);
    put32(b, at + 16, p.filesz);
    put32(b, at + 20, p.memsz);
    put32(b, at + 24, p.flags);
    put32(b, at + 28, p.align);
  }
  put32(b, 28, l.phoff);
  put32(b, 32, l.shoff);
  put16(b, 42, segments.empty() ? 0 : 32);
  put16(b, 44, segments.size());
  put16(b, 46, 40);
  put16(b, 48, sections.size() + 1);
  put16(b, 50, sections.size());
  return l;
}

}  // namespace skarv_test
