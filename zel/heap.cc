// The library's heap allocators, which set the out-of-memory error code, and zel_log2.
#include <cstdlib>
#include <cstring>

#include "zel/libzel/libzel.h"

namespace {

// True when count × size does not fit in 32 bits (only checked when either is large).
bool product_overflows(zel_size_type count, zel_size_type size) {
  // Two factors below 0x10000 cannot overflow, so the division is skipped for them, and a size of
  // 0 is ruled out before dividing. For 0x10000 times 0x10000 the quotient is 0xffff, which count
  // exceeds.
  return (count >= 0x10000 || size >= 0x10000) && size != 0 &&
         count > 0xffffffffu / size;
}

}  // namespace

void* zel_malloc(zel_size_type size) {
  void* p = malloc(size);
  // malloc may return null for a size of 0, which is not a failure.
  if (p == nullptr && size != 0) zel_set_error(zel_error_memory_exhausted);
  return p;
}

void* zel_malloc2(zel_size_type count, zel_size_type size) {
  if (product_overflows(count, size)) {
    zel_set_error(zel_error_memory_exhausted);
    return nullptr;
  }
  return zel_malloc(count * size);
}

void* zel_zmalloc(zel_size_type size) {
  void* p = zel_malloc(size);
  if (p != nullptr && size != 0) memset(p, 0, size);
  return p;
}

void* zel_zmalloc2(zel_size_type count, zel_size_type size) {
  if (product_overflows(count, size)) {
    zel_set_error(zel_error_memory_exhausted);
    return nullptr;
  }
  return zel_zmalloc(count * size);
}

void* zel_realloc(void* block, zel_size_type size) {
  void* p = block == nullptr ? malloc(size) : realloc(block, size);
  if (p == nullptr && size != 0) zel_set_error(zel_error_memory_exhausted);
  return p;
}

void* zel_realloc2(void* block, zel_size_type count, zel_size_type size) {
  if (product_overflows(count, size)) {
    zel_set_error(zel_error_memory_exhausted);
    return nullptr;
  }
  return zel_realloc(block, count * size);
}

// Unlike zel_realloc, which leaves the old block allocated on failure, this frees it, so a caller
// may overwrite its only pointer with the result.
void* zel_realloc_or_free(void* block, zel_size_type size) {
  if (size == 0) {
    free(block);
    return nullptr;
  }
  void* p = block == nullptr ? malloc(size) : realloc(block, size);
  if (p == nullptr) {
    free(block);
    zel_set_error(zel_error_memory_exhausted);
  }
  return p;
}

// Rounds down: 8 and 9 both give 3. Both 0 and 1 give 0.
unsigned int zel_log2(zel_vma x) {
  unsigned int result = 0;
  while ((x >>= 1) != 0) ++result;
  return result;
}
