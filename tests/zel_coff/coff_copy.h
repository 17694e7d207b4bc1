// Copying a PE/COFF file through the library the way the copier does (open, make the
// sections, copy private data, give the symbols, relocations and contents, close), and the
// checks the write tests share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/zel_coff/coff_builder.h"
#include "zel/zel.h"

namespace coff_test {

// Copies IN to OUT with the vector TARGET (the input's when null); false on any failure.
bool copy_file(const std::string& in, const std::string& out, const char* target = nullptr);

// The standard PE image checksum of a file's bytes (the CheckSum field counted as zero).
uint32_t image_checksum(const std::string& bytes);

// A wrapped object's plain COFF form: the 132 bytes in front taken off and every file
// offset moved back.
std::string unwrap(const std::string& wrapped);

}  // namespace coff_test
