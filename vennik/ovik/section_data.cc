// Reading what a file's headers promise, bounded by what the file can hold: a section's
// bytes, and the size of the symbol and relocation arrays the library asks the caller to
// allocate. A damaged header that claims more is reported instead of being believed.
#include <cstdlib>
#include <cstring>

#include "support/xmalloc.h"
#include "vennik/common/common.h"
#include "vennik/ovik/ovik.h"

namespace {

// Sections without contents read as zeros; beyond this size they are not materialised.
constexpr zel_size_type kMaxZeroSection = 256u << 20;

}  // namespace

uint8_t* read_section_data(zel* file, zel_section* section, bool report) {
  file_ptr file_size = zel_get_size(file);
  zel_error_type problem = zel_error_none;
  if ((section->flags & SEC_HAS_CONTENTS) != 0) {
    if (file_size > 0 && static_cast<uint64_t>(section->size) > static_cast<uint64_t>(file_size))
      problem = zel_error_file_truncated;
  } else if (section->size > kMaxZeroSection) {
    problem = zel_error_file_too_big;
  }
  uint8_t* data = nullptr;
  if (problem == zel_error_none) {
    data = static_cast<uint8_t*>(xmalloc(section->size != 0 ? section->size : 1));
    if (!zel_get_section_contents(file, section, data, 0, section->size)) {
      problem = zel_get_error();
      free(data);
      data = nullptr;
    }
  }
  if (data == nullptr) {
    zel_set_error(problem);
    if (report) {
      warn_message("%s: section %s: %s", file->filename, section->name, zel_errmsg(problem));
      exit_status = 1;
    }
  }
  return data;
}

long checked_table_bytes(zel* file, long bytes) {
  if (bytes < 0) fatal_library_error(file->filename);
  // Every symbol or relocation takes at least one byte of the file.
  file_ptr file_size = zel_get_size(file);
  if (file_size > 0 &&
      static_cast<uint64_t>(bytes) / sizeof(void*) > static_cast<uint64_t>(file_size) + 1) {
    zel_set_error(zel_error_file_truncated);
    fatal_library_error(file->filename);
  }
  return bytes;
}
