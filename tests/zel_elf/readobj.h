// What llvm-readobj says about an ELF file's sections, symbols and relocations, parsed
// from its default output, and the same facts as the library reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct zel;

namespace ixo::test {

struct PeerSection {
  unsigned index = 0;
  std::string name, type;
  uint32_t flags = 0, address = 0, offset = 0, size = 0, link = 0, info = 0, align = 0;
};

struct PeerSymbol {
  std::string name;  // with "@VER" / "@@VER" for versioned dynamic symbols
  uint32_t value = 0, size = 0;
  std::string binding, type, section;  // section: a name, or "Undefined", "Absolute", "Common"
};

struct PeerReloc {
  unsigned reloc_section = 0;  // index of the REL/RELA section
  uint32_t offset = 0;
  std::string type;    // e.g. "R_386_PC32"
  std::string symbol;  // "-" for none
  int64_t addend = 0;
};

struct PeerFile {
  std::vector<PeerSection> sections;
  std::vector<PeerSymbol> symbols, dynamic_symbols;
  std::vector<PeerReloc> relocs;
};

// Runs llvm-readobj on a file; false when it could not be run.
bool read_with_peer(const std::string& path, PeerFile* out);
// The first section or symbol of that name, or null.
const PeerSection* peer_section(const PeerFile& f, const std::string& name);
const PeerSymbol* peer_symbol(const std::vector<PeerSymbol>& symbols, const std::string& name);

}  // namespace ixo::test
