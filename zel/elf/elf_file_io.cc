// Bounded reads of an ELF file's data: a size or offset read from a header is checked
// against the file's size before memory is allocated for it, so that a header that lies
// about a table costs an error, not a huge allocation.
#include <cstdlib>

#include "zel/elf/elf_internal.h"

bool elf_range_in_file(zel* file, int64_t offset, uint64_t size) {
  if (offset < 0) return false;
  int64_t total = zel_get_size(file);
  // Without a known size (a stream that cannot be asked) the read itself decides.
  if (total <= 0) return true;
  if (file->containing_archive == nullptr && file->origin == 0)
    return static_cast<uint64_t>(offset) <= static_cast<uint64_t>(total) &&
           size <= static_cast<uint64_t>(total) - static_cast<uint64_t>(offset);
  // An archive member: the size known is the whole archive's.
  uint64_t start = file->origin + static_cast<uint64_t>(offset);
  return start <= static_cast<uint64_t>(total) && size <= static_cast<uint64_t>(total) - start;
}

bool elf_read_at(zel* file, int64_t offset, void* buf, uint32_t size) {
  if (size == 0) return true;
  if (!elf_range_in_file(file, offset, size)) {
    zel_set_error(zel_error_file_truncated);
    return false;
  }
  if (zel_seek(file, offset, SEEK_SET) != 0) return false;
  if (zel_bread(buf, size, file) != size) {
    if (zel_get_error() != zel_error_system_call) zel_set_error(zel_error_file_truncated);
    return false;
  }
  return true;
}

uint8_t* elf_read_malloc(zel* file, int64_t offset, uint32_t size) {
  if (!elf_range_in_file(file, offset, size)) {
    zel_set_error(zel_error_file_truncated);
    return nullptr;
  }
  auto* buf = static_cast<uint8_t*>(zel_malloc(size ? size : 1));
  if (!buf) return nullptr;
  if (!elf_read_at(file, offset, buf, size)) {
    std::free(buf);
    return nullptr;
  }
  return buf;
}

const uint8_t* elf_view_at(zel* file, int64_t offset, uint64_t size, zel_file_view* view) {
  if (size == 0 || size > UINT32_MAX ||
      !zel_view_bytes(file, offset, static_cast<zel_size_type>(size), view))
    return nullptr;
  return view->data;
}

bool elf_view_intact(const zel_file_view& view) {
  if (zel_file_view_intact(view)) return true;
  zel_set_error(zel_error_file_truncated);
  return false;
}
