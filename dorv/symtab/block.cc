// Blocks: the walks up the block tree, the innermost block of a pc, and the function
// around a pc with its one-entry cache.
#include "dorv/symtab/block.h"

#include "dorv/objfiles/objfiles.h"

namespace {

// The function last found by find_pc_partial_function.
struct {
  CORE_ADDR low;
  CORE_ADDR high;
  const char* name;
  zel_section* section;
} cache_pc_function;

}  // namespace

void clear_pc_function_cache() { cache_pc_function = {}; }
