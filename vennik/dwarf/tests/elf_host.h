// A small ELF32 section loader for testing the DWARF display without the object-file
// library: it reads a whole file, finds sections by name and, in relocatable files,
// applies the i386 absolute and pc-relative relocations to the rows that ask for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ixo::test {

struct ElfSection {
  std::string name;
  uint32_t type = 0;
  uint32_t addr = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t link = 0;
  uint32_t info = 0;
};

class ElfFile {
 public:
  // Reads the file; false (with `error` set) when it is no ELF32 file we can read.
  bool open(const std::string& path);
  const std::string& error() const { return error_; }
  bool relocatable() const { return type_ == 1; }
  bool big_endian() const { return big_; }
  const std::vector<ElfSection>& sections() const { return sections_; }
  // The first section of that name, or null.
  const ElfSection* find(const std::string& name) const;
  // The section's bytes (copied), relocated when asked and the file is relocatable;
  // false when they lie outside the file.
  bool contents(const ElfSection& s, bool relocate, std::vector<uint8_t>& out) const;

 private:
  void apply_relocations(size_t target, std::vector<uint8_t>& out) const;
  std::vector<uint8_t> data_;
  std::vector<ElfSection> sections_;
  std::string error_;
  uint16_t type_ = 0;
  bool big_ = false;
};

// The ELF file that the host's load_dwarf_section reads; null when none.
extern const ElfFile* g_host_file;

}  // namespace ixo::test
