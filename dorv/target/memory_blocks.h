// Writing a list of memory blocks to the target, flash ranges erased in whole blocks
// first: used by program loading.
#pragma once

#include <vector>

#include "dorv/shell/defs.h"

struct memory_write_request {
  ULONGEST begin;
  ULONGEST end;  // one past the last byte; never 0
  unsigned char* data;
  void* baton;  // handed to the progress callback with every write of this block
};

enum flash_preserve_mode {
  flash_preserve = 0,  // erased flash that the blocks do not cover is read and written back
  flash_discard = 1,   // those bytes are lost
};

// 0 on success; the error code of the target read when reading back preserved flash
// fails (nothing written); -1 when a write to ordinary memory comes back short. A short
// flash write is an error.
int target_write_memory_blocks(const std::vector<memory_write_request>& requests, flash_preserve_mode preserve,
                               void (*progress_cb)(ULONGEST, void*));
