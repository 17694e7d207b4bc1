// What llvm-readobj says about a PE image or COFF object (sections, symbols, relocations),
// parsed from its default output, and helpers that open files through the library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zel/zel.h"

namespace coff_test {

struct PeerSection {
  unsigned number = 0;
  std::string name;
  uint32_t virtual_size = 0, virtual_address = 0, raw_size = 0, raw_pointer = 0;
  uint32_t relocation_count = 0, characteristics = 0;
};

struct PeerSymbol {
  std::string name;
  uint32_t value = 0;
  int section = 0;  // the section number
  unsigned storage_class = 0, aux_count = 0;
};

struct PeerReloc {
  unsigned section = 0;
  uint32_t offset = 0;
  std::string type;  // "IMAGE_REL_I386_DIR32"
  std::string symbol;
};

struct PeerFile {
  uint32_t image_base = 0;
  std::vector<PeerSection> sections;
  std::vector<PeerSymbol> symbols;
  std::vector<PeerReloc> relocs;
};

// Runs llvm-readobj on a file; false when it could not be run.
bool read_with_peer(const std::string& path, PeerFile* out);

std::string fixture(const std::string& name);
// Opens and recognises an object; null on failure with the library's error left as set.
zel* open_object(const std::string& path, const char* target = nullptr);
std::vector<zel_symbol*> read_symbols(zel* file);

// Collects the messages the library reports while it lives, expanded.
class Messages {
 public:
  Messages();
  ~Messages();
  const std::vector<std::string>& all() const;
  bool saw(const std::string& text) const;
  std::string joined() const;
};

}  // namespace coff_test
