// Small helpers the ELF reading tests share: opening a file through the library,
// capturing the library's messages, and reading what the library made of a file.
#pragma once

#include <string>
#include <vector>

#include "zel/elf/elf.h"

namespace ixo::test {

// Collects the formats of the messages the library reports while it lives.
class MessageCapture {
 public:
  MessageCapture();
  ~MessageCapture();
  const std::vector<std::string>& messages() const;
  bool saw(const std::string& format) const;
};

// Opens and recognises a file as an object (or a core file); null on failure, with the
// library's error code left as set.
zel* open_elf(const std::string& path, zel_format format = zel_object, const char* target = nullptr);

// Runs a vector's recogniser for a format on a file and returns the error it left;
// zel_error_none when it recognised the file.
zel_error_type probe_error(const std::string& path, zel_format format,
                           const zel_target* vector = &zel_elf32_i386_vec);

std::vector<zel_symbol*> read_symbols(zel* file, bool dynamic);

}  // namespace ixo::test
